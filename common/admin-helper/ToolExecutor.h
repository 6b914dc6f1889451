// Runs one tool for the root helper: fork and execve, no shell, a clean environment,
// stdin and stderr on /dev/null, every other descriptor closed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace adminhelper {

// The whole environment a tool gets.
inline constexpr const char *kToolEnvironment[] = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

struct ExecResult {
    bool started = false;      // execve succeeded
    std::string notStartedWhy; // when not started
    int exitStatus = -1;       // exit code, or 128 + signal
};

// Runs `tool` with `arguments` and waits for it. With `wantOutput`, its standard output is
// handed to `onOutput` piece by piece until it closes it; otherwise it goes to /dev/null.
// `onOutput` returning false stops the handing over (the output is still read to its end).
ExecResult executeTool(const std::string &tool, const std::vector<std::string> &arguments,
                       bool wantOutput, const std::function<bool(std::string_view)> &onOutput);

// Closes every descriptor from `first` upwards.
void closeDescriptorsFrom(int first);

} // namespace adminhelper
