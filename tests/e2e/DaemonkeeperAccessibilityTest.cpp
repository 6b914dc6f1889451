// Daemonkeeper's window for keyboard and screen-reader users.
#include "AccessibilityCheck.h"
#include "FakeRunnerBackend.h"
#include "MainController.h"
#include "MainWindow.h"

#include <MessageBoxes.h>

namespace {

TEST(DaemonkeeperAccessibility, MainWindow) {
    testsupport::FakeRunner fake;
    daemonkeeper::MainWindow window;
    daemonkeeper::MainController controller(window, *fake.runner);
    controller.awakeFromNib();
    testsupport::expectTabChain(&window, {u"startButton"_qs, u"stopButton"_qs, u"refreshButton"_qs,
                                          u"startupCheckbox"_qs, u"domaintable"_qs,
                                          u"domainfield"_qs, u"adddomainbutton"_qs, u"saveButton"_qs});
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty()) << platform::testing::shownAlerts().size() << " alert(s) shown";
    testsupport::expectNamedControls(&window);
    testsupport::expectActionsReachableByKeyboard(&window);
    EXPECT_TRUE(testsupport::accessibleText(window.findChild<QWidget *>(u"domaintable"_qs),
                                            QAccessible::Description)
                    .contains(u"Delete"));
}

} // namespace
