// Accountkeeper's windows on the offscreen platform with the runner double: first
// exposure, reload and save runs, the edited mark, deleting, the dialogs, the Delete key
// and the quit question.
#include "Program.h"

#include "FakeRunnerBackend.h"
#include "FileSupport.h"
#include "MessageBoxes.h"
#include "QuitSupport.h"
#include "Translations.h"
#include "WindowSupport.h"
#include "accountkeeper/ui_AddUserWindow.h"
#include "accountkeeper/ui_EditUserWindow.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

using platform::testing::ShownAlert;
using platform::testing::shownAlerts;

// The runner double is scripted by tool and arguments. kCatUsers and kCatAliases are the same two
// runs as runLines() reports them: the tool and its arguments joined by spaces.
const QString kCat = QStringLiteral("/bin/cat");
const QString kUsersConf = QStringLiteral("/usr/local/etc/tarnwick/users.conf");
const QString kAliasesConf = QStringLiteral("/usr/local/etc/tarnwick/aliases.conf");
const QString kCatUsers = QStringLiteral("/bin/cat /usr/local/etc/tarnwick/users.conf");
const QString kCatAliases = QStringLiteral("/bin/cat /usr/local/etc/tarnwick/aliases.conf");
// The title shown both when an authorization is refused and when a privileged run cannot start.
const QString kAuthorizationTitle = QStringLiteral("Authorization Error");

// Turns a null-terminated UTF-16 literal into a QString, so expected texts can be written as u""
// literals.
QString s(const char16_t *text) {
    return QString::fromUtf16(text);
}

// One program wired to the runner double. Each cat is scripted once, so the first load gets sales
// and support and three alias pairs. Members are built in declaration order: the double exists
// before the program uses its runner, and the model tester comes last because it watches the
// program's table model.
struct App {
    App() {
        // The strings checked below go through the same translation setup the program installs at
        // start.
        platform::installTranslations(QStringLiteral("Accountkeeper")); // as the program starts
        platform::testing::clearShownAlerts();
        fake.state->scriptOutput(kCat, {kUsersConf},
                                 "# User data created by Tarnwick Accountkeeper\n"
                                 "sales pw1\nsupport pw2\n");
        fake.state->scriptOutput(kCat, {kAliasesConf},
                                 "# Alias data created by Tarnwick Accountkeeper\n"
                                 "info sales\norders sales\nhelp support\n");
        program.window.show();
    }
    // The panel answers are cleared on teardown, so an answer a QuitQuestion case did not use
    // cannot answer a later test's question.
    ~App() { platform::testing::setPanelAnswers({}); }

    // Sends WindowActivate straight to the main window, without the platform's focus handling, so
    // the controller sees an activation that no user return has come before.
    void activate() {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(&program.window, &event);
    }
    // Runs the first load and requires both users. It then clears the recorded runs and alerts, so
    // a test checks only what it did itself. A failed ASSERT here returns from this helper only.
    void exposed() {
        activate();
        ASSERT_EQ(program.main.userList().size(), 2);
        fake.state->runs.clear();
        platform::testing::clearShownAlerts();
    }
    const Ui::MainWindow &ui() { return program.window.ui(); }
    const Ui::AddUserWindow &addUi() { return program.addUserWindow.ui(); }
    const Ui::EditUserWindow &editUi() { return program.editUserWindow.ui(); }
    // Selects a row of the view. None of these tests sorts or filters, so the row is also the
    // user's position in the list.
    void selectUser(int row) { ui().maintable->selectRow(row); }
    bool edited() { return program.window.isWindowModified(); }
    QStringList usernames() {
        QStringList names;
        for (const auto &entry : program.main.userList())
            names.append(entry.username);
        return names;
    }
    // Clicks the button with this text on the open sheet of `window`.
    void answerSheet(QWidget *window, const QString &buttonText) {
        testsupport::answerSheet(window, buttonText);
    }
    void pressDelete(QWidget *table) { testsupport::pressDelete(table); }
    // "secret" has six characters, over the dialog's three-character minimum. Aliases are added
    // one by one with the button, in the order given.
    void addUserThroughDialog(const QString &name, const QStringList &aliases) {
        program.main.addUser(nullptr);
        addUi().username->setText(name);
        addUi().password->setText(QStringLiteral("secret"));
        addUi().password2->setText(QStringLiteral("secret"));
        for (const auto &alias : aliases) {
            addUi().alias->setText(alias);
            addUi().addAliasButton->click();
        }
        addUi().adduser->click();
    }

    // The user goes to another window and comes back to the main window.
    void returnFromElsewhere() { testsupport::returnFromElsewhere(program.window, elsewhere); }

    testsupport::FakeRunner fake;
    Program program{*fake.runner};
    QWidget elsewhere;
    // Checks the table model's signals and structure throughout each test, through every reset and
    // change.
    QAbstractItemModelTester tester{&program.main.tableModel()};
};

TEST(MainController, FirstExposureIsRetriedOnlyWhenTheUserReturns) {
    App app;
    app.elsewhere.show();
    // Only the first authorization is refused. The later load in this test succeeds, with two
    // authorization calls in all.
    app.fake.state->authorizeAnswers = {false};
    platform::testing::clearShownAlerts();
    // activateWindow goes through the offscreen platform rather than sending the event directly,
    // so the sheet can appear later. qWaitFor runs the event loop until an alert is recorded.
    app.program.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return !shownAlerts().isEmpty(); }));
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first(),
              (ShownAlert{kAuthorizationTitle, s(u"Could not authorize user!"), {s(u"Ok")}, {}}));
    // The refusal comes before any run, so no cat was recorded and the table stays empty.
    EXPECT_TRUE(app.fake.state->runs.isEmpty());
    EXPECT_EQ(app.program.main.tableModel().rowCount(), 0);
    EXPECT_TRUE(app.program.main.isFirstExposure());
    EXPECT_TRUE(app.program.main.isWaitingForReturn());

    // "Ok" gives the focus back to the main window: no new attempt, no new sheet.
    app.answerSheet(&app.program.window, s(u"Ok"));
    // Closing the sheet gives the focus back to the main window. That activation only ends a
    // sheet, and a direct activation does not retry the first load either: the authorization count
    // stays 1 and no new sheet appears.
    ASSERT_TRUE(testsupport::focus(&app.program.window));
    app.activate();
    EXPECT_EQ(app.fake.state->authorizeCalls, 1);
    EXPECT_EQ(shownAlerts().size(), 1);

    // A real return retries the load: both files are read, users first, then aliases.
    app.returnFromElsewhere();
    EXPECT_EQ(app.fake.state->runLines(), (QStringList{kCatUsers, kCatAliases}));
    EXPECT_EQ(app.usernames(), (QStringList{s(u"sales"), s(u"support")}));
    EXPECT_EQ(app.ui().statustext->text(), s(u"2 Users"));
    EXPECT_FALSE(app.program.main.isFirstExposure());

    // Once the first load has succeeded, neither an activation nor a return runs anything more.
    // The counts stay at two runs and two authorizations.
    app.activate(); // later activations and returns do nothing
    app.returnFromElsewhere();
    EXPECT_EQ(app.fake.state->runs.size(), 2);
    EXPECT_EQ(app.fake.state->authorizeCalls, 2);
}

// A reload does not wait for a return: it asks for authorization again at once, loads, and stops
// the wait for a return.
TEST(MainController, ReloadTriesTheAuthorizationAgainOnRequest) {
    App app;
    app.fake.state->authorizeAnswers = {false};
    app.activate();
    ASSERT_TRUE(app.program.main.isWaitingForReturn());
    app.program.main.reloadData(nullptr);
    EXPECT_EQ(app.fake.state->authorizeCalls, 2);
    EXPECT_EQ(app.usernames(), (QStringList{s(u"sales"), s(u"support")}));
    EXPECT_FALSE(app.program.main.isWaitingForReturn());
}

TEST(MainController, TableShowsNamesAndAliasesButNoPasswords) {
    App app;
    app.exposed();
    // The two columns are named by ColumnIdentifierRole, and no column shows the password. An
    // aliases cell joins a user's aliases with ", " in alias-file order.
    const auto &model = app.program.main.tableModel();
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, common::SourceTableModel::ColumnIdentifierRole),
              s(u"username"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, common::SourceTableModel::ColumnIdentifierRole),
              s(u"aliases"));
    EXPECT_EQ(model.index(0, 0).data(), s(u"sales"));
    EXPECT_EQ(model.index(0, 1).data(), s(u"info, orders"));
    EXPECT_EQ(model.index(1, 1).data(), s(u"help"));
    // An unknown column ("password") and a row past the end (5, with two rows) both give an empty
    // QString.
    EXPECT_EQ(app.program.main.tableViewObjectValueForTableColumnRow(s(u"password"), 0), QString());
    EXPECT_EQ(app.program.main.tableViewObjectValueForTableColumnRow(s(u"username"), 5), QString());
}

TEST(MainController, ReloadReplacesTheListsAndLeavesTheEditedMark) {
    App app;
    app.exposed();
    app.addUserThroughDialog(s(u"new"), {});
    ASSERT_TRUE(app.edited());
    // Each new output goes behind the one the constructor scripted, which is still at the front of
    // its queue. Popping that front leaves the new output for the reload.
    app.fake.state->scriptOutput(kCat, {kUsersConf}, "only pw\n");
    // An empty aliases file, with no header line at all, loads as no pairs rather than as a read
    // error.
    app.fake.state->scriptOutput(kCat, {kAliasesConf}, "");
    app.fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kUsersConf})].pop_front();
    app.fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kAliasesConf})].pop_front();
    app.ui().actionReload->trigger();
    EXPECT_EQ(app.fake.state->runLines(), (QStringList{kCatUsers, kCatAliases}));
    // "only pw" loads as a user although the file has no header line.
    EXPECT_EQ(app.usernames(), QStringList{s(u"only")});
    EXPECT_TRUE(app.program.main.aliasTable().isEmpty());
    EXPECT_EQ(app.ui().statustext->text(), s(u"1 Users"));
    // A reload replaces the lists but leaves the edited mark set by the earlier add.
    EXPECT_TRUE(app.edited());
}

// A load says how many lines of each file it did not take, beside the count and without a
// sheet; a later load of clean files takes the note away.
TEST(MainController, ALoadSaysWhichLinesItDidNotTake) {
    App app;
    // The constructor's scripting is dropped, so each cat has only the outputs given here.
    app.fake.state->scripted.clear();
    app.fake.state->scriptOutput(kCat, {kUsersConf},
                                 "# User data created by Tarnwick Accountkeeper\n# old note\n"
                                 "sales pw\nnopassword\nx\n\n");
    app.fake.state->scriptOutput(kCat, {kAliasesConf},
                                 "# Alias data created by Tarnwick Accountkeeper\nlonely\n");
    app.activate();
    EXPECT_TRUE(shownAlerts().isEmpty());
    EXPECT_EQ(app.usernames(), QStringList{s(u"sales")});
    EXPECT_EQ(app.ui().statustext->text(), s(u"1 Users"));
    // isVisibleTo tells whether the label is shown within the window, whatever the offscreen
    // platform does with exposure.
    EXPECT_TRUE(app.ui().notkepttext->isVisibleTo(&app.program.window));
    EXPECT_EQ(app.ui().notkepttext->text(),
              s(u"3 lines of users.conf are not accounts and will not be kept when you save\n"
                u"1 line of aliases.conf is not an alias and will not be kept when you save"));

    // A reload of files without any line it cannot take hides the note and empties its text.
    app.fake.state->scripted.clear();
    app.fake.state->scriptOutput(kCat, {kUsersConf}, "sales pw\n");
    app.fake.state->scriptOutput(kCat, {kAliasesConf}, "");
    app.ui().actionReload->trigger();
    EXPECT_EQ(app.ui().statustext->text(), s(u"1 Users"));
    EXPECT_FALSE(app.ui().notkepttext->isVisibleTo(&app.program.window));
    EXPECT_TRUE(app.ui().notkepttext->text().isEmpty());
}

TEST(MainController, AReloadThatCannotStartChangesNothing) {
    App app;
    app.exposed();
    // The aliases read cannot start while the users read would succeed. Each front pop leaves only
    // the outcome scripted here.
    app.fake.state->scriptNotStarted(kCat, {kAliasesConf});
    app.fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kAliasesConf})].pop_front();
    app.fake.state->scriptOutput(kCat, {kUsersConf}, "other pw\n");
    app.fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kUsersConf})].pop_front();
    app.program.main.reloadData(nullptr);
    // Nothing changes although users.conf could be read: both users and all three pairs stay, and
    // one authorization sheet is shown.
    EXPECT_EQ(app.usernames(), (QStringList{s(u"sales"), s(u"support")}));
    EXPECT_EQ(app.program.main.aliasTable().size(), 3);
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first().title, kAuthorizationTitle);
}

// A save: both files replaced in one run of the helper, then their owner and mode.
const QStringList kSaveTools{s(u"/usr/bin/install"), s(u"/bin/chown"), s(u"/bin/chmod")};

// The tools run, in the order they ran, without their arguments.
QStringList tools(const testsupport::FakeRunnerState &state) {
    QStringList names;
    for (const auto &run : state.runs)
        names.append(run.tool);
    return names;
}

TEST(MainController, OnlyASaveThatSucceededClearsTheEditedMark) {
    App app;
    app.exposed();
    app.addUserThroughDialog(s(u"new"), {s(u"alias1")});
    ASSERT_TRUE(app.edited());

    // The replacement itself has unpredictable temporary names: its outcome is scripted
    // as it runs.
    std::optional<common::RunResult> installOutcome;
    // The install run names temporary files that cannot be known in advance. The hook scripts the
    // outcome for the exact arguments as the run is recorded, and the fake then returns that
    // outcome.
    app.fake.state->onRun = [&](const testsupport::RecordedRun &run) {
        if (run.tool == s(u"/usr/bin/install") && installOutcome)
            app.fake.state->script(run.tool, run.arguments, *installOutcome);
    };

    // The replacement cannot start: nothing more runs, the mark stays.
    installOutcome = common::RunResult::notStarted(s(u"cannot execute /usr/bin/install"));
    app.ui().actionSave->trigger();
    // Only install ran: a replacement that cannot start stops the save before chown and chmod, and
    // the edited mark stays.
    EXPECT_EQ(tools(*app.fake.state), kSaveTools.mid(0, 1));
    EXPECT_TRUE(app.edited());
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first().title, kAuthorizationTitle);

    // The replacement fails: a save error that says why, the mark stays.
    const QString why = s(u"users.conf could not be saved: writing its new copy failed (No "
                          u"space left on device). No file was changed.\n");
    installOutcome = common::RunResult::ran(1, {}, why);
    app.fake.state->runs.clear();
    app.program.main.saveData(nullptr);
    EXPECT_EQ(tools(*app.fake.state), kSaveTools.mid(0, 1));
    EXPECT_TRUE(app.edited());
    EXPECT_EQ(shownAlerts().last(),
              (ShownAlert{s(u"Save Error"), s(u"Could not save the user files."), {s(u"Ok")}, {}}));
    const QString details = shownAlerts().last().details;
    // The details start with the tool's message without its trailing newline, then a blank line,
    // then the command. The temporary names in between vary, so only the start and the end are
    // checked.
    EXPECT_TRUE(
        details.startsWith(why.trimmed() + s(u"\n\nCommand: /usr/bin/install -T -o root -m 700 ")))
        << details.toStdString();
    EXPECT_TRUE(details.endsWith(s(u"\nExit status: 1"))) << details.toStdString();

    // The owner step fails after the files were replaced: still a save error.
    installOutcome.reset();
    app.fake.state->scripted.clear();
    // chown names the aliases file first, while chmod names the users file first.
    app.fake.state->script(s(u"/bin/chown"), {s(u"root"), kAliasesConf, kUsersConf},
                           common::RunResult::ran(1));
    app.fake.state->runs.clear();
    app.program.main.saveData(nullptr);
    // install and chown ran and chmod did not. The files were already replaced, yet the mark stays
    // because the save as a whole failed.
    EXPECT_EQ(tools(*app.fake.state), kSaveTools.mid(0, 2));
    EXPECT_TRUE(app.edited());
    EXPECT_EQ(shownAlerts().last().title, s(u"Save Error"));
    EXPECT_EQ(shownAlerts().last().details, s(u"Command: /bin/chown root ") + kAliasesConf +
                                                s(u" ") + kUsersConf + s(u"\nExit status: 1"));

    app.fake.state->scripted.clear();
    app.fake.state->runs.clear();
    // The toolbar item is looked up by its identifier and checked before use. Its action runs the
    // same save as the menu item.
    const auto *saveItem = app.program.main.toolbar()->item(s(u"SaveData"));
    ASSERT_NE(saveItem, nullptr);
    EXPECT_EQ(saveItem->label, s(u"Save Users"));
    saveItem->action();
    // With nothing scripted, all three steps succeed, and only this save clears the mark.
    EXPECT_EQ(tools(*app.fake.state), kSaveTools);
    EXPECT_FALSE(app.edited());
}

TEST(MainController, ToolbarItemsAndArrangement) {
    App app;
    auto *toolbar = app.program.main.toolbar();
    EXPECT_EQ(toolbar->identifier(), s(u"TarnwickAccountkeepingToolBar"));
    // By default the toolbar shows Reload, Save and a flexible space. The allowed list adds the
    // standard separator, space and customize items.
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{s(u"ReloadData"), s(u"SaveData"), s(u"NSToolbarFlexibleSpaceItem")}));
    EXPECT_EQ(app.program.main.toolbarAllowedItemIdentifiers(toolbar),
              (QStringList{s(u"NSToolbarSeparatorItem"), s(u"NSToolbarSpaceItem"),
                           s(u"NSToolbarFlexibleSpaceItem"), s(u"NSToolbarCustomizeToolbarItem"),
                           s(u"ReloadData"), s(u"SaveData")}));
    const auto reload = app.program.main.toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        toolbar, s(u"ReloadData"), true);
    EXPECT_EQ(reload->label, s(u"Reload Users"));
    EXPECT_EQ(reload->paletteLabel, s(u"Reload Users"));
    EXPECT_FALSE(reload->image.isNull());
    // An unknown identifier still gives an item, with that identifier, no label and no action.
    const auto other = app.program.main.toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        toolbar, s(u"Other"), true);
    EXPECT_EQ(other->itemIdentifier, s(u"Other"));
    EXPECT_TRUE(other->label.isEmpty());
    EXPECT_FALSE(other->action);
}

TEST(MainController, DeleteAsksAndOnlyOkDeletesKeepingTheAliasPairs) {
    App app;
    app.exposed();
    app.selectUser(0);
    app.ui().deleteButton->click();
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first(), (ShownAlert{s(u"Delete the user named sales?"),
                                                 s(u"Deleted users cannot be restored."),
                                                 {s(u"OK"), s(u"Cancel")},
                                                 {}}));
    // Cancel deletes nothing and leaves the mark unset.
    app.answerSheet(&app.program.window, s(u"Cancel"));
    EXPECT_EQ(app.usernames().size(), 2);
    EXPECT_FALSE(app.edited());

    // The Delete key on the user table asks the same question.
    app.pressDelete(app.ui().maintable);
    ASSERT_EQ(shownAlerts().size(), 2);
    EXPECT_EQ(shownAlerts().last().title, s(u"Delete the user named sales?"));
    app.answerSheet(&app.program.window, s(u"OK"));
    EXPECT_EQ(app.usernames(), QStringList{s(u"support")});
    EXPECT_TRUE(app.edited());
    // Deleting sales leaves its pairs in the alias table, so the name "info" still counts as
    // taken.
    EXPECT_EQ(app.program.main.aliasTable().size(), 3);
    EXPECT_TRUE(app.program.main.aliasExists(s(u"info")));
    EXPECT_EQ(app.ui().statustext->text(), s(u"2 Users")); // set only by a reload
}

// The dialogs are windows of their own, not blocked by the delete question: what they do
// meanwhile resets the table and its selection, or drops the user named in the question.
TEST(MainController, OkDeletesTheUserNamedInTheQuestion) {
    App app;
    app.exposed();
    app.selectUser(1);
    app.program.main.deleteUser(nullptr);
    ASSERT_EQ(shownAlerts().last().title, s(u"Delete the user named support?"));
    // The add dialog is not blocked by the question, and adding a user resets the table's
    // selection.
    app.addUserThroughDialog(s(u"new"), {});
    EXPECT_EQ(app.ui().maintable->selectedRow(), -1);
    // OK deletes the user named in the question, support, even though no row is selected any more.
    app.answerSheet(&app.program.window, s(u"OK"));
    EXPECT_EQ(app.usernames(), (QStringList{s(u"sales"), s(u"new")}));
    EXPECT_TRUE(app.edited());
}

TEST(MainController, OkForAUserGoneMeanwhileDeletesNothingAndSaysSo) {
    App app;
    app.exposed();
    app.selectUser(1);
    app.program.main.deleteUser(nullptr);
    // The whole queue for the users read is dropped, so this output, with only sales, is the one
    // the reload gets.
    app.fake.state->scripted.erase(testsupport::FakeRunnerState::key(kCat, {kUsersConf}));
    app.fake.state->scriptOutput(kCat, {kUsersConf},
                                 "# User data created by Tarnwick Accountkeeper\nsales pw1\n");
    app.program.main.reloadData(nullptr);
    // The user named in the question is no longer in the list: nothing is deleted, the mark stays
    // unset, and an alert says so.
    app.answerSheet(&app.program.window, s(u"OK"));
    EXPECT_EQ(app.usernames(), QStringList{s(u"sales")});
    EXPECT_FALSE(app.edited());
    EXPECT_EQ(shownAlerts().last(),
              (ShownAlert{s(u"Could not delete user"),
                          s(u"The user named support no longer exists, so nothing was deleted."),
                          {s(u"Ok")},
                          {}}));
}

TEST(MainController, NothingSelectedNothingHappens) {
    App app;
    app.exposed();
    app.ui().maintable->clearSelection();
    // With no selection, Delete and Edit show nothing and open no dialog.
    app.ui().deleteButton->click();
    app.ui().editButton->click();
    EXPECT_TRUE(shownAlerts().isEmpty());
    EXPECT_FALSE(app.program.editUserWindow.isVisible());
}

TEST(AddUserDialog, AddsTheEntryWithItsAliasesInOrder) {
    App app;
    app.exposed();
    app.ui().actionAdd->trigger();
    EXPECT_TRUE(app.program.addUserWindow.isVisible());
    app.addUi().username->setText(s(u"new"));
    app.addUi().password->setText(s(u"abc"));
    app.addUi().password2->setText(s(u"abc"));
    // A name given twice in the same dialog is accepted: b, a, b is kept with its duplicate and in
    // order. Return in the alias field adds the alias and clears the field.
    for (const auto &alias : {s(u"b"), s(u"a"), s(u"b")}) {
        app.addUi().alias->setText(alias);
        // Return in the alias field adds it.
        QTest::keyClick(app.addUi().alias, Qt::Key_Return);
        EXPECT_TRUE(app.addUi().alias->text().isEmpty());
    }
    EXPECT_EQ(app.program.adduser.aliasList(), (QStringList{s(u"b"), s(u"a"), s(u"b")}));
    app.addUi().adduser->click();
    EXPECT_FALSE(app.program.addUserWindow.isVisible());
    ASSERT_EQ(app.usernames().size(), 3);
    EXPECT_EQ(app.program.main.userList().last(),
              (UserEntry{s(u"new"), s(u"abc"), {s(u"b"), s(u"a"), s(u"b")}}));
    // The new user's pairs are appended after the three loaded pairs, one for each alias, in the
    // dialog's order.
    EXPECT_EQ(app.program.main.aliasTable().mid(3),
              (QList<AliasPair>{{s(u"b"), s(u"new")}, {s(u"a"), s(u"new")}, {s(u"b"), s(u"new")}}));
    EXPECT_TRUE(app.edited());

    // The next opening is empty.
    app.program.main.addUser(nullptr);
    EXPECT_TRUE(app.addUi().username->text().isEmpty());
    EXPECT_TRUE(app.addUi().password->text().isEmpty());
    EXPECT_TRUE(app.program.adduser.aliasList().isEmpty());
    // Emptying the dialog on its next opening leaves the stored entry's three aliases as they are.
    EXPECT_EQ(app.program.main.userList().last().aliases.size(), 3);
}

TEST(AddUserDialog, RefusalsAreSheetsOnTheDialogAndKeepTheInput) {
    App app;
    app.exposed();
    app.program.main.addUser(nullptr);
    app.addUi().username->setText(s(u"new"));
    app.addUi().alias->setText(s(u"help"));
    app.addUi().addAliasButton->click();
    ASSERT_EQ(shownAlerts().size(), 1);
    // "help" already belongs to support, so the alias is refused on a sheet on the dialog. The
    // typed text stays, and nothing is added to the list.
    EXPECT_EQ(shownAlerts().first(),
              (ShownAlert{s(u"Could not add alias"),
                          s(u"Another alias allready exist with the name help"),
                          {s(u"Ok")},
                          {}}));
    EXPECT_EQ(shownAlerts().first().window, &app.program.addUserWindow);
    EXPECT_EQ(app.addUi().alias->text(), s(u"help"));
    EXPECT_TRUE(app.program.adduser.aliasList().isEmpty());

    // A two-character password is under the three-character minimum. The dialog stays open, no
    // user is added and the mark stays unset.
    app.addUi().password->setText(s(u"ab"));
    app.addUi().password2->setText(s(u"ab"));
    app.addUi().adduser->click();
    EXPECT_EQ(shownAlerts().last().message, s(u"The password must be at least 3 characters long"));
    EXPECT_TRUE(app.program.addUserWindow.isVisible());
    EXPECT_EQ(app.usernames().size(), 2);
    EXPECT_FALSE(app.edited());
}

TEST(AddUserDialog, DeleteKeyRemovesTheSelectedAliasOnly) {
    App app;
    app.exposed();
    app.program.main.addUser(nullptr);
    app.addUi().username->setText(s(u"new"));
    app.addUi().password->setText(s(u"abc"));
    app.addUi().password2->setText(s(u"abc"));
    app.addUi().alias->setText(s(u"new2"));
    app.addUi().addAliasButton->click();
    app.addUi().alias->setText(s(u"x"));
    app.addUi().addAliasButton->click();
    QAbstractItemModelTester tester(app.addUi().aliastable->model());

    // With no alias selected, the Delete key removes nothing.
    app.addUi().aliastable->clearSelection();
    app.pressDelete(app.addUi().aliastable);
    EXPECT_EQ(app.program.adduser.aliasList().size(), 2);

    app.addUi().aliastable->selectRow(0);
    // With row 0 selected, Delete removes "new2" and the table's row count follows.
    app.pressDelete(app.addUi().aliastable);
    EXPECT_EQ(app.program.adduser.aliasList(), QStringList{s(u"x")});
    EXPECT_EQ(app.addUi().aliastable->model()->rowCount(), 1);
}

TEST(AddUserDialog, EscapeAndCancelDiscard) {
    App app;
    app.exposed();
    app.program.main.addUser(nullptr);
    app.addUi().username->setText(s(u"new"));
    app.addUi().alias->setText(s(u"x"));
    app.addUi().addAliasButton->click();
    // Waits until the offscreen platform reports the dialog as active before the Escape press.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.program.addUserWindow));
    QTest::keyClick(app.addUi().username, Qt::Key_Escape);
    EXPECT_FALSE(app.program.addUserWindow.isVisible());
    EXPECT_EQ(app.usernames().size(), 2);
    EXPECT_FALSE(app.edited());
    // Escape discarded everything: reopening shows no alias "x" and an empty name.
    app.program.main.addUser(nullptr);
    EXPECT_TRUE(app.program.adduser.aliasList().isEmpty());
    EXPECT_TRUE(app.addUi().username->text().isEmpty());
}

TEST(EditUserDialog, ConfirmingMovesTheUsersPairsToTheEnd) {
    App app;
    app.exposed();
    app.selectUser(0);
    // Return on the user table edits the selected user.
    QTest::keyClick(app.ui().maintable, Qt::Key_Return);
    ASSERT_TRUE(app.program.editUserWindow.isVisible());
    EXPECT_EQ(app.editUi().username->text(), s(u"sales"));
    EXPECT_EQ(app.editUi().password->text(), s(u"pw1"));
    EXPECT_EQ(app.editUi().password2->text(), s(u"pw1"));
    EXPECT_EQ(app.editUi().password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(app.program.edituser.aliasList(), (QStringList{s(u"info"), s(u"orders")}));

    // Removing info in the dialog leaves the pair in the main table until the edit is confirmed,
    // so adding info back is refused as taken.
    app.editUi().aliastable->selectRow(0);
    app.pressDelete(app.editUi().aliastable);
    // The old pair is still in the main table until the edit is confirmed.
    app.editUi().aliastext->setText(s(u"info"));
    app.editUi().addaliasbutton->click();
    EXPECT_EQ(shownAlerts().last().message, s(u"Another alias allready exist with the name info"));
    app.editUi().aliastext->setText(s(u"sales2"));
    QTest::keyClick(app.editUi().aliastext, Qt::Key_Return);
    app.editUi().updateuserbutton->click();

    EXPECT_FALSE(app.program.editUserWindow.isVisible());
    EXPECT_EQ(app.program.main.userList().first(),
              (UserEntry{s(u"sales"), s(u"pw1"), {s(u"orders"), s(u"sales2")}}));
    // The help pair of support keeps its place. The sales pairs are taken out and appended in the
    // dialog's order.
    EXPECT_EQ(app.program.main.aliasTable(), (QList<AliasPair>{{s(u"help"), s(u"support")},
                                                               {s(u"orders"), s(u"sales")},
                                                               {s(u"sales2"), s(u"sales")}}));
    EXPECT_TRUE(app.edited());
}

// Passwords as the file holds them, with line breaks other than a line feed inside and a
// byte that is not UTF-8: the dialog confirms each unchanged, and the save writes the
// file back byte for byte.
TEST(EditUserDialog, StoredPasswordsThatReadBackAreConfirmedUnchanged) {
    App app;
    const QByteArray users = "# User data created by Tarnwick Accountkeeper\n"
                             "sales p\rw\vx\fy\xc2\x85z\xe2\x80\xa8q\xe2\x80\xa9r\n"
                             "support p\xe9ss\n";
    // The queue for the users read is replaced by this one result.
    app.fake.state->scripted[testsupport::FakeRunnerState::key(kCat, {kUsersConf})] = {
        common::RunResult::ran(0, users)};
    app.exposed();
    const QList<UserEntry> before = app.program.main.userList();
    for (int row : {0, 1}) {
        app.selectUser(row);
        app.program.main.editUser(nullptr);
        // Confirming without any change must pass the dialog's checks for each stored password. It
        // leaves the list as it was, but it still sets the edited mark.
        app.editUi().updateuserbutton->click();
        EXPECT_TRUE(shownAlerts().isEmpty()) << shownAlerts().value(0).message.toStdString();
        EXPECT_FALSE(app.program.editUserWindow.isVisible());
    }
    EXPECT_EQ(app.program.main.userList(), before);
    EXPECT_TRUE(app.edited());

    QByteArray staged;
    app.fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        // The temporary file named just before the users file.
        const qsizetype live = run.arguments.indexOf(kUsersConf);
        if (run.tool == s(u"/usr/bin/install") && live > 0)
            staged = testsupport::readBytes(run.arguments.at(live - 1));
    };
    app.program.main.saveData(nullptr);
    EXPECT_FALSE(app.edited());
    // Comparing the hex forms makes a failure show the bytes one by one.
    EXPECT_EQ(staged.toHex(' '), users.toHex(' '));
}

TEST(EditUserDialog, CancelLeavesTheUserAsItWas) {
    App app;
    app.exposed();
    app.selectUser(0);
    app.program.main.editUser(nullptr);
    app.editUi().aliastable->selectRow(1);
    app.pressDelete(app.editUi().aliastable);
    app.editUi().password->setText(s(u"changed"));
    // Cancel drops the alias removal and the new password. The entry and the mark stay as they
    // were.
    app.editUi().cancelButton->click();
    EXPECT_FALSE(app.program.editUserWindow.isVisible());
    EXPECT_EQ(app.program.main.userList().first().aliases, (QStringList{s(u"info"), s(u"orders")}));
    EXPECT_FALSE(app.edited());
    // Double click opens it again, with everything back.
    const QModelIndex cell = app.program.main.tableModel().index(0, 0);
    // A double click on the row reopens the dialog, filled again from the stored entry.
    Q_EMIT app.ui().maintable->doubleClicked(cell);
    EXPECT_TRUE(app.program.editUserWindow.isVisible());
    EXPECT_EQ(app.program.edituser.aliasList(), (QStringList{s(u"info"), s(u"orders")}));
    EXPECT_EQ(app.editUi().password->text(), s(u"pw1"));
}

TEST(EditUserDialog, ConfirmingForAUserDeletedMeanwhileChangesNoOne) {
    App app;
    app.exposed();
    app.selectUser(1);
    app.program.main.editUser(nullptr);
    app.editUi().password->setText(s(u"newpass"));
    app.editUi().password2->setText(s(u"newpass"));
    // The user being edited is deleted from the main window while the edit dialog stays open with
    // a new password.
    app.program.main.deleteUser(nullptr);
    app.answerSheet(&app.program.window, s(u"OK"));
    ASSERT_EQ(app.usernames(), QStringList{s(u"sales")});
    const auto aliasesBefore = app.program.main.aliasTable();
    platform::testing::clearShownAlerts();

    // The changes are matched by the user's name, so no other user takes them: the password and
    // the pairs of sales stay as they were.
    app.editUi().updateuserbutton->click();
    EXPECT_EQ(app.usernames(), QStringList{s(u"sales")});
    EXPECT_EQ(app.program.main.userList().first().password, s(u"pw1"));
    EXPECT_EQ(app.program.main.aliasTable(), aliasesBefore);
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(
        shownAlerts().first(),
        (ShownAlert{s(u"Could not update user"),
                    s(u"The user named support no longer exists, so the changes were not applied."),
                    {s(u"Ok")},
                    {}}));
}

// Answer is the return code of the button chosen on the quit question. saveStarts false makes the
// last save step fail to start. ends is whether the request is expected to end the program.
enum class Route { Close, Quit };
struct GuardCase {
    const char *name;
    Route route;
    int answer;
    bool saveStarts;
    bool ends;
};

class QuitQuestion : public ::testing::TestWithParam<GuardCase> {};

TEST_P(QuitQuestion, EndsOrKeepsTheChanges) {
    const GuardCase &c = GetParam();
    App app;
    app.exposed();
    app.addUserThroughDialog(s(u"new"), {});
    // chmod is the last save step, so the files are replaced but the save still fails.
    if (!c.saveStarts) // the last step cannot start
        app.fake.state->scriptNotStarted(s(u"/bin/chmod"), {s(u"700"), kUsersConf, kAliasesConf});
    // The first answer is for the quit question. Any further question takes Cancel.
    platform::testing::setPanelAnswers({c.answer, platform::kAlertAlternateReturn});
    // Runs the close or quit request and tells whether it would end the program.
    const bool ends = testsupport::requestEndsProgram([&] {
        if (c.route == Route::Close)
            app.program.window.close();
        else
            app.ui().actionQuit->trigger();
    });

    EXPECT_EQ(ends, c.ends);
    // One question for the request: a second one would take "Cancel" and keep the program.
    ASSERT_FALSE(shownAlerts().isEmpty());
    EXPECT_EQ(std::count_if(shownAlerts().cbegin(), shownAlerts().cend(),
                            [](const ShownAlert &alert) { return alert.buttons.size() == 3; }),
              1);
    EXPECT_EQ(shownAlerts().first(),
              (ShownAlert{s(u"Do you want to save user changes before closing?"),
                          s(u"If you don't save, all changes will be lost!"),
                          {s(u"Save"), s(u"Cancel"), s(u"Don't Save")},
                          {}}));
    // DefaultReturn is Save. Every save step is recorded, even the chmod that could not start,
    // while Cancel and Don't Save run nothing.
    const bool saved = c.answer == platform::kAlertDefaultReturn;
    EXPECT_EQ(tools(*app.fake.state), saved ? kSaveTools : QStringList());
    // When the program does not end, the window, the mark and the added user all stay.
    if (!c.ends) {
        EXPECT_TRUE(app.program.window.isVisible());
        EXPECT_TRUE(app.edited());
        EXPECT_EQ(app.usernames().size(), 3);
    }
    if (saved && !c.saveStarts) {
        EXPECT_EQ(shownAlerts().last().title, kAuthorizationTitle);
    }
}

// Each answer is tried on both routes, and a failing save only when the answer is Save. Each case
// is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    MainController, QuitQuestion,
    ::testing::Values(
        GuardCase{"CloseSave", Route::Close, platform::kAlertDefaultReturn, true, true},
        GuardCase{"QuitSave", Route::Quit, platform::kAlertDefaultReturn, true, true},
        GuardCase{"CloseSaveFails", Route::Close, platform::kAlertDefaultReturn, false, false},
        GuardCase{"QuitSaveFails", Route::Quit, platform::kAlertDefaultReturn, false, false},
        GuardCase{"CloseCancel", Route::Close, platform::kAlertAlternateReturn, true, false},
        GuardCase{"QuitCancel", Route::Quit, platform::kAlertAlternateReturn, true, false},
        GuardCase{"CloseDontSave", Route::Close, platform::kAlertOtherReturn, true, true},
        GuardCase{"QuitDontSave", Route::Quit, platform::kAlertOtherReturn, true, true}),
    [](const ::testing::TestParamInfo<GuardCase> &p) { return std::string(p.param.name); });

TEST(MainController, QuitWithoutChangesEndsWithoutAsking) {
    App app;
    app.exposed();
    EXPECT_EQ(app.ui().actionQuit->shortcut(), QKeySequence(s(u"Ctrl+Q")));
    // With no changes, a quit ends the program without asking any question.
    EXPECT_TRUE(testsupport::requestEndsProgram([&] { app.ui().actionQuit->trigger(); }));
    EXPECT_TRUE(shownAlerts().isEmpty());
}

} // namespace
} // namespace accountkeeper
