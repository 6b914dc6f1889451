// Accountkeeper: edits the mail server's users, their passwords and aliases.
#include "AccountkeeperConstants.h"
#include "HelperBackend.h"
#include "PrivilegedRunner.h"
#include "Program.h"
#include "ProgramIdentity.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // Before anything else: no other process of the user may trace this one or take the
    // helper session out of it.
    common::protectFromSameUser();
    const platform::ProgramIdentity identity{
        accountkeeper::kApplicationName, QStringLiteral("tarnwick-accountkeeper"),
        QString::fromUtf8(
            QT_TRANSLATE_NOOP("platform::ProgramIdentity",
                              "Edits the Tarnwick mail server's users, passwords and aliases."))};
    platform::answerInformationOptions(argc, argv, identity);
    QApplication app(argc, argv);
    platform::startProgram(app, identity);
    // Closing the window goes through the unsaved-changes question, which ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    common::PrivilegedRunner runner(common::PrivilegedRunner::systemBackend());
    accountkeeper::Program program(runner);
    platform::addHelpMenu(program.window, identity);
    program.window.show();
    return QApplication::exec();
}
