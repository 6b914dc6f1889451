// Daemonkeeper: starts and stops the mail service, edits its domain list and its
// start-at-boot item.
#include "MainController.h"
#include "MainWindow.h"
#include "PrivilegedRunner.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Closing the window goes through the unsaved-changes question, which ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    daemonkeeper::MainWindow window;
    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    daemonkeeper::MainController controller(window, runner);
    controller.awakeFromNib();
    window.show();
    return QApplication::exec();
}
