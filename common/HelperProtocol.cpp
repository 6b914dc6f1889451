// Encoding and decoding of the helper protocol's frames, and their transport.
#include "HelperProtocol.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace common::helperprotocol {

namespace {

inline constexpr std::int32_t kMaxExitStatus = 511;

// Big-endian. For example, 0x105 gives 00 00 01 05.
void putU32(std::string &out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xffU));
    out.push_back(static_cast<char>((value >> 16) & 0xffU));
    out.push_back(static_cast<char>((value >> 8) & 0xffU));
    out.push_back(static_cast<char>(value & 0xffU));
}

// Needs at least four bytes in `bytes`. Every caller checks the size first.
std::uint32_t getU32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// A four-byte length followed by the bytes, with no terminator.
void putString(std::string &out, std::string_view text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// Reads the payload field by field; any shortfall or bad value leaves an error.
class Reader {
public:
    // Holds only a view, so the payload must outlive the reader.
    explicit Reader(std::string_view payload)
        : m_rest(payload) {}

    bool failed() const { return !m_error.empty(); }
    const std::string &error() const { return m_error; }
    bool atEnd() const { return m_rest.empty(); }
    // Hands over every remaining byte. Output and ErrorOutput use it because their payload ends
    // with raw bytes and carries no length of its own.
    std::string_view rest() {
        const std::string_view all = m_rest;
        m_rest = {};
        return all;
    }

    // Only the first error is kept, so the message names the earliest problem even though decoding
    // goes on after it.
    void fail(std::string error) {
        if (m_error.empty())
            m_error = std::move(error);
    }

    // After a failure, every read returns 0 and consumes nothing. decodePayload can therefore read
    // all fields and check failed() once.
    std::uint8_t byte() {
        if (failed() || m_rest.empty()) {
            fail("truncated payload");
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return value;
    }

    std::uint32_t u32() {
        if (failed() || m_rest.size() < 4) {
            fail("truncated payload");
            return 0;
        }
        const std::uint32_t value = getU32(m_rest);
        m_rest.remove_prefix(4);
        return value;
    }

    // A length-prefixed string of at most kMaxStringBytes bytes, without NUL bytes.
    std::string text() {
        // The length limit is checked before the remaining size. A huge length in a short payload
        // therefore reports "string too long" rather than a truncation.
        const std::uint32_t length = u32();
        if (failed())
            return {};
        if (length > kMaxStringBytes) {
            fail("string too long");
            return {};
        }
        if (m_rest.size() < length) {
            fail("truncated payload");
            return {};
        }
        std::string value(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        // The string is consumed before the NUL check, so the reader's position is the same
        // whether or not the check fails.
        if (value.find('\0') != std::string::npos)
            fail("NUL byte in string");
        return value;
    }

private:
    std::string_view m_rest;
    std::string m_error;
};

// `consumed` is how many buffered bytes readMessage drops before it reports the error.
Decoded malformed(std::size_t consumed, std::string error) {
    Decoded result;
    result.status = DecodeStatus::Malformed;
    result.consumed = consumed;
    result.error = std::move(error);
    return result;
}

Message decodePayload(Reader &reader) {
    // Any byte can be cast here. A value that matches no case leaves the switch and fails as an
    // unknown type.
    const auto type = static_cast<MessageType>(reader.byte());
    if (reader.failed())
        return {};
    switch (type) {
    case MessageType::Request: {
        Request request;
        // Only 0 and 1 are accepted; 1 asks for the tool's output.
        const std::uint8_t mode = reader.byte();
        if (mode > 1)
            reader.fail("bad run mode");
        request.wantOutput = mode == 1;
        request.tool = reader.text();
        if (!reader.failed() && request.tool.empty())
            reader.fail("empty tool path");
        // The count is checked before the loop. The loop then stops at the first failure, so an
        // oversized count reads no strings at all.
        const std::uint32_t count = reader.u32();
        if (count > kMaxArguments)
            reader.fail("too many arguments");
        for (std::uint32_t i = 0; i < count && !reader.failed(); ++i)
            request.arguments.push_back(reader.text());
        return request;
    }
    case MessageType::Hello:
        // The version is not checked here; HelperBackend::authorize compares it with kVersion.
        return Hello{reader.u32()};
    case MessageType::Output: {
        // Raw bytes run to the end of the frame. The frame's own length is what bounds them, along
        // with kMaxOutputBytes.
        const std::string_view bytes = reader.rest();
        if (bytes.size() > kMaxOutputBytes)
            reader.fail("output piece too long");
        return Output{std::string(bytes)};
    }
    case MessageType::Exit: {
        // A value above INT32_MAX becomes negative after the cast and is rejected by the range
        // check.
        const auto status = static_cast<std::int32_t>(reader.u32());
        if (status < 0 || status > kMaxExitStatus)
            reader.fail("bad exit status");
        return Exit{status};
    }
    case MessageType::Refused:
        return Refused{reader.text()};
    case MessageType::NotStarted:
        return NotStarted{reader.text()};
    case MessageType::ErrorOutput: {
        const std::string_view bytes = reader.rest();
        if (bytes.size() > kMaxErrorOutputBytes)
            reader.fail("error output too long");
        return ErrorOutput{std::string(bytes)};
    }
    }
    reader.fail("unknown message type");
    return {};
}

} // namespace

// Each payload is a type byte followed by that type's fields, and the frame prefixes it with the
// payload's length. For example, Hello gives 00 00 00 05, the type byte, then four version bytes.
std::string encode(const Message &message) {
    std::string payload;
    std::visit(
        [&payload](const auto &m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Request>) {
                payload.push_back(static_cast<char>(MessageType::Request));
                payload.push_back(static_cast<char>(m.wantOutput ? 1 : 0));
                putString(payload, m.tool);
                putU32(payload, static_cast<std::uint32_t>(m.arguments.size()));
                for (const std::string &argument : m.arguments)
                    putString(payload, argument);
            } else if constexpr (std::is_same_v<T, Hello>) {
                payload.push_back(static_cast<char>(MessageType::Hello));
                putU32(payload, m.version);
            } else if constexpr (std::is_same_v<T, Output>) {
                payload.push_back(static_cast<char>(MessageType::Output));
                payload.append(m.bytes);
            } else if constexpr (std::is_same_v<T, Exit>) {
                payload.push_back(static_cast<char>(MessageType::Exit));
                putU32(payload, static_cast<std::uint32_t>(m.status));
            } else if constexpr (std::is_same_v<T, Refused>) {
                payload.push_back(static_cast<char>(MessageType::Refused));
                putString(payload, m.reason);
            } else if constexpr (std::is_same_v<T, NotStarted>) {
                payload.push_back(static_cast<char>(MessageType::NotStarted));
                putString(payload, m.reason);
            } else {
                static_assert(std::is_same_v<T, ErrorOutput>);
                payload.push_back(static_cast<char>(MessageType::ErrorOutput));
                payload.append(m.bytes);
            }
        },
        message);
    std::string frame;
    frame.reserve(kLengthBytes + payload.size());
    putU32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

// There are three outcomes: Complete with the bytes consumed, Malformed with the bytes to drop, or
// a default Decoded, which readMessage takes as a request to read more.
Decoded decodeFrame(std::string_view bytes) {
    if (bytes.size() < kLengthBytes)
        return {};
    const std::uint32_t length = getU32(bytes);
    // An over-long length consumes nothing. Its value is not used to skip any bytes.
    if (length > kMaxPayloadBytes)
        return malformed(0, "frame too long");
    // An empty frame drops just its four length bytes.
    if (length == 0)
        return malformed(kLengthBytes, "empty frame");
    const std::size_t frameSize = kLengthBytes + length;
    if (bytes.size() < frameSize)
        return {};
    Reader reader(bytes.substr(kLengthBytes, length));
    Message message = decodePayload(reader);
    // Every payload byte must belong to a field. Leftover bytes make the frame malformed.
    if (!reader.failed() && !reader.atEnd())
        reader.fail("trailing bytes in frame");
    if (reader.failed())
        return malformed(frameSize, reader.error());
    Decoded result;
    result.status = DecodeStatus::Complete;
    result.consumed = frameSize;
    result.message = std::move(message);
    return result;
}

// The buffer is kept between calls, so bytes read past one frame start the next. What is already
// buffered is decoded before any read, so a frame that is already complete returns without
// touching the descriptor.
ReadResult readMessage(int fd, std::string &buffer, const WaitReadable &waitReadable) {
    char chunk[16384];
    while (true) {
        Decoded decoded = decodeFrame(buffer);
        if (decoded.status == DecodeStatus::Complete) {
            buffer.erase(0, decoded.consumed);
            return {ReadStatus::Frame, std::move(decoded.message), {}, false};
        }
        if (decoded.status == DecodeStatus::Malformed) {
            buffer.erase(0, decoded.consumed);
            return {ReadStatus::Malformed, {}, decoded.error, decoded.consumed > 0};
        }
        // waitReadable is optional. Without it, the read itself blocks.
        if (waitReadable)
            waitReadable(fd);
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {ReadStatus::Error, {}, std::strerror(errno), false};
        // End of stream is a clean end only between frames. Bytes left from a partial frame make
        // it malformed.
        if (got == 0) {
            if (buffer.empty())
                return {ReadStatus::EndOfStream, {}, {}, false};
            return {ReadStatus::Malformed, {}, "stream ended inside a frame", false};
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool writeMessage(int fd, const Message &message) {
    const std::string frame = encode(message);
    std::size_t done = 0;
    // send with MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. When
    // the descriptor is no socket, send fails with ENOTSOCK and the loop switches to write for the
    // rest of the frame.
    bool socket = true;
    while (done < frame.size()) {
        const char *data = frame.data() + done;
        const std::size_t left = frame.size() - done;
        ssize_t wrote = socket ? ::send(fd, data, left, MSG_NOSIGNAL) : ::write(fd, data, left);
        if (wrote < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as failure, so the loop can never spin without
        // progress.
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace common::helperprotocol
