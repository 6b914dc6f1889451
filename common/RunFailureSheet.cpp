// The sheets a privileged run's result shows.
#include "RunFailureSheet.h"

#include "MessageBoxes.h"
#include "Translations.h"

namespace common {
namespace {

struct Texts {
    static constexpr char kName[] = "common::RunFailureSheet";
};
using Text = platform::TranslatedText<Texts>;
constexpr Text kAuthorizationErrorTitle{
    QT_TRANSLATE_NOOP("common::RunFailureSheet", "Authorization Error")};
constexpr Text kAuthorizationErrorMessage{
    QT_TRANSLATE_NOOP("common::RunFailureSheet", "Could not authorize user!")};

} // namespace

// A NotStarted run is always shown as an authorization error with its reason, even when it was
// refused because another run was under way. Failed and NoTempFile results get the caller's title
// and message with the result's details. Done shows nothing.
void showRunFailure(QWidget *window, const RunResult &result, const FailureSheet &sheet) {
    switch (result.outcome) {
    case RunOutcome::Done:
        return;
    case RunOutcome::NotStarted:
        platform::beginAlertSheet(window, kAuthorizationErrorTitle, kAuthorizationErrorMessage,
                                  result.reason);
        return;
    case RunOutcome::Failed:
    case RunOutcome::NoTempFile:
        platform::beginAlertSheet(window, sheet.title, sheet.message, result.details);
        return;
    }
}

} // namespace common
