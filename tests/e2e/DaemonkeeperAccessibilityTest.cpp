// Daemonkeeper's window for keyboard and screen-reader users.
#include "AccessibilityCheck.h"
#include "FakeRunnerBackend.h"
#include "Program.h"

#include <MessageBoxes.h>

namespace {

TEST(DaemonkeeperAccessibility, MainWindow) {
    testsupport::FakeRunner fake;
    daemonkeeper::Program program(*fake.runner);
    QWidget &window = program.window;
    testsupport::expectTabChain(
        &window, {u"startButton"_qs, u"stopButton"_qs, u"refreshButton"_qs, u"startupCheckbox"_qs,
                  u"domaintable"_qs, u"domainfield"_qs, u"adddomainbutton"_qs, u"saveButton"_qs});
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty())
        << platform::testing::shownAlerts().size() << " alert(s) shown";
    testsupport::expectNamedControls(&window);
    testsupport::expectActionsReachableByKeyboard(&window);
    testsupport::expectAccessKeys(&window);
    // Alt+R is the Refresh button: it asks the control tool for the status.
    fake.state->runs.clear();
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    // An access key clicks its button the way a mouse would, after a short press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.state->runs.isEmpty(); }));
    ASSERT_EQ(fake.state->runs.size(), 1);
    EXPECT_EQ(fake.state->runs.first().arguments, QStringList{u"status"_qs});
    EXPECT_TRUE(testsupport::accessibleText(window.findChild<QWidget *>(u"domaintable"_qs),
                                            QAccessible::Description)
                    .contains(u"Delete"));
}

} // namespace
