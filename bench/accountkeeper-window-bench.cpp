// accountkeeper-window-bench USERS_FILE ALIASES_FILE: times Accountkeeper's window on the
// offscreen platform with a scripted runner serving the two files: the first load (reads,
// parsing, table), adding a user through the dialog, and a save (texts, private temporary
// files, the runs).
#include "FakeRunnerBackend.h"
#include "Program.h"
#include "ui_AddUserWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

QByteArray readWhole(const char *path) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s USERS_FILE ALIASES_FILE\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::FakeRunner fake;
    fake.state->scriptOutput(QStringLiteral("/bin/cat"),
                             {QStringLiteral("/usr/local/etc/tarnwick/users.conf")},
                             readWhole(argv[1]));
    fake.state->scriptOutput(QStringLiteral("/bin/cat"),
                             {QStringLiteral("/usr/local/etc/tarnwick/aliases.conf")},
                             readWhole(argv[2]));
    accountkeeper::Program program(*fake.runner);
    program.window.show();

    QElapsedTimer timer;
    timer.start();
    program.main.windowDidBecomeMain();
    QApplication::processEvents();
    const double reload = seconds(timer);

    timer.restart();
    const Ui::AddUserWindow &add = program.addUserWindow.ui();
    program.main.addUser(nullptr);
    add.username->setText(QStringLiteral("benchuser"));
    add.password->setText(QStringLiteral("benchpass"));
    add.password2->setText(QStringLiteral("benchpass"));
    add.alias->setText(QStringLiteral("benchalias"));
    add.addAliasButton->click();
    add.adduser->click();
    QApplication::processEvents();
    const double addSeconds = seconds(timer);

    timer.restart();
    const bool saved = program.main.saveData(nullptr);
    const double save = seconds(timer);

    std::printf("users %lld\n", static_cast<long long>(program.main.userList().size()));
    std::printf("window_reload_seconds %.4f\nwindow_add_seconds %.4f\nwindow_save_seconds %.4f\n",
                reload, addSeconds, save);
    return saved ? 0 : 1;
}
