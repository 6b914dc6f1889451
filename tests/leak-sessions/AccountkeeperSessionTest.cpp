// Accountkeeper from start to quit on the runner double: load, add and edit a user, quit
// with "Save"; what was staged is the edited lists, and nothing of the session leaks.
#include "Program.h"

#include "FakeRunnerBackend.h"
#include "FileSupport.h"
#include "LeakCheck.h"
#include "MessageBoxes.h"
#include "QuitSupport.h"
#include "accountkeeper/ui_AddUserWindow.h"
#include "accountkeeper/ui_EditUserWindow.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

using namespace Qt::StringLiterals;

TEST(AccountkeeperSession, LoadEditSaveQuitLeavesNothingBehind) {
    platform::testing::clearShownAlerts();
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(u"/bin/cat"_s, {u"/usr/local/etc/tarnwick/users.conf"_s},
                             "# User data created by Tarnwick Accountkeeper\nsales pw1\n");
    fake.state->scriptOutput(u"/bin/cat"_s, {u"/usr/local/etc/tarnwick/aliases.conf"_s},
                             "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n");
    // The staged contents, read from the private temporary files as install copies them
    // (one run: "-T -o root -m 700" and a TEMP LIVE pair for each file).
    QStringList staged;
    fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        if (run.tool != u"/usr/bin/install"_s)
            return;
        for (qsizetype i = 5; i + 1 < run.arguments.size(); i += 2)
            staged.append(QString::fromUtf8(testsupport::readBytes(run.arguments.at(i))));
    };
    {
        auto program = std::make_unique<Program>(*fake.runner);
        program->window.show();
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&program->window, &activation);
        ASSERT_EQ(program->main.userList().size(), 1);

        program->main.addUser(nullptr);
        const Ui::AddUserWindow &add = program->addUserWindow.ui();
        add.username->setText(u"support"_s);
        add.password->setText(u"secret"_s);
        add.password2->setText(u"secret"_s);
        add.alias->setText(u"help"_s);
        add.addAliasButton->click();
        add.adduser->click();

        program->window.ui().maintable->selectRow(0);
        program->main.editUser(nullptr);
        const Ui::EditUserWindow &edit = program->editUserWindow.ui();
        edit.password->setText(u"changed1"_s);
        edit.password2->setText(u"changed1"_s);
        edit.updateuserbutton->click();
        ASSERT_TRUE(program->window.isWindowModified());

        platform::testing::setNextPanelAnswer(platform::kAlertDefaultReturn);
        EXPECT_TRUE(
            testsupport::requestEndsProgram([&] { program->window.ui().actionQuit->trigger(); }));
        platform::testing::setNextPanelAnswer(std::nullopt);
        EXPECT_FALSE(program->window.isWindowModified());
    }
    EXPECT_EQ(staged, (QStringList{u"# User data created by Tarnwick Accountkeeper\n"
                                   "sales changed1\nsupport secret\n"_s,
                                   u"# Alias data created by Tarnwick Accountkeeper\n"
                                   "help support\ninfo sales\n"_s}));
    EXPECT_FALSE(leaksessions::leaksFound());
}

} // namespace
} // namespace accountkeeper
