// Accountkeeper as a desktop user meets it, on the offscreen platform with the runner
// double: dialogs that belong to the main window, access keys and the enabled state of
// the row actions, details on error sheets, and the user filter and sorting.
#include "Program.h"

#include "FakeRunnerBackend.h"
#include "MessageBoxes.h"
#include "ui_AddUserWindow.h"
#include "ui_EditUserWindow.h"
#include "ui_MainWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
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

} // namespace
} // namespace accountkeeper
