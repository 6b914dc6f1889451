// The log's reading, decoding, line cutting and line parsing.
#include "LogParser.h"
#include "LogFileReader.h"
#include "LogTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

#include <fcntl.h>

using namespace journalviewer;
using journalviewer::testing::Fields;
using journalviewer::testing::parsed;
using journalviewer::testing::reference;

namespace {

struct LineCase {
    const char *name;
    std::string line;
    std::optional<Fields> expected;
};

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, GivesTheValuesOrNothing) {
    const LineCase &c = GetParam();
    // parseLine is given the line only after trimmed, so the cases with leading blanks or a
    // trailing CR pass through the trim first. The whole parse below gets the untrimmed line and
    // must cut and trim it the same way.
    const auto got = parseLine(trimmed(c.line));
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(journalviewer::testing::toFields(*got), *c.expected);
    }
    // The whole load gives the same as the line alone.
    std::vector<Fields> whole;
    // When the case expects no entry, this list stays empty, and the whole parse must then give no
    // entry at all.
    if (c.expected)
        whole.push_back(*c.expected);
    EXPECT_EQ(parsed(c.line + "\n"), whole);
}

// The name lambda makes each case's name its test name, so names must be unique identifiers. The
// expected values record edge results: in strayCloseBeforeLevel, "[t] a) (b) (k) d" gives level
// and component both "b" and leaves "(k)" in the message. In strayCloseBeforeComponent, "(c)" is
// both the component and the start of the message.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(
        LineCase{"usual", "[12:00:01] (info) (smtp) message accepted for delivery",
                 Fields{"12:00:01", "info", "smtp", " message accepted for delivery"}},
        LineCase{
            "blanksCrParenthesesAndGapWords",
            "  [Tue 12:00:01 (UTC)] x (warning) y (pop3) login failed (no such mailbox)\r",
            Fields{"Tue 12:00:01 (UTC)", "warning", "pop3", " login failed (no such mailbox)"}},
        LineCase{"emptyValues", "[] () () x", Fields{"", "", "", " x"}},
        LineCase{"endsWithComponent", "[12:00:01] (debug) (queue)",
                 Fields{"12:00:01", "debug", "queue", ""}},
        LineCase{"strayCloseBeforeLevel", "[t] a) (b) (k) d", Fields{"t", "b", "b", " (k) d"}},
        LineCase{"strayCloseBeforeComponent", "[t] (a) x) (c) m", Fields{"t", "a", "c", " (c) m"}},
        LineCase{"shortestAccepted", "[]()()", Fields{"", "", "", ""}},
        LineCase{"twoCharacters", "[]", std::nullopt},
        LineCase{"notice", "Tarnwick mail server starting (version 2.4.1)", std::nullopt},
        LineCase{"hyphensBeforeBracket", "--[12:00:01] (info) (smtp) x", std::nullopt},
        LineCase{"noCloseBracket", "[12:00:01 (info) (smtp) x", std::nullopt},
        LineCase{"noLevel", "[12:00:01] info smtp x", std::nullopt},
        LineCase{"levelNotClosed", "[12:00:01] (info smtp x", std::nullopt},
        LineCase{"noComponent", "[12:00:01] (info) smtp x", std::nullopt},
        LineCase{"componentNotClosed", "[12:00:01] (info) (smtp x", std::nullopt}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(LineCutting, LineEndsBlanksAndTheLastLine) {
    const std::vector<Fields> two = {{"1", "a", "b", " one"}, {"2", "c", "d", " two"}};
    EXPECT_EQ(parsed("[1] (a) (b) one\n[2] (c) (d) two\n"), two);
    EXPECT_EQ(parsed("[1] (a) (b) one\r\n[2] (c) (d) two\r\n"), two);
    // Blank lines and lines of spaces and tabs give nothing; the blanks after " one" are trimmed
    // off. The last line, which has no line feed, still becomes an entry.
    EXPECT_EQ(parsed("\n\n   \n[1] (a) (b) one  \t\n \t\n\t[2] (c) (d) two"), two);
    // Only a line feed ends a line: with carriage returns alone the file is one line.
    EXPECT_EQ(parsed("[1] (a) (b) one\r[2] (c) (d) two\r"),
              (std::vector<Fields>{{"1", "a", "b", " one\r[2] (c) (d) two"}}));
    EXPECT_TRUE(parsed("").empty());
    // A CR LF line holding only blanks is blank too once its CR is trimmed.
    EXPECT_TRUE(parsed("\n \r\n\t\n").empty());
}

TEST(LineCutting, TrimsUnicodeSpacesAndSeparators) {
    // U+00A0, U+3000, U+2028, U+0085, U+200A and U+205F around the line.
    const std::string line =
        "\xC2\xA0\xE3\x80\x80[1] (a) (b) m\xE2\x80\xA8\xC2\x85\xE2\x80\x8A\xE2\x81\x9F";
    // All six code points are trimmed at both ends, so the message keeps only its leading ASCII
    // space: " m".
    EXPECT_EQ(parsed(line + "\n"), (std::vector<Fields>{{"1", "a", "b", " m"}}));
    // Letters that share a lead byte with a space are not trimmed.
    EXPECT_EQ(parsed("[1] (a) (b) caf\xC3\xA9\xE2\x80\x94\n"),
              (std::vector<Fields>{{"1", "a", "b", " caf\xC3\xA9\xE2\x80\x94"}}));
}

// The parse on each scan path and the chunked read against the plain rule, on lines built
// to put delimiters, blanks and line ends everywhere, short and long: the same entries,
// level kinds and skipped lines.
class PathsTest : public journalviewer::testing::OnEachScanPath {};

// One instance of each test runs for every scan path the machine offers, named by
// scanPathTestName.
INSTANTIATE_TEST_SUITE_P(Paths, PathsTest, ::testing::ValuesIn(availableScanPaths()),
                         journalviewer::testing::scanPathTestName);

TEST_P(PathsTest, FastPathsAgreeWithThePlainRule) {
    // A fixed seed gives the same text on every run, so a failure can be reproduced.
    std::mt19937 random(42);
    const std::string pieces[] = {"[",      "]",       "(",      ")",  " ",        "\t",
                                  "\r",     "x",       "yz",     "\n", "\xC2\xA0", "\xE2\x80\xA8",
                                  "(info)", "[12:00]", "(smtp) "};
    std::string text;
    // The loop stops only after a line has taken the text past 9,000,000 bytes, so the text always
    // ends with a line feed.
    while (text.size() < 9'000'000) { // several read chunks
        // About one line in three begins with a well-formed header, so entries and skipped lines
        // both come up often.
        if (random() % 3 == 0)
            text += "[12:00:01.123] (info) (smtp) ";
        const unsigned parts = random() % 40;
        for (unsigned i = 0; i < parts; ++i)
            text += pieces[random() % std::size(pieces)];
        if (random() % 50 == 0)
            text += std::string(random() % 300, 'm');
        // Roughly one line in 2000 gets a 70,000-byte bracketed value, longer than 65,535, so
        // lengths that do not fit in 16 bits go through every path.
        if (random() % 2000 == 0)
            text += "[" + std::string(70'000, 't') + "] (far) (header) beyond 16 bits";
        text += '\n';
    }
    // reference(text) is the plain rule's result; the current scan path, the file load and the
    // joined read must all equal it.
    const auto expected = reference(text);
    // This guard makes sure the random text holds enough entries for the comparison to mean
    // something.
    ASSERT_GT(expected.size(), 10'000u);
    EXPECT_EQ(parsed(text), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("random.log"));
    journalviewer::testing::writeFile(path, QByteArray::fromStdString(text));
    LogData loaded;
    ASSERT_EQ(loaded.load(path), ReadStatus::Ok);
    EXPECT_EQ(journalviewer::testing::entriesOf(loaded), expected);

    std::size_t skipped = 0;
    // The skipped count is found on its own here: each line that cutLines hands over and parseLine
    // rejects counts once.
    cutLines(text, [&skipped](std::string_view line) { skipped += !parseLine(line).has_value(); });
    EXPECT_EQ(loaded.skippedLines(), skipped);
    ASSERT_GT(skipped, 1000u);
    // The level kind kept with each entry must be what levelKind gives for that entry's level
    // text.
    for (std::size_t i = 0; i < loaded.size(); ++i)
        ASSERT_EQ(loaded.entry(i).kind(), levelKind(loaded.fields(i).level)) << i;

    // The same text as a rotation and the log after it (cut at a line end, a third in): one
    // log, parsed in halves that cross from one file to the other.
    const std::size_t cut = text.find('\n', text.size() / 3) + 1;
    const QString rotation = path + QStringLiteral(".1");
    journalviewer::testing::writeFile(rotation, QByteArray::fromStdString(text.substr(0, cut)));
    journalviewer::testing::writeFile(path, QByteArray::fromStdString(text.substr(cut)));
    std::vector<TextFile> older;
    // The older file is opened with plain open, and O_CLOEXEC keeps the descriptor from leaking
    // into child processes. TextFile is given the descriptor and the byte length cut.
    const int fd = ::open(QFile::encodeName(rotation).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    older.emplace_back(fd, cut);
    LogData joined;
    // read takes the live log together with the older file, and must give the same entries and
    // skipped count as the one whole text. The cut sits just after a line feed, so no line
    // straddles the two files.
    ASSERT_EQ(joined.read(LogFile::open(path), older), ReadStatus::Ok);
    EXPECT_EQ(journalviewer::testing::entriesOf(joined), expected);
    EXPECT_EQ(joined.skippedLines(), skipped);
}

TEST(SkippedLines, NonEmptyLinesThatGiveNoEntry) {
    LogData data;
    // Two entries come out: "[1] (a) (b) c" and the final "[2] (a) (b) d", which has no line feed.
    // Four lines are skipped: "starting", "[]", "--[1]…" and "[x (a) (b)". Blank lines and lines
    // of only blanks are not counted.
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf(
        "starting\n\n   \r\n[1] (a) (b) c\n[]\n--[1] (a) (b) c\n[x (a) (b)\n\t\n[2] (a) (b) d")));
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(data.skippedLines(), 4u);
    // The count is reset by each parse: only "last without end" is skipped here, not 4 + 1.
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf("[1] (a) (b) c\nlast without end")));
    EXPECT_EQ(data.skippedLines(), 1u);
}

TEST(LogLoad, DecodesByteOrderMarks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    const std::vector<Fields> expected = {{"1", "a", "b", " caf\xC3\xA9 \xF0\x9F\x93\xA7"},
                                          {"2", "c", "d", " two"}};
    // The text holds é, U+1F4E7 (a surrogate pair in UTF-16) and a CR LF, so decoding and line
    // cutting are tested together.
    const QString text = QStringLiteral("[1] (a) (b) caf\u00E9 \U0001F4E7\r\n[2] (c) (d) two\n");
    // The lambda writes a byte-order mark, then each UTF-16 unit as two bytes in the chosen order.
    // The emoji goes out as its two surrogate units, which the decoder must join.
    auto utf16 = [&text](bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    };
    // The four files are plain UTF-8, UTF-8 with a mark, UTF-16 little endian and UTF-16 big
    // endian. Each must give the same UTF-8 fields.
    const QByteArray files[] = {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), utf16(false),
                                utf16(true)};
    for (const QByteArray &bytes : files) {
        journalviewer::testing::writeFile(path, bytes);
        LogData data;
        ASSERT_EQ(data.load(path), ReadStatus::Ok);
        // The hex dump shows which of the four files failed.
        EXPECT_EQ(journalviewer::testing::entriesOf(data), expected) << bytes.toHex().toStdString();
    }
}

TEST(LogLoad, BadInputEndsInAFinishedLoad) {
    QTemporaryDir dir;
    LogData data;
    EXPECT_EQ(data.load(dir.filePath(QStringLiteral("missing"))), ReadStatus::Failed);
    EXPECT_EQ(data.load(dir.path()), ReadStatus::Failed); // a folder

    // Larger than a text can be (an entry holds a 38-bit length): refused at the open.
    const QString huge = dir.filePath(QStringLiteral("huge"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 2^40 bytes is four times 2^38, so the size alone is too large.
        ASSERT_TRUE(file.resize(qint64(1) << 40));
    }
    EXPECT_EQ(data.load(huge), ReadStatus::Failed);

    const QString path = dir.filePath(QStringLiteral("log"));
    // Binary garbage with NUL bytes and invalid UTF-8 around one good line.
    QByteArray garbage;
    std::mt19937 random(7);
    for (int i = 0; i < 100'000; ++i)
        garbage.append(char(random() % 256));
    // The length 18 is given because the literal holds a NUL byte, and the data must run past it.
    garbage.append("\n[1] (a\xFF) (\0b) m\xC3\n", 18);
    journalviewer::testing::writeFile(path, garbage);
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    // The random bytes may form entries of their own, so only the last entry, the good line, is
    // checked.
    ASSERT_GE(data.size(), 1u);
    // Invalid UTF-8 and the NUL byte stay in the fields as they are.
    EXPECT_EQ(journalviewer::testing::toFields(data.fields(data.size() - 1)),
              (Fields{"1", "a\xFF", std::string("\0b", 2), " m\xC3"}));

    // One line of 40 MB.
    const std::string longLine = "[t] (l) (c) " + std::string(40'000'000, 'x');
    journalviewer::testing::writeFile(path, QByteArray::fromStdString(longLine));
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    ASSERT_EQ(data.size(), 1u);
    // The message is the space after "(c)" plus 40,000,000 x's, which makes 40,000,001 bytes; the
    // file has no line feed.
    EXPECT_EQ(data.fields(0).message.size(), 40'000'001u);
}

TEST(LogLoad, AFailedLoadKeepsTheData) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    journalviewer::testing::writeFile(path, "[1] (a) (b) one\n");
    LogData data;
    ASSERT_EQ(data.load(path), ReadStatus::Ok);
    // The generation is kept so the test can show that a failed load neither changes nor renews
    // the shown data.
    const auto generation = data.generation();
    EXPECT_EQ(data.load(dir.filePath(QStringLiteral("missing"))), ReadStatus::Failed);
    EXPECT_EQ(journalviewer::testing::entriesOf(data),
              (std::vector<Fields>{{"1", "a", "b", " one"}}));
    EXPECT_EQ(data.generation(), generation);
}

// Each level word, its case, prefixes too short, longer words that begin with it and blanks
// before it, as
// levelKind reads them and as a parse marks the entries (on both paths, and with the level
// at a line's end, where the parse reads past the value).
TEST_P(PathsTest, LevelKindsOfEveryWord) {
    const std::pair<std::string, LevelKind> levels[] = {
        {"error", LevelKind::Error},
        {"ERR", LevelKind::Error},
        {"er", LevelKind::Other},
        {"e", LevelKind::Other},
        {"Emergency", LevelKind::Error},
        {"emer", LevelKind::Other},
        {"CRIT", LevelKind::Error},
        {"cri", LevelKind::Other},
        {"fatal", LevelKind::Error},
        {"fata", LevelKind::Other},
        {"Alert", LevelKind::Error},
        {"alerx", LevelKind::Other},
        {"panic", LevelKind::Error},
        {"panix", LevelKind::Other},
        {"warning", LevelKind::Warning},
        {"WARN", LevelKind::Warning},
        {"war", LevelKind::Other},
        {"debug", LevelKind::Debug},
        {"debu", LevelKind::Other},
        {"Trace", LevelKind::Debug},
        {"trac", LevelKind::Other},
        {"info", LevelKind::Other},
        {"notice", LevelKind::Other},
        {"", LevelKind::Other},
        {"xerror", LevelKind::Other},
        {"error\xC3\xA9", LevelKind::Error},
        // Blanks before the word, as the table shows the level without them.
        {" error", LevelKind::Error},
        {"\t warn", LevelKind::Warning},
        {"\xC2\xA0"
         "debug",
         LevelKind::Debug},
        {" ", LevelKind::Other},
        {"\xC3\xA9rror", LevelKind::Other}};
    std::string text;
    for (const auto &[level, kind] : levels) {
        EXPECT_EQ(levelKind(level), kind) << level;
        text += "[1] (" + level + ") (c) m\n";
        // A second line per word puts "(c)" right after the level, with no message, so the line
        // ends at the component.
        text += "[1] (" + level + ")(c)";
        // Comparing addresses finds the last pair, so the text ends without a line feed and the
        // last line must still be taken.
        text += &level == &levels[std::size(levels) - 1].first ? "" : "\n";
    }
    LogData data;
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf(text)));
    // Two entries per word, including the empty and blank levels, so every variant must parse.
    ASSERT_EQ(data.size(), 2 * std::size(levels));
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(data.entry(i).kind(), levels[i / 2].second) << levels[i / 2].first;
}

} // namespace
