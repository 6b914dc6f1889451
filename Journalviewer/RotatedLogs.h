// The rotations kept beside a log (tarnwick.log.1, tarnwick.log.2.gz, ...): finding them,
// oldest first, and opening each as a UTF-8 text that can be mapped.
#pragma once

#include "LogFileReader.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace journalviewer {

// One rotation: the log's name, a dot and its number, and ".gz" when it is compressed.
struct Rotation {
    QString path;
    int number = 0;
    bool compressed = false;
};

struct RotationScan {
    std::vector<Rotation> found; // oldest (highest number) first
    // Numbers below the highest found for which there is no rotation: a gap in the series.
    std::size_t missing = 0;
};

// The rotations of the log at `logPath` in its folder. Where both "N" and "N.gz" exist, the
// plain one is taken (a compressor that has not finished yet leaves both).
RotationScan findRotations(const QString &logPath);

// A rotation's text, UTF-8, in a file of its own: the rotation itself where it is plain UTF-8,
// else an unlinked temporary copy of its text (inflated, converted from UTF-16), which lives
// in the page cache like the log and goes with the descriptor. Nothing where it cannot be
// read whole (unreadable, not a regular file, a broken compressed stream, no room).
std::optional<TextFile> openRotation(const Rotation &rotation);

// openRotation for each, in their order; two at a time side by side (inflating is bound by
// the processor).
std::vector<std::optional<TextFile>> openRotations(const std::vector<Rotation> &rotations);

// A temporary copy of a UTF-16 text (with its byte-order mark) as UTF-8, or nothing when the
// memory or the room for it is refused.
std::optional<TextFile> convertedCopy(const char *bytes, std::size_t size);

} // namespace journalviewer
