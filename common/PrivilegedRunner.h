// Runs standard tools with administrator rights through one authorization per program
// run: the handle is a live session with the root helper, obtained once; every run goes
// through it, with its output captured whole, delivered in chunks, or not read.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace common {

// Status values: 0 is success, anything else a failure that callers do not tell apart.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusNotAuthorized = 1; // no handle: creation failed or never ran
inline constexpr int kStatusDenied = 2;        // the prompt was dismissed or refused
inline constexpr int kStatusNotStarted = 3;    // the tool could not be executed as root

// Reads are done in chunks of at most this many bytes, as from a buffer of 8192 bytes
// that always keeps room for its terminating NUL.
inline constexpr int kChunkBufferSize = 8192;
inline constexpr int kMaxChunkBytes = kChunkBufferSize - 1;

// What one tool run gave back.
struct ToolOutcome {
    bool started = false;  // the tool was executed as root
    QByteArray output;     // its whole standard output, when it was asked for
    int exitStatus = -1;   // its exit code, or 128 + signal when a signal ended it
    // What it wrote on its standard error (bounded), or for a step the helper does itself,
    // or a run that did not start, why it failed, in words for the user.
    QByteArray errorOutput;
};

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
    // Runs one tool and waits until it has ended and closed its output.
    virtual ToolOutcome run(const QString &tool, const QStringList &arguments,
                            bool wantOutput) = 0;
};

// Cuts a tool's output into the chunks a line-by-line read delivers: each chunk ends
// after a line feed, or after kMaxChunkBytes bytes, or where the output ends. When the
// output is empty, or ends with a line feed or a full chunk, the read that meets the end
// delivers one last, empty chunk; a last line without a line feed is itself the last
// chunk. The list is never empty.
std::vector<QByteArray> splitOutputChunks(const QByteArray &output);

// The text of one chunk: its bytes up to the first NUL, as file text (FileText.h).
QString chunkText(const QByteArray &chunk);

class PrivilegedRunner {
public:
    explicit PrivilegedRunner(std::unique_ptr<PrivilegedBackend> backend);
    ~PrivilegedRunner();
    PrivilegedRunner(const PrivilegedRunner &) = delete;
    PrivilegedRunner &operator=(const PrivilegedRunner &) = delete;

    // The backend of a real program run: the root helper, started directly when the
    // program runs as root, else through pkexec, else through sudo -A.
    static std::unique_ptr<PrivilegedBackend> systemBackend();

    // The window the authorization error sheet attaches to.
    void setWindow(QWidget *window) { m_window = window; }

    // Creates the one authorization handle of the run. A second call after a success
    // returns success without asking again.
    int createAuthorization();
    bool hasAuthorization() const { return m_authorized; }

    // Runs the tool and waits for it to end; its output is not read.
    int runPrivileged(const QString &tool, const QStringList &arguments);
    // Runs the tool and returns its whole output as text in `output`: the chunks, each up
    // to its first NUL byte, joined and then decoded as file text (FileText.h), so no byte
    // and no character cut at a chunk's edge is lost.
    int runPrivilegedCapture(const QString &tool, const QStringList &arguments,
                             QString &output);
    // Runs the tool and hands each output chunk to `chunk`, in order (see
    // splitOutputChunks), as the bytes read: a caller joins the chunks of a line before it
    // decodes them, so a character cut at a chunk's edge is kept (chunkText is the text of
    // one chunk). The callback must accept, and may skip, an empty chunk.
    int runPrivilegedLines(const QString &tool, const QStringList &arguments,
                           const std::function<void(const QByteArray &)> &chunk);

    // The sheet "Authorization Error" / "Could not authorize user!" with one "Ok" on the
    // window; returns at once. Its details say why, when the last failure told: what the
    // elevation program or the helper said, or why the last run could not start.
    void showAuthorizationError();

    // The exit status of the last run that started, or -1 when the last run did not start.
    int lastExitStatus() const { return m_lastExitStatus; }
    // What the last run wrote on its standard error, or why it failed or did not start.
    QString lastErrorOutput() const;
    // What an error sheet can tell of the last run: why it failed when that is known, its
    // command line and how it ended.
    QString lastRunDetails() const;

private:
    int start(const QString &tool, const QStringList &arguments, bool wantOutput,
              QByteArray *output);

    std::unique_ptr<PrivilegedBackend> m_backend;
    QPointer<QWidget> m_window;
    bool m_authorized = false;
    int m_lastExitStatus = -1;
    QStringList m_lastCommand;
    QByteArray m_lastErrorOutput;
    QString m_authorizationFailure;
};

} // namespace common
