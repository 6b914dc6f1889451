// Reload and save of both user files through the runner: the exact runs, in order, and
// where each failure stops.
#include "UserFileSync.h"

#include "FakeRunnerBackend.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

const QString kCat = QStringLiteral("/bin/cat");
const QString kTest = QStringLiteral("/usr/bin/test");
const QString kInstall = QStringLiteral("/usr/bin/install");
const QString kUsers = QStringLiteral("/usr/local/etc/tarnwick/users.conf");
const QString kAliases = QStringLiteral("/usr/local/etc/tarnwick/aliases.conf");
// Where the arguments of the one install run start to name TEMP LIVE pairs.
constexpr qsizetype kFirstPair = 5;

using common::RunOutcome;
using common::RunResult;

struct Runner : testsupport::FakeRunner {
    Runner() { runner->createAuthorization(); }
};

TEST(ReadUserFiles, CatsUsersThenAliasesAndParsesBoth) {
    Runner fake;
    fake.state->scriptOutput(kCat, {kUsers}, "# header\r\nsales pw1\r\nsupport pw2\n");
    fake.state->scriptOutput(kCat, {kAliases}, "info sales\norphan nobody\nhelp support\n");
    UserLists lists;
    EXPECT_TRUE(readUserFiles(*fake.runner, lists).done());
    EXPECT_EQ(fake.state->runLines(),
              (QStringList{QStringLiteral("/bin/cat /usr/local/etc/tarnwick/users.conf"),
                           QStringLiteral("/bin/cat /usr/local/etc/tarnwick/aliases.conf")}));
    const QList<UserEntry> users{
        {QStringLiteral("sales"), QStringLiteral("pw1"), {QStringLiteral("info")}},
        {QStringLiteral("support"), QStringLiteral("pw2"), {QStringLiteral("help")}}};
    EXPECT_EQ(lists.data, users);
    EXPECT_EQ(lists.aliasdata.size(), 3);
}

// How each read can end: the outcome, the runs it took, and the file an error names.
TEST(ReadUserFiles, FailuresChangeNothing) {
    const QByteArray someText = "sales pw1\n";
    const RunResult catFails = RunResult::ran(1);
    const RunResult notStarted = RunResult::notStarted();
    const RunResult exists = RunResult::ran(0);
    const RunResult absent = RunResult::ran(1);
    struct Case {
        const char *name;
        std::optional<RunResult> users, usersTest, aliases, aliasesTest;
        RunOutcome outcome;
        int runs;
        QString details = {};
    } cases[] = {
        {"UsersNotStarted", notStarted, {}, {}, {}, RunOutcome::NotStarted, 1},
        {"AliasesNotStarted", {}, {}, notStarted, {}, RunOutcome::NotStarted, 2},
        {"UsersUnreadable",
         catFails,
         exists,
         {},
         {},
         RunOutcome::Failed,
         2,
         QStringLiteral("File: ") + kUsers},
        {"AliasesUnreadable",
         {},
         {},
         catFails,
         exists,
         RunOutcome::Failed,
         3,
         QStringLiteral("File: ") + kAliases},
        {"BothAbsentReadEmpty", catFails, absent, catFails, absent, RunOutcome::Done, 4},
    };
    for (const auto &c : cases) {
        Runner fake;
        fake.state->scriptOutput(kCat, {kUsers}, someText);
        if (c.users)
            fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kUsers})] = {*c.users};
        if (c.usersTest)
            fake.state->script(kTest, {QStringLiteral("-e"), kUsers}, *c.usersTest);
        if (c.aliases)
            fake.state->script(kCat, {kAliases}, *c.aliases);
        if (c.aliasesTest)
            fake.state->script(kTest, {QStringLiteral("-e"), kAliases}, *c.aliasesTest);
        UserLists lists;
        const RunResult result = readUserFiles(*fake.runner, lists);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(fake.state->runs.size(), c.runs) << c.name;
        EXPECT_TRUE(lists.data.isEmpty()) << c.name;
        EXPECT_TRUE(lists.aliasdata.isEmpty()) << c.name;
        if (c.outcome == RunOutcome::Failed) {
            EXPECT_EQ(result.details, c.details) << c.name;
        }
    }
}

UserLists sampleLists() {
    UserLists lists;
    lists.addNewUser({QStringLiteral("sales"),
                      QStringLiteral("pw1"),
                      {QStringLiteral("info"), QStringLiteral("orders")}});
    lists.addNewUser({QStringLiteral("support"), QStringLiteral("pw2"), {QStringLiteral("help")}});
    return lists;
}

// The runs of a save with the private temporary names replaced by TMP.
QStringList saveRunLines(const testsupport::FakeRunnerState &state) {
    QStringList lines;
    for (auto run : state.runs) {
        if (run.tool == kInstall)
            for (qsizetype i = kFirstPair; i + 1 < run.arguments.size(); i += 2)
                run.arguments[i] = QStringLiteral("TMP");
        lines.append(testsupport::FakeRunnerState::key(run.tool, run.arguments));
    }
    return lines;
}

// Each live file an install run replaces, with the text of its temporary file then.
QMap<QString, QByteArray> installedTexts(const testsupport::RecordedRun &run,
                                         QStringList *temps = nullptr) {
    QMap<QString, QByteArray> texts;
    if (run.tool != kInstall)
        return texts;
    for (qsizetype i = kFirstPair; i + 1 < run.arguments.size(); i += 2) {
        const QString &temp = run.arguments.at(i);
        if (temps)
            temps->append(temp);
        QFile file(temp);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << temp.toStdString();
        EXPECT_EQ(file.permissions() &
                      ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                  QFile::Permissions());
        texts[run.arguments.at(i + 1)] = file.readAll();
    }
    return texts;
}

// Both files in one install run, so no other save can come between them.
const QStringList kSaveRuns{
    QStringLiteral("/usr/bin/install -T -o root -m 700 TMP /usr/local/etc/tarnwick/users.conf "
                   "TMP /usr/local/etc/tarnwick/aliases.conf"),
    QStringLiteral(
        "/bin/chown root /usr/local/etc/tarnwick/aliases.conf /usr/local/etc/tarnwick/users.conf"),
    QStringLiteral(
        "/bin/chmod 700 /usr/local/etc/tarnwick/users.conf /usr/local/etc/tarnwick/aliases.conf"),
};

TEST(WriteUserFiles, ReplacesBothInOneRunThenSetsOwnerAndModeFromPrivateFiles) {
    Runner fake;
    QMap<QString, QByteArray> staged;
    QStringList temps;
    fake.state->onRun = [&](const testsupport::RecordedRun &run) {
        staged.insert(installedTexts(run, &temps));
    };
    EXPECT_TRUE(writeUserFiles(*fake.runner, sampleLists()).done());
    EXPECT_EQ(saveRunLines(*fake.state), kSaveRuns);
    EXPECT_EQ(staged.value(kUsers), QByteArray("# User data created by Tarnwick Accountkeeper\n"
                                               "sales pw1\nsupport pw2\n"));
    EXPECT_EQ(staged.value(kAliases), QByteArray("# Alias data created by Tarnwick Accountkeeper\n"
                                                 "info sales\norders sales\nhelp support\n"));
    ASSERT_EQ(temps.size(), 2);
    EXPECT_NE(temps[0], temps[1]);
    for (const auto &temp : temps) {
        EXPECT_TRUE(temp.startsWith(QStringLiteral("/tmp/tarnwick-"))) << temp.toStdString();
        EXPECT_FALSE(QFileInfo::exists(temp)) << "left behind: " << temp.toStdString();
    }
}

// Reads both files from these bytes and saves them again: what the save stages.
QMap<QString, QByteArray> reloadThenSave(const QByteArray &users, const QByteArray &aliases) {
    Runner fake;
    fake.state->scriptOutput(kCat, {kUsers}, users);
    fake.state->scriptOutput(kCat, {kAliases}, aliases);
    UserLists lists;
    EXPECT_TRUE(readUserFiles(*fake.runner, lists).done());
    QMap<QString, QByteArray> staged;
    fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        staged.insert(installedTexts(run));
    };
    EXPECT_TRUE(writeUserFiles(*fake.runner, lists).done());
    return staged;
}

// The files are 8-bit: every byte of a name, password or alias is saved as it was read,
// whether or not it is part of valid UTF-8, with nothing edited in between.
TEST(UserFileBytes, EveryHighByteComesBackFromAReloadThenASave) {
    const QByteArray usersHeader = "# User data created by Tarnwick Accountkeeper\n";
    const QByteArray aliasesHeader = "# Alias data created by Tarnwick Accountkeeper\n";
    // Each byte alone in a value, at either end, doubled, before a continuation byte and
    // after a lead byte.
    const QByteArray shapes[] = {"p@ss", "@", "@@", "@\xa9", "\xc3@", "\xe2\x82@", "x@\xbf\xbf"};
    for (int value = 0x80; value <= 0xff; ++value) {
        const char byte = static_cast<char>(value);
        QByteArray users = usersHeader;
        QByteArray aliases = aliasesHeader;
        int n = 0;
        for (QByteArray shape : shapes) {
            shape.replace('@', QByteArray(1, byte));
            const QByteArray name = "u" + QByteArray::number(n++) + shape;
            users += name + ' ' + shape + '\n';
            aliases += "a" + QByteArray::number(n) + shape + ' ' + name + '\n';
        }
        SCOPED_TRACE(QByteArray::number(value, 16).toStdString());
        const auto staged = reloadThenSave(users, aliases);
        EXPECT_EQ(staged.value(kUsers).split('\n'), users.split('\n'));
        EXPECT_EQ(staged.value(kAliases).split('\n'), aliases.split('\n'));
    }
}

// A password longer than one read, with a two-byte character across the edge of the first
// 8191 bytes of its line, and a Latin-1 byte after it.
TEST(UserFileBytes, ALineLongerThanOneReadComesBackWhole) {
    const QByteArray start = "sales ";
    const QByteArray password =
        QByteArray(8190 - start.size(), 'x') + "\xc3\xa9" + QByteArray(3000, 'y') + "\xe9z";
    const QByteArray users =
        "# User data created by Tarnwick Accountkeeper\n" + start + password + '\n';
    const QByteArray aliases = "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n";
    const auto staged = reloadThenSave(users, aliases);
    EXPECT_TRUE(staged.value(kUsers) == users);
    EXPECT_EQ(staged.value(kAliases), aliases);
}

// A failure at any step ends the save there, with that step's outcome.
TEST(WriteUserFiles, StopsAtTheFirstStepThatIsNotDone) {
    for (int failing = 0; failing < kSaveRuns.size(); ++failing) {
        for (const bool started : {false, true}) {
            Runner fake;
            const RunResult failure = started ? RunResult::ran(1) : RunResult::notStarted();
            fake.state->onRun = [&](const testsupport::RecordedRun &run) {
                if (fake.state->runs.size() == failing + 1)
                    fake.state->script(run.tool, run.arguments, failure);
            };
            EXPECT_EQ(writeUserFiles(*fake.runner, sampleLists()).outcome,
                      started ? RunOutcome::Failed : RunOutcome::NotStarted)
                << "step " << failing;
            EXPECT_EQ(saveRunLines(*fake.state), kSaveRuns.mid(0, failing + 1))
                << "step " << failing;
        }
    }
}

} // namespace
} // namespace accountkeeper
