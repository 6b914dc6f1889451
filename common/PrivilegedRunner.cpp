// The privileged runner: one authorization per program run, runs through the backend,
// and the output cut into chunks exactly as a line-by-line read of 8191 bytes gives them.
#include "PrivilegedRunner.h"

#include "FileText.h"
#include "Translations.h"

#include <cstring>

namespace common {

namespace {

struct Texts {
    static constexpr char kName[] = "common::PrivilegedRunner";
};
using Text = platform::TranslatedText<Texts>;
// The details of a run.
constexpr Text kCommandDetail{QT_TRANSLATE_NOOP("common::PrivilegedRunner", "Command: ")};
constexpr Text kNotStartedDetail{
    QT_TRANSLATE_NOOP("common::PrivilegedRunner", "\nThe command could not be started.")};
constexpr Text kExitStatusDetail{QT_TRANSLATE_NOOP("common::PrivilegedRunner", "\nExit status: ")};
// Why a run asked for while another is under way did not start.
constexpr Text kBusyReason{QT_TRANSLATE_NOOP(
    "common::PrivilegedRunner", "Another task with administrator rights is still running.")};

// The chunk's bytes up to its first NUL.
QByteArrayView beforeFirstNul(QByteArrayView chunk) {
    const qsizetype nul = chunk.indexOf('\0');
    return nul < 0 ? chunk : chunk.first(nul);
}

// Why the run failed when that is known, its command line and how it ended.
QString runDetails(const QStringList &command, const RunResult &result) {
    const QString shown =
        (result.reason.isEmpty() ? QString() : result.reason + QStringLiteral("\n\n")) +
        kCommandDetail.text() + command.join(QLatin1Char(' '));
    if (!result.started())
        return shown + kNotStartedDetail.text();
    return shown + kExitStatusDetail.text() + QString::number(result.exitStatus);
}

} // namespace

std::vector<QByteArray> splitOutputChunks(const QByteArray &output) {
    std::vector<QByteArray> chunks;
    qsizetype pos = 0;
    const qsizetype size = output.size();
    while (true) {
        if (pos == size) {
            // A read that meets the end before any byte delivers the empty chunk.
            chunks.emplace_back();
            break;
        }
        const qsizetype limit = std::min<qsizetype>(size - pos, kMaxChunkBytes);
        // Look for the line feed inside this chunk only: a long output without line feeds
        // must not be scanned to its end once per chunk.
        const char *begin = output.constData() + pos;
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', size_t(limit)));
        const bool endsWithLineFeed = lineFeed != nullptr;
        const qsizetype length = endsWithLineFeed ? (lineFeed - begin) + 1 : limit;
        chunks.push_back(output.mid(pos, length));
        pos += length;
        // A chunk cut short of a full buffer without a line feed met the end: that read
        // saw the end of the output, and the loop stops after it.
        if (!endsWithLineFeed && length < kMaxChunkBytes)
            break;
    }
    return chunks;
}

QString chunkText(const QByteArray &chunk) {
    return textFromFileBytes(beforeFirstNul(chunk));
}

// The runner is busy, and its observer told so, for as long as this lives.
class PrivilegedRunner::Waiting {
public:
    Waiting(PrivilegedRunner &runner, RunObserver::Wait what)
        : m_runner(runner)
        , m_observer(runner.m_observer) {
        m_runner.m_busy = true;
        if (m_observer)
            m_observer->waitStarted(what);
    }
    ~Waiting() {
        if (m_observer)
            m_observer->waitEnded();
        m_runner.m_busy = false;
    }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

private:
    PrivilegedRunner &m_runner;
    RunObserver *const m_observer;
};

PrivilegedRunner::PrivilegedRunner(std::unique_ptr<PrivilegedBackend> backend)
    : m_backend(std::move(backend)) {}

PrivilegedRunner::~PrivilegedRunner() = default;

RunResult PrivilegedRunner::createAuthorization() {
    if (m_authorized)
        return RunResult::ran(0);
    if (m_busy) {
        RunResult refused = RunResult::notStarted(kBusyReason.text());
        refused.details = refused.reason;
        return refused;
    }
    m_authorizationFailure.clear();
    bool authorized = false;
    if (m_backend) {
        const Waiting waiting(*this, RunObserver::Wait::Authorization);
        authorized = m_backend->authorize();
    }
    if (!authorized) {
        if (m_backend)
            m_authorizationFailure = m_backend->authorizationFailure();
        RunResult refused = RunResult::notStarted(m_authorizationFailure);
        refused.details = m_authorizationFailure;
        return refused;
    }
    m_authorized = true;
    return RunResult::ran(0);
}

RunResult PrivilegedRunner::start(const QString &tool, const QStringList &arguments,
                                  bool wantOutput) {
    RunResult result = RunResult::notStarted(m_busy ? kBusyReason.text() : m_authorizationFailure);
    if (m_authorized && m_backend && !m_busy) {
        {
            const Waiting waiting(*this, RunObserver::Wait::Run);
            result = m_backend->run(tool, arguments, wantOutput);
        }
        if (!result.started() || !wantOutput)
            result.output.clear();
        if (!result.started())
            result.exitStatus = -1;
        result.reason = result.reason.trimmed();
    }
    result.details = runDetails(QStringList{tool} + arguments, result);
    return result;
}

RunResult PrivilegedRunner::runPrivileged(const QString &tool, const QStringList &arguments) {
    return start(tool, arguments, false);
}

RunResult PrivilegedRunner::runPrivilegedCapture(const QString &tool,
                                                 const QStringList &arguments) {
    RunResult result = start(tool, arguments, true);
    // Each chunk's bytes up to its NUL, joined and decoded once by text(), so a character
    // split across two chunks survives.
    QByteArray joined;
    joined.reserve(result.output.size());
    for (const QByteArray &chunk : splitOutputChunks(result.output))
        joined.append(beforeFirstNul(chunk));
    result.output = std::move(joined);
    return result;
}

RunResult
PrivilegedRunner::runPrivilegedLines(const QString &tool, const QStringList &arguments,
                                     const std::function<void(const QByteArray &)> &chunk) {
    RunResult result = start(tool, arguments, true);
    if (result.started()) {
        for (const QByteArray &piece : splitOutputChunks(result.output))
            chunk(piece);
    }
    result.output.clear();
    return result;
}

} // namespace common
