// A stand-in for the control tool that tells what it was started with: its ignored and
// blocked signals, umask, session, folder, resource limits, scheduling, nice value, I/O
// class, processors, oom_score_adj, timer slack, session keyring and cgroup, one
// "key value" per line on standard output. The hostile helper tests put it at the control
// tool's fixed path.
#include <linux/keyctl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void printLimit(const char *name, int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) {
        std::printf("%s error\n", name);
        return;
    }
    const auto text = [](rlim_t value) {
        return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
    };
    std::printf("%s %s %s\n", name, text(limit.rlim_cur).c_str(), text(limit.rlim_max).c_str());
}

} // namespace

int main() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        for (const char *key : {"SigIgn:", "SigBlk:", "Umask:", "Cpus_allowed_list:"}) {
            if (line.rfind(key, 0) == 0) {
                const std::size_t value = line.find_first_not_of(" \t", std::strlen(key));
                std::printf("%.*s %s\n", static_cast<int>(std::strlen(key) - 1), key,
                            line.substr(value).c_str());
            }
        }
    }
    std::printf("pid %d\nsid %d\n", static_cast<int>(::getpid()), static_cast<int>(::getsid(0)));
    char cwd[PATH_MAX];
    std::printf("cwd %s\n", ::getcwd(cwd, sizeof cwd) ? cwd : "?");
    printLimit("FSIZE", RLIMIT_FSIZE);
    printLimit("CORE", RLIMIT_CORE);
    printLimit("CPU", RLIMIT_CPU);
    printLimit("NOFILE", RLIMIT_NOFILE);
    printLimit("AS", RLIMIT_AS);
    printLimit("DATA", RLIMIT_DATA);
    printLimit("NPROC", RLIMIT_NPROC);
    printLimit("MEMLOCK", RLIMIT_MEMLOCK);
    printLimit("MSGQUEUE", RLIMIT_MSGQUEUE);
    printLimit("SIGPENDING", RLIMIT_SIGPENDING);
    printLimit("RTTIME", RLIMIT_RTTIME);
    printLimit("NICE", RLIMIT_NICE);
    printLimit("RTPRIO", RLIMIT_RTPRIO);
    std::printf("policy %d\nnice %d\n", ::sched_getscheduler(0), ::getpriority(PRIO_PROCESS, 0));
    const long ioprio = ::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, 0);
    std::printf("ioclass %ld\niolevel %ld\n", ioprio >> 13, ioprio & 0x1fff);
    std::printf("timerslack %d\n", ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
    std::ifstream oom("/proc/self/oom_score_adj");
    std::string adjust;
    oom >> adjust;
    std::printf("oom_score_adj %s\n", adjust.c_str());
    std::printf("keyring %ld\n",
                ::syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, KEY_SPEC_SESSION_KEYRING, 0));
    std::ifstream cgroup("/proc/self/cgroup");
    std::string group;
    std::getline(cgroup, group);
    std::printf("cgroup %s\n", group.c_str());
    return 0;
}
