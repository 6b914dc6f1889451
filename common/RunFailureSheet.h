// Where a privileged run's result is shown: the one place that turns a result that is no
// success into the authorization sheet or the step's own error sheet.
#pragma once

#include "RunResult.h"

#include <QString>

class QWidget;

namespace common {

// The error sheet of a step that ran and failed: its title and message; the details come
// from the result.
struct FailureSheet {
    QString title;
    QString message;
};

// Shows on `window`, and returns at once, why `result` is no success: the sheet
// "Authorization Error" / "Could not authorize user!" with one "Ok" when nothing ran (no
// rights, or the tool could not be executed), with the result's reason, when one was given,
// as its details; else `sheet` with the result's details. A result that is Done shows
// nothing.
void showRunFailure(QWidget *window, const RunResult &result, const FailureSheet &sheet = {});

} // namespace common
