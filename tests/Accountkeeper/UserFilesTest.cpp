// Reading rules, writers, round trip and list operations of the users and aliases files.
#include "UserFiles.h"

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

QString s(const char16_t *text) {
    return QString::fromUtf16(text);
}

// One reading case. The name becomes the test's suffix through the lambda at the end of the
// instantiation, and records is the whole list readRecords must return, in file order.
struct ReadCase {
    const char *name;
    QString text;
    QList<FileRecord> records;
};

class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

// Compares whole lists, so an extra, missing or reordered record fails as well as a wrong field.
TEST_P(ReadingRules, KeepsExactlyTheRecords) {
    EXPECT_EQ(readRecords(GetParam().text), GetParam().records);
}

const QString ab = QStringLiteral("ab");
const QString cd = QStringLiteral("cd");

// The cases fix these rules. Only a line feed ends a line, so a lone carriage return stays inside
// the second field. Each line is trimmed of white space, Unicode separators included. A kept line
// needs a blank and splits at its first blank only, and the rest is trimmed, so "ab    cd  ef  "
// gives ab and "cd  ef". A tab never separates. Blank lines, comments and lines of one character
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadingRules,
    ::testing::Values(
        ReadCase{"Empty", QString(), {}},
        ReadCase{"CrLf", s(u"ab cd\r\nef gh\r\n"), {{ab, cd}, {s(u"ef"), s(u"gh")}}},
        ReadCase{"CarriageReturnIsNoLineEnd", s(u"ab cd\ref gh"), {{ab, s(u"cd\ref gh")}}},
        ReadCase{"CommentsAnywhere",
                 s(u"# header\nab cd\n   # indented x\n\t#tab\nef gh\n#last"),
                 {{ab, cd}, {s(u"ef"), s(u"gh")}}},
        ReadCase{"BlankAndWhiteSpaceLines", s(u"\n \t \n\nab cd\n\n"), {{ab, cd}}},
        ReadCase{"OneCharacterLinesDropped", s(u"a\n b \nab cd\nx"), {{ab, cd}}},
        ReadCase{"ShortestKeptLine", s(u"a b"), {{s(u"a"), s(u"b")}}},
        ReadCase{"LeadingBlanksAndTabs", s(u"  \tab cd"), {{ab, cd}}},
        ReadCase{"SeveralBlanksBetweenFields", s(u"ab    cd  ef  "), {{ab, s(u"cd  ef")}}},
        ReadCase{"TabDoesNotSeparate", s(u"ab\tcd ef"), {{s(u"ab\tcd"), s(u"ef")}}},
        ReadCase{"TabBeforeTheBlankIsTrimmed", s(u"ab\t cd"), {{ab, cd}}},
        ReadCase{"LineWithoutBlankSkipped", s(u"abc\nab\tcd\nab cd"), {{ab, cd}}},
        ReadCase{"UnicodeWhiteSpaceTrimmed",
                 s(u"\u2028\u00a0ab cd\u2029\u0085\u000b\u000c"),
                 {{ab, cd}}}),
    [](const ::testing::TestParamInfo<ReadCase> &p) { return std::string(p.param.name); });

// The lines a load says it did not take are exactly those the reading rules drop that hold
// something, without the program's own header line: each kept record plus each counted line
// plus each empty line is the whole file.
TEST(UserFiles, LinesNotKeptAreTheDroppedLinesThatHoldSomething) {
    // Compared with each line after trimming, so an indented copy still counts as the header and
    // is neither kept nor reported.
    const QString header = s(u"# User data");
    const struct {
        const char16_t *text;
        qsizetype notKept;
    } cases[] = {
        {u"", 0},
        {u"# User data\nab cd\n\n \t \n", 0},    // the header and empty lines
        {u"  # User data  \r\nab cd\r\n", 0},    // the header as the rules trim it
        {u"# User data\n# note\n  #x y\n", 2},   // comments, indented too
        {u"x\nab cd\nnopassword\nab\tcd\n", 3},  // one character, no blank
        {u"# User data\n# User data\nab cd", 0}, // the header again is the header
        {u"ab cd\nlast", 1},                     // a last line without a line feed
    };
    // Worked check for the second case: four line feeds give five lines. There is one record and
    // no line not kept. The header, two blank lines and the empty piece after the last feed make
    // four empty ones, and 1 + 0 + 4 = 5.
    for (const auto &c : cases) {
        const QString text = s(c.text);
        EXPECT_EQ(linesNotKept(text, header), c.notKept) << text.toStdString();
        qsizetype empty = 0;
        // tokenize keeps empty pieces by default, the one after a trailing line feed included, so
        // each is counted here as an empty line.
        for (QStringView line : QStringView(text).tokenize(u'\n'))
            empty += line.trimmed().isEmpty() || line.trimmed() == header;
        EXPECT_EQ(readRecords(text).size() + c.notKept + empty, QStringView(text).count(u'\n') + 1)
            << text.toStdString();
    }
}

TEST(UserFiles, UsersTakeTheirAliasesInTableOrderAndOrphansStay) {
    // Every alias line is kept in file order. This includes pairs whose user is missing or differs
    // only in case.
    const auto aliases = parseAliases(
        s(u"# Alias data\ninfo sales\nhelp support\norders sales\nlost Sales\nold gone\n"));
    ASSERT_EQ(aliases.size(), 5);
    // Each user line gets the aliases whose second field equals its name exactly, in the alias
    // table's order. A repeated name gets the same list again. A password keeps its inner blank
    // because only the first blank splits.
    const auto users =
        parseUsers(s(u"# User data\nsales pw1\nsupport pw 2\nsales other\n"), aliases);
    const QList<UserEntry> expected{
        {s(u"sales"), s(u"pw1"), {s(u"info"), s(u"orders")}},
        {s(u"support"), s(u"pw 2"), {s(u"help")}},
        {s(u"sales"), s(u"other"), {s(u"info"), s(u"orders")}},
    };
    EXPECT_EQ(users, expected);
    // The pairs of Sales (other case) and gone belong to no user but stay in the table.
    EXPECT_EQ(aliases.at(3), (AliasPair{s(u"lost"), s(u"Sales")}));
    EXPECT_EQ(aliases.at(4), (AliasPair{s(u"old"), s(u"gone")}));
}

TEST(UserFiles, WritersGiveTheExactFiles) {
    const QList<UserEntry> data{{s(u"sales"), s(u"se cret"), {}}, {s(u"support"), s(u"pw3"), {}}};
    const QList<AliasPair> pairs{
        {s(u"info"), s(u"sales")}, {s(u"orders"), s(u"sales")}, {s(u"help"), s(u"support")}};
    // Each writer puts a fixed header line first, then one "first second" line per item, each
    // ending in a line feed. An empty list gives the header alone.
    EXPECT_EQ(usersText(data), QByteArray("# User data created by Tarnwick Accountkeeper\n"
                                          "sales se cret\n"
                                          "support pw3\n"));
    EXPECT_EQ(aliasesText(pairs), QByteArray("# Alias data created by Tarnwick Accountkeeper\n"
                                             "info sales\n"
                                             "orders sales\n"
                                             "help support\n"));
    EXPECT_EQ(usersText({}), QByteArray("# User data created by Tarnwick Accountkeeper\n"));
    EXPECT_EQ(aliasesText({}), QByteArray("# Alias data created by Tarnwick Accountkeeper\n"));
    // Index 1 after splitting at line feeds is the first entry line. The expected bytes are the
    // UTF-8 encoding of both strings.
    EXPECT_EQ(usersText({{s(u"j\u00f6rg"), s(u"\u20ac\u20ac\u20ac"), {}}}).split('\n').at(1),
              QByteArray("j\xc3\xb6rg \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"));
}

TEST(UserFiles, SaveThenReloadGivesBackBothLists) {
    UserLists lists;
    // addNewUser also appends one pair per alias to aliasdata in the list's order. So the table
    // holds orders before info, and the reloaded user gets them in that same order.
    lists.addNewUser({s(u"sales"), s(u"a b  c"), {s(u"orders"), s(u"info")}});
    lists.addNewUser({s(u"support"), s(u"pw!"), {s(u"help")}});
    // Appended to the table only, so no user owns it, and the round trip must still keep it.
    lists.aliasdata.append({s(u"orphan"), s(u"nobody")});
    // Added without aliases, yet on reload it receives the aliases of the first sales. That is why
    // only the first two users are compared whole.
    lists.addNewUser({s(u"sales"), s(u"twice"), {}});

    const auto aliases = parseAliases(QString::fromUtf8(aliasesText(lists.aliasdata)));
    const auto users = parseUsers(QString::fromUtf8(usersText(lists.data)), aliases);
    EXPECT_EQ(aliases, lists.aliasdata);
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users.at(0), lists.data.at(0));
    EXPECT_EQ(users.at(1), lists.data.at(1));
    // The per-user lists are rebuilt from the table: the second "sales" gets the same.
    EXPECT_EQ(users.at(2).aliases, lists.data.at(0).aliases);
}

// userExists looks only at user names. aliasExists finds pairs added with a user as well as pairs
// appended alone, like old. Both compare case-sensitively.
TEST(UserLists, LookupsAreExactAndCaseSensitive) {
    UserLists lists;
    lists.addNewUser({s(u"sales"), s(u"pw1"), {s(u"info")}});
    lists.aliasdata.append({s(u"old"), s(u"gone")});
    EXPECT_TRUE(lists.userExists(s(u"sales")));
    EXPECT_FALSE(lists.userExists(s(u"Sales")));
    EXPECT_FALSE(lists.userExists(s(u"info")));
    EXPECT_TRUE(lists.aliasExists(s(u"info")));
    EXPECT_TRUE(lists.aliasExists(s(u"old")));
    EXPECT_FALSE(lists.aliasExists(s(u"sales")));
    EXPECT_FALSE(lists.aliasExists(s(u"Info")));
}

TEST(UserLists, UpdateMovesTheUsersPairsToTheEndAndKeepsItsPlace) {
    UserLists lists;
    lists.addNewUser({s(u"sales"), s(u"pw1"), {s(u"info"), s(u"orders")}});
    lists.addNewUser({s(u"support"), s(u"pw2"), {s(u"help")}});
    // Before, the table is info/sales, orders/sales, help/support. The update drops sales' old
    // pairs and appends its new ones at the end, giving help/support, orders/sales, extra/sales,
    // while the entry stays at index 0.
    ASSERT_TRUE(lists.updateUser({s(u"sales"), s(u"new"), {s(u"orders"), s(u"extra")}}));
    EXPECT_EQ(lists.data.at(0), (UserEntry{s(u"sales"), s(u"new"), {s(u"orders"), s(u"extra")}}));
    EXPECT_EQ(lists.data.at(1).username, s(u"support"));
    const QList<AliasPair> expected{
        {s(u"help"), s(u"support")}, {s(u"orders"), s(u"sales")}, {s(u"extra"), s(u"sales")}};
    EXPECT_EQ(lists.aliasdata, expected);
}

TEST(UserLists, UpdateWithTwoEntriesOfOneNameReplacesTheLast) {
    UserLists lists;
    lists.data = {{s(u"x"), s(u"first"), {s(u"a")}},
                  {s(u"y"), s(u"pw"), {}},
                  {s(u"x"), s(u"second"), {s(u"a")}}};
    // The pair's user name is not compared: the first pair named "a" goes.
    lists.aliasdata = {{s(u"a"), s(u"y")}, {s(u"a"), s(u"x")}};
    ASSERT_TRUE(lists.updateUser({s(u"x"), s(u"third"), {s(u"b")}}));
    // Only the last of the two x entries, index 2, takes the new password, and index 0 keeps
    // first.
    EXPECT_EQ(lists.data.at(0).password, s(u"first"));
    EXPECT_EQ(lists.data.at(2).password, s(u"third"));
    // So (a, y) is gone while (a, x) stays, and the new alias b is appended for x.
    const QList<AliasPair> expected{{s(u"a"), s(u"x")}, {s(u"b"), s(u"x")}};
    EXPECT_EQ(lists.aliasdata, expected);
}

TEST(UserLists, UpdateOfAMissingUserChangesNothing) {
    UserLists lists;
    lists.addNewUser({s(u"sales"), s(u"pw1"), {s(u"info")}});
    const UserLists before = lists;
    // Returns false and touches neither list; the aliases given with the missing user are not
    // added.
    EXPECT_FALSE(lists.updateUser({s(u"gone"), s(u"pw2"), {s(u"info"), s(u"more")}}));
    EXPECT_EQ(lists.data, before.data);
    EXPECT_EQ(lists.aliasdata, before.aliasdata);
}

TEST(UserFiles, EntryValueByColumnIdentifier) {
    const UserEntry entry{s(u"sales"), s(u"pw1"), {s(u"info"), s(u"orders")}};
    // Known column identifiers map to fields, with aliases joined by a comma and a blank. An empty
    // alias list or an unknown identifier gives an empty QString.
    EXPECT_EQ(entryValue(entry, s(u"username")), s(u"sales"));
    EXPECT_EQ(entryValue(entry, s(u"aliases")), s(u"info, orders"));
    EXPECT_EQ(entryValue({s(u"x"), s(u"pw"), {}}, s(u"aliases")), QString());
    EXPECT_EQ(entryValue(entry, s(u"other")), QString());
}

} // namespace
} // namespace accountkeeper
