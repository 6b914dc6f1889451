// Accountkeeper's three windows for keyboard and screen-reader users.
#include "AccessibilityCheck.h"
#include "FakeRunnerBackend.h"
#include "Program.h"

#include <MessageBoxes.h>

namespace {

struct App {
    testsupport::FakeRunner fake;
    accountkeeper::Program program{*fake.runner};
};

TEST(AccountkeeperAccessibility, MainWindow) {
    App app;
    testsupport::expectTabChain(&app.program.window,
                                {u"maintable"_qs, u"addButton"_qs, u"editButton"_qs, u"deleteButton"_qs});
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty()) << platform::testing::shownAlerts().size() << " alert(s) shown";
    testsupport::expectNamedControls(&app.program.window);
    testsupport::expectActionsReachableByKeyboard(&app.program.window);
}

TEST(AccountkeeperAccessibility, AddUserDialog) {
    App app;
    QWidget *dialog = &app.program.addUserWindow;
    testsupport::expectTabChain(dialog, {u"username"_qs, u"password"_qs, u"password2"_qs, u"alias"_qs,
                                         u"addAliasButton"_qs, u"aliastable"_qs, u"cancelButton"_qs,
                                         u"adduser"_qs});
    testsupport::expectNamedControls(dialog);
    EXPECT_TRUE(testsupport::accessibleText(dialog->findChild<QWidget *>(u"aliastable"_qs),
                                            QAccessible::Description)
                    .contains(u"Delete"));
}

TEST(AccountkeeperAccessibility, EditUserDialog) {
    App app;
    QWidget *dialog = &app.program.editUserWindow;
    testsupport::expectTabChain(dialog, {u"username"_qs, u"password"_qs, u"password2"_qs,
                                         u"aliastext"_qs, u"addaliasbutton"_qs, u"aliastable"_qs,
                                         u"cancelButton"_qs, u"updateuserbutton"_qs});
    testsupport::expectNamedControls(dialog);
    EXPECT_TRUE(testsupport::accessibleText(dialog->findChild<QWidget *>(u"aliastable"_qs),
                                            QAccessible::Description)
                    .contains(u"Delete"));
}

} // namespace
