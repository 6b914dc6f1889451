// Journalviewer: shows the mail server's log in a table filtered as you type.
#include "MainController.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationName(QStringLiteral("Journalviewer"));
    journalviewer::MainController controller;
    controller.awakeFromNib();
    controller.mainWindow()->show();
    return QApplication::exec();
}
