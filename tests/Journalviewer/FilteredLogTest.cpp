// The filtered log without a window: a load, the search and its options, the counts, why a
// load failed, and following a log through appends, truncation, rotation and absence.
#include "FilteredLog.h"
#include "JournalviewerConstants.h"
#include "LogTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace journalviewer {

void PrintTo(FollowStep step, std::ostream *os) {
    const char *const names[] = {"Unchanged", "Appended", "Refiltered", "Replaced"};
    *os << names[int(step)];
}

void PrintTo(const ReadResult &result, std::ostream *os) {
    *os << "failure " << int(result.failure) << " errno " << result.systemError;
}

} // namespace journalviewer

using namespace journalviewer;

namespace {

const QByteArray kLog = "[12:00:01] (info) (smtp) message accepted\n"
                        "start-up notice\n"
                        "[12:00:02] (error) (smtp) connection lost\n"
                        "[12:00:03] (warning) (pop3) login failed\n";

void appendTo(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList shownMessages(const FilteredLog &log) {
    QStringList messages;
    for (std::size_t row = 0; row < log.shown().size(); ++row)
        messages.append(log.shownValue(row, kMessageKey));
    return messages;
}

// Keeps a copy of the shown list from the change signals alone, as a table model does, and
// checks at each signal that the list is as the signal says: unchanged before a change,
// changed as told after it.
class ShownMirror {
public:
    explicit ShownMirror(const FilteredLog &log)
        : m_log(log)
        , m_rows(log.shown()) {
        QObject::connect(&log, &FilteredLog::shownAboutToBeReset, &m_context,
                         [this] { expectUnchanged(); });
        QObject::connect(&log, &FilteredLog::shownReset, &m_context, [this] {
            m_rows = m_log.shown();
            ++resets;
        });
        QObject::connect(&log, &FilteredLog::shownAboutToBeCut, &m_context,
                         [this](std::size_t first) {
                             expectUnchanged();
                             ASSERT_LT(first, m_rows.size());
                             m_cutAt = first;
                         });
        QObject::connect(&log, &FilteredLog::shownCut, &m_context, [this] {
            m_rows.resize(m_cutAt);
            expectUnchanged();
        });
        QObject::connect(&log, &FilteredLog::shownAboutToGrow, &m_context,
                         [this](std::size_t count) {
                             expectUnchanged();
                             ASSERT_GT(count, 0u);
                             m_growBy = count;
                         });
        QObject::connect(&log, &FilteredLog::shownGrown, &m_context, [this] {
            const ShownList &now = m_log.shown();
            ASSERT_EQ(now.size(), m_rows.size() + m_growBy);
            m_rows.insert(m_rows.end(), now.end() - std::ptrdiff_t(m_growBy), now.end());
            grown += m_growBy;
            expectUnchanged();
        });
    }
    void expectUnchanged() const { EXPECT_EQ(m_rows, m_log.shown()); }
    int resets = 0;
    std::size_t grown = 0; // rows told to come at the end

private:
    QObject m_context; // the connections end with the mirror
    const FilteredLog &m_log;
    ShownList m_rows;
    std::size_t m_cutAt = 0;
    std::size_t m_growBy = 0;
};

class FilteredLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("tarnwick.log"));
        journalviewer::testing::writeFile(path, kLog);
    }

    // What a fresh load of the file's complete lines shows under the same search.
    struct Seen {
        ShownList shown;
        std::size_t entries;
        std::size_t skipped;
        LevelCounts counts;
        QStringList messages;
        bool operator==(const Seen &) const = default;
        friend void PrintTo(const Seen &s, std::ostream *os) {
            *os << s.shown.size() << " of " << s.entries << " shown, " << s.skipped
                << " skipped, errors " << s.counts.errors << " warnings " << s.counts.warnings;
        }
    };
    static Seen seen(const FilteredLog &log) {
        return {log.shown(), log.entries().size(), log.entries().skippedLines(), log.levelCounts(),
                shownMessages(log)};
    }
    Seen freshLoad(const QString &search, const FilterOptions &options) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
        const QString copy = dir.filePath(QStringLiteral("complete.log"));
        journalviewer::testing::writeFile(copy, bytes);
        FilteredLog fresh(copy);
        fresh.setOptions(options);
        fresh.search(search);
        EXPECT_TRUE(fresh.reload().ok());
        return seen(fresh);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(FilteredLogTest, AReloadShowsTheSearchWithItsCountsInOneReset) {
    FilteredLog log(path);
    ShownMirror mirror(log);
    log.search(QStringLiteral("smtp"));
    EXPECT_TRUE(log.shown().empty());
    mirror.resets = 0;
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(mirror.resets, 1);
    EXPECT_EQ(shownMessages(log), (QStringList{QStringLiteral(" message accepted"),
                                               QStringLiteral(" connection lost")}));
    EXPECT_EQ(log.entries().size(), 3u);
    EXPECT_EQ(log.entries().skippedLines(), 1u);
    EXPECT_EQ(log.levelCounts(), (LevelCounts{1, 0}));
    EXPECT_EQ(log.shownKind(1), LevelKind::Error);
    EXPECT_EQ(log.shownValue(1, kTimestampKey), QStringLiteral("12:00:02"));
    EXPECT_EQ(log.shownValue(1, QStringLiteral("bogus")), QString());
    EXPECT_EQ(log.shownValue(2, kLevelKey), QString()); // past the shown rows
    EXPECT_EQ(log.shownKind(2), LevelKind::Other);
    EXPECT_EQ(log.highlightRangesOf(QStringLiteral("smtp relay smtp")),
              (TextRanges{{0, 4}, {11, 4}}));

    // The options apply at once; the same options again change nothing.
    log.setOptions({false, LevelFilter::WarningsAndErrors});
    EXPECT_EQ(shownMessages(log), QStringList{QStringLiteral(" connection lost")});
    EXPECT_EQ(log.levelCounts(), (LevelCounts{1, 0}));
    mirror.resets = 0;
    log.setOptions({false, LevelFilter::WarningsAndErrors});
    EXPECT_EQ(mirror.resets, 0);
    log.setOptions({true, LevelFilter::All});
    log.search(QStringLiteral("LOGIN"));
    EXPECT_EQ(shownMessages(log), QStringList{QStringLiteral(" login failed")});
    EXPECT_EQ(log.levelCounts(), (LevelCounts{0, 1}));

    // A failed reload keeps the entries, filtered anew in one reset.
    ASSERT_TRUE(QFile::remove(path));
    mirror.resets = 0;
    EXPECT_EQ(log.reload(), (ReadResult{ReadFailure::SystemError, ENOENT}));
    EXPECT_EQ(mirror.resets, 1);
    EXPECT_EQ(shownMessages(log), QStringList{QStringLiteral(" login failed")});
    EXPECT_EQ(log.entries().size(), 3u);

    // Emptied: nothing read, nothing searched, the options kept.
    log.clear();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(log.shown().empty());
    EXPECT_TRUE(log.searchString().isEmpty());
    EXPECT_EQ(log.levelCounts(), LevelCounts{});
    EXPECT_TRUE(log.options().ignoreCase);
}

// A read that fails says why; what was shown stays until the next filter, which applies the
// search anew to the same entries.
TEST_F(FilteredLogTest, AFailedReadSaysWhy) {
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("huge"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 40)); // larger than the machine's memory
    }
    const struct {
        QString path;
        ReadResult result;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing")), {ReadFailure::SystemError, ENOENT}},
        {dir.filePath(QStringLiteral("tarnwick.log/x")), {ReadFailure::SystemError, ENOTDIR}},
        {dir.path(), {ReadFailure::SystemError, EISDIR}},
        {fifo, {ReadFailure::NotRegularFile, 0}},
        {huge, {ReadFailure::TooLarge, 0}}};
    for (const auto &c : cases) {
        EXPECT_EQ(LogFile::open(c.path).error(), c.result) << c.path.toStdString();
        EXPECT_FALSE(LogFile::open(c.path).isOpen());
        FilteredLog log(c.path);
        EXPECT_EQ(log.reload(), c.result) << c.path.toStdString();
        EXPECT_TRUE(log.entries().empty());
    }
    EXPECT_TRUE(LogFile::open(path).error().ok());
}

// Lines appended in pieces (a line and its CR LF split across writes, lines that are no
// entries) show as their line feeds come: after each look, the shown entries, the counts and
// the skipped lines are those a fresh load of the same complete lines shows, under each
// search. The unfinished line waits; one the load made an entry of goes until it is whole.
TEST_F(FilteredLogTest, AppendsShowAsAFreshLoadShowsThem) {
    const QByteArray unfinished = "[12:00:04] (error) (smtp) relay";
    const QByteArray pieces[] = {" refused\r",
                                 "\n",
                                 "[12:00:08] (error) (sm",
                                 "tp) relay refused\n",
                                 "[12:00:05] (info) (pop3) quiet\n[12:00:06] (warn",
                                 "ing) (smtp) slow\r\nnoise\n\n",
                                 "[12:00:07] (ERR) (x) y\n"};
    const struct {
        const char *search;
        FilterOptions options;
    } searches[] = {{"smtp", {}},
                    {"", {false, LevelFilter::WarningsAndErrors}},
                    {"SMTP re", {true, LevelFilter::All}}};
    for (const auto &s : searches) {
        journalviewer::testing::writeFile(path, kLog + unfinished);
        FilteredLog log(path);
        ShownMirror mirror(log);
        log.setOptions(s.options);
        log.search(QString::fromUtf8(s.search));
        ASSERT_TRUE(log.reload().ok());
        ASSERT_EQ(log.entries().size(), 4u);
        mirror.resets = 0;
        for (const QByteArray &piece : pieces) {
            appendTo(path, piece);
            mirror.grown = 0;
            const FollowResult result = log.takeAppended();
            ASSERT_EQ(result.step, FollowStep::Appended) << piece.toStdString();
            EXPECT_EQ(seen(log), freshLoad(QString::fromUtf8(s.search), s.options))
                << s.search << " after " << piece.toStdString();
            EXPECT_EQ(result.shownAdded, mirror.grown);
            mirror.expectUnchanged();
        }
        EXPECT_EQ(mirror.resets, 0) << "appends never reset the shown list";
        EXPECT_EQ(log.takeAppended().step, FollowStep::Unchanged);
    }
}

// A truncated, rewritten or replaced log wants a reload, and the shown entries stay until
// it comes; a missing log changes nothing until it is there again.
TEST_F(FilteredLogTest, TruncatedRewrittenRotatedOrMissingLogs) {
    FilteredLog log(path);
    log.search(QStringLiteral("smtp"));
    ASSERT_TRUE(log.reload().ok());
    const QStringList before = shownMessages(log);
    auto reloaded = [&] {
        journalviewer::testing::writeFile(path, kLog);
        ASSERT_TRUE(log.reload().ok());
    };

    journalviewer::testing::writeFile(path, "[13:00:00] (info) (smtp) fresh\n"); // truncated
    EXPECT_EQ(log.takeAppended().step, FollowStep::Replaced);
    // Until the reload the shown list stays; its text is the file's pages, as they are now.
    EXPECT_EQ(shownMessages(log).size(), before.size());
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(shownMessages(log), QStringList{QStringLiteral(" fresh")});

    reloaded(); // written again from the start, past its old end
    journalviewer::testing::writeFile(path, kLog.chopped(7) + "refused\n" +
                                                "[13:00:01] (info) (smtp) more\n");
    EXPECT_EQ(log.takeAppended().step, FollowStep::Replaced);

    reloaded(); // rotated: gone for a while, then a new file in its place
    const QString next = dir.filePath(QStringLiteral("next.log"));
    journalviewer::testing::writeFile(next, kLog + "[13:00:02] (info) (smtp) rotated\n");
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(log.takeAppended().step, FollowStep::Unchanged);
    EXPECT_EQ(shownMessages(log), before);
    ASSERT_TRUE(QFile::rename(next, path));
    EXPECT_EQ(log.takeAppended().step, FollowStep::Replaced);
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(shownMessages(log).last(), QStringLiteral(" rotated"));

    // A log that was never read: nothing to take until it is there, then it is read whole.
    FilteredLog missing(dir.filePath(QStringLiteral("later.log")));
    EXPECT_FALSE(missing.reload().ok());
    EXPECT_EQ(missing.takeAppended().step, FollowStep::Unchanged);
    journalviewer::testing::writeFile(missing.path(), kLog);
    EXPECT_EQ(missing.takeAppended().step, FollowStep::Replaced);
    EXPECT_TRUE(missing.reload().ok());
    EXPECT_EQ(missing.shown().size(), 3u);
}

// The text is the file's own pages: a log cut short or written again from its start at any
// moment (a rotation by copy and truncate, here from another thread as from another process)
// while it is read, filtered, shown cell by cell and followed never ends the program. A read
// past the new end is noted and told (textCut), and the log read again once the cutting stops
// is the file as it is then.
TEST_F(FilteredLogTest, CutsAtRandomMomentsNeverCrashAndEndInAReload) {
    QByteArray big;
    for (int i = 0; i < 40'000; ++i)
        big += "[12:00:" + QByteArray::number(i % 60) + "] (" + (i % 7 ? "info" : "error") +
               ") (smtp) line " + QByteArray::number(i) + " of the log before its rotation\n";
    journalviewer::testing::writeFile(path, big);
    FilteredLog log(path);
    log.search(QStringLiteral("smtp"));
    QSignalSpy cuts(&log, &FilteredLog::textCut);
    ASSERT_TRUE(log.reload().ok());

    std::atomic<bool> stop{false};
    std::thread cutter([&] {
        std::mt19937 random(20261213);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        while (!stop.load()) {
            // Cut anywhere, then write a little from the start, as a logger goes on writing.
            const off_t keep = off_t(random() % std::uint32_t(big.size()));
            EXPECT_EQ(::ftruncate(fd, random() % 2 ? keep : 0), 0);
            if (random() % 2) {
                EXPECT_EQ(::pwrite(fd, big.constData(), std::size_t(keep) % 5000, 0),
                          ssize_t(std::size_t(keep) % 5000));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            EXPECT_EQ(::pwrite(fd, big.constData(), std::size_t(big.size()), 0), big.size());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        }
        ::close(fd);
    });
    log.setFollowing(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::size_t rounds = 0;
    while (std::chrono::steady_clock::now() < until) {
        ++rounds;
        switch (rounds % 4) {
        case 0:
            log.reload();
            break;
        case 1:
            log.search(rounds % 8 == 1 ? QStringLiteral("error smtp") : QStringLiteral("smtp"));
            break;
        case 2:
            if (log.takeAppended().step == FollowStep::Replaced)
                log.reload();
            break;
        case 3:
            shownMessages(log); // every cell, as scrolling through the table reads them
            break;
        }
        QCoreApplication::processEvents(); // the cut notices
    }
    stop = true;
    cutter.join();
    QCoreApplication::processEvents();
    EXPECT_GT(rounds, 100u);
    EXPECT_FALSE(cuts.isEmpty()) << "no read fell past a cut end in " << rounds << " rounds";

    // Once the cutting stops, a look at the file ends in a reload of the file as it is.
    const FollowStep step = log.takeAppended().step;
    if (step == FollowStep::Replaced || !cuts.isEmpty()) {
        ASSERT_TRUE(log.reload().ok());
    }
    log.search(QStringLiteral("line 39999 "));
    EXPECT_EQ(shownMessages(log),
              QStringList{QStringLiteral(" line 39999 of the log before its rotation")});
    EXPECT_EQ(log.entries().size(), 40'000u);
}

// Writes `bytes` gzip-compressed to `path`, in two members when `members` is 2 (as a
// compressor that appended to a file leaves it; zcat reads both).
void writeCompressed(const QString &path, const QByteArray &bytes, int members = 1) {
    QFile::remove(path);
    const qsizetype half = members == 2 ? bytes.size() / 2 : bytes.size();
    for (const QByteArray &part : {bytes.first(half), bytes.sliced(half)}) {
        if (part.isEmpty())
            continue;
        gzFile out = gzopen(QFile::encodeName(path).constData(), "ab");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, part.constData(), unsigned(part.size())), int(part.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
}

// With rotations included, the rotations come before the log, oldest first, plain,
// compressed (in more than one member) and UTF-16 alike, as one log: one count, one search,
// and the log itself followed. A gap in the numbers and a rotation that cannot be read are
// left out and counted; a plain and a compressed rotation of one number give the plain one.
// Without the option, only the log is read.
TEST_F(FilteredLogTest, RotatedLogsComeBeforeTheLogOldestFirst) {
    auto line = [](const char *time, const char *message) {
        return "[" + QByteArray(time) + "] (info) (smtp) " + message + "\n";
    };
    journalviewer::testing::writeFile(path + QStringLiteral(".1"), line("09:00", "one") +
                                                                       "no entry\n" +
                                                                       line("09:01", "one again"));
    writeCompressed(path + QStringLiteral(".1.gz"), line("09:00", "stale"));
    writeCompressed(path + QStringLiteral(".2.gz"), line("08:00", "two") + line("08:01", "two b"),
                    2);
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : line("07:00", "four, UTF-16"))
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    journalviewer::testing::writeFile(path + QStringLiteral(".4"), utf16);
    journalviewer::testing::writeFile(path + QStringLiteral(".5.gz"), "not gzip at all");
    journalviewer::testing::writeFile(path + QStringLiteral(".6"), line("05:00", "six"));
    journalviewer::testing::writeFile(path + QStringLiteral(".x"), line("00:00", "not a rotation"));

    FilteredLog log(path);
    log.search(QStringLiteral("smtp"));
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(shownMessages(log).size(), 2u); // the log alone, by default
    EXPECT_EQ(log.rotationCounts(), RotationCounts{});

    log.setIncludeRotated(true);
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(shownMessages(log),
              (QStringList{QStringLiteral(" six"), QStringLiteral(" four, UTF-16"),
                           QStringLiteral(" two"), QStringLiteral(" two b"), QStringLiteral(" one"),
                           QStringLiteral(" one again"), QStringLiteral(" message accepted"),
                           QStringLiteral(" connection lost")}));
    EXPECT_EQ(log.entries().size(), 9u);
    EXPECT_EQ(log.entries().skippedLines(), 2u);             // one in .1, one in the log
    EXPECT_EQ(log.rotationCounts(), (RotationCounts{4, 2})); // .3 missing, .5 unreadable

    // The log itself is followed; the rotations stay before it.
    appendTo(path, line("12:00:04", "appended"));
    EXPECT_EQ(log.takeAppended().step, FollowStep::Appended);
    EXPECT_EQ(shownMessages(log).first(), QStringLiteral(" six"));
    EXPECT_EQ(shownMessages(log).last(), QStringLiteral(" appended"));

    log.setIncludeRotated(false);
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(shownMessages(log).size(), 3u);
    EXPECT_EQ(log.rotationCounts(), RotationCounts{});
}

// While following, each change to the log, and to a new log that took its place, is told;
// once it is off, nothing watches the file.
TEST_F(FilteredLogTest, FollowingHearsOfEachChange) {
    FilteredLog log(path);
    ASSERT_TRUE(log.reload().ok());
    EXPECT_EQ(log.findChild<QFileSystemWatcher *>(QStringLiteral("followWatch")), nullptr);
    log.setFollowing(true);
    ASSERT_TRUE(log.isFollowing());
    EXPECT_EQ(log.takeAppended().step, FollowStep::Unchanged); // the file is watched from now
    QSignalSpy changes(&log, &FilteredLog::logChanged);
    auto changeHeard = [&changes] {
        const bool heard = QTest::qWaitFor([&changes] { return !changes.isEmpty(); }, 10'000);
        changes.clear();
        return heard;
    };

    appendTo(path, "[12:00:04] (info) (smtp) by notice\n");
    ASSERT_TRUE(changeHeard());
    EXPECT_EQ(log.takeAppended().step, FollowStep::Appended);
    EXPECT_EQ(shownMessages(log).last(), QStringLiteral(" by notice"));

    const QString next = dir.filePath(QStringLiteral("next.log"));
    journalviewer::testing::writeFile(next, kLog);
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
              0);
    ASSERT_TRUE(changeHeard()); // the folder changed
    EXPECT_EQ(log.takeAppended().step, FollowStep::Replaced);
    ASSERT_TRUE(log.reload().ok());
    // Only a watch on the new file hears a line written into it.
    appendTo(path, "[12:00:05] (info) (smtp) into the new file\n");
    ASSERT_TRUE(changeHeard());
    EXPECT_EQ(log.takeAppended().step, FollowStep::Appended);
    EXPECT_EQ(shownMessages(log).last(), QStringLiteral(" into the new file"));

    log.setFollowing(false);
    EXPECT_FALSE(log.isFollowing());
    EXPECT_EQ(log.findChild<QFileSystemWatcher *>(QStringLiteral("followWatch")), nullptr);
}

} // namespace
