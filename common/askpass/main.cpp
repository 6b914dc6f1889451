// tarnwick-askpass: the password dialog sudo -A shows when the admin kit asks for
// administrator rights; prints the password and a line feed, or exits 1 when cancelled.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kTitle = QStringLiteral("Tarnwick Mail Server");
const QString kLabel = QStringLiteral(
    "Administering the Tarnwick mail server needs administrator rights.\nPassword:");

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    bool accepted = false;
    const QString password = QInputDialog::getText(nullptr, kTitle, kLabel, QLineEdit::Password,
                                                   QString(), &accepted);
    if (!accepted)
        return EXIT_FAILURE;
    const QByteArray line = password.toUtf8() + '\n';
    const bool written = std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()),
                                     stdout) == static_cast<std::size_t>(line.size());
    return written && std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
