// Accountkeeper: edits the mail server's users, their passwords and aliases.
#include "AccountkeeperConstants.h"
#include "PrivilegedRunner.h"
#include "Program.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(accountkeeper::kOrganizationName);
    QApplication::setApplicationName(accountkeeper::kApplicationName);
    // Closing the window goes through the unsaved-changes question, which ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    accountkeeper::Program program(runner);
    program.window.show();
    return QApplication::exec();
}
