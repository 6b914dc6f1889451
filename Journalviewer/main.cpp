// Journalviewer: shows the mail server's log in a table filtered as you type.
#include "MainController.h"
#include "ProgramIdentity.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    // QT_TRANSLATE_NOOP marks the description for the translation tools under the ProgramIdentity
    // context, while leaving the string itself untranslated here.
    const platform::ProgramIdentity identity{
        QStringLiteral("Journalviewer"), QStringLiteral("tarnwick-journalviewer"),
        QString::fromUtf8(QT_TRANSLATE_NOOP("platform::ProgramIdentity",
                                            "Reads and filters the Tarnwick mail server's log."))};
    platform::answerInformationOptions(argc, argv, identity);
    QApplication app(argc, argv);
    platform::startProgram(app, identity);
    journalviewer::MainController controller;
    controller.awakeFromNib();
    platform::addHelpMenu(*controller.mainWindow(), identity);
    controller.mainWindow()->show();
    // Runs the event loop until the application quits, and returns its exit code.
    return QApplication::exec();
}
