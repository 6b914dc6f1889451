// A stand-in for the control tool that tells what it was started with: its ignored and
// blocked signals, umask, session, folder and resource limits, one "key value" per line on
// standard output. The hostile helper tests put it at the control tool's fixed path.
#include <sys/resource.h>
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
        for (const char *key : {"SigIgn:", "SigBlk:", "Umask:"}) {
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
    return 0;
}
