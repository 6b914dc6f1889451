// Runs standard tools with administrator rights through one authorization per program
// run: the handle is a live session with the root helper, obtained once; every run goes
// through it, with its output captured whole, delivered in chunks, or not read.
#pragma once

#include "RunResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace common {

// Reads are done in chunks of at most this many bytes, as from a buffer of 8192 bytes
// that always keeps room for its terminating NUL.
inline constexpr int kChunkBufferSize = 8192;
inline constexpr int kMaxChunkBytes = kChunkBufferSize - 1;

// The session that runs tools as root. The real one talks to the root helper; tests
// put a double in its place.
class PrivilegedBackend {
public:
    virtual ~PrivilegedBackend() = default;
    // Obtains administrator rights (may ask the user); true when runs can start.
    virtual bool authorize() = 0;
    // After a failed authorize(): why, in the words of whatever refused (the elevation
    // program, the helper), or empty when there is nothing to tell.
    virtual QString authorizationFailure() const { return {}; }
    // Runs one tool and waits until it has ended: Done or Failed by its exit status, with
    // its whole standard output when `wantOutput`, or NotStarted; the reason as the tool,
    // the helper or the session gave it. The details are the runner's to fill in. This wait,
    // and authorize()'s, may handle the program's events (see RunObserver).
    virtual RunResult run(const QString &tool, const QStringList &arguments, bool wantOutput) = 0;
};

// Told of every wait for the session, from before the runner asks for the authorization or a
// run until the answer is there. The session is waited for with the program's events
// handled, so its windows repaint meanwhile: the observer shows that the program is busy and
// keeps the user's input from acting (BusyWindow).
class RunObserver {
public:
    enum class Wait { Authorization, Run };
    virtual ~RunObserver() = default;
    virtual void waitStarted(Wait what) = 0;
    virtual void waitEnded() = 0;
};

// Cuts a tool's output into the chunks a line-by-line read delivers: each chunk ends
// after a line feed, or after kMaxChunkBytes bytes, or where the output ends. When the
// output is empty, or ends with a line feed or a full chunk, the read that meets the end
// delivers one last, empty chunk; a last line without a line feed is itself the last
// chunk. The list is never empty.
std::vector<QByteArray> splitOutputChunks(const QByteArray &output);

// The text of one chunk: its bytes up to the first NUL, as file text (FileText.h).
QString chunkText(const QByteArray &chunk);

// Every run returns its own result: what happened, the exit status, the reason and the
// details an error sheet shows (RunResult.h); nothing of one run is kept for the next.
class PrivilegedRunner {
public:
    explicit PrivilegedRunner(std::unique_ptr<PrivilegedBackend> backend);
    ~PrivilegedRunner();
    PrivilegedRunner(const PrivilegedRunner &) = delete;
    PrivilegedRunner &operator=(const PrivilegedRunner &) = delete;

    // The backend of a real program run: the root helper, started directly when the
    // program runs as root, else through pkexec, else through sudo -A.
    static std::unique_ptr<PrivilegedBackend> systemBackend();

    // Creates the one authorization handle of the run: Done, or NotStarted with why (what
    // the elevation program or the helper said) as its reason and details. A second call
    // after a success is Done without asking again.
    RunResult createAuthorization();
    bool hasAuthorization() const { return m_authorized; }

    // Runs never overlap, and none starts inside another: while the authorization or a run
    // is waited for, another one (asked for by an event handled meanwhile) is NotStarted
    // without reaching the backend.
    bool isBusy() const { return m_busy; }
    // The observer of every wait from now on, or none; it is unset before it goes.
    void setObserver(RunObserver *observer) { m_observer = observer; }
    RunObserver *observer() const { return m_observer; }

    // Each run without the handle is NotStarted without reaching the backend, with the
    // last authorization failure as its reason. A run's details lead with its reason, then
    // its command line and how it ended.

    // Runs the tool and waits for it to end; its output is not read.
    RunResult runPrivileged(const QString &tool, const QStringList &arguments);
    // Runs the tool and keeps its output: the chunks, each up to its first NUL byte,
    // joined, so that text() decodes them once and no byte and no character cut at a
    // chunk's edge is lost.
    RunResult runPrivilegedCapture(const QString &tool, const QStringList &arguments);
    // Runs the tool and hands each output chunk to `chunk`, in order (see
    // splitOutputChunks), as the bytes read, when it started: a caller joins the chunks of
    // a line before it decodes them, so a character cut at a chunk's edge is kept
    // (chunkText is the text of one chunk). The callback must accept, and may skip, an
    // empty chunk. The result keeps no output.
    RunResult runPrivilegedLines(const QString &tool, const QStringList &arguments,
                                 const std::function<void(const QByteArray &)> &chunk);

private:
    class Waiting;

    RunResult start(const QString &tool, const QStringList &arguments, bool wantOutput);

    std::unique_ptr<PrivilegedBackend> m_backend;
    bool m_authorized = false;
    QString m_authorizationFailure;
    bool m_busy = false;
    RunObserver *m_observer = nullptr;
};

} // namespace common
