// The checks behind every fuzz target: each takes one input's bytes and answers what went
// wrong, empty when every property held. The fuzz targets abort on an answer; the
// regression test replays the kept inputs through the same checks.
#pragma once

#include <string>
#include <string_view>

namespace fuzzchecks {

using Check = std::string (*)(std::string_view input);

// The log's decoding, line cutting and parsing, against the line-by-line reference.
std::string checkLogParser(std::string_view input);
// The users and aliases readers, and the writers' output read back for accepted values.
std::string checkUserFiles(std::string_view input);
// The domains reader fed chunk by chunk, and the writer's output read back.
std::string checkDomainReader(std::string_view input);
// The runner's output chunk splitter and chunk decoding.
std::string checkOutputChunks(std::string_view input);
// The helper's frame decoder and its request validation.
std::string checkHelperRequest(std::string_view input);

struct Target {
    const char *name; // the fuzz target and its folder of kept inputs
    Check check;
};
inline constexpr Target kTargets[] = {
    {"log_parser", checkLogParser},         {"user_files", checkUserFiles},
    {"domain_reader", checkDomainReader},   {"output_chunks", checkOutputChunks},
    {"helper_request", checkHelperRequest},
};

} // namespace fuzzchecks
