// Finding a log's rotations and opening each as a UTF-8 text file: plain ones as they are,
// compressed ones inflated through zlib, UTF-16 ones converted, both into unlinked
// temporary files.
#include "RotatedLogs.h"

#include "TextMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace journalviewer {
namespace {

constexpr std::size_t kCopyBuffer = std::size_t(1) << 20;

// An unlinked file in the temporary folder, open for reading and writing; -1 when none can
// be made. Its pages are the page cache's, as the log's are, and it is gone when closed.
int temporaryFile() {
    const QByteArray folder =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray name = folder + "/tarnwick-journalviewer-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

bool isUtf16Mark(const char *bytes, std::size_t size) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

// The inflated bytes of a gzip file (all its members, as zcat gives them) in a temporary
// file; nothing when the stream is broken or the room is refused.
std::optional<TextFile> inflated(int compressed) {
    // zlib reads a file that is not compressed as it is: such a file is broken, as zcat says.
    unsigned char magic[2] = {};
    if (readAt(compressed, reinterpret_cast<char *>(magic), 2, 0) != 2 || magic[0] != 0x1F ||
        magic[1] != 0x8B)
        return std::nullopt;
    const int copy = ::dup(compressed);
    if (copy < 0)
        return std::nullopt;
    gzFile in = gzdopen(copy, "rb");
    if (!in) {
        ::close(copy);
        return std::nullopt;
    }
    gzbuffer(in, 256 * 1024);
    TextFile out(temporaryFile(), 0);
    if (out.descriptor() < 0) {
        gzclose(in);
        return std::nullopt;
    }
    auto buffer = std::make_unique<char[]>(kCopyBuffer);
    std::size_t total = 0;
    bool ok = true;
    for (;;) {
        const int got = gzread(in, buffer.get(), unsigned(kCopyBuffer));
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!writeAll(out.descriptor(), buffer.get(), std::size_t(got))) {
            ok = false;
            break;
        }
        total += std::size_t(got);
    }
    int error = Z_OK;
    gzerror(in, &error);
    ok = ok && (error == Z_OK || error == Z_STREAM_END);
    gzclose(in);
    if (!ok)
        return std::nullopt;
    return TextFile(::dup(out.descriptor()), total);
}

// A plain file's own descriptor and size, when it is a regular file.
std::optional<TextFile> plain(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TextFile(::dup(fd), std::size_t(info.st_size));
}

// The text as UTF-8: a file that starts with a UTF-16 mark is converted into a copy.
std::optional<TextFile> asUtf8(TextFile file) {
    if (file.descriptor() < 0)
        return std::nullopt;
    char mark[2] = {};
    if (readAt(file.descriptor(), mark, sizeof mark, 0) != ssize_t(sizeof mark) ||
        !isUtf16Mark(mark, sizeof mark))
        return file;
    void *bytes = ::mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
    if (bytes == MAP_FAILED)
        return std::nullopt;
    auto converted = convertedCopy(static_cast<const char *>(bytes), file.size());
    ::munmap(bytes, file.size());
    return converted;
}

} // namespace

TextFile::~TextFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

RotationScan findRotations(const QString &logPath) {
    const QFileInfo log(logPath);
    const QRegularExpression name(QStringLiteral("^%1\\.([1-9][0-9]{0,5})(\\.gz)?$")
                                      .arg(QRegularExpression::escape(log.fileName())));
    std::map<int, Rotation> byNumber;
    const QStringList names = QDir(log.absolutePath())
                                  .entryList({log.fileName() + QStringLiteral(".*")},
                                             QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &entry : names) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const int number = match.captured(1).toInt();
        const bool compressed = match.capturedLength(2) > 0;
        auto [at, inserted] = byNumber.try_emplace(
            number, Rotation{log.absoluteDir().filePath(entry), number, compressed});
        if (!inserted && at->second.compressed && !compressed)
            at->second = Rotation{log.absoluteDir().filePath(entry), number, false};
    }
    RotationScan scan;
    for (auto it = byNumber.rbegin(); it != byNumber.rend(); ++it)
        scan.found.push_back(it->second);
    if (!byNumber.empty())
        scan.missing = std::size_t(byNumber.rbegin()->first) - byNumber.size();
    return scan;
}

std::optional<TextFile> openRotation(const Rotation &rotation) {
    const int fd = ::open(QFile::encodeName(rotation.path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<TextFile> file = rotation.compressed ? inflated(fd) : plain(fd);
    ::close(fd);
    if (!file)
        return std::nullopt;
    return asUtf8(std::move(*file));
}

std::vector<std::optional<TextFile>> openRotations(const std::vector<Rotation> &rotations) {
    std::vector<std::optional<TextFile>> opened(rotations.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < rotations.size();)
            if (auto text = openRotation(rotations[i]))
                opened[i].emplace(std::move(*text));
    };
    std::jthread second;
    if (rotations.size() > 1) {
        try {
            second = std::jthread(work);
        } catch (const std::system_error &) {
            // No second thread: this one opens them all.
        }
    }
    work();
    return opened;
}

std::optional<TextFile> convertedCopy(const char *bytes, std::size_t size) {
    LogText text;
    if (!text.memory.reserve(size + kScanPadding))
        return std::nullopt;
    std::memcpy(text.memory.data(), bytes, size);
    text.size = size;
    if (!decodeToUtf8(text))
        return std::nullopt;
    TextFile out(temporaryFile(), text.size);
    if (out.descriptor() < 0 || !writeAll(out.descriptor(), text.memory.data(), text.size))
        return std::nullopt;
    return out;
}

} // namespace journalviewer
