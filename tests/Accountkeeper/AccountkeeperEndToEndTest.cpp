// Accountkeeper's windows with the real root helper and tools, as root inside the
// sandbox: load fixture files, add, edit and delete users, save, and check both files.
#include "Program.h"

#include "FileSupport.h"
#include "MessageBoxes.h"
#include "PrivilegedRunner.h"
#include "WindowSupport.h"
#include "accountkeeper/ui_AddUserWindow.h"
#include "accountkeeper/ui_EditUserWindow.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace accountkeeper {
namespace {

// The fixed paths the real helper reads and writes; each test writes both files first, so whatever
// an earlier run left there is replaced before the program loads.
const std::string kUsersPath = "/usr/local/etc/tarnwick/users.conf";
const std::string kAliasesPath = "/usr/local/etc/tarnwick/aliases.conf";

using testsupport::readFile;
using testsupport::writeFile;

// Uses lstat rather than stat, so a symbolic link at the path fails the regular-file check instead
// of being followed. The 07777 mask keeps the setuid, setgid and sticky bits, so only an exact
// 0700 passes. A failed ASSERT here returns only from this helper, not from the test.
void expectRootOwnedMode700(const std::string &path) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
}

TEST(AccountkeeperEndToEnd, EditsAndSavesBothFilesThroughTheRealHelper) {
    // The test writes under /usr/local/etc and runs the real root helper, so it stops before
    // touching anything when not running as root.
    ASSERT_EQ(::geteuid(), 0u) << "runs as root inside tools/sandbox";
    ::mkdir("/usr/local/etc/tarnwick", 0755);
    // The users fixture mixes CRLF and LF line ends and has an indented comment line. Mode 0644
    // lets the final mode check show that the save itself sets 0700.
    writeFile(kUsersPath,
              "# User data created by Tarnwick Accountkeeper\r\n"
              "sales pw-sales\r\n"
              "  # kept out\n"
              "support pw support\n"
              "old pw-old\n",
              0644);
    // "orphan nobody" points at a user that does not exist. The expected aliases file shows it is
    // still written back in place.
    writeFile(kAliasesPath,
              "# Alias data created by Tarnwick Accountkeeper\n"
              "info sales\n"
              "orphan nobody\n"
              "help support\n"
              "orders sales\n",
              0600);

    // The system backend runs the real helper and tools, unlike the runner double the other tests
    // use.
    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    Program program(runner);
    platform::testing::clearShownAlerts();
    program.window.show();
    // The activation is sent straight to the window, and the checks that follow expect the first
    // load to have finished by the time sendEvent returns.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&program.window, &activate);
    // gtest streams the message only when the assertion fails, so first() is never called on an
    // empty list.
    ASSERT_TRUE(platform::testing::shownAlerts().isEmpty())
        << platform::testing::shownAlerts().first().message.toStdString();
    // Three users: sales, support and old. The indented comment line is not taken as an account.
    ASSERT_EQ(program.main.userList().size(), 3);
    EXPECT_EQ(program.window.ui().statustext->text(), QStringLiteral("3 Users"));
    // A user's aliases come in alias-file order, so sales gets info, then orders.
    EXPECT_EQ(program.main.userList().first().aliases,
              (QStringList{QStringLiteral("info"), QStringLiteral("orders")}));

    // Add a user with two aliases.
    const Ui::AddUserWindow &add = program.addUserWindow.ui();
    program.main.addUser(nullptr);
    add.username->setText(QStringLiteral("newbie"));
    add.password->setText(QStringLiteral("n3w pass"));
    add.password2->setText(QStringLiteral("n3w pass"));
    for (const auto &alias : {QStringLiteral("nb"), QStringLiteral("newb")}) {
        add.alias->setText(alias);
        add.addAliasButton->click();
    }
    add.adduser->click();

    // Edit support: a new password and one more alias.
    program.window.ui().maintable->selectRow(1);
    program.main.editUser(nullptr);
    const Ui::EditUserWindow &edit = program.editUserWindow.ui();
    ASSERT_EQ(edit.username->text(), QStringLiteral("support"));
    edit.password->setText(QStringLiteral("s3cret"));
    edit.password2->setText(QStringLiteral("s3cret"));
    edit.aliastext->setText(QStringLiteral("tickets"));
    edit.addaliasbutton->click();
    edit.updateuserbutton->click();

    // Delete old.
    program.window.ui().maintable->selectRow(2);
    program.main.deleteUser(nullptr);
    testsupport::answerSheet(&program.window, QStringLiteral("OK"));
    ASSERT_EQ(program.main.userList().size(), 3);
    ASSERT_TRUE(program.window.isWindowModified());

    // Alerts are cleared so that the check after the save sees only what the save showed.
    platform::testing::clearShownAlerts();
    program.window.ui().actionSave->trigger();
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    EXPECT_FALSE(program.window.isWindowModified());

    // Every line now ends in LF and the indented comment line is gone. Support keeps its place
    // with the new password, old is removed and newbie is appended.
    EXPECT_EQ(readFile(kUsersPath), "# User data created by Tarnwick Accountkeeper\n"
                                    "sales pw-sales\n"
                                    "support s3cret\n"
                                    "newbie n3w pass\n");
    // The orphan pair stays where it was. The new user's pairs are appended, and the edited user's
    // pairs move to the end in the dialog's order, so help comes before tickets.
    EXPECT_EQ(readFile(kAliasesPath), "# Alias data created by Tarnwick Accountkeeper\n"
                                      "info sales\n"
                                      "orphan nobody\n"
                                      "orders sales\n"
                                      "nb newbie\n"
                                      "newb newbie\n"
                                      "help support\n"
                                      "tickets support\n");
    expectRootOwnedMode700(kUsersPath);
    expectRootOwnedMode700(kAliasesPath);

    // A reload gives back what was saved, with the edited mark left alone.
    program.main.reloadData(nullptr);
    EXPECT_EQ(program.window.ui().statustext->text(), QStringLiteral("3 Users"));
    // The reload reads back what was saved, including the alias order written for support.
    EXPECT_EQ(program.main.userList().at(1),
              (UserEntry{QStringLiteral("support"),
                         QStringLiteral("s3cret"),
                         {QStringLiteral("help"), QStringLiteral("tickets")}}));
}

// Bytes that are not UTF-8 (a Latin-1 password and alias) are written back as they were
// read, by the real helper, with nothing edited in between.
TEST(AccountkeeperEndToEnd, ALatin1ByteSurvivesASaveByteForByte) {
    ASSERT_EQ(::geteuid(), 0u) << "runs as root inside tools/sandbox";
    ::mkdir("/usr/local/etc/tarnwick", 0755);
    const std::string users = "# User data created by Tarnwick Accountkeeper\n"
                              "sales p\xe9ss\n"
                              "j\xc3\xb6rg caf\xc3\xa9\xff\n";
    const std::string aliases = "# Alias data created by Tarnwick Accountkeeper\n"
                                "verk\xe4ufe sales\n";
    // Both files already have mode 0700, and nothing is edited before the save.
    writeFile(kUsersPath, users, 0700);
    writeFile(kAliasesPath, aliases, 0700);

    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    Program program(runner);
    platform::testing::clearShownAlerts();
    program.window.show();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&program.window, &activate);
    ASSERT_EQ(program.main.userList().size(), 2);
    // This name is shown decoded, while the saved files below must still hold the exact bytes of
    // the fixture.
    EXPECT_EQ(program.main.userList().at(1).username, QStringLiteral(u"j\u00f6rg"));

    program.window.ui().actionSave->trigger();
    EXPECT_TRUE(platform::testing::shownAlerts().isEmpty());
    // readFile returns raw bytes, so any re-encoding of the non-UTF-8 bytes on the way through the
    // program fails this comparison.
    EXPECT_EQ(readFile(kUsersPath), users);
    EXPECT_EQ(readFile(kAliasesPath), aliases);
}

} // namespace
} // namespace accountkeeper
