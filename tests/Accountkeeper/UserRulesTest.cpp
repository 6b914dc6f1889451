// The dialogs' tests: each refusal, its exact text and the order in which they run.
#include "UserRules.h"

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

// Reads the UTF-16 literal up to its first NUL.
QString s(const char16_t *text) {
    return QString::fromUtf16(text);
}

// Users sales (aliases info, shared) and support (alias help); "old" is the pair of a
// deleted user; "shared" is also the name of a user.
UserLists directory() {
    UserLists lists;
    lists.addNewUser({s(u"sales"), s(u"pw1"), {s(u"info"), s(u"shared")}});
    lists.addNewUser({s(u"support"), s(u"pw2"), {s(u"help")}});
    // Appended straight to data, so "shared" is both a user and one of sales' aliases. This lets
    // the cases show which test runs first.
    lists.data.append({s(u"shared"), s(u"pw3"), {}});
    lists.aliasdata.append({s(u"old"), s(u"deleted")});
    return lists;
}

// A default Refusal stands for acceptance. outcome maps an empty optional to it, so one comparison
// covers both results.
const Refusal kAccepted{};

Refusal outcome(const std::optional<Refusal> &refusal) {
    return refusal.value_or(kAccepted);
}

// alias is what the dialog adds, username the user it is added to, and refusal the expected title
// and text.
struct AliasCase {
    const char *name;
    QString alias;
    QString username;
    Refusal refusal;
};

class AliasRules : public ::testing::TestWithParam<AliasCase> {};

TEST_P(AliasRules, FirstFailingTestRefuses) {
    const auto &c = GetParam();
    // Each case builds a fresh directory, so no case sees another's changes.
    EXPECT_EQ(outcome(checkAlias(directory(), c.alias, c.username)), c.refusal);
}

const QString kAlias = s(u"Could not add alias");

// The cases fix this order. An existing user name comes first, so shared refuses as a user though
// it is also an alias. Next is any alias in the table, the orphan old included. Then comes an
// alias equal to the user name, which catches two empty fields before the blank test. After that
// comes a blank alias, then white space anywhere or a leading #. Comparisons are exact-case, and a
// # inside the alias is accepted.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, AliasRules,
    ::testing::Values(
        AliasCase{"ExistingUser",
                  s(u"support"),
                  s(u"new"),
                  {kAlias, s(u"A user allready exist with the name support")}},
        AliasCase{"UserBeforeAlias",
                  s(u"shared"),
                  s(u"new"),
                  {kAlias, s(u"A user allready exist with the name shared")}},
        AliasCase{"ExistingAlias",
                  s(u"help"),
                  s(u"new"),
                  {kAlias, s(u"Another alias allready exist with the name help")}},
        AliasCase{"DeletedUsersAlias",
                  s(u"old"),
                  s(u"new"),
                  {kAlias, s(u"Another alias allready exist with the name old")}},
        AliasCase{"BothFieldsEmpty",
                  QString(),
                  QString(),
                  {kAlias, s(u"You cannot add an alias with the same name as the user")}},
        AliasCase{"Blank", QString(), s(u"new"), {kAlias, s(u"You cannot add a blank alias")}},
        AliasCase{"OtherCaseIsFree", s(u"Support"), s(u"new"), kAccepted},
        AliasCase{"Accepted", s(u"sales2"), s(u"new"), kAccepted},
        AliasCase{"InnerBlank",
                  s(u"a b"),
                  s(u"new"),
                  {kAlias, s(u"An alias cannot contain white space or begin with \"#\".")}},
        AliasCase{"Tab",
                  s(u"ab\t"),
                  s(u"new"),
                  {kAlias, s(u"An alias cannot contain white space or begin with \"#\".")}},
        AliasCase{"LineBreak",
                  s(u"a\nb"),
                  s(u"new"),
                  {kAlias, s(u"An alias cannot contain white space or begin with \"#\".")}},
        AliasCase{"Comment",
                  s(u"#ab"),
                  s(u"new"),
                  {kAlias, s(u"An alias cannot contain white space or begin with \"#\".")}},
        AliasCase{"InnerHashIsFine", s(u"a#b"), s(u"new"), kAccepted},
        // A white-space alias that matches a user name is refused by the user test first.
        AliasCase{"DocumentedTestsComeFirst",
                  s(u"x y"),
                  s(u"x y"),
                  {kAlias, s(u"You cannot add an alias with the same name as the user")}}),
    [](const ::testing::TestParamInfo<AliasCase> &p) { return std::string(p.param.name); });

// password2 is the confirmation field, and aliaslist holds the aliases typed for the new user.
struct UserCase {
    const char *name;
    QString username;
    QString password;
    QString password2;
    QStringList aliaslist;
    Refusal refusal;
};

class NewUserRules : public ::testing::TestWithParam<UserCase> {};

TEST_P(NewUserRules, FirstFailingTestRefuses) {
    const auto &c = GetParam();
    EXPECT_EQ(outcome(checkNewUser(directory(), c.username, c.password, c.password2, c.aliaslist)),
              c.refusal);
}

const QString kUser = s(u"Username error");
const QString kPassword = s(u"Password error");
// kShort and kMismatch are also expected from checkChangedPassword, so both dialogs give the same
// text.
const Refusal kShort{kPassword, s(u"The password must be at least 3 characters long")};
const Refusal kMismatch{kPassword, s(u"The two entered passwords did not match")};
const Refusal kBadName{kUser, s(u"A username cannot contain white space or begin with \"#\".")};
const Refusal kBadPassword{
    kPassword, s(u"A password cannot begin or end with white space, nor contain a line feed.")};

// The cases fix this order: blank name, then existing user (again before alias for shared), then
// existing alias, then the name inside its own alias list. Next is password length, where fewer
// than three characters, empty included, is short even when the two differ, and then mismatch. A
// bad name with a short password gets kShort, so the name's white-space test comes after the
// length test. Password white space counts only at the ends, Unicode line breaks included, while a
// line feed is refused anywhere.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, NewUserRules,
    ::testing::Values(
        UserCase{"BlankName",
                 QString(),
                 QString(),
                 s(u"x"),
                 {},
                 {kUser, s(u"The username cannot be blank")}},
        UserCase{"ExistingUser",
                 s(u"sales"),
                 s(u"abc"),
                 s(u"abc"),
                 {},
                 {kUser, s(u"A user allready exist with the given username ")}},
        UserCase{"UserBeforeAlias",
                 s(u"shared"),
                 s(u"abc"),
                 s(u"abc"),
                 {},
                 {kUser, s(u"A user allready exist with the given username ")}},
        UserCase{"ExistingAlias",
                 s(u"help"),
                 s(u"abc"),
                 s(u"abc"),
                 {},
                 {kUser, s(u"An alias allready exist with the given name ")}},
        UserCase{"InOwnAliasList",
                 s(u"new"),
                 s(u"abc"),
                 s(u"abc"),
                 {s(u"x"), s(u"new")},
                 {kUser, s(u"You have specified an alias with the same name as the username. "
                           u"Please remove the alias inorder to add the user.")}},
        UserCase{"OtherCaseIsFree", s(u"Sales"), s(u"abc"), s(u"abc"), {}, kAccepted},
        UserCase{"EmptyPasswordIsShort", s(u"new"), QString(), QString(), {}, kShort},
        UserCase{"TwoCharacters", s(u"new"), s(u"ab"), s(u"ab"), {}, kShort},
        UserCase{"ShortBeforeMismatch", s(u"new"), s(u"ab"), s(u"cd"), {}, kShort},
        UserCase{"ThreeCharacters", s(u"new"), s(u"abc"), s(u"abc"), {}, kAccepted},
        UserCase{"Mismatch", s(u"new"), s(u"abc"), s(u"abd"), {}, kMismatch},
        UserCase{"PasswordWithInnerBlank", s(u"new"), s(u"a b c"), s(u"a b c"), {}, kAccepted},
        UserCase{"NameWithBlank", s(u"a b"), s(u"abc"), s(u"abc"), {}, kBadName},
        UserCase{"NameWithLeadingHash", s(u"#ab"), s(u"abc"), s(u"abc"), {}, kBadName},
        UserCase{"NameAfterPasswordTests", s(u"a b"), s(u"ab"), s(u"ab"), {}, kShort},
        UserCase{"PasswordTrailingBlank", s(u"new"), s(u"abc "), s(u"abc "), {}, kBadPassword},
        UserCase{"PasswordLeadingTab", s(u"new"), s(u"\tabc"), s(u"\tabc"), {}, kBadPassword},
        UserCase{"PasswordInnerLineBreak", s(u"new"), s(u"ab\ncd"), s(u"ab\ncd"), {}, kBadPassword},
        UserCase{"PasswordTrailingNextLine",
                 s(u"new"),
                 s(u"abc\u0085"),
                 s(u"abc\u0085"),
                 {},
                 kBadPassword},
        UserCase{"PasswordLeadingLineSeparator",
                 s(u"new"),
                 s(u"\u2028abc"),
                 s(u"\u2028abc"),
                 {},
                 kBadPassword},
        // Only a line feed ends a line of the file: the other line breaks inside a password
        // come back as they were.
        UserCase{
            "PasswordInnerCarriageReturn", s(u"new"), s(u"ab\rcd"), s(u"ab\rcd"), {}, kAccepted},
        UserCase{"PasswordInnerOtherBreaks",
                 s(u"new"),
                 s(u"a\vb\fc\u0085d\u2028e\u2029f"),
                 s(u"a\vb\fc\u0085d\u2028e\u2029f"),
                 {},
                 kAccepted}),
    [](const ::testing::TestParamInfo<UserCase> &p) { return std::string(p.param.name); });

// Values the files' bytes cannot hold come back as other text: a NUL ends the text of a
// read line, escapes whose bytes form valid UTF-8 read back as that character, and an
// unpaired surrogate that is no kept byte has no bytes. A byte kept from a file is fine.
TEST(UnstorableValues, AreRefusedInEveryField) {
    const QString latin1 = s(u"p\xdce9ss");       // as read from "p\xe9ss"
    const QString joined = s(u"p\xdcc3\xdca9ss"); // the bytes of "pés"
    // Joined with QChar because s() would end the text at the NUL.
    const QString nul = QString(s(u"pa")) + QChar(0) + s(u"ss");
    // An unpaired high surrogate, likewise added as a single QChar.
    const QString unpaired = s(u"pa") + QChar(0xd800) + s(u"ss");
    const Refusal aliasRefusal{kAlias,
                               s(u"The alias holds characters that cannot be saved to the file.")};
    const Refusal userRefusal{
        kUser, s(u"The username holds characters that cannot be saved to the file.")};
    const Refusal passwordRefusal{
        kPassword, s(u"The password holds characters that cannot be saved to the file.")};
    const UserLists users = directory();
    // The kept-byte value passes as an alias, as user name and password together, and as a changed
    // password.
    EXPECT_EQ(outcome(checkAlias(users, latin1, s(u"new"))), kAccepted);
    EXPECT_EQ(outcome(checkNewUser(users, latin1, latin1, latin1, {})), kAccepted);
    EXPECT_EQ(outcome(checkChangedPassword(latin1, latin1)), kAccepted);
    // Each bad value is tried in one field at a time with the others valid, so the refusal's title
    // shows which field's test fired.
    for (const QString &value : {joined, nul, unpaired}) {
        // The trace shows the value's toUtf8 bytes in hex, telling the three values apart in a
        // failure.
        SCOPED_TRACE(value.toUtf8().toHex().toStdString());
        EXPECT_EQ(outcome(checkAlias(users, value, s(u"new"))), aliasRefusal);
        EXPECT_EQ(outcome(checkNewUser(users, value, s(u"abc"), s(u"abc"), {})), userRefusal);
        // Both password fields hold the same value of five characters, so length and match pass
        // and the storable test decides.
        EXPECT_EQ(outcome(checkNewUser(users, s(u"new"), value, value, {})), passwordRefusal);
        EXPECT_EQ(outcome(checkChangedPassword(value, value)), passwordRefusal);
    }
}

// The changed-password order is length first, so unequal short entries are short. Then comes
// match, then white space at the ends or a line feed anywhere. A carriage return or paragraph
// separator inside is kept.
TEST(ChangedPasswordRules, LengthThenMatchThenWhiteSpace) {
    EXPECT_EQ(outcome(checkChangedPassword(QString(), QString())), kShort);
    EXPECT_EQ(outcome(checkChangedPassword(s(u"ab"), s(u"xy"))), kShort);
    EXPECT_EQ(outcome(checkChangedPassword(s(u"abcd"), s(u"ab"))), kMismatch);
    EXPECT_EQ(outcome(checkChangedPassword(s(u" abc"), s(u" abc"))), kBadPassword);
    EXPECT_EQ(outcome(checkChangedPassword(s(u"abc"), s(u"abc"))), kAccepted);
    EXPECT_EQ(outcome(checkChangedPassword(s(u"a\rb\u2029c"), s(u"a\rb\u2029c"))), kAccepted);
    EXPECT_EQ(outcome(checkChangedPassword(s(u"abc\n"), s(u"abc\n"))), kBadPassword);
}

} // namespace
} // namespace accountkeeper
