// What every program shows of itself: names and icon given to the desktop, the Help menu
// and its About box.
#include "ProgramIdentity.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Checks what applyIdentity and addHelpMenu give a program, using Daemonkeeper's identity: display
// name, desktop file name and description. The first test reads the application names back and
// checks that windows, and the programIcon of other desktop names, get a drawable icon. The second
// finds the Help menu as the last menu bar entry and triggers its single About action. It then
// follows the resulting message box until it is closed and deleted.
const platform::ProgramIdentity kIdentity{QStringLiteral("Daemonkeeper"),
                                          QStringLiteral("tarnwick-daemonkeeper"),
                                          QStringLiteral("Starts and stops the service.")};

TEST(ProgramIdentity, ApplicationNamesAndEveryWindowsIconComeFromTheProgram) {
    platform::applyIdentity(kIdentity);
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Daemonkeeper"));
    // The version and organization are not part of kIdentity; they come from applyIdentity and the
    // build's expected version.
    EXPECT_EQ(QApplication::applicationVersion(), QStringLiteral(TARNWICK_EXPECTED_VERSION));
    EXPECT_EQ(QApplication::organizationName(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("tarnwick-daemonkeeper"));
    // Without an icon theme the kit's own SVG is drawn.
    QMainWindow window;
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
    EXPECT_FALSE(
        platform::programIcon(QStringLiteral("tarnwick-accountkeeper")).pixmap(32).isNull());
    EXPECT_FALSE(
        platform::programIcon(QStringLiteral("tarnwick-journalviewer")).pixmap(32).isNull());
}

TEST(ProgramIdentity, HelpMenuOpensAnAboutBoxWithVersionAndLicence) {
    QMainWindow window; // Journalviewer's window has no menu bar of its own
    platform::addHelpMenu(window, kIdentity);
    window.show();
    const QList<QAction *> menus = window.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    // The Help menu is expected as the last entry of the menu bar.
    QMenu *help = menus.last()->menu();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->title(), QStringLiteral("&Help"));
    ASSERT_EQ(help->actions().size(), 1);
    QAction *about = help->actions().first();
    EXPECT_EQ(about->text(), QStringLiteral("&About Daemonkeeper"));

    about->trigger();
    // The About box is found as a child of the window, which is what lets it be window-modal to
    // it.
    QMessageBox *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    const QPointer<QMessageBox> alive(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Daemonkeeper"));
    EXPECT_EQ(box->text(), QStringLiteral("Daemonkeeper " TARNWICK_EXPECTED_VERSION));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Starts and stops the service.")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_FALSE(box->iconPixmap().isNull());

    box->button(QMessageBox::Close)->click();
    EXPECT_FALSE(box->isVisible());
    // Deletion is deferred, so posted deletion events are flushed before the guarded pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the closed box is deleted";
}

} // namespace
