// Accountkeeper: edits the mail server's users, their passwords and aliases.
#include "PrivilegedRunner.h"
#include "Program.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Closing the window goes through the unsaved-changes question, which ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    accountkeeper::Program program(runner);
    program.window.show();
    return QApplication::exec();
}
