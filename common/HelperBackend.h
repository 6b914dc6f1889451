// The real privileged backend: a session with tarnwick-admin-helper running as root,
// started directly, through pkexec or through sudo -A, and kept for the whole run.
#pragma once

#include "PrivilegedRunner.h"

#include <QString>

#include <string>
#include <sys/types.h>

namespace common {

enum class ElevationMethod {
    Automatic, // directly when root, else pkexec when present, else sudo -A when present
    Direct,    // the helper is started as is (the program runs as root)
    Pkexec,    // pkexec --disable-internal-agent HELPER
    Sudo,      // sudo -k -A HELPER, with SUDO_ASKPASS naming our askpass program
};

// Makes this process non-dumpable for the rest of its run, so another process of the same
// user can neither trace it nor copy its descriptors (the helper session's socket) out of
// it. The programs that start the helper call it first thing in main().
void protectFromSameUser();

// The process that traces this one (TracerPid), or 0.
pid_t tracerPid();

class HelperBackend : public PrivilegedBackend {
public:
    // The helper and askpass programs beside the running program (../libexec).
    HelperBackend();
    // For tests: the given helper and askpass programs and elevation method.
    HelperBackend(QString helperPath, ElevationMethod method, QString askpassPath = {});
    ~HelperBackend() override;
    HelperBackend(const HelperBackend &) = delete;
    HelperBackend &operator=(const HelperBackend &) = delete;

    // The waits below handle the application's events when made on its thread (the windows
    // repaint), and block elsewhere.
    //
    // Starts the helper and waits for its hello, however long the prompt takes. A
    // refused or dismissed prompt, a missing helper or no elevation method is false, and
    // so is a process that is being traced: the helper is never started for it. Before
    // the helper starts, this process becomes non-dumpable for the rest of its run.
    // Once the session is up, true without starting anything.
    bool authorize() override;
    // Why the last authorize() failed: what pkexec, sudo or the helper said, or ours.
    QString authorizationFailure() const override { return m_failure; }
    // One request and its replies. Any failure of the session ends it: this and every
    // later run then report not started.
    RunResult run(const QString &tool, const QStringList &arguments, bool wantOutput) override;

    // The process started for the session (pkexec, sudo or the helper), or -1.
    pid_t sessionPid() const { return m_pid; }
    // The exit status of the last session process that ended, or -1.
    int lastSessionExit() const { return m_lastSessionExit; }

private:
    void endSession();
    // Ends a session that never said hello and keeps why: the helper's refusal, else
    // what the elevation program wrote on its standard error.
    bool failStart(const QString &helperSaid);

    QString m_helperPath;
    QString m_askpassPath;
    ElevationMethod m_method;
    int m_fd = -1;
    int m_launcherErrors = -1; // the elevation program's standard error (and the helper's)
    pid_t m_pid = -1;
    QString m_failure;
    bool m_dead = false;
    int m_lastSessionExit = -1;
    std::string m_buffer;
};

} // namespace common
