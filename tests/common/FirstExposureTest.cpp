// The editors' first exposure on the offscreen platform: the authorization, then the first
// load, and what is tried again when the user comes back to the window, in both retry modes.
#include "FirstExposure.h"

#include "FakeRunnerBackend.h"
#include "MessageBoxes.h"
#include "WindowSupport.h"

#include <gtest/gtest.h>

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

} // namespace
