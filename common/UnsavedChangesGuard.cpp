// The question asked before a program with unsaved changes ends.
#include "UnsavedChangesGuard.h"

#include "MessageBoxes.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace common {
namespace {

struct Texts {
    static constexpr char kName[] = "common::UnsavedChangesGuard";
};
using Text = platform::TranslatedText<Texts>;
constexpr Text kSaveButton{QT_TRANSLATE_NOOP("common::UnsavedChangesGuard", "Save")};
constexpr Text kCancelButton{QT_TRANSLATE_NOOP("common::UnsavedChangesGuard", "Cancel")};
constexpr Text kDontSaveButton{QT_TRANSLATE_NOOP("common::UnsavedChangesGuard", "Don't Save")};

constexpr int kTerminateNow = 1;
constexpr int kTerminateCancel = 0;

} // namespace

UnsavedChangesGuard::UnsavedChangesGuard(QWidget *window, GuardTexts texts,
                                         std::function<bool()> saveData)
    : m_window(window)
    , m_texts(std::move(texts))
    , m_saveData(std::move(saveData)) {}

bool UnsavedChangesGuard::windowShouldClose() {
    if (m_ending)
        return true;
    if (m_window)
        m_window->hide();
    requestTermination();
    return false;
}

int UnsavedChangesGuard::applicationShouldTerminate() {
    if (!m_window || !m_window->isWindowModified())
        return kTerminateNow;
    const int answer = platform::runAlertPanel(m_texts.title, m_texts.message, kSaveButton,
                                               kCancelButton, kDontSaveButton);
    if (answer == platform::kAlertDefaultReturn) {
        // A failed save has shown its own sheet; ending now would lose the changes.
        if (m_saveData && m_saveData())
            return kTerminateNow;
        bringWindowBack();
        return kTerminateCancel;
    }
    if (answer == platform::kAlertAlternateReturn) {
        bringWindowBack();
        return kTerminateCancel;
    }
    return kTerminateNow;
}

void UnsavedChangesGuard::requestTermination() {
    if (m_ending || applicationShouldTerminate() != kTerminateNow)
        return;
    // The quit closes the windows still shown, the main window among them when the request
    // came from the Quit command: those closes are part of this answer, not new requests.
    const QScopedValueRollback ending(m_ending, true);
    QCoreApplication::quit();
}

void UnsavedChangesGuard::bringWindowBack() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace common
