// Journalviewer's window for keyboard and screen-reader users.
#include "AccessibilityCheck.h"
#include "MainController.h"

#include <QMainWindow>
#include <QTemporaryFile>

namespace {

TEST(JournalviewerAccessibility, MainWindow) {
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    // A single line is written, so exactly one shown entry is expected once the log is loaded.
    log.write("[12:00:01] (info) (smtp) message accepted\n");
    // Closing before the controller opens the file makes sure the written line is on disk.
    log.close();
    journalviewer::MainController controller(log.fileName());
    controller.awakeFromNib();
    QMainWindow *window = controller.mainWindow();
    // The size check comes after this tab-chain check.
    testsupport::expectTabChain(window, {u"searchField"_qs, u"maintable"_qs});
    ASSERT_EQ(controller.log().shown().size(), 1) << "the log is loaded on the first activation";
    testsupport::expectNamedControls(window);
    testsupport::expectActionsReachableByKeyboard(window);
    testsupport::expectAccessKeys(window);
}

} // namespace
