// accountkeeper-window-bench USERS_FILE ALIASES_FILE: times Accountkeeper's window on the
// offscreen platform with a scripted runner serving the two files: the first load (reads,
// parsing, table), typing a name into the user filter (each keystroke filters the whole
// table) and sorting by the name column, adding a user through the dialog, and a save
// (texts, private temporary files, the runs).
#include "FakeRunnerBackend.h"
#include "Program.h"
#include "accountkeeper/ui_AddUserWindow.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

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

    // A name typed one key at a time, as a user does, and the filter emptied again.
    const accountkeeper::Ui::MainWindow &main = program.window.ui();
    const QString typed = QStringLiteral("user01999");
    double slowestKey = 0;
    timer.restart();
    for (const QChar key : typed) {
        QElapsedTimer one;
        one.start();
        main.userfilter->insert(QString(key));
        QApplication::processEvents();
        slowestKey = std::max(slowestKey, seconds(one));
    }
    const double typing = seconds(timer);
    const qsizetype shown = main.maintable->model()->rowCount();
    timer.restart();
    main.userfilter->clear();
    QApplication::processEvents();
    const double clearFilter = seconds(timer);
    timer.restart();
    main.maintable->sortByColumn(0, Qt::DescendingOrder);
    QApplication::processEvents();
    const double sort = seconds(timer);
    main.maintable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    timer.restart();
    const accountkeeper::Ui::AddUserWindow &add = program.addUserWindow.ui();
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
    std::printf("filter_typing_seconds %.4f (%lld keys, %lld rows shown)\n"
                "filter_slowest_key_seconds %.4f\nfilter_clear_seconds %.4f\n"
                "sort_by_name_seconds %.4f\n",
                typing, static_cast<long long>(typed.size()), static_cast<long long>(shown),
                slowestKey, clearFilter, sort);
    return saved ? 0 : 1;
}
