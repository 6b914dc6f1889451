// Journalviewer from start to close: load the log, narrow it with the search field,
// reload, close; and nothing of the session leaks.
#include "LeakCheck.h"
#include "MainController.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace journalviewer {
namespace {

using namespace Qt::StringLiterals;

// Writes a three-line log in which only the two bracketed lines are entries, and opens a
// MainController on it. It checks the table's row count through filtering and reloading, then
// closes the window. The controller is destroyed inside the inner block, ahead of the leak check.
TEST(JournalviewerSession, LoadFilterReloadCloseLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(u"tarnwick.log"_s);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("[1] (info) (smtp) accepted\nnoise\n[2] (error) (pop3) lost\n");
    log.close();
    {
        auto controller = std::make_unique<MainController>(logPath);
        controller->awakeFromNib();
        QMainWindow *window = controller->mainWindow();
        window->show();
        // Activation is delivered to the window directly instead of waiting for the window system.
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(window, &activation);
        auto *table = window->findChild<QTableView *>(u"maintable"_s);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->model()->rowCount(), 2);

        controller->searchField()->setText(u"pop3"_s);
        EXPECT_EQ(table->model()->rowCount(), 1);
        // Reloading keeps the search text, so the count stays at 1 rather than going back to 2.
        controller->reloadData();
        EXPECT_EQ(table->model()->rowCount(), 1);
        window->close();
    }
    EXPECT_FALSE(leaksessions::leaksFound());
}

} // namespace
} // namespace journalviewer
