// The question asked before a program with unsaved changes ends.
#include "UnsavedChangesGuard.h"

#include "MessageBoxes.h"

#include <QCoreApplication>

namespace common {
namespace {

const QString kSaveButton = QStringLiteral("Save");
const QString kCancelButton = QStringLiteral("Cancel");
const QString kDontSaveButton = QStringLiteral("Don't Save");

constexpr int kTerminateNow = 1;
constexpr int kTerminateCancel = 0;

} // namespace

UnsavedChangesGuard::UnsavedChangesGuard(QWidget *window, GuardTexts texts,
                                         std::function<bool()> saveData,
                                         std::function<void()> terminate)
    : m_window(window)
    , m_texts(std::move(texts))
    , m_saveData(std::move(saveData))
    , m_terminate(terminate ? std::move(terminate) : [] { QCoreApplication::quit(); }) {}

bool UnsavedChangesGuard::windowShouldClose() {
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
    if (applicationShouldTerminate() == kTerminateNow)
        m_terminate();
}

void UnsavedChangesGuard::bringWindowBack() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace common
