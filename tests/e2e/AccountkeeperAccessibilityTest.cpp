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
    // No user is selected, so Edit and Delete cannot be chosen and Tab passes them by.
    testsupport::expectTabChain(&app.program.window,
                                {u"userfilter"_qs, u"maintable"_qs, u"addButton"_qs});
    EXPECT_FALSE(app.program.window.findChild<QWidget *>(u"editButton"_qs)->isEnabled());
    EXPECT_FALSE(app.program.window.findChild<QWidget *>(u"deleteButton"_qs)->isEnabled());
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty())
        << platform::testing::shownAlerts().size() << " alert(s) shown";
    testsupport::expectNamedControls(&app.program.window);
    testsupport::expectActionsReachableByKeyboard(&app.program.window);
    testsupport::expectAccessKeys(&app.program.window);
    // Alt+A is the Add User button: it opens the add dialog.
    QTest::keyClick(&app.program.window, Qt::Key_A, Qt::AltModifier);
    // An access key clicks its button the way a mouse would, after a short press.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.program.addUserWindow.isVisible(); }));
}

TEST(AccountkeeperAccessibility, AddUserDialog) {
    App app;
    QWidget *dialog = &app.program.addUserWindow;
    testsupport::expectTabChain(dialog, {u"username"_qs, u"password"_qs, u"password2"_qs,
                                         u"alias"_qs, u"addAliasButton"_qs, u"aliastable"_qs,
                                         u"cancelButton"_qs, u"adduser"_qs});
    testsupport::expectNamedControls(dialog);
    testsupport::expectAccessKeys(dialog);
    // Alt+P is the password label's key: it moves to the password field.
    QTest::keyClick(dialog, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget *>(u"password"_qs));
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
    testsupport::expectAccessKeys(dialog);
    EXPECT_TRUE(testsupport::accessibleText(dialog->findChild<QWidget *>(u"aliastable"_qs),
                                            QAccessible::Description)
                    .contains(u"Delete"));
}

} // namespace
