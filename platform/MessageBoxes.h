// Alert sheets and panels built in one place, so every program shows them the same way
// and tests can see what was shown and answer panels without a person.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMessageBox;

namespace platform {

// Return codes of a confirmation sheet's buttons, first button first.
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kAlertSecondButtonReturn = 1001;

// Answers of an alert panel: default, alternate, other button.
inline constexpr int kAlertDefaultReturn = 1;
inline constexpr int kAlertAlternateReturn = 0;
inline constexpr int kAlertOtherReturn = -1;

// Shows a window-modal alert with the title, the message and one "Ok" button, and
// returns at once. `details`, when given, is what else is known (a path, the system's
// reason, a tool's output): the sheet offers it behind its details button. Texts are
// plain text: nothing typed is read as markup.
QMessageBox *beginAlertSheet(QWidget *window, const QString &title, const QString &message,
                             const QString &details = {});

// Shows a window-modal warning with the buttons "OK" and "Cancel" and returns at once;
// `done` is called once with kAlertFirstButtonReturn for "OK" and
// kAlertSecondButtonReturn for "Cancel" (also for Escape or closing the sheet).
QMessageBox *beginConfirmSheet(QWidget *window, const QString &text, const QString &informative,
                               std::function<void(int)> done);

// Runs an application-modal panel with three buttons and waits for the answer:
// kAlertDefaultReturn, kAlertAlternateReturn or kAlertOtherReturn. Escape answers with
// the alternate button.
int runAlertPanel(const QString &title, const QString &message, const QString &defaultButton,
                  const QString &alternateButton, const QString &otherButton);

namespace testing {

struct ShownAlert {
    QString title;
    QString message;
    QStringList buttons;
    QPointer<QWidget> window;
    QString details = {}; // the sheet's detailed text; not compared
    bool operator==(const ShownAlert &other) const {
        return title == other.title && message == other.message && buttons == other.buttons;
    }
};

// Every sheet and panel shown since the last clearShownAlerts(), oldest first.
const QList<ShownAlert> &shownAlerts();
void clearShownAlerts();

// The next runAlertPanel() records itself and returns `answer` without showing anything.
void setNextPanelAnswer(std::optional<int> answer);
// The next runAlertPanel() calls take these answers in turn, one each, without showing
// anything; once they are used up, panels are shown again.
void setPanelAnswers(const QList<int> &answers);

} // namespace testing
} // namespace platform
