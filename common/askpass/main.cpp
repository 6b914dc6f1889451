// tarnwick-askpass: the password dialog sudo -A shows when the admin kit asks for
// administrator rights; prints the password and a line feed, or exits 1 when cancelled.
//
// It answers only sudo starting the kit's root helper (the one beside it) in the way the
// programs start it: another process of the user that runs `sudo -A` with this program as
// its askpass, for another command, gets no prompt and no password.
#include "AdminPaths.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString kTitle = QStringLiteral("Tarnwick Mail Server");
const QString kLabel =
    QStringLiteral("Administering the Tarnwick mail server needs administrator rights.\nPassword:");

std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder of this program.
std::string ownFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

// Why the parent is not sudo starting the helper beside us as the programs do
// (sudo -k -A HELPER), or empty when it is. sudo is setuid root: its effective uid is 0
// while its real uid is ours, which no other process of ours can pretend.
std::string whyNotTheKitsSudo() {
    const std::string parent = "/proc/" + std::to_string(::getppid());
    std::istringstream status(readWhole(parent + "/status"));
    bool sudoLike = false;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream ids(line.substr(4));
        unsigned long real = 0;
        unsigned long effective = 0;
        ids >> real >> effective;
        sudoLike = real == ::getuid() && effective == 0;
    }
    if (!sudoLike)
        return "not started by sudo";
    const std::string cmdline = readWhole(parent + "/cmdline");
    std::vector<std::string> words;
    for (std::size_t start = 0; start < cmdline.size();) {
        const std::size_t end = cmdline.find('\0', start);
        words.push_back(cmdline.substr(start, end - start));
        start = end == std::string::npos ? cmdline.size() : end + 1;
    }
    namespace paths = common::paths;
    const std::vector<std::string> expected{paths::kSudo, paths::kSudoNoTicket, paths::kSudoAskpass,
                                            ownFolder() + "/" + paths::kHelperName};
    if (words != expected)
        return "sudo was not asked for the Tarnwick admin helper";
    return {};
}

} // namespace

int main(int argc, char **argv) {
    if (const std::string why = whyNotTheKitsSudo(); !why.empty()) {
        std::fprintf(stderr, "tarnwick-askpass: %s: no password given\n", why.c_str());
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    bool accepted = false;
    const QString password =
        QInputDialog::getText(nullptr, kTitle, kLabel, QLineEdit::Password, QString(), &accepted);
    if (!accepted)
        return EXIT_FAILURE;
    const QByteArray line = password.toUtf8() + '\n';
    const bool written = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()),
                                     stdout) == static_cast<std::size_t>(line.size());
    return written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
