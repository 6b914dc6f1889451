// What one privileged run, or one step made of runs, gave back: what happened, the tool's
// exit status, what it printed, and what an error sheet tells of it. Qt Core only.
#pragma once

#include <QByteArray>
#include <QString>

namespace common {

enum class RunOutcome {
    Done,       // the tool ran as root and exited with status 0
    Failed,     // the tool ran and reported failure (any other exit status)
    NotStarted, // no administrator rights, or the tool could not be executed as root
    NoTempFile, // nothing ran: the new text could not be put in a private temporary file
};

struct RunResult {
    RunOutcome outcome = RunOutcome::NotStarted;
    // The tool's exit code, or 128 + signal when a signal ended it; -1 when it did not run.
    int exitStatus = -1;
    // What the tool printed on its standard output, when it was asked for.
    QByteArray output;
    // Why it failed or did not start, in the words of whatever said so: what the tool wrote
    // on its standard error (bounded), the helper's refusal or its account of a step it does
    // itself, the elevation program's complaint.
    QString reason;
    // What an error sheet tells of it behind its details button: for a run, the reason, the
    // command and how it ended; a step may tell something else (the file it could not read,
    // the folder it could not write).
    QString details;

    // A run that started and ended with this exit status (Done for 0, else Failed).
    static RunResult ran(int exitStatus, QByteArray output = {}, QString reason = {});
    static RunResult notStarted(QString reason = {});

    bool done() const { return outcome == RunOutcome::Done; }
    // The tool was executed as root, whatever its exit status.
    bool started() const { return outcome == RunOutcome::Done || outcome == RunOutcome::Failed; }
    // The output as file text (FileText.h).
    QString text() const;
};

} // namespace common
