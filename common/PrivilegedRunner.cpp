// The privileged runner: one authorization per program run, runs through the backend,
// and the output cut into chunks exactly as a line-by-line read of 8191 bytes gives them.
#include "PrivilegedRunner.h"

#include "FileText.h"
#include "MessageBoxes.h"
#include "Translations.h"

#include <cstring>

namespace common {

namespace {

struct Texts {
    static constexpr char kName[] = "common::PrivilegedRunner";
};
using Text = platform::TranslatedText<Texts>;
constexpr Text kAuthorizationErrorTitle{
    QT_TRANSLATE_NOOP("common::PrivilegedRunner", "Authorization Error")};
constexpr Text kAuthorizationErrorMessage{
    QT_TRANSLATE_NOOP("common::PrivilegedRunner", "Could not authorize user!")};
// The details of the last run.
constexpr Text kCommandDetail{QT_TRANSLATE_NOOP("common::PrivilegedRunner", "Command: ")};
constexpr Text kNotStartedDetail{
    QT_TRANSLATE_NOOP("common::PrivilegedRunner", "\nThe command could not be started.")};
constexpr Text kExitStatusDetail{QT_TRANSLATE_NOOP("common::PrivilegedRunner", "\nExit status: ")};

// The chunk's bytes up to its first NUL.
QByteArrayView beforeFirstNul(QByteArrayView chunk) {
    const qsizetype nul = chunk.indexOf('\0');
    return nul < 0 ? chunk : chunk.first(nul);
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

PrivilegedRunner::PrivilegedRunner(std::unique_ptr<PrivilegedBackend> backend)
    : m_backend(std::move(backend)) {}

PrivilegedRunner::~PrivilegedRunner() = default;

int PrivilegedRunner::createAuthorization() {
    if (m_authorized)
        return kStatusSuccess;
    m_authorizationFailure.clear();
    if (!m_backend || !m_backend->authorize()) {
        if (m_backend)
            m_authorizationFailure = m_backend->authorizationFailure();
        return kStatusDenied;
    }
    m_authorized = true;
    return kStatusSuccess;
}

int PrivilegedRunner::start(const QString &tool, const QStringList &arguments, bool wantOutput,
                            QByteArray *output) {
    m_lastExitStatus = -1;
    m_lastCommand = QStringList{tool} + arguments;
    m_lastErrorOutput.clear();
    if (!m_authorized || !m_backend)
        return kStatusNotAuthorized;
    ToolOutcome outcome = m_backend->run(tool, arguments, wantOutput);
    m_lastErrorOutput = std::move(outcome.errorOutput);
    if (!outcome.started)
        return kStatusNotStarted;
    m_lastExitStatus = outcome.exitStatus;
    if (output)
        *output = std::move(outcome.output);
    return kStatusSuccess;
}

QString PrivilegedRunner::lastErrorOutput() const {
    return textFromFileBytes(m_lastErrorOutput).trimmed();
}

QString PrivilegedRunner::lastRunDetails() const {
    const QString why = lastErrorOutput();
    const QString command = (why.isEmpty() ? QString() : why + QStringLiteral("\n\n")) +
                            kCommandDetail.text() + m_lastCommand.join(QLatin1Char(' '));
    if (m_lastExitStatus < 0)
        return command + kNotStartedDetail.text();
    return command + kExitStatusDetail.text() + QString::number(m_lastExitStatus);
}

int PrivilegedRunner::runPrivileged(const QString &tool, const QStringList &arguments) {
    return start(tool, arguments, false, nullptr);
}

int PrivilegedRunner::runPrivilegedCapture(const QString &tool, const QStringList &arguments,
                                           QString &output) {
    QByteArray bytes;
    const int status = start(tool, arguments, true, &bytes);
    if (status != kStatusSuccess)
        return status;
    // Join the bytes first and decode once, so a character split across two chunks
    // survives.
    QByteArray joined;
    joined.reserve(bytes.size());
    for (const QByteArray &chunk : splitOutputChunks(bytes))
        joined.append(beforeFirstNul(chunk));
    output = textFromFileBytes(joined);
    return kStatusSuccess;
}

int PrivilegedRunner::runPrivilegedLines(const QString &tool, const QStringList &arguments,
                                         const std::function<void(const QByteArray &)> &chunk) {
    QByteArray bytes;
    const int status = start(tool, arguments, true, &bytes);
    if (status != kStatusSuccess)
        return status;
    for (const QByteArray &piece : splitOutputChunks(bytes))
        chunk(piece);
    return kStatusSuccess;
}

void PrivilegedRunner::showAuthorizationError() {
    // Why the helper could not be had, else why the last run did not start, if known.
    const QString details = !m_authorized ? m_authorizationFailure : lastErrorOutput();
    platform::beginAlertSheet(m_window, kAuthorizationErrorTitle, kAuthorizationErrorMessage,
                              details);
}

} // namespace common
