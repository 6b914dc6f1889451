// Who each program is to the desktop: name, version, desktop entry, icon, command line
// (--help, --version) and About box, the same way in every program of the kit.
#pragma once

#include <QIcon>
#include <QString>

class QApplication;
class QMainWindow;
class QMessageBox;
class QWidget;

namespace platform {

inline const QString kOrganizationName = QStringLiteral("Tarnwick");
// The kit's version, set by the build.
QString kitVersion();
// The licence the kit is distributed under, as the About box states it.
inline const QString kLicence =
    QStringLiteral("GNU General Public License, version 3 or later (GPL-3.0-or-later)");

struct ProgramIdentity {
    QString name;            // "Accountkeeper": application name and window title
    QString desktopFileName; // "tarnwick-accountkeeper": desktop entry and icon name
    QString description;     // one sentence, for --help and the About box
};

// Gives the application the program's name, version, organisation, desktop file name and
// window icon (every window of the program carries it).
void applyIdentity(const ProgramIdentity &identity);

// Answers --help and --version (or -h, -v) before any window system is needed, so they work
// on a terminal without a display: prints and ends the program. Returns at once when the
// command line asks for neither. Call it before making the QApplication.
void answerInformationOptions(int argc, char **argv, const ProgramIdentity &identity);

// applyIdentity(), then reads the command line: --help and --version print to standard
// output and end the program with status 0, an unknown option prints an error and ends it
// with status 1. Also keeps the focus on a shown sheet (keepFocusOnModalWindows).
void startProgram(QApplication &app, const ProgramIdentity &identity);

// The program's icon: the desktop theme's, else the kit's own SVG.
QIcon programIcon(const QString &desktopFileName);

// Appends a Help menu with "About <name>" to the window's menu bar (made when missing).
void addHelpMenu(QMainWindow &window, const ProgramIdentity &identity);

// Opens the About box (name, version, description, licence) over `parent`, window-modal;
// returns at once. The box deletes itself when closed.
QMessageBox *openAboutBox(QWidget *parent, const ProgramIdentity &identity);

} // namespace platform
