// Reading rules and writer of the domains file.
#include "DomainFile.h"

#include <gtest/gtest.h>

namespace daemonkeeper {
namespace {

struct ReadCase {
    const char *name;
    QStringList chunks;
    QStringList expected;
};

class DomainReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DomainReadTest, GivesTheEntries) {
    DomainReader reader;
    for (const QString &chunk : GetParam().chunks)
        reader.addChunk(chunk);
    EXPECT_EQ(reader.domains(), GetParam().expected);
}

using namespace Qt::StringLiterals;

INSTANTIATE_TEST_SUITE_P(
    Rules, DomainReadTest,
    ::testing::Values(
        ReadCase{"HeaderOnly",
                 {u"# Domain configuration created by Tarnwick Daemonkeeper\n"_s, u"\n"_s, u""_s},
                 {}},
        ReadCase{"TrimmedBothEnds", {u" \texample.org  \n"_s, u""_s}, {u"example.org"_s}},
        ReadCase{"IndentedComment", {u"   # old.example\n"_s, u"\t#x\n"_s}, {}},
        ReadCase{
            "HashInsideLineIsPartOfEntry", {u"example.org #note\n"_s}, {u"example.org #note"_s}},
        ReadCase{"InnerSpacesKept", {u"mail example.org\n"_s}, {u"mail example.org"_s}},
        ReadCase{"LastLineWithoutLineFeed",
                 {u"a.example\n"_s, u"b.example"_s, u""_s},
                 {u"a.example"_s, u"b.example"_s}},
        ReadCase{"CarriageReturnTrimmed", {u"a.example\r\n"_s}, {u"a.example"_s}},
        ReadCase{"DuplicatesKept",
                 {u"a.example\n"_s, u"a.example\n"_s},
                 {u"a.example"_s, u"a.example"_s}},
        ReadCase{"BlankLinesSkipped", {u"\n"_s, u"   \n"_s, u"a.example\n"_s}, {u"a.example"_s}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(DomainWriterTest, WritesHeaderEmptyLineAndEntriesInOrder) {
    EXPECT_EQ(domainFileContents({u"example.org"_s, u"mail.example.net"_s}),
              QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"
                         "example.org\nmail.example.net\n"));
}

TEST(DomainWriterTest, EmptyListIsHeaderAndOneEmptyLine) {
    EXPECT_EQ(domainFileContents({}),
              QByteArray("# Domain configuration created by Tarnwick Daemonkeeper\n\n"));
}

TEST(DomainWriterTest, DuplicatesAndNonAsciiSurviveARoundTrip) {
    const QStringList domains{u"a.example"_s, u"a.example"_s, u"bücher.example"_s};
    DomainReader reader;
    for (const QByteArray &line : domainFileContents(domains).split('\n'))
        reader.addChunk(QString::fromUtf8(line));
    EXPECT_EQ(reader.domains(), domains);
}

} // namespace
} // namespace daemonkeeper
