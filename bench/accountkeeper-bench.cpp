// accountkeeper-bench USERS_FILE ALIASES_FILE: times Accountkeeper's reload (both texts to
// both lists) and its save text building (both lists to both texts).
#include "UserFiles.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

bool readWhole(const char *path, QByteArray &bytes) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

double seconds(const QElapsedTimer &timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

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

    // The program receives the files as text from the runner; decoding is part of it.
    QElapsedTimer timer;
    timer.start();
    const QString usersText = QString::fromUtf8(usersBytes);
    const QString aliasesText = QString::fromUtf8(aliasesBytes);
    accountkeeper::UserLists lists;
    lists.aliasdata = accountkeeper::parseAliases(aliasesText);
    lists.data = accountkeeper::parseUsers(usersText, lists.aliasdata);
    const double reload = seconds(timer);

    timer.restart();
    const QByteArray savedUsers = accountkeeper::usersText(lists.data);
    const QByteArray savedAliases = accountkeeper::aliasesText(lists.aliasdata);
    const double save = seconds(timer);

    std::printf("users %lld\naliases %lld\n", static_cast<long long>(lists.data.size()),
                static_cast<long long>(lists.aliasdata.size()));
    std::printf("reload_seconds %.4f\nsave_text_seconds %.4f\n", reload, save);
    return savedUsers.isEmpty() || savedAliases.isEmpty() ? 1 : 0;
}
