// Reading rules, writer and refusals of the domains file.
#include "DomainFile.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

// One reading case: the chunks go to a fresh reader in order, as successive reads of the file
// would deliver them, and expected is the list of entries the reader must then give.
struct ReadCase {
    const char *name;
    // Chunk edges need not fall at line ends, so a case can split a line, or a single UTF-8
    // character, between two reads.
    QByteArrayList chunks;
    QStringList expected;
};

class DomainReadTest : public ::testing::TestWithParam<ReadCase> {};

// Every chunk is fed before domains() is asked for, so the cases check that a line spread over
// chunks is joined before it is trimmed and tested for a leading "#".
TEST_P(DomainReadTest, GivesTheEntries) {
    DomainReader reader;
    for (const QByteArray &chunk : GetParam().chunks)
        reader.addChunk(chunk);
    EXPECT_EQ(reader.domains(), GetParam().expected);
}

using namespace Qt::StringLiterals;

// The lambda names each instance after its case, so a failure shows the rule by name and not by
// index.
INSTANTIATE_TEST_SUITE_P(
    Rules, DomainReadTest,
    ::testing::Values(
        ReadCase{"HeaderOnly",
                 {"# Domain configuration created by Tarnwick Daemonkeeper\n", "\n", ""},
                 {}},
        ReadCase{"TrimmedBothEnds", {" \texample.org  \n", ""}, {u"example.org"_s}},
        ReadCase{"IndentedComment", {"   # old.example\n", "\t#x\n"}, {}},
        ReadCase{"HashInsideLineIsPartOfEntry", {"example.org #note\n"}, {u"example.org #note"_s}},
        ReadCase{"InnerSpacesKept", {"mail example.org\n"}, {u"mail example.org"_s}},
        ReadCase{"LastLineWithoutLineFeed",
                 {"a.example\n", "b.example"},
                 {u"a.example"_s, u"b.example"_s}},
        ReadCase{"CarriageReturnTrimmed", {"a.example\r\n"}, {u"a.example"_s}},
        ReadCase{
            "DuplicatesKept", {"a.example\n", "a.example\n"}, {u"a.example"_s, u"a.example"_s}},
        ReadCase{"BlankLinesSkipped", {"\n", "   \n", "a.example\n"}, {u"a.example"_s}},
        // The chunks of a line longer than one read are one line: a blank at a chunk's
        // edge stays inside, and a "#" that starts a later chunk is no comment.
        ReadCase{"LongLineChunksJoined",
                 {" a.", "example ", "#b\n", "c.example\n"},
                 {u"a.example #b"_s, u"c.example"_s}},
        ReadCase{
            "CharacterAcrossChunksKept", {"caf\xc3", "\xa9.example\n", ""}, {u"café.example"_s}},
        ReadCase{"NulEndsItsChunksText",
                 {QByteArray("a\0b\n", 4), QByteArray("c.ex\0x", 6), "ample\n"},
                 {u"a"_s, u"c.example"_s}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// Expected layout: the header line, one empty line, then each entry followed by a line feed, in
// the order given.
TEST(DomainWriterTest, WritesHeaderEmptyLineAndEntriesInOrder) {
    EXPECT_EQ(domainFileContents({u"example.org"_s, u"mail.example.net"_s}),
              QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                         "example.org\nmail.example.net\n"));
}

// Even with no entries the header and empty line are written, which the reader skips as a comment
// and a blank line, as in the HeaderOnly case.
TEST(DomainWriterTest, EmptyListIsHeaderAndOneEmptyLine) {
    EXPECT_EQ(domainFileContents({}),
              QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"));
}

TEST(DomainWriterTest, DuplicatesAndNonAsciiSurviveARoundTrip) {
    const QStringList domains{u"a.example"_s, u"a.example"_s, u"bücher.example"_s};
    DomainReader reader;
    // Splitting at '\n' leaves an empty last piece after the final line feed, which is fed as a
    // lone "\n", a blank line the reader skips.
    for (const QByteArray &line : domainFileContents(domains).split('\n'))
        reader.addChunk(line + '\n');
    EXPECT_EQ(reader.domains(), domains);
}

// domainRefusal gives no value for a domain the reader would give back unchanged, and otherwise
// the message saying why; a line feed or carriage return anywhere is refused as a line break even
// when "#" follows.
TEST(DomainRefusalTest, RefusesWhatTheFileWouldNotGiveBack) {
    const auto lineBreak = std::optional{u"The domain may not contain a line break!"_s};
    const auto unstorable = std::optional{
        u"The domain may not begin with \"#\" nor hold characters that cannot be saved!"_s};
    // An empty optional stands for acceptance, so one comparison checks both that a domain passes
    // and which message a refused one gets.
    const std::optional<QString> accepted;
    const struct {
        QString domain;
        std::optional<QString> refusal;
    } cases[] = {
        {u"example.org"_s, accepted},
        {u"bücher.example #note"_s, accepted},
        {u"a\u2028b\tc"_s, accepted}, // no line end in the file: they come back
        {u"a\nb"_s, lineBreak},
        {u"a\rb"_s, lineBreak},
        {u"a\r\n#b"_s, lineBreak},
        {u"#a.example"_s, unstorable},
        {u"a\0b"_s, unstorable},
        {u"a\xdce9"_s, accepted},             // a byte kept from a file comes back
        {u"\xdcc3\xdca9"_s, unstorable},      // these bytes would read back as "é"
        {QString(QChar(0xd800)), unstorable}, // an unpaired surrogate that is no byte
    };
    // On failure the domain's UTF-8 bytes are printed in hex, since line breaks, NUL and lone
    // surrogates do not show legibly as text.
    for (const auto &c : cases)
        EXPECT_EQ(domainRefusal(c.domain), c.refusal) << c.domain.toUtf8().toHex().toStdString();
}

} // namespace
} // namespace daemonkeeper
