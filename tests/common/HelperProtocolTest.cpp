// The helper protocol's frames: round trips, and truncated, oversized or malformed input.
#include "HelperProtocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace proto = common::helperprotocol;

namespace {

// Writes v big-endian, most significant byte first, so u32(5) is 00 00 00 05; the hand-built
// frames below rely on this order.
std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
// Prefixes a payload with its byte count, the shape the cases expect a frame to have.
std::string frame(const std::string &payload) {
    return u32(static_cast<std::uint32_t>(payload.size())) + payload;
}
// The same length-prefixed form, used for a string inside a payload; kept apart from frame only to
// show which length is meant.
std::string str(const std::string &s) {
    return u32(static_cast<std::uint32_t>(s.size())) + s;
}

// Values of the kinds Request, Hello, Output, Exit, Refused, NotStarted and ErrorOutput, with edge
// contents: an empty argument, one with a space, output holding NUL and 0xff bytes, empty output
// and error output, and exit statuses 0 and 137.
std::vector<proto::Message> sampleMessages() {
    return {
        proto::Request{true, "/bin/cat", {"/usr/local/etc/tarnwick/users.conf"}},
        proto::Request{false, "/usr/local/bin/tarnwickctl", {}},
        proto::Request{false, "/bin/chmod", {"700", "", "a b"}},
        proto::Hello{},
        proto::Output{std::string("line\n\0binary\xff", 13)},
        proto::Output{""},
        proto::Exit{0},
        proto::Exit{137},
        proto::Refused{"tool not allowed"},
        proto::NotStarted{"cannot execute: No such file or directory"},
        proto::ErrorOutput{"tarnwickctl: port 25 is in use\n"},
        proto::ErrorOutput{""},
    };
}

TEST(HelperProtocol, EveryMessageSurvivesARoundTrip) {
    for (const proto::Message &message : sampleMessages()) {
        SCOPED_TRACE(message.index());
        const std::string bytes = proto::encode(message);
        // Trailing bytes are appended so the decoder must stop at the frame's end; consumed must
        // equal the encoded size, not the whole buffer's.
        const proto::Decoded decoded = proto::decodeFrame(bytes + "next");
        ASSERT_EQ(decoded.status, proto::DecodeStatus::Complete) << decoded.error;
        EXPECT_EQ(decoded.consumed, bytes.size());
        EXPECT_TRUE(decoded.message == message);
    }
}

TEST(HelperProtocol, EveryProperPrefixOfAFrameIsIncomplete) {
    const std::string bytes = proto::encode(proto::Request{true, "/bin/cat", {"a", "bc"}});
    // From zero bytes, where not even the length is there, to one byte short of the end, each
    // prefix must wait for more and never fail or yield a message.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(proto::decodeFrame(std::string_view(bytes).substr(0, length)).status,
                  proto::DecodeStatus::Incomplete)
            << length;
}

TEST(HelperProtocol, MalformedFramesAreRejected) {
    const char request = 1;
    // A request's type byte, run mode 1 and the tool; the cases add the argument count and
    // arguments after it.
    const std::string catRequest = std::string{request, 1} + str("/bin/cat");
    struct Case {
        const char *name;
        std::string bytes;
        bool skippable; // the frame's length was sane, so the stream can go on
    };
    // Most limits are checked at one past their maximum, built through encode so that only that
    // field is wrong.
    const std::vector<Case> cases{
        {"length beyond the bound", u32(proto::kMaxPayloadBytes + 1) + "x", false},
        {"empty frame", u32(0), true},
        {"unknown message type", frame("\x09"), true},
        {"bad run mode", frame(std::string{request, 2} + str("/bin/cat") + u32(0)), true},
        {"empty tool", frame(std::string{request, 1} + str("") + u32(0)), true},
        {"NUL in the tool",
         frame(std::string{request, 1} + str(std::string("/bin/cat\0x", 10)) + u32(0)), true},
        {"NUL in an argument", frame(catRequest + u32(1) + str(std::string("/etc/a\0b", 8))), true},
        {"too many arguments",
         proto::encode(proto::Request{true, "/bin/cat",
                                      std::vector<std::string>(proto::kMaxArguments + 1, "a")}),
         true},
        {"argument too long",
         proto::encode(
             proto::Request{true, "/bin/cat", {std::string(proto::kMaxStringBytes + 1, 'a')}}),
         true},
        {"argument count beyond the payload", frame(catRequest + u32(2) + str("a")), true},
        {"string length beyond the payload", frame(catRequest + u32(1) + u32(50) + "abc"), true},
        {"trailing bytes", frame(catRequest + u32(0) + "junk"), true},
        {"negative exit status", frame(std::string{4} + u32(0xffffffffU)), true},
        {"truncated exit status", frame(std::string{4, 0, 0}), true},
        {"output piece too long",
         proto::encode(proto::Output{std::string(proto::kMaxOutputBytes + 1, 'o')}), true},
        {"error output too long",
         proto::encode(proto::ErrorOutput{std::string(proto::kMaxErrorOutputBytes + 1, 'e')}),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const proto::Decoded decoded = proto::decodeFrame(c.bytes);
        EXPECT_EQ(decoded.status, proto::DecodeStatus::Malformed);
        EXPECT_FALSE(decoded.error.empty());
        // A rejected frame whose length was sane is consumed whole so the reader can skip it; an
        // oversized length consumes nothing, as no frame end is taken from it.
        EXPECT_EQ(decoded.consumed, c.skippable ? c.bytes.size() : 0U);
    }
}

TEST(HelperProtocol, FramesCrossASocketAndTheStreamEndIsSeen) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // A 60000-byte output frame, so the reader must assemble a payload far longer than the others
    // here.
    const proto::Message first = proto::Output{std::string(60000, 'z')};
    const proto::Message second = proto::Exit{2};
    ASSERT_TRUE(proto::writeMessage(fds[0], first));
    ASSERT_TRUE(proto::writeMessage(fds[0], second));
    // Half a frame, then the end: the reader must not take it for a message.
    const std::string half = proto::encode(proto::Exit{1}).substr(0, 6);
    ASSERT_EQ(::write(fds[0], half.data(), half.size()), static_cast<ssize_t>(half.size()));
    ::close(fds[0]);

    std::string buffer;
    proto::ReadResult read = proto::readMessage(fds[1], buffer);
    ASSERT_EQ(read.status, proto::ReadStatus::Frame);
    EXPECT_TRUE(read.message == first);
    read = proto::readMessage(fds[1], buffer);
    ASSERT_EQ(read.status, proto::ReadStatus::Frame);
    EXPECT_TRUE(read.message == second);
    // After the two whole frames the stream ends inside the third, which is reported Malformed and
    // not recoverable, unlike a skippable bad frame.
    read = proto::readMessage(fds[1], buffer);
    EXPECT_EQ(read.status, proto::ReadStatus::Malformed);
    EXPECT_FALSE(read.recoverable);
    ::close(fds[1]);
}

TEST(HelperProtocol, WritingToAGonePeerFailsInsteadOfRaisingSigpipe) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    // With the peer closed, a write would by default raise SIGPIPE and end the test process;
    // writeMessage must return false instead.
    EXPECT_FALSE(proto::writeMessage(fds[0], proto::Hello{}));
    ::close(fds[0]);
}

} // namespace
