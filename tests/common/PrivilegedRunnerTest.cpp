// The runner's chunk rules in all three modes, its results, and the sheets a result shows.
#include "PrivilegedRunner.h"
#include "FakeRunnerBackend.h"
#include "MessageBoxes.h"
#include "RunFailureSheet.h"
#include "WindowSupport.h"

#include <QWidget>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

using common::kMaxChunkBytes;
using common::RunOutcome;
using common::RunResult;

namespace {

// Every fake-backed test below scripts and runs this one command; the details strings later in
// this file expect exactly these paths, joined with spaces after "Command: ".
const QString kTool = QStringLiteral("/bin/cat");
const QStringList kArgs{QStringLiteral("/usr/local/etc/tarnwick/users.conf")};

// Builds runs of filler bytes whose lengths are set relative to kMaxChunkBytes, so the cases
// follow that constant if it changes.
QByteArray bytes(qsizetype count, char c = 'x') {
    return QByteArray(count, c);
}

// One output together with the chunks that splitOutputChunks and line mode must both produce, and
// the text that capture mode must return.
struct ChunkCase {
    const char *name;
    QByteArray output;
    std::vector<QByteArray> chunks;
    QString captured;
};

std::vector<ChunkCase> chunkCases() {
    // The rule the cases pin down: a chunk ends after a line feed or once it holds kMaxChunkBytes
    // bytes, and output that ends on a chunk boundary (empty output included) gets one more, empty
    // chunk. For example, full + '\n' gives full, then "\n" alone, then "". A 20000-byte line
    // gives two full chunks, then 20000 - 2 * kMaxChunkBytes bytes with the line feed, then "".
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
        {"8191 bytes then a line feed",
         full + '\n',
         {full, "\n", ""},
         QString::fromLatin1(full + '\n')},
        {"exactly one full chunk, no line feed", full, {full, ""}, QString::fromLatin1(full)},
        {"8192 bytes, no line feed",
         bytes(kMaxChunkBytes + 1),
         {full, "x"},
         QString::fromLatin1(bytes(kMaxChunkBytes + 1))},
        {"line of 20000 bytes",
         bytes(20000) + '\n',
         {full, full, bytes(20000 - 2 * kMaxChunkBytes) + '\n', ""},
         QString::fromLatin1(bytes(20000) + '\n')},
        {"NUL ends the chunk's text",
         QByteArray("ab\0cd\nef", 8),
         {QByteArray("ab\0cd\n", 6), "ef"},
         QStringLiteral("abef")},
    };
}

// Each case is checked three ways: against the pure splitter, against line mode's deliveries and
// against capture mode's decoded text.
TEST(OutputChunks, FollowTheLineReadRulesInEveryMode) {
    for (const ChunkCase &c : chunkCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::splitOutputChunks(c.output), c.chunks);

        // A fresh fake per case keeps one case's scripted output and recorded runs out of the
        // next; it must be authorized before any run reaches the backend.
        testsupport::FakeRunner fake;
        fake.state->scriptOutput(kTool, kArgs, c.output);
        ASSERT_TRUE(fake.runner->createAuthorization().done());

        std::vector<QByteArray> delivered;
        ASSERT_TRUE(
            fake.runner
                ->runPrivilegedLines(kTool, kArgs,
                                     [&delivered](const QByteArray &b) { delivered.push_back(b); })
                .done());
        EXPECT_EQ(delivered, c.chunks);

        const RunResult captured = fake.runner->runPrivilegedCapture(kTool, kArgs);
        ASSERT_TRUE(captured.done());
        EXPECT_EQ(captured.text(), c.captured);
    }
}

TEST(OutputChunks, ChunkTextIsFileTextUpToTheFirstNul) {
    // The ten bytes are the UTF-8 letters, a NUL and "tail"; decoding stops at the NUL, so "tail"
    // is dropped.
    EXPECT_EQ(common::chunkText(QByteArray("gr\xc3\xbc\xc3\x9f\0tail", 10)),
              QStringLiteral(u"grüß"));
    // A byte that is not UTF-8 is kept as its escape (FileText.h).
    EXPECT_EQ(common::chunkText("p\xe9ss"), QStringLiteral(u"p\xdce9ss"));
}

// Capture mode must decode across chunk boundaries rather than chunk by chunk; otherwise the two
// halves of a character would each become escapes.
TEST(OutputChunks, CaptureKeepsACharacterSplitAcrossChunks) {
    // The two bytes of "é" fall on both sides of the first chunk boundary.
    const QByteArray output = bytes(kMaxChunkBytes - 1) + "\xc3\xa9\n";
    // Output is kMaxChunkBytes - 1 filler bytes, then a two-byte character, so the first chunk
    // ends with the lead byte; this assert proves the split really happens.
    ASSERT_EQ(common::splitOutputChunks(output).front().back(), '\xc3');
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(kTool, kArgs, output);
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    const RunResult captured = fake.runner->runPrivilegedCapture(kTool, kArgs);
    ASSERT_TRUE(captured.done());
    // Expected: the filler, then the whole character and the line feed, with no escape anywhere.
    EXPECT_EQ(captured.text(),
              QString::fromLatin1(bytes(kMaxChunkBytes - 1)) + QStringLiteral(u"é\n"));

    // Line mode hands over the bytes: the line's chunks joined give the character back.
    QByteArray line;
    // Joining every chunk, the final empty one included, gives back the output byte for byte.
    ASSERT_TRUE(
        fake.runner
            ->runPrivilegedLines(kTool, kArgs, [&line](const QByteArray &chunk) { line += chunk; })
            .done());
    EXPECT_EQ(line, output);
}

TEST(PrivilegedRunner, CancelledPromptFailsAndIsAskedAgainOnlyOnTheNextCall) {
    testsupport::FakeRunner fake;
    // The fake answers prompts from this queue in order: the first prompt is refused, the second
    // accepted.
    fake.state->authorizeAnswers = {false, true};
    // A refused prompt reports NotStarted and leaves the runner without a handle.
    EXPECT_EQ(fake.runner->createAuthorization().outcome, RunOutcome::NotStarted);
    EXPECT_FALSE(fake.runner->hasAuthorization());
    EXPECT_EQ(fake.state->authorizeCalls, 1);

    // The second call prompts again and succeeds; the third finds the handle held and returns done
    // without prompting, so the count stays at 2.
    EXPECT_TRUE(fake.runner->createAuthorization().done());
    EXPECT_TRUE(fake.runner->createAuthorization().done());
    EXPECT_EQ(fake.state->authorizeCalls, 2) << "a held handle is never created again";
    EXPECT_TRUE(fake.runner->hasAuthorization());
}

// Without a handle, all three run modes fail before the backend: no run is recorded, no callback
// fires, capture mode returns no output and the exit status is -1.
TEST(PrivilegedRunner, RunsWithoutAHandleFailWithoutReachingTheBackend) {
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(kTool, kArgs, "secret\n");
    fake.state->authorizeAnswers = {false};
    ASSERT_EQ(fake.runner->createAuthorization().outcome, RunOutcome::NotStarted);

    bool called = false;
    // Plain run mode, then capture mode, then line mode, all with the same command.
    EXPECT_EQ(fake.runner->runPrivileged(kTool, kArgs).outcome, RunOutcome::NotStarted);
    const RunResult captured = fake.runner->runPrivilegedCapture(kTool, kArgs);
    EXPECT_EQ(captured.outcome, RunOutcome::NotStarted);
    const RunResult lines =
        fake.runner->runPrivilegedLines(kTool, kArgs, [&](const QByteArray &) { called = true; });
    EXPECT_EQ(lines.outcome, RunOutcome::NotStarted);
    EXPECT_TRUE(fake.state->runs.isEmpty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(captured.output.isEmpty());
    EXPECT_EQ(lines.exitStatus, -1);
}

TEST(PrivilegedRunner, AToolNotStartedFailsAndDeliversNothing) {
    testsupport::FakeRunner fake;
    // The backend reports that the tool could not start, as opposed to a tool that started and
    // exited with a status other than 0.
    fake.state->scriptNotStarted(kTool, kArgs);
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    bool called = false;
    const RunResult lines =
        fake.runner->runPrivilegedLines(kTool, kArgs, [&](const QByteArray &) { called = true; });
    EXPECT_EQ(lines.outcome, RunOutcome::NotStarted);
    // Not even the final empty chunk is delivered when the tool did not start.
    EXPECT_FALSE(called);
    EXPECT_EQ(lines.exitStatus, -1);
    EXPECT_EQ(fake.runner->runPrivileged(kTool, kArgs).outcome, RunOutcome::NotStarted);
}

TEST(PrivilegedRunner, AStartedToolSucceedsAndKeepsItsExitStatus) {
    testsupport::FakeRunner fake;
    // Scripted as started with status 3 and some output: the runner reports Failed but keeps both
    // the output and the status.
    fake.state->script(kTool, kArgs, RunResult::ran(3, "partial\n"));
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    const RunResult captured = fake.runner->runPrivilegedCapture(kTool, kArgs);
    EXPECT_TRUE(captured.started());
    EXPECT_EQ(captured.outcome, RunOutcome::Failed) << "a status other than 0 is a failure";
    EXPECT_EQ(captured.text(), QStringLiteral("partial\n"));
    EXPECT_EQ(captured.exitStatus, 3);

    // Both runs are recorded in order; wantOutput tells the backend whether to send output back,
    // and it is set only for capture mode.
    EXPECT_TRUE(fake.runner->runPrivileged(kTool, kArgs).started());
    ASSERT_EQ(fake.state->runs.size(), 2);
    EXPECT_TRUE(fake.state->runs[0].wantOutput);
    EXPECT_FALSE(fake.state->runs[1].wantOutput) << "discard mode asks for no output";
}

// The session is waited for with the program's events handled, and an event may ask for a
// run meanwhile: it does not start inside the run, nor does a second authorization inside the
// first; the observer hears of each wait once, the outer run's result is its own, and runs
// start again once it has ended.
TEST(PrivilegedRunner, NothingStartsWhileTheSessionIsWaitedFor) {
    // Records each wait as a word so that the joined list at the end shows the exact order of
    // waits started and ended.
    struct Observer : common::RunObserver {
        void waitStarted(Wait what) override {
            waits.append(what == Wait::Authorization ? QStringLiteral("authorization")
                                                     : QStringLiteral("run"));
        }
        void waitEnded() override { waits.append(QStringLiteral("ended")); }
        QStringList waits;
    };
    // A session whose waits handle an event that asks the runner for more.
    struct Session : common::PrivilegedBackend {
        // std::exchange clears duringWait before calling it, so the nested event fires only once,
        // during the first wait that sees it.
        bool authorize() override {
            ++authorizations;
            if (auto event = std::exchange(duringWait, nullptr))
                event();
            return true;
        }
        // Whatever tool is asked for, the run reports status 0 with "outer\n"; the tool name is
        // logged so the test can see which runs reached the session.
        RunResult run(const QString &tool, const QStringList &, bool) override {
            ran.append(tool);
            if (auto event = std::exchange(duringWait, nullptr))
                event();
            return RunResult::ran(0, "outer\n");
        }
        int authorizations = 0;
        QStringList ran;
        std::function<void()> duringWait;
    };
    // The runner owns the session through the unique_ptr; the raw pointer is used only to set
    // duringWait and read the counters while the runner is alive.
    auto *session = new Session;
    common::PrivilegedRunner runner{std::unique_ptr<common::PrivilegedBackend>(session)};
    Observer observer;
    runner.setObserver(&observer);
    // The reason a call must carry when it is made while another wait is still in progress.
    const QString busy = QStringLiteral("Another task with administrator rights is still running.");

    std::optional<RunResult> nested;
    // Fired inside the outer authorization wait: the runner must already report busy and refuse
    // the nested authorization.
    session->duringWait = [&] {
        EXPECT_TRUE(runner.isBusy());
        nested = runner.createAuthorization();
    };
    // The backend was asked once, so the nested call never reached it; it got NotStarted with the
    // busy reason.
    ASSERT_TRUE(runner.createAuthorization().done());
    EXPECT_EQ(session->authorizations, 1);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->outcome, RunOutcome::NotStarted);
    EXPECT_EQ(nested->reason, busy);

    // Now the event fires inside the outer run's wait and asks for a capture run.
    session->duringWait = [&] { nested = runner.runPrivilegedCapture(kTool, kArgs); };
    const RunResult outer = runner.runPrivilegedCapture(QStringLiteral("/bin/outer"), {});
    // The outer result keeps its own output, and only /bin/outer reached the session.
    EXPECT_EQ(outer.text(), QStringLiteral("outer\n"));
    EXPECT_EQ(session->ran, QStringList{QStringLiteral("/bin/outer")});
    EXPECT_EQ(nested->outcome, RunOutcome::NotStarted);
    EXPECT_EQ(nested->reason, busy);
    EXPECT_TRUE(nested->output.isEmpty());

    // Once the outer run has ended, runs start again: this one reaches the session, which now
    // holds two runs.
    EXPECT_FALSE(runner.isBusy());
    EXPECT_TRUE(runner.runPrivileged(kTool, kArgs).done());
    EXPECT_EQ(session->ran.size(), 2);
    // Three waits, each ended once: the authorization, the outer run and this last run; the
    // refused nested calls added none.
    EXPECT_EQ(observer.waits.join(u' '), QStringLiteral("authorization ended run ended run ended"));
}

// What an error sheet tells of a run: what the tool (or the helper, for a step it does
// itself or a run it would not start) said, then the command and how it ended.
TEST(PrivilegedRunner, RunDetailsLeadWithTheErrorOutputOfThatRunOnly) {
    // Details always contain this line; the tool's error output, when there is any, comes before
    // it, followed by a blank line.
    const QString command = QStringLiteral("Command: /bin/cat /usr/local/etc/tarnwick/users.conf");
    struct Case {
        const char *name;
        RunResult scripted;
        QString errorOutput;
        QString details;
    };
    // Error output is trimmed at both ends to become the reason (the leading line feed and spaces
    // go). Details then end with "Exit status: N" for a run that started, or with the
    // could-not-start line for one that did not.
    const Case cases[] = {
        {"silent failure", RunResult::ran(1), QString(),
         command + QStringLiteral("\nExit status: 1")},
        {"failure that says why",
         RunResult::ran(2, {}, QStringLiteral("\n  cat: users.conf: Is a directory\n")),
         QStringLiteral("cat: users.conf: Is a directory"),
         QStringLiteral("cat: users.conf: Is a directory\n\n") + command +
             QStringLiteral("\nExit status: 2")},
        {"success with warnings", RunResult::ran(0, "x", QStringLiteral("cat: warning\n")),
         QStringLiteral("cat: warning"),
         QStringLiteral("cat: warning\n\n") + command + QStringLiteral("\nExit status: 0")},
        {"refused by the helper",
         RunResult::notStarted(QStringLiteral("cat: only the mail server's files")),
         QStringLiteral("cat: only the mail server's files"),
         QStringLiteral("cat: only the mail server's files\n\n") + command +
             QStringLiteral("\nThe command could not be started.")},
        {"not started, no reason", RunResult::notStarted(), QString(),
         command + QStringLiteral("\nThe command could not be started.")},
    };
    // One authorized runner serves every case, so each case must prove the earlier run's text is
    // gone.
    testsupport::FakeRunner fake;
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case follows a run that said something: nothing of it may remain.
        fake.state->scripted.clear();
        // The earlier run fails with error output, and its trimmed reason is checked so that the
        // leftover is known to exist before the case runs.
        fake.state->script(kTool, kArgs, RunResult::ran(1, {}, QStringLiteral("earlier run\n")));
        ASSERT_EQ(fake.runner->runPrivileged(kTool, kArgs).reason, QStringLiteral("earlier run"));
        // Clearing the scripts again means only c.scripted answers the case's run.
        fake.state->scripted.clear();
        fake.state->script(kTool, kArgs, c.scripted);
        const RunResult result = fake.runner->runPrivileged(kTool, kArgs);
        EXPECT_EQ(result.reason, c.errorOutput);
        EXPECT_EQ(result.details, c.details);
    }
}

TEST(PrivilegedRunner, AuthorizationErrorIsOneOkSheetOnTheWindow) {
    // Alerts are recorded in one shared list, so it is cleared first to count only this test's
    // sheet.
    platform::testing::clearShownAlerts();
    QWidget window;
    testsupport::FakeRunner fake;
    fake.state->authorizeAnswers = {false};
    // A refused authorization shown without a sheet of its own gives the fixed authorization sheet
    // with one Ok button.
    common::showRunFailure(&window, fake.runner->createAuthorization());
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    const platform::testing::ShownAlert &alert = platform::testing::shownAlerts().front();
    EXPECT_EQ(alert, (platform::testing::ShownAlert{QStringLiteral("Authorization Error"),
                                                    QStringLiteral("Could not authorize user!"),
                                                    {QStringLiteral("Ok")},
                                                    {}}));
    // The sheet is attached to the window passed in.
    EXPECT_EQ(alert.window.data(), &window);
    EXPECT_EQ(alert.details, QString()) << "nothing told why";
}

// The sheet's details say why, when something told: the backend's account of a refused
// authorization, also for a run tried without it, or why a run could not start once
// authorized.
TEST(PrivilegedRunner, TheAuthorizationErrorSheetSaysWhyWhenItIsKnown) {
    QWidget window;
    testsupport::FakeRunner fake;
    fake.state->authorizeAnswers = {false};
    // The backend's account of the refusal; it becomes the sheet's details.
    fake.state->authorizationFailure = QStringLiteral("sudo: 3 incorrect password attempts");
    platform::testing::clearShownAlerts();
    const RunResult refused = fake.runner->createAuthorization();
    ASSERT_EQ(refused.outcome, RunOutcome::NotStarted);
    common::showRunFailure(&window, refused);
    ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
    EXPECT_EQ(platform::testing::shownAlerts().last().details,
              QStringLiteral("sudo: 3 incorrect password attempts"));
    // A run tried without a handle fails with the same account, so its sheet shows the same
    // details.
    common::showRunFailure(&window, fake.runner->runPrivileged(kTool, kArgs));
    ASSERT_EQ(platform::testing::shownAlerts().size(), 2);
    EXPECT_EQ(platform::testing::shownAlerts().last().details,
              QStringLiteral("sudo: 3 incorrect password attempts"));

    // With no failure text left, authorization succeeds; then the run itself is scripted to not
    // start, with a reason.
    fake.state->authorizationFailure.clear();
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    fake.state->script(
        kTool, kArgs,
        RunResult::notStarted(QStringLiteral("cannot execute /bin/cat: Permission denied")));
    const RunResult notStarted = fake.runner->runPrivileged(kTool, kArgs);
    EXPECT_FALSE(notStarted.started());
    common::showRunFailure(&window, notStarted);
    ASSERT_EQ(platform::testing::shownAlerts().size(), 3);
    // A run that did not start still shows the authorization sheet, but with the run's own reason
    // as details.
    EXPECT_EQ(platform::testing::shownAlerts().last().title, QStringLiteral("Authorization Error"));
    EXPECT_EQ(platform::testing::shownAlerts().last().details,
              QStringLiteral("cannot execute /bin/cat: Permission denied"));
}

// One function shows every result: nothing for a success, the step's own sheet with the
// result's details for a failure that ran (or a text that could not be put in a temporary
// file), and the authorization sheet with the reason for a run that did not start.
TEST(RunFailureSheet, ShowsTheSheetTheResultCallsFor) {
    // Title and message for runs that started and failed, and for NoTempFile results.
    const common::FailureSheet sheet{QStringLiteral("Save Error"),
                                     QStringLiteral("Could not save the user files.")};
    // Built by hand, since no run here produces a NoTempFile outcome.
    RunResult noTempFile;
    noTempFile.outcome = RunOutcome::NoTempFile;
    noTempFile.details = QStringLiteral("Folder: /tmp\nReason: No space left on device");
    testsupport::FakeRunner fake;
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    struct Case {
        const char *name;
        RunResult result;
        std::optional<platform::testing::ShownAlert> shown;
        QString details;
    };
    const QString failedDetails = QStringLiteral(
        "install: no room\n\nCommand: /bin/cat /usr/local/etc/tarnwick/users.conf\nExit status: 1");
    // Three results queued for the same command; the three runPrivileged calls in the case list,
    // evaluated in order as the braced list is initialized, take them in this order.
    fake.state->script(kTool, kArgs, RunResult::ran(0));
    fake.state->script(kTool, kArgs, RunResult::ran(1, {}, QStringLiteral("install: no room")));
    fake.state->script(kTool, kArgs, RunResult::notStarted(QStringLiteral("tool not allowed")));
    const Case cases[] = {
        {"done", fake.runner->runPrivileged(kTool, kArgs), std::nullopt, QString()},
        {"failed", fake.runner->runPrivileged(kTool, kArgs),
         platform::testing::ShownAlert{sheet.title, sheet.message, {QStringLiteral("Ok")}, {}},
         failedDetails},
        {"not started", fake.runner->runPrivileged(kTool, kArgs),
         platform::testing::ShownAlert{QStringLiteral("Authorization Error"),
                                       QStringLiteral("Could not authorize user!"),
                                       {QStringLiteral("Ok")},
                                       {}},
         QStringLiteral("tool not allowed")},
        {"no temporary file", noTempFile,
         platform::testing::ShownAlert{sheet.title, sheet.message, {QStringLiteral("Ok")}, {}},
         noTempFile.details},
    };
    // Each case starts from an empty alert list: a success must show nothing, and every other
    // result exactly one sheet on this window, with the expected details.
    QWidget window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::clearShownAlerts();
        common::showRunFailure(&window, c.result, sheet);
        if (!c.shown) {
            EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
            continue;
        }
        ASSERT_EQ(platform::testing::shownAlerts().size(), 1);
        EXPECT_EQ(platform::testing::shownAlerts().first(), *c.shown);
        EXPECT_EQ(platform::testing::shownAlerts().first().window.data(), &window);
        EXPECT_EQ(platform::testing::shownAlerts().first().details, c.details);
    }
}

} // namespace
