// accountkeeper-bench USERS_FILE ALIASES_FILE: times Accountkeeper's reload (both texts to
// both lists) and its save text building (both lists to both texts), best of five rounds.
#include "UserFiles.h"

#include "FileText.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

bool readWhole(const char *path, QByteArray &bytes) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

constexpr int kRounds = 5;

double seconds(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s USERS_FILE ALIASES_FILE\n", argv[0]);
        return 2;
    }
    QByteArray usersBytes;
    QByteArray aliasesBytes;
    if (!readWhole(argv[1], usersBytes) || !readWhole(argv[2], aliasesBytes)) {
        std::fprintf(stderr, "cannot read the input files\n");
        return 1;
    }

    // Best of several rounds: the machine is shared, and the least disturbed round is
    // the one that shows the code's own cost.
    double reload = 1e9;
    double save = 1e9;
    accountkeeper::UserLists lists;
    QByteArray savedUsers;
    QByteArray savedAliases;
    for (int round = 0; round < kRounds; ++round) {
        lists = {}; // the last round's lists are freed outside the timing
        // The program receives the files as text from the runner; decoding is part of it.
        QElapsedTimer timer;
        timer.start();
        const QString usersText = common::textFromFileBytes(usersBytes);
        const QString aliasesText = common::textFromFileBytes(aliasesBytes);
        lists.aliasdata = accountkeeper::parseAliases(aliasesText);
        lists.data = accountkeeper::parseUsers(usersText, lists.aliasdata);
        reload = std::min(reload, seconds(timer));

        timer.restart();
        savedUsers = accountkeeper::usersText(lists.data);
        savedAliases = accountkeeper::aliasesText(lists.aliasdata);
        save = std::min(save, seconds(timer));
    }

    std::printf("users %lld\naliases %lld\n", static_cast<long long>(lists.data.size()),
                static_cast<long long>(lists.aliasdata.size()));
    std::printf("reload_seconds %.4f\nsave_text_seconds %.4f\n", reload, save);
    return savedUsers.isEmpty() || savedAliases.isEmpty() ? 1 : 0;
}
