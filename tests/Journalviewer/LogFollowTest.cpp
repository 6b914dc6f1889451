// Following a growing log: appends read and parsed alone give what a whole load of the same
// file gives, lines wait for their line feed, and a truncated or replaced file is noticed.
#include "LogFilter.h"
#include "LogParser.h"
#include "LogTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

using namespace journalviewer;
using journalviewer::testing::entriesOf;
using journalviewer::testing::Fields;

namespace {

void appendTo(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The entries and the skipped-line count of a whole load of the file as it is now.
struct Whole {
    std::vector<Fields> entries;
    std::size_t skipped;
};
Whole wholeLoad(const QString &path) {
    LogData data;
    EXPECT_EQ(data.load(path), ReadStatus::Ok);
    return {entriesOf(data), data.skippedLines()};
}

class FollowTest : public ::testing::Test {
protected:
    void SetUp() override { path = dir.filePath(QStringLiteral("tarnwick.log")); }

    // Appends `piece`, takes the append and checks what it changed.
    AppendStatus take(const QByteArray &piece, std::size_t &firstChanged) {
        appendTo(path, piece);
        return data.append(path, firstChanged);
    }

    // A copy of the log up to its last line feed.
    QString completeLines() {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
        const QString copy = dir.filePath(QStringLiteral("complete"));
        journalviewer::testing::writeFile(copy, bytes);
        return copy;
    }

    QTemporaryDir dir;
    QString path;
    LogData data;
};

// Pieces cut anywhere, a line and a CR LF split across writes: at each line feed the entries
// equal a whole load's; in between, the unfinished line is not an entry yet.
TEST_F(FollowTest, AppendsInPiecesEqualAWholeLoad) {
    journalviewer::testing::writeFile(path, "[1] (info) (smtp) one\nnot an entry\n");
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    const auto generation = data.generation();
    const QByteArray pieces[] = {
        "[2] (error) (sm",                      // a line split across writes
        "tp) two\r",                            // its CR LF split across writes
        "\n",                                   //
        "[3] (warning) (pop3) three\r\n[4] (i", //
        "nfo) (x) four\n\n  \nstray text\n[5]", //
        " (a) (b) five\n",                      //
    };
    std::size_t shownBefore = data.size();
    for (const QByteArray &piece : pieces) {
        std::size_t firstChanged = 0;
        ASSERT_EQ(take(piece, firstChanged), AppendStatus::Appended) << piece.toStdString();
        EXPECT_EQ(firstChanged, shownBefore);
        shownBefore = data.size();
        // A whole load of the file up to its last line feed: the unfinished line waits.
        const Whole whole = wholeLoad(completeLines());
        EXPECT_EQ(entriesOf(data), whole.entries) << piece.toStdString();
        EXPECT_EQ(data.skippedLines(), whole.skipped) << piece.toStdString();
    }
    EXPECT_EQ(data.size(), 5u);
    EXPECT_EQ(data.skippedLines(), 2u);
    EXPECT_EQ(data.entry(1).kind(), LevelKind::Error);
    EXPECT_EQ(journalviewer::testing::toFields(data.fields(1)),
              (Fields{"2", "error", "smtp", " two"}));
    EXPECT_EQ(data.generation(), generation); // the shown list stays valid
    std::size_t firstChanged = 0;
    EXPECT_EQ(data.append(path, firstChanged), AppendStatus::Unchanged);
}

// A load that ended on a line without its line feed made it an entry (or skipped it); when
// the rest of the line comes, it is taken again whole.
TEST_F(FollowTest, ALoadedUnfinishedLineIsTakenAgainWhole) {
    // The last: a byte-order mark, which the mapped text keeps and its lines begin after.
    const char *const starts[] = {"[1] (a) (b) one\n[2] (a) (b) tw", "[1] (a) (b) one\n[2", "",
                                  "\xEF\xBB\xBF[1] (a) (b) one\n[2"};
    for (const char *start : starts) {
        journalviewer::testing::writeFile(path, start);
        ASSERT_EQ(data.load(path), ReadStatus::Ok);
        std::size_t firstChanged = 0;
        ASSERT_EQ(take(QByteArray(start).isEmpty() ? "[2] (a) (b) two\n" : "", firstChanged),
                  QByteArray(start).isEmpty() ? AppendStatus::Appended : AppendStatus::Unchanged);
        if (!QByteArray(start).isEmpty()) {
            const QByteArray rest =
                QByteArray(start).endsWith("tw") ? "o\n[3] (a) (b)" : "] (a) (b) two\n[3] (a) (b)";
            ASSERT_EQ(take(rest, firstChanged), AppendStatus::Appended) << start;
            EXPECT_EQ(firstChanged, 1u) << start;
            ASSERT_EQ(take(" three\n", firstChanged), AppendStatus::Appended);
        }
        const Whole whole = wholeLoad(path);
        EXPECT_EQ(entriesOf(data), whole.entries) << start;
        EXPECT_EQ(data.skippedLines(), whole.skipped) << start;
    }
}

TEST_F(FollowTest, TruncatedRewrittenOrReplacedFilesAreReadAgain) {
    const QByteArray log = "[1] (a) (b) one\n[2] (a) (b) two\n";
    auto loaded = [&] {
        journalviewer::testing::writeFile(path, log);
        EXPECT_EQ(data.load(path), ReadStatus::Ok);
    };
    std::size_t firstChanged = 0;

    loaded(); // truncated
    journalviewer::testing::writeFile(path, "[3] (a) (b) x\n");
    EXPECT_EQ(data.append(path, firstChanged), AppendStatus::Replaced);

    loaded(); // truncated and written again past the old end, in place
    journalviewer::testing::writeFile(path, "[9] (a) (b) new log, longer than the old one\n");
    EXPECT_EQ(data.append(path, firstChanged), AppendStatus::Replaced);

    loaded(); // rotated: a new file in its place
    const QString next = dir.filePath(QStringLiteral("next"));
    journalviewer::testing::writeFile(next, log + "[3] (a) (b) three\n");
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(data.append(path, firstChanged), AppendStatus::Unchanged); // gone for now
    ASSERT_TRUE(QFile::rename(next, path));
    EXPECT_EQ(data.append(path, firstChanged), AppendStatus::Replaced);

    // The entries are untouched by each look; reading again gives the new file.
    EXPECT_EQ(data.size(), 2u);
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    EXPECT_EQ(data.size(), 3u);
}

// The cost of an append is its own: many small appends to a log give the entries of a whole
// load, and the shown list kept by filterAppended equals a fresh filter.
TEST_F(FollowTest, FilteredAppendsEqualAFreshFilter) {
    journalviewer::testing::writeFile(path, "[0] (info) (smtp) start\n");
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    const struct {
        const char *search;
        FilterOptions options;
    } searches[] = {{"", {}},
                    {"smtp", {}},
                    {"SMTP lost", {true, LevelFilter::All}},
                    {"", {false, LevelFilter::WarningsAndErrors}},
                    {"lost", {false, LevelFilter::Errors}}};
    std::vector<LogFilter> filters(std::size(searches));
    std::vector<ShownList> shown(std::size(searches));
    for (std::size_t s = 0; s < std::size(searches); ++s)
        filters[s].filter(data, QString::fromUtf8(searches[s].search), shown[s],
                          searches[s].options);
    const char *const levels[] = {"info", "error", "warning", "debug"};
    const char *const components[] = {"smtp", "pop3", "Smtp"};
    for (int i = 1; i <= 400; ++i) {
        QByteArray piece = "[" + QByteArray::number(i) + "] (" + levels[i % 4] + ") (" +
                           components[i % 3] + ") connection " + (i % 5 ? "kept" : "lost");
        // Every seventh append stops mid-line; the next one ends it (the last one does).
        piece += i % 7 ? "\n" : "";
        std::size_t firstChanged = 0;
        ASSERT_EQ(take(piece, firstChanged), AppendStatus::Appended);
        for (std::size_t s = 0; s < std::size(searches); ++s) {
            ASSERT_TRUE(filters[s].current(data));
            const auto kept =
                std::lower_bound(shown[s].begin(), shown[s].end(), std::uint32_t(firstChanged));
            shown[s].erase(kept, shown[s].end());
            const ShownList added = filters[s].filterAppended(data, firstChanged);
            shown[s].insert(shown[s].end(), added.begin(), added.end());
            EXPECT_EQ(shown[s],
                      filterEntries(data, searchTerms(QString::fromUtf8(searches[s].search)),
                                    nullptr, {}, searches[s].options))
                << searches[s].search << " after " << i;
        }
    }
    EXPECT_EQ(entriesOf(data), wholeLoad(path).entries);
}

} // namespace
