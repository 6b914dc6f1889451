// The editors' first exposure on the offscreen platform: the authorization, then the first
// load, and what is tried again when the user comes back to the window, in both retry modes.
#include "FirstExposure.h"

#include "FakeRunnerBackend.h"
#include "MessageBoxes.h"
#include "WindowEvents.h"
#include "WindowSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using common::LoadRetry;
using platform::testing::shownAlerts;

struct Fixture {
    explicit Fixture(LoadRetry retry)
        : exposure(
              &window, *fake.runner,
              [this] {
                  ++loads;
                  return loadSucceeds;
              },
              retry) {
        platform::testing::clearShownAlerts();
        elsewhere.show();
        window.show();
    }
    // The first activation, while the window has the focus.
    void activated() {
        ASSERT_TRUE(testsupport::focus(&window));
        exposure.windowDidBecomeMain();
    }

    testsupport::FakeRunner fake;
    QWidget window;
    QWidget elsewhere;
    int loads = 0;
    bool loadSucceeds = true;
    common::FirstExposure exposure;
};

const char *name(LoadRetry retry) {
    return retry == LoadRetry::OnReturn ? "OnReturn" : "OnRequest";
}

TEST(FirstExposure, ARefusedAuthorizationIsAskedAgainOnlyWhenTheUserReturns) {
    for (const LoadRetry retry : {LoadRetry::OnRequest, LoadRetry::OnReturn}) {
        SCOPED_TRACE(name(retry));
        Fixture f(retry);
        f.fake.state->authorizeAnswers = {false};
        f.activated();
        ASSERT_EQ(shownAlerts().size(), 1);
        EXPECT_EQ(shownAlerts().first().title, QStringLiteral("Authorization Error"));
        EXPECT_TRUE(f.exposure.isFirstExposure());
        EXPECT_TRUE(f.exposure.isWaitingForReturn());
        EXPECT_EQ(f.loads, 0);

        // Closing the sheet activates the window again: that is no return.
        testsupport::dismissSheets(f.window);
        f.exposure.windowDidBecomeMain();
        EXPECT_EQ(f.fake.state->authorizeCalls, 1);

        testsupport::returnFromElsewhere(f.window, f.elsewhere);
        EXPECT_EQ(f.fake.state->authorizeCalls, 2);
        EXPECT_FALSE(f.exposure.isFirstExposure());
        EXPECT_EQ(f.loads, 1);
        EXPECT_EQ(shownAlerts().size(), 1);

        // Loaded: later activations and returns start nothing.
        f.exposure.windowDidBecomeMain();
        testsupport::returnFromElsewhere(f.window, f.elsewhere);
        EXPECT_EQ(f.loads, 1);
        EXPECT_EQ(f.fake.state->authorizeCalls, 2);
    }
}

// Daemonkeeper reads its file again at the user's next return until it has it; for
// Accountkeeper the exposure ends with the authorization, and only its Reload reads again.
TEST(FirstExposure, AFailedFirstLoadIsTriedAgainOnReturnOnlyWhenSoAsked) {
    struct Case {
        LoadRetry retry;
        bool waits;
        int loadsAfterReturn;
    };
    for (const Case &c :
         {Case{LoadRetry::OnReturn, true, 2}, Case{LoadRetry::OnRequest, false, 1}}) {
        SCOPED_TRACE(name(c.retry));
        Fixture f(c.retry);
        f.loadSucceeds = false;
        f.activated();
        EXPECT_EQ(f.loads, 1);
        EXPECT_FALSE(f.exposure.isFirstExposure());
        EXPECT_EQ(f.exposure.isWaitingForReturn(), c.waits);
        f.exposure.windowDidBecomeMain();
        EXPECT_EQ(f.loads, 1) << "an activation is no return";

        f.loadSucceeds = true;
        testsupport::returnFromElsewhere(f.window, f.elsewhere);
        EXPECT_EQ(f.loads, c.loadsAfterReturn);
        EXPECT_FALSE(f.exposure.isWaitingForReturn());
        f.exposure.windowDidBecomeMain();
        testsupport::returnFromElsewhere(f.window, f.elsewhere);
        EXPECT_EQ(f.loads, c.loadsAfterReturn);
        EXPECT_EQ(f.fake.state->authorizeCalls, 1);
    }
}

// A session that takes its time, as a password prompt or a slow tool does: the program's
// events are handled while it is waited for, and the window is left and comes back meanwhile.
class SlowBackend : public common::PrivilegedBackend {
public:
    bool authorize() override {
        ++authorizations;
        if (auto wait = std::exchange(whileAuthorizing, nullptr))
            wait();
        return grants;
    }
    common::RunResult run(const QString &, const QStringList &, bool) override {
        ++runs;
        if (auto wait = std::exchange(whileRunning, nullptr))
            wait();
        return common::RunResult::ran(0);
    }

    bool grants = true;
    int authorizations = 0;
    int runs = 0;
    std::function<void()> whileAuthorizing;
    std::function<void()> whileRunning;
};

// The exposure wired to the window's activations as the editors wire it.
struct SlowFixture {
    SlowFixture()
        : session(new SlowBackend)
        , runner(std::unique_ptr<common::PrivilegedBackend>(session))
        , exposure(
              &window, runner,
              [this] {
                  ++loads;
                  return loadSucceeds;
              },
              LoadRetry::OnReturn) {
        platform::testing::clearShownAlerts();
        auto *events = new platform::WindowEvents(&window);
        events->onActivated([this] { exposure.windowDidBecomeMain(); });
        elsewhere.show();
        window.show();
    }
    // The user goes elsewhere and comes back while the session is waited for.
    std::function<void()> awayAndBack() {
        return [this] {
            ASSERT_TRUE(testsupport::focus(&elsewhere));
            ASSERT_TRUE(testsupport::focus(&window));
        };
    }

    SlowBackend *session;
    common::PrivilegedRunner runner;
    QWidget window;
    QWidget elsewhere;
    int loads = 0;
    bool loadSucceeds = true;
    common::FirstExposure exposure;
};

TEST(FirstExposure, ActivationsWhileThePasswordPromptIsUpStartNothing) {
    for (const bool grants : {true, false}) {
        SCOPED_TRACE(grants ? "granted" : "refused");
        SlowFixture f;
        f.session->grants = grants;
        f.session->whileAuthorizing = f.awayAndBack();
        // The first activation; the step has ended once it has asked (a refusal's sheet then
        // has the focus).
        f.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&f] { return f.session->authorizations > 0; }));
        EXPECT_EQ(f.session->authorizations, 1);
        EXPECT_EQ(f.loads, grants ? 1 : 0);
        EXPECT_EQ(shownAlerts().size(), grants ? 0 : 1);
        EXPECT_EQ(f.exposure.isWaitingForReturn(), !grants);
    }
}

TEST(FirstExposure, AReturnDuringAnotherRunIsWaitedForAgain) {
    SlowFixture f;
    f.loadSucceeds = false;
    ASSERT_TRUE(testsupport::focus(&f.window));
    ASSERT_EQ(f.loads, 1);
    ASSERT_TRUE(f.exposure.isWaitingForReturn());

    // Another task's run, during which the user leaves and comes back.
    f.loadSucceeds = true;
    f.session->whileRunning = f.awayAndBack();
    EXPECT_TRUE(f.runner.runPrivileged(QStringLiteral("/bin/true"), {}).done());
    EXPECT_EQ(f.loads, 1) << "no load inside the run";
    EXPECT_EQ(f.session->runs, 1);
    EXPECT_TRUE(f.exposure.isWaitingForReturn());

    testsupport::returnFromElsewhere(f.window, f.elsewhere);
    EXPECT_EQ(f.loads, 2);
    EXPECT_FALSE(f.exposure.isWaitingForReturn());
    EXPECT_TRUE(shownAlerts().isEmpty());
}

} // namespace
