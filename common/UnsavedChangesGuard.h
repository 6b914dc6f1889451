// Asks whether to save unsaved changes before the program ends, when the main window is
// closed or the program is asked to quit.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace common {

struct GuardTexts {
    QString title;
    QString message;
};

class UnsavedChangesGuard {
public:
    // `saveData` runs the program's save and returns true when it succeeded (the edited
    // mark is then cleared); a save that fails shows its own error, and the program then
    // goes on with its window back in front. The program ends through the application's
    // quit, which closes the windows still shown.
    UnsavedChangesGuard(QWidget *window, GuardTexts texts, std::function<bool()> saveData);

    // The window's close request: hides the window, asks to terminate, and returns false
    // (the window is never closed by the platform; it is shown again when the program
    // goes on). While the program ends on an answer already given, it returns true: the
    // quit closing the window asks nothing again.
    bool windowShouldClose();

    // The termination request (close and Quit): 1 ends the program, 0 keeps it running.
    int applicationShouldTerminate();

    // Runs applicationShouldTerminate() and ends the program when it answers 1: one
    // question per request, whichever way it came.
    void requestTermination();

private:
    // Shows the window again in front, as the key window.
    void bringWindowBack();

    QPointer<QWidget> m_window;
    GuardTexts m_texts;
    std::function<bool()> m_saveData;
    // True while the application's quit runs on an answer already given.
    bool m_ending = false;
};

} // namespace common
