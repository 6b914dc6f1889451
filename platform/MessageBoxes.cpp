// Alert sheets and panels: window-modal QMessageBoxes for sheets, exec() for panels.
#include "MessageBoxes.h"

#include "Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

struct Texts {
    static constexpr char kName[] = "platform::MessageBoxes";
};
using Text = TranslatedText<Texts>;
// The alert's one button.
constexpr Text kOkButton{QT_TRANSLATE_NOOP("platform::MessageBoxes", "Ok")};
// The confirmation's buttons.
constexpr Text kConfirmOkButton{QT_TRANSLATE_NOOP("platform::MessageBoxes", "OK")};
constexpr Text kCancelButton{QT_TRANSLATE_NOOP("platform::MessageBoxes", "Cancel")};

QList<testing::ShownAlert> &alertLog() {
    static QList<testing::ShownAlert> log;
    return log;
}

QList<int> &nextPanelAnswers() {
    static QList<int> answers;
    return answers;
}

QMessageBox *makeBox(QWidget *window, QMessageBox::Icon icon, const QString &title,
                     const QString &message) {
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setAccessibleName(title);
    box->setAccessibleDescription(message);
    return box;
}

// QMessageBox keeps its informative text in a label whose format the box does not let
// us set: make every label plain text, so a typed "<b>" shows as typed.
void makeLabelsPlain(QMessageBox *box) {
    for (auto *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace

QMessageBox *beginAlertSheet(QWidget *window, const QString &title, const QString &message,
                             const QString &details) {
    alertLog().append({title, message, {kOkButton}, window, details});
    auto *box = makeBox(window, QMessageBox::Warning, title, message);
    box->addButton(kOkButton, QMessageBox::AcceptRole);
    box->setDetailedText(details); // shown as plain text; empty: no details button
    makeLabelsPlain(box);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}

QMessageBox *beginConfirmSheet(QWidget *window, const QString &text, const QString &informative,
                               std::function<void(int)> done) {
    alertLog().append({text, informative, {kConfirmOkButton, kCancelButton}, window});
    auto *box = makeBox(window, QMessageBox::Warning, text, informative);
    auto *ok = box->addButton(kConfirmOkButton, QMessageBox::AcceptRole);
    auto *cancel = box->addButton(kCancelButton, QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(cancel);
    makeLabelsPlain(box);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, ok, done, answered](QAbstractButton *button) {
                         if (*answered)
                             return;
                         *answered = true;
                         Q_UNUSED(box);
                         done(button == ok ? kAlertFirstButtonReturn : kAlertSecondButtonReturn);
                     });
    QObject::connect(box, &QDialog::finished, box, [done, answered](int) {
        if (*answered)
            return;
        *answered = true;
        done(kAlertSecondButtonReturn);
    });
    box->open();
    return box;
}

int runAlertPanel(const QString &title, const QString &message, const QString &defaultButton,
                  const QString &alternateButton, const QString &otherButton) {
    alertLog().append({title, message, {defaultButton, alternateButton, otherButton}, nullptr});
    if (!nextPanelAnswers().isEmpty())
        return nextPanelAnswers().takeFirst();
    // The panel belongs to the window the user is in, so it is placed over that window, also
    // where only the window system places windows (Wayland) and does so by their parent.
    QWidget *owner = QApplication::activeWindow();
    if (owner && !owner->isVisible())
        owner = nullptr;
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    box.setWindowModality(Qt::ApplicationModal);
    auto *save = box.addButton(defaultButton, QMessageBox::AcceptRole);
    auto *cancel = box.addButton(alternateButton, QMessageBox::RejectRole);
    auto *other = box.addButton(otherButton, QMessageBox::DestructiveRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    makeLabelsPlain(&box);
    // Its own loop rather than exec(), which ends when the panel is hidden: the panel may be
    // shown anew to take the focus back (keepFocusOnModalWindows). Only a button, Escape or
    // a close request answers it.
    QEventLoop answered;
    QObject::connect(&box, &QDialog::finished, &answered, &QEventLoop::quit);
    box.show();
    answered.exec(QEventLoop::DialogExec);
    const auto *clicked = box.clickedButton();
    if (clicked == save)
        return kAlertDefaultReturn;
    if (clicked == other)
        return kAlertOtherReturn;
    return kAlertAlternateReturn;
}

namespace testing {

const QList<ShownAlert> &shownAlerts() {
    return alertLog();
}

void clearShownAlerts() {
    alertLog().clear();
}

void setNextPanelAnswer(std::optional<int> answer) {
    nextPanelAnswers().clear();
    if (answer)
        nextPanelAnswers().append(*answer);
}

void setPanelAnswers(const QList<int> &answers) {
    nextPanelAnswers() = answers;
}

} // namespace testing
} // namespace platform
