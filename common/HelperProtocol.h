// The protocol between a program and its root helper: frames of a big-endian u32 payload
// length then the payload, whose first byte names the message. Plain C++ on both sides;
// decoding is a pure function of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace common::helperprotocol {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kLengthBytes = 4;
// Bounds on what a frame may carry; anything larger is malformed.
inline constexpr std::size_t kMaxPayloadBytes = 256 * 1024;
inline constexpr std::size_t kMaxOutputBytes = 64 * 1024; // output per frame
inline constexpr std::size_t kMaxArguments = 16;
inline constexpr std::size_t kMaxStringBytes = 4096; // a path, an argument, a reason
// What a run's standard error (or the helper's own account of a failed step) may carry.
inline constexpr std::size_t kMaxErrorOutputBytes = 4096;

enum class MessageType : std::uint8_t {
    Request = 1,
    Hello = 2,
    Output = 3,
    Exit = 4,
    Refused = 5,
    NotStarted = 6,
    ErrorOutput = 7,
};

// Program to helper: run one tool.
struct Request {
    bool wantOutput = false;
    std::string tool;
    std::vector<std::string> arguments;
    bool operator==(const Request &) const = default;
};
// Helper to program, once at start: the helper runs as root and takes requests.
struct Hello {
    std::uint32_t version = kVersion;
    bool operator==(const Hello &) const = default;
};
// A piece of the tool's standard output.
struct Output {
    std::string bytes;
    bool operator==(const Output &) const = default;
};
// The tool ended: its exit code, or 128 + the signal that ended it.
struct Exit {
    std::int32_t status = 0;
    bool operator==(const Exit &) const = default;
};
// The request is not one the helper runs.
struct Refused {
    std::string reason;
    bool operator==(const Refused &) const = default;
};
// The request was allowed but the tool could not be executed.
struct NotStarted {
    std::string reason;
    bool operator==(const NotStarted &) const = default;
};

// Before an Exit: what the tool wrote on its standard error (the first
// kMaxErrorOutputBytes bytes), or, for a step the helper does itself, why it failed.
struct ErrorOutput {
    std::string bytes;
    bool operator==(const ErrorOutput &) const = default;
};

using Message = std::variant<Request, Hello, Output, Exit, Refused, NotStarted, ErrorOutput>;

// The whole frame, length prefix included. The message must respect the bounds.
std::string encode(const Message &message);

enum class DecodeStatus {
    Complete,   // `message` holds the first frame; `consumed` bytes belong to it
    Incomplete, // the bytes end before the first frame does: read more
    Malformed,  // the first frame is not a valid message (see `error`)
};

struct Decoded {
    DecodeStatus status = DecodeStatus::Incomplete;
    std::size_t consumed = 0; // for Malformed: the frame's size when its length was sane, else 0
    Message message;
    std::string error;
};

// Decodes the first frame at the start of `bytes`.
Decoded decodeFrame(std::string_view bytes);

// Reads and writes of frames on a descriptor (EINTR retried); they block unless a reader
// waits for its descriptor itself.
enum class ReadStatus { Frame, EndOfStream, Malformed, Error };
struct ReadResult {
    ReadStatus status = ReadStatus::Error;
    Message message;
    std::string error;
    // For Malformed: the bad frame was skipped whole and the next one can be read.
    bool recoverable = false;
};
// Called before each read that may have to wait; returns once `fd` can be read, has hung up
// or failed, so the caller can go on with other work while nothing has come (the programs
// keep their windows painted).
using WaitReadable = std::function<void(int fd)>;
// Reads the next frame; `buffer` keeps bytes read past it for the next call. Without
// `waitReadable` the read itself waits.
ReadResult readMessage(int fd, std::string &buffer, const WaitReadable &waitReadable = {});
// Writes the frame whole; false when the peer is gone or the write failed. Uses send()
// with MSG_NOSIGNAL on sockets, so a gone peer never raises SIGPIPE there.
bool writeMessage(int fd, const Message &message);

} // namespace common::helperprotocol
