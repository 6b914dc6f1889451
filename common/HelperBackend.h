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
    Sudo,      // sudo -A HELPER, with SUDO_ASKPASS naming our askpass program
};

class HelperBackend : public PrivilegedBackend {
public:
    // The helper and askpass programs beside the running program (../libexec).
    HelperBackend();
    // For tests: the given helper and askpass programs and elevation method.
    HelperBackend(QString helperPath, ElevationMethod method, QString askpassPath = {});
    ~HelperBackend() override;
    HelperBackend(const HelperBackend &) = delete;
    HelperBackend &operator=(const HelperBackend &) = delete;

    // Starts the helper and waits for its hello, however long the prompt takes. A
    // refused or dismissed prompt, a missing helper or no elevation method is false.
    // Before the helper starts, this process becomes non-dumpable for the rest of its run.
    // Once the session is up, true without starting anything.
    bool authorize() override;
    // One request and its replies. Any failure of the session ends it: this and every
    // later run then report not started.
    ToolOutcome run(const QString &tool, const QStringList &arguments, bool wantOutput) override;

    // The process started for the session (pkexec, sudo or the helper), or -1.
    pid_t sessionPid() const { return m_pid; }
    // The exit status of the last session process that ended, or -1.
    int lastSessionExit() const { return m_lastSessionExit; }

private:
    void endSession();

    QString m_helperPath;
    QString m_askpassPath;
    ElevationMethod m_method;
    int m_fd = -1;
    pid_t m_pid = -1;
    bool m_dead = false;
    int m_lastSessionExit = -1;
    std::string m_buffer;
};

} // namespace common
