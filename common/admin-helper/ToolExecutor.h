// Runs one tool for the root helper: fork and execve, no shell, a clean environment,
// stdin on /dev/null, every other descriptor closed, and a clean process state: default
// signal dispositions, an empty mask, its own session and a fresh session keyring, umask
// 022, "/" as its folder, and whatever else the helper reset for itself (resetProcessState).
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
    std::string errorOutput;   // the first bytes of its standard error (kMaxErrorOutputBytes)
};

// Runs `tool` with `arguments` and waits until it has ended. With `wantOutput`, its standard
// output is handed to `onOutput` piece by piece; otherwise it goes to /dev/null. Its standard
// error is kept, bounded, in the result. Once the tool has ended, what it wrote and is still
// buffered is taken and the run is over, even if a process it left behind (a daemon started
// in the background) still holds its output open. `onOutput` returning false stops the
// handing over (the output is still read).
ExecResult executeTool(const std::string &tool, const std::vector<std::string> &arguments,
                       bool wantOutput, const std::function<bool(std::string_view)> &onOutput);

// Puts this process into the state a service started at boot has, whatever the caller's
// session left it: normal scheduling and nice 0, the default I/O class, every processor,
// oom_score_adj 0, the default timer slack, and resource limits as init has them (but core
// dumps off, no limit on file size, processor time, data, address space and locks, a stack
// of 8 MiB, 1024 open files). Of init's limits, a hard one the helper may not raise
// (without CAP_SYS_RESOURCE) stays, with the soft one as near init's as it allows. An
// empty string on success, else what could not be reset (a caller lowered the hard file
// size limit, say, and the helper lacks the right to raise it again).
std::string resetProcessState();

// Every signal back to its default disposition (but `keepIgnored`, if any) and nothing
// blocked. Async-signal-safe.
void resetSignals(int keepIgnored = 0);

// Closes every descriptor from `first` upwards.
void closeDescriptorsFrom(int first);

} // namespace adminhelper
