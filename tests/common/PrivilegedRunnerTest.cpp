// The runner's chunk rules in all three modes, its failures, and its error sheet.
#include "FakeRunnerBackend.h"
#include "MessageBoxes.h"
#include "PrivilegedRunner.h"

#include <QWidget>

#include <gtest/gtest.h>

using common::kMaxChunkBytes;
using common::kStatusSuccess;

namespace {

const QString kTool = QStringLiteral("/bin/cat");
const QStringList kArgs{QStringLiteral("/usr/local/etc/tarnwick/users.conf")};

QByteArray bytes(qsizetype count, char c = 'x') { return QByteArray(count, c); }

struct ChunkCase {
    const char *name;
    QByteArray output;
    std::vector<QByteArray> chunks;
    QString captured;
};

std::vector<ChunkCase> chunkCases() {
    const QByteArray full = bytes(kMaxChunkBytes);
    return {
        {"empty output", "", {""}, QString()},
        {"trailing line feed", "a\nb\n", {"a\n", "b\n", ""}, QStringLiteral("a\nb\n")},
        {"last line without line feed", "a\nb", {"a\n", "b"}, QStringLiteral("a\nb")},
        {"CR LF kept", "a\r\nb\r\n", {"a\r\n", "b\r\n", ""}, QStringLiteral("a\r\nb\r\n")},
        {"line of 8191 bytes with its line feed",
         bytes(kMaxChunkBytes - 1) + '\n',
         {bytes(kMaxChunkBytes - 1) + '\n', ""},
         QString::fromLatin1(bytes(kMaxChunkBytes - 1) + '\n')},
        {"8191 bytes then a line feed", full + '\n', {full, "\n", ""},
         QString::fromLatin1(full + '\n')},
        {"exactly one full chunk, no line feed", full, {full, ""}, QString::fromLatin1(full)},
        {"8192 bytes, no line feed", bytes(kMaxChunkBytes + 1), {full, "x"},
         QString::fromLatin1(bytes(kMaxChunkBytes + 1))},
        {"line of 20000 bytes", bytes(20000) + '\n',
         {full, full, bytes(20000 - 2 * kMaxChunkBytes) + '\n', ""},
         QString::fromLatin1(bytes(20000) + '\n')},
        {"NUL ends the chunk's text", QByteArray("ab\0cd\nef", 8),
         {QByteArray("ab\0cd\n", 6), "ef"}, QStringLiteral("abef")},
    };
}

TEST(OutputChunks, FollowTheLineReadRulesInEveryMode) {
    for (const ChunkCase &c : chunkCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::splitOutputChunks(c.output), c.chunks);

        testsupport::FakeRunner fake;
        fake.state->scriptOutput(kTool, kArgs, c.output);
        ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);

        std::vector<QByteArray> delivered;
        ASSERT_EQ(fake.runner->runPrivilegedLines(
                      kTool, kArgs, [&delivered](const QByteArray &b) { delivered.push_back(b); }),
                  kStatusSuccess);
        EXPECT_EQ(delivered, c.chunks);

        QString captured = QStringLiteral("stale");
        ASSERT_EQ(fake.runner->runPrivilegedCapture(kTool, kArgs, captured), kStatusSuccess);
        EXPECT_EQ(captured, c.captured);
    }
}

TEST(OutputChunks, ChunkTextIsFileTextUpToTheFirstNul) {
    EXPECT_EQ(common::chunkText(QByteArray("gr\xc3\xbc\xc3\x9f\0tail", 10)),
              QStringLiteral(u"grüß"));
    // A byte that is not UTF-8 is kept as its escape (FileText.h).
    EXPECT_EQ(common::chunkText("p\xe9ss"), QStringLiteral(u"p\xdce9ss"));
}

TEST(OutputChunks, CaptureKeepsACharacterSplitAcrossChunks) {
    // The two bytes of "é" fall on both sides of the first chunk boundary.
    const QByteArray output = bytes(kMaxChunkBytes - 1) + "\xc3\xa9\n";
    ASSERT_EQ(common::splitOutputChunks(output).front().back(), '\xc3');
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(kTool, kArgs, output);
    ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    QString captured;
    ASSERT_EQ(fake.runner->runPrivilegedCapture(kTool, kArgs, captured), kStatusSuccess);
    EXPECT_EQ(captured, QString::fromLatin1(bytes(kMaxChunkBytes - 1)) + QStringLiteral(u"é\n"));

    // Line mode hands over the bytes: the line's chunks joined give the character back.
    QByteArray line;
    ASSERT_EQ(fake.runner->runPrivilegedLines(kTool, kArgs,
                                              [&line](const QByteArray &chunk) { line += chunk; }),
              kStatusSuccess);
    EXPECT_EQ(line, output);
}

TEST(PrivilegedRunner, CancelledPromptFailsAndIsAskedAgainOnlyOnTheNextCall) {
    testsupport::FakeRunner fake;
    fake.state->authorizeAnswers = {false, true};
    EXPECT_NE(fake.runner->createAuthorization(), kStatusSuccess);
    EXPECT_FALSE(fake.runner->hasAuthorization());
    EXPECT_EQ(fake.state->authorizeCalls, 1);

    EXPECT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    EXPECT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    EXPECT_EQ(fake.state->authorizeCalls, 2) << "a held handle is never created again";
    EXPECT_TRUE(fake.runner->hasAuthorization());
}

TEST(PrivilegedRunner, RunsWithoutAHandleFailWithoutReachingTheBackend) {
    testsupport::FakeRunner fake;
    fake.state->authorizeAnswers = {false};
    ASSERT_NE(fake.runner->createAuthorization(), kStatusSuccess);

    bool called = false;
    QString captured = QStringLiteral("untouched");
    EXPECT_NE(fake.runner->runPrivileged(kTool, kArgs), kStatusSuccess);
    EXPECT_NE(fake.runner->runPrivilegedCapture(kTool, kArgs, captured), kStatusSuccess);
    EXPECT_NE(fake.runner->runPrivilegedLines(kTool, kArgs, [&](const QByteArray &) { called = true; }),
              kStatusSuccess);
    EXPECT_TRUE(fake.state->runs.isEmpty());
    EXPECT_FALSE(called);
    EXPECT_EQ(captured, QStringLiteral("untouched"));
    EXPECT_EQ(fake.runner->lastExitStatus(), -1);
}

TEST(PrivilegedRunner, AToolNotStartedFailsAndDeliversNothing) {
    testsupport::FakeRunner fake;
    fake.state->scriptNotStarted(kTool, kArgs);
    ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    bool called = false;
    EXPECT_NE(fake.runner->runPrivilegedLines(kTool, kArgs, [&](const QByteArray &) { called = true; }),
              kStatusSuccess);
    EXPECT_FALSE(called);
    EXPECT_EQ(fake.runner->lastExitStatus(), -1);
    EXPECT_NE(fake.runner->runPrivileged(kTool, kArgs), kStatusSuccess);
}

TEST(PrivilegedRunner, AStartedToolSucceedsAndKeepsItsExitStatus) {
    testsupport::FakeRunner fake;
    fake.state->script(kTool, kArgs, {true, "partial\n", 3, {}});
    ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    QString captured;
    EXPECT_EQ(fake.runner->runPrivilegedCapture(kTool, kArgs, captured), kStatusSuccess);
    EXPECT_EQ(captured, QStringLiteral("partial\n"));
    EXPECT_EQ(fake.runner->lastExitStatus(), 3);

    EXPECT_EQ(fake.runner->runPrivileged(kTool, kArgs), kStatusSuccess);
    ASSERT_EQ(fake.state->runs.size(), 2);
    EXPECT_TRUE(fake.state->runs[0].wantOutput);
    EXPECT_FALSE(fake.state->runs[1].wantOutput) << "discard mode asks for no output";
}

// What an error sheet tells of the last run: what the tool (or the helper, for a step it
// does itself or a run it would not start) said, then the command and how it ended.
TEST(PrivilegedRunner, RunDetailsLeadWithTheErrorOutputOfThatRunOnly) {
    const QString command = QStringLiteral("Command: /bin/cat /usr/local/etc/tarnwick/users.conf");
    struct Case {
        const char *name;
        common::ToolOutcome outcome;
        QString errorOutput;
        QString details;
    };
    const Case cases[] = {
        {"silent failure", {true, {}, 1, {}}, QString(),
         command + QStringLiteral("\nExit status: 1")},
        {"failure that says why", {true, {}, 2, "\n  cat: users.conf: Is a directory\n"},
         QStringLiteral("cat: users.conf: Is a directory"),
         QStringLiteral("cat: users.conf: Is a directory\n\n") + command +
             QStringLiteral("\nExit status: 2")},
        {"success with warnings", {true, "x", 0, "cat: warning\n"}, QStringLiteral("cat: warning"),
         QStringLiteral("cat: warning\n\n") + command + QStringLiteral("\nExit status: 0")},
        {"refused by the helper", {false, {}, -1, "cat: only the mail server's files"},
         QStringLiteral("cat: only the mail server's files"),
         QStringLiteral("cat: only the mail server's files\n\n") + command +
             QStringLiteral("\nThe command could not be started.")},
        {"not started, no reason", {false, {}, -1, {}}, QString(),
         command + QStringLiteral("\nThe command could not be started.")},
    };
    testsupport::FakeRunner fake;
    ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case follows a run that said something: nothing of it may remain.
        fake.state->scripted.clear();
        fake.state->script(kTool, kArgs, {true, {}, 1, "earlier run\n"});
        fake.runner->runPrivileged(kTool, kArgs);
        ASSERT_EQ(fake.runner->lastErrorOutput(), QStringLiteral("earlier run"));
        fake.state->scripted.clear();
        fake.state->script(kTool, kArgs, c.outcome);
        fake.runner->runPrivileged(kTool, kArgs);
        EXPECT_EQ(fake.runner->lastErrorOutput(), c.errorOutput);
        EXPECT_EQ(fake.runner->lastRunDetails(), c.details);
    }
}

TEST(PrivilegedRunner, AuthorizationErrorIsOneOkSheetOnTheWindow) {
    platform::testing::clearShownAlerts();
    QWidget window;
    testsupport::FakeRunner fake;
    fake.runner->setWindow(&window);
    fake.runner->showAuthorizationError();
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    const platform::testing::ShownAlert &alert = platform::testing::shownAlerts().front();
    EXPECT_EQ(alert, (platform::testing::ShownAlert{QStringLiteral("Authorization Error"),
                                                    QStringLiteral("Could not authorize user!"),
                                                    {QStringLiteral("Ok")},
                                                    {}}));
    EXPECT_EQ(alert.window.data(), &window);
    EXPECT_EQ(alert.details, QString()) << "nothing told why";
}

// The sheet's details say why, when something told: the backend's account of a refused
// authorization, or why the last run could not start once authorized.
TEST(PrivilegedRunner, TheAuthorizationErrorSheetSaysWhyWhenItIsKnown) {
    QWidget window;
    testsupport::FakeRunner fake;
    fake.runner->setWindow(&window);
    fake.state->authorizeAnswers = {false};
    fake.state->authorizationFailure = QStringLiteral("sudo: 3 incorrect password attempts");
    platform::testing::clearShownAlerts();
    ASSERT_NE(fake.runner->createAuthorization(), kStatusSuccess);
    fake.runner->showAuthorizationError();
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts().last().details,
              QStringLiteral("sudo: 3 incorrect password attempts"));

    fake.state->authorizationFailure.clear();
    ASSERT_EQ(fake.runner->createAuthorization(), kStatusSuccess);
    fake.state->script(kTool, kArgs, {false, {}, -1, "cannot execute /bin/cat: Permission denied"});
    EXPECT_NE(fake.runner->runPrivileged(kTool, kArgs), kStatusSuccess);
    fake.runner->showAuthorizationError();
    ASSERT_EQ(platform::testing::shownAlerts().size(), 2);
    EXPECT_EQ(platform::testing::shownAlerts().last().title, QStringLiteral("Authorization Error"));
    EXPECT_EQ(platform::testing::shownAlerts().last().details,
              QStringLiteral("cannot execute /bin/cat: Permission denied"));
}

} // namespace
