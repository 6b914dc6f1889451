// Shared by the tests that talk to the real root helper: reading its reply frames, and the
// environment and recorder lookups those tests make (files: FileSupport.h).
#pragma once

#include "FileSupport.h"
#include "HelperProtocol.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace testsupport {

// The next frame read from `fd`; bytes of a following frame stay in `buffer` for the next
// call. nullopt when the output ends, is not a frame, or nothing comes within `timeoutMs`.
inline std::optional<common::helperprotocol::Message> readFrame(int fd, std::string &buffer,
                                                                int timeoutMs) {
    namespace proto = common::helperprotocol;
    while (true) {
        const proto::Decoded decoded = proto::decodeFrame(buffer);
        if (decoded.status == proto::DecodeStatus::Complete) {
            buffer.erase(0, decoded.consumed);
            return decoded.message;
        }
        if (decoded.status == proto::DecodeStatus::Malformed)
            return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// An environment variable's value, or the empty text.
inline std::string setting(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The "key value" lines the process recorder prints, by key.
inline std::map<std::string, std::string> recordedFacts(const std::string &output) {
    std::map<std::string, std::string> facts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            facts[line.substr(0, space)] = line.substr(space + 1);
    }
    return facts;
}

} // namespace testsupport
