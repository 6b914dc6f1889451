// Accountkeeper as a desktop user meets it, on the offscreen platform with the runner
// double: dialogs that belong to the main window, access keys and the enabled state of
// the row actions, details on error sheets, and the user filter and sorting.
#include "Program.h"

#include "FakeRunnerBackend.h"
#include "FileSupport.h"
#include "MessageBoxes.h"
#include "WindowSupport.h"
#include "accountkeeper/ui_AddUserWindow.h"
#include "accountkeeper/ui_EditUserWindow.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace accountkeeper {
namespace {

using namespace Qt::StringLiterals;
using platform::testing::shownAlerts;

const QString kCat = u"/bin/cat"_s;
const QString kUsersConf = u"/usr/local/etc/tarnwick/users.conf"_s;
const QString kAliasesConf = u"/usr/local/etc/tarnwick/aliases.conf"_s;

struct App {
    explicit App(const QByteArray &users = "# User data created by Tarnwick Accountkeeper\n"
                                           "sales pw1\nsupport pw2\n",
                 const QByteArray &aliases = "# Alias data created by Tarnwick Accountkeeper\n"
                                             "info sales\norders sales\nhelp support\n") {
        platform::testing::clearShownAlerts();
        fake.state->scriptOutput(kCat, {kUsersConf}, users);
        fake.state->scriptOutput(kCat, {kAliasesConf}, aliases);
        program.window.show();
    }
    void exposed() {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(&program.window, &event);
        ASSERT_FALSE(program.main.userList().isEmpty());
        fake.state->runs.clear();
        platform::testing::clearShownAlerts();
    }
    const Ui::MainWindow &ui() { return program.window.ui(); }
    QStringList usernames() {
        QStringList names;
        for (const auto &entry : program.main.userList())
            names.append(entry.username);
        return names;
    }

    testsupport::FakeRunner fake;
    Program program{*fake.runner};
};

// The dialogs are windows of their own owned by the main window: transient for it, no
// minimise or maximise button, not modal, and opened centred over it wherever it is.
TEST(UserDialogs, BelongToTheMainWindowAndOpenCentredOverIt) {
    App app;
    app.exposed();
    struct Dialog {
        QWidget *window;
        std::function<void()> open;
    };
    const Dialog dialogs[] = {
        {&app.program.addUserWindow, [&] { app.ui().addButton->click(); }},
        {&app.program.editUserWindow,
         [&] {
             app.ui().maintable->selectRow(1);
             app.ui().editButton->click();
         }},
    };
    for (const Dialog &dialog : dialogs) {
        SCOPED_TRACE(dialog.window->objectName().toStdString());
        QWidget *window = dialog.window;
        EXPECT_EQ(window->parentWidget(), &app.program.window);
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);

        for (const QPoint topLeft : {QPoint(40, 30), QPoint(200, 150)}) {
            window->hide();
            app.program.window.move(topLeft);
            dialog.open();
            ASSERT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowModality(), Qt::NonModal);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_EQ(window->windowHandle()->transientParent(), app.program.window.windowHandle());
            const QPoint offset =
                window->frameGeometry().center() - app.program.window.frameGeometry().center();
            EXPECT_LE(offset.manhattanLength(), 2)
                << "dialog centre off by " << offset.x() << "," << offset.y();
        }
        // Brought to the front again while open, it stays where it is.
        window->move(window->pos() + QPoint(15, 10));
        const QPoint moved = window->pos();
        dialog.open();
        EXPECT_EQ(window->pos(), moved);
        window->hide();
    }
}

// Read and save errors keep their title and message and carry what failed as the sheet's
// details: the file that could not be read, or the command and how it ended.
TEST(ErrorSheets, CarryTheFileOrTheFailedCommand) {
    App app;
    app.exposed();
    app.fake.state->scripted.clear();
    app.fake.state->script(kCat, {kAliasesConf}, common::RunResult::ran(1));
    app.fake.state->script(u"/usr/bin/test"_s, {u"-e"_s, kAliasesConf}, common::RunResult::ran(0));
    app.ui().actionReload->trigger();
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first().title, u"Read Error"_s);
    EXPECT_EQ(shownAlerts().first().message, u"Could not read the user files."_s);
    EXPECT_EQ(shownAlerts().first().details, u"File: "_s + kAliasesConf);
    const auto boxes = app.program.window.findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->informativeText(), u"Could not read the user files."_s);
    EXPECT_EQ(boxes.first()->detailedText(), u"File: "_s + kAliasesConf);
    delete boxes.first();

    app.fake.state->scripted.clear();
    app.fake.state->script(
        u"/bin/chmod"_s, {u"700"_s, kUsersConf, kAliasesConf},
        common::RunResult::ran(1, {}, u"chmod: changing permissions: Read-only file system\n"_s));
    platform::testing::clearShownAlerts();
    EXPECT_FALSE(app.program.main.saveData(nullptr));
    ASSERT_EQ(shownAlerts().size(), 1);
    EXPECT_EQ(shownAlerts().first().title, u"Save Error"_s);
    EXPECT_EQ(shownAlerts().first().message, u"Could not save the user files."_s);
    // What the tool said comes first, then the command and how it ended.
    EXPECT_EQ(shownAlerts().first().details,
              u"chmod: changing permissions: Read-only file system\n\n"
              u"Command: /bin/chmod 700 "_s +
                  kUsersConf + u" "_s + kAliasesConf + u"\nExit status: 1"_s);
}

// Edit and Delete, as buttons and menu items, can be chosen only while a user is selected.
TEST(UserTable, EditAndDeleteNeedASelectedUser) {
    App app;
    app.exposed();
    const auto rowActions = [&app] {
        return QList<bool>{app.ui().editButton->isEnabled(), app.ui().deleteButton->isEnabled(),
                           app.ui().actionEdit->isEnabled(), app.ui().actionDelete->isEnabled()};
    };
    const QList<bool> none{false, false, false, false};
    const QList<bool> all{true, true, true, true};
    EXPECT_EQ(rowActions(), none);
    app.ui().maintable->selectRow(1);
    EXPECT_EQ(rowActions(), all);
    // The selection stays with its user while the filter shows it, and goes when it hides it.
    QTest::keyClicks(app.ui().userfilter, u"p"_s);
    EXPECT_EQ(app.program.main.selectedUserRow(), 1);
    EXPECT_EQ(rowActions(), all);
    app.ui().userfilter->clear();
    QTest::keyClicks(app.ui().userfilter, u"sal"_s);
    EXPECT_EQ(app.program.main.selectedUserRow(), -1);
    EXPECT_EQ(rowActions(), none);
    app.ui().userfilter->clear();
    app.ui().maintable->selectRow(0);
    ASSERT_EQ(rowActions(), all);
    app.ui().actionReload->trigger();
    EXPECT_EQ(rowActions(), none);
    app.ui().maintable->selectRow(0);
    app.ui().maintable->clearSelection();
    EXPECT_EQ(rowActions(), none);
}

// The two files as a save stages them, read when they are installed.
struct StagedFiles {
    QByteArray users;
    QByteArray aliases;
};

StagedFiles save(App &app) {
    StagedFiles staged;
    app.fake.state->onRun = [&staged](const testsupport::RecordedRun &run) {
        if (run.tool != u"/usr/bin/install"_s)
            return;
        // One run replaces both: TEMP LIVE pairs after "-T -o root -m 700".
        for (qsizetype i = 5; i + 1 < run.arguments.size(); i += 2)
            (run.arguments.at(i + 1) == kUsersConf ? staged.users : staged.aliases) =
                testsupport::readBytes(run.arguments.at(i));
    };
    EXPECT_TRUE(app.program.main.saveData(nullptr));
    app.fake.state->onRun = nullptr;
    return staged;
}

QStringList shownNames(App &app) {
    QStringList names;
    const QAbstractItemModel *view = app.ui().maintable->model();
    for (int row = 0; row < view->rowCount(); ++row)
        names.append(view->index(row, 0).data().toString());
    return names;
}

void clickHeader(App &app, int section) {
    QHeaderView *header = app.ui().maintable->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
}

const QByteArray kUsers = "# User data created by Tarnwick Accountkeeper\n"
                          "sales pw-sales\n"
                          "support pw-support\n"
                          "Billing pw-billing\n"
                          "admin pw-admin\n"
                          "zeta pw-zeta\n";
const QByteArray kAliases = "# Alias data created by Tarnwick Accountkeeper\n"
                            "info sales\n"
                            "orders sales\n"
                            "help support\n"
                            "invoices Billing\n"
                            "root admin\n"
                            "postmaster admin\n";

// The filter matches user names and aliases as typed, in any letter case; a click on a
// column title sorts by it, a second the other way, a third shows the list's order again.
// Neither changes the user list, and a save writes the files as they were.
TEST(UserTable, FilterAndSortChangeOnlyTheView) {
    App app(kUsers, kAliases);
    app.exposed();
    QAbstractItemModelTester tester(&app.program.main.userView());
    const QStringList fileOrder{u"sales"_s, u"support"_s, u"Billing"_s, u"admin"_s, u"zeta"_s};
    ASSERT_EQ(shownNames(app), fileOrder);

    struct FilterCase {
        QString typed;
        QStringList shown;
    };
    const FilterCase filters[] = {
        {u"SUP"_s, {u"support"_s}}, {u"ST"_s, {u"admin"_s}}, // postmaster
        {u"inv"_s, {u"Billing"_s}},                          // an alias only
        {u"ord"_s, {u"sales"_s}},                            // the second alias of a user
        {u"nobody"_s, {}},          {QString(), fileOrder},
    };
    for (const FilterCase &c : filters) {
        app.ui().userfilter->clear();
        QTest::keyClicks(app.ui().userfilter, c.typed);
        EXPECT_EQ(shownNames(app), c.shown) << c.typed.toStdString();
    }

    clickHeader(app, 0);
    EXPECT_EQ(shownNames(app),
              (QStringList{u"admin"_s, u"Billing"_s, u"sales"_s, u"support"_s, u"zeta"_s}));
    clickHeader(app, 0);
    EXPECT_EQ(shownNames(app),
              (QStringList{u"zeta"_s, u"support"_s, u"sales"_s, u"Billing"_s, u"admin"_s}));
    clickHeader(app, 1); // by the aliases cell: "help", "info, orders", "invoices", ...
    EXPECT_EQ(shownNames(app).first(), u"zeta"_s); // no aliases sorts first
    EXPECT_EQ(shownNames(app).at(1), u"support"_s);
    clickHeader(app, 1);
    clickHeader(app, 1);
    EXPECT_EQ(shownNames(app), fileOrder);

    clickHeader(app, 0);
    QTest::keyClicks(app.ui().userfilter, u"a"_s);
    ASSERT_EQ(shownNames(app), (QStringList{u"admin"_s, u"sales"_s, u"zeta"_s}));
    EXPECT_EQ(app.usernames(), fileOrder);
    EXPECT_FALSE(app.program.window.isWindowModified());
    const StagedFiles staged = save(app);
    EXPECT_EQ(staged.users, kUsers);
    EXPECT_EQ(staged.aliases, kAliases);
}

// Edit, double click and delete act on the user shown at the chosen row of the filtered,
// sorted table; the files then hold what the same changes give without filter or sort.
TEST(UserTable, RowActionsFindTheShownUserAndSaveAsWithoutAView) {
    const auto changePassword = [](App &app, const QString &user) {
        ASSERT_TRUE(app.program.editUserWindow.isVisible());
        const Ui::EditUserWindow &edit = app.program.editUserWindow.ui();
        ASSERT_EQ(edit.username->text(), user);
        edit.password->setText(u"new-"_s + user);
        edit.password2->setText(u"new-"_s + user);
        edit.updateuserbutton->click();
        ASSERT_FALSE(app.program.editUserWindow.isVisible());
    };
    const auto confirmDelete = [](App &app, const QString &user) {
        ASSERT_FALSE(shownAlerts().isEmpty());
        EXPECT_EQ(shownAlerts().last().title, u"Delete the user named "_s + user + u"?"_s);
        testsupport::answerSheet(&app.program.window, u"OK"_s);
    };

    // Without a view: rows are positions in the list.
    App plain(kUsers, kAliases);
    plain.exposed();
    plain.ui().maintable->selectRow(1);
    plain.ui().editButton->click();
    changePassword(plain, u"support"_s);
    plain.ui().maintable->selectRow(4);
    plain.ui().actionEdit->trigger();
    changePassword(plain, u"zeta"_s);
    plain.ui().maintable->selectRow(3);
    plain.ui().deleteButton->click();
    confirmDelete(plain, u"admin"_s);
    const StagedFiles expected = save(plain);
    ASSERT_EQ(plain.usernames(), (QStringList{u"sales"_s, u"support"_s, u"Billing"_s, u"zeta"_s}));
    ASSERT_EQ(plain.program.main.userList().at(1).password, u"new-support"_s);

    // The same changes through a filtered, sorted table.
    App viewed(kUsers, kAliases);
    viewed.exposed();
    clickHeader(viewed, 0);
    clickHeader(viewed, 0); // descending: zeta support sales Billing admin
    QTest::keyClicks(viewed.ui().userfilter, u"l"_s); // by name or alias ("help")
    ASSERT_EQ(shownNames(viewed), (QStringList{u"support"_s, u"sales"_s, u"Billing"_s}));
    viewed.ui().maintable->selectRow(0);
    viewed.ui().editButton->click();
    changePassword(viewed, u"support"_s);

    viewed.ui().userfilter->clear();
    ASSERT_EQ(shownNames(viewed).first(), u"zeta"_s);
    const QAbstractItemModel *view = viewed.ui().maintable->model();
    Q_EMIT viewed.ui().maintable->doubleClicked(view->index(0, 0));
    changePassword(viewed, u"zeta"_s);

    QTest::keyClicks(viewed.ui().userfilter, u"ROOT"_s);
    ASSERT_EQ(shownNames(viewed), QStringList{u"admin"_s});
    viewed.ui().maintable->selectRow(0);
    testsupport::pressDelete(viewed.ui().maintable);
    confirmDelete(viewed, u"admin"_s);
    EXPECT_TRUE(shownNames(viewed).isEmpty());

    EXPECT_EQ(viewed.program.main.userList(), plain.program.main.userList());
    const StagedFiles staged = save(viewed);
    EXPECT_EQ(staged.users, expected.users);
    EXPECT_EQ(staged.aliases, expected.aliases);
}

} // namespace
} // namespace accountkeeper
