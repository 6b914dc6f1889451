// Runs one tool for the root helper: fork and execve, no shell, a clean environment,
// stdin and stderr on /dev/null, every other descriptor closed, and a clean process state:
// default signal dispositions, an empty mask, its own session, umask 022, "/" as its folder
// and the resource limits the helper set for itself (setKnownLimits).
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

// Sets this process's resource limits to known values: no limit on file size, processor
// time, data, address space and locks, a stack of 8 MiB, 1024 open files, core dumps off.
// A hard limit is only ever raised, never lowered below what is there. An empty string on
// success, else which limit could not be set (a caller lowered a hard limit and the
// helper may not raise it).
std::string setKnownLimits();

// Every signal back to its default disposition (but `keepIgnored`, if any) and nothing
// blocked. Async-signal-safe.
void resetSignals(int keepIgnored = 0);

// Closes every descriptor from `first` upwards.
void closeDescriptorsFrom(int first);

} // namespace adminhelper
