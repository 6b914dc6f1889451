// The programs' desktop identity, command line and About box.
#include "ProgramIdentity.h"

#include "Translations.h"
#include "WindowEvents.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>

#include <algorithm>

static void initProgramIconResources() {
    Q_INIT_RESOURCE(programicons);
}

namespace platform {

namespace {

// Its kName must match the context string in every QT_TRANSLATE_NOOP below, or lupdate and
// translate() would look under different contexts.
struct Texts {
    static constexpr char kName[] = "platform::ProgramIdentity";
};
using Text = TranslatedText<Texts>;
constexpr Text kHelpMenu{QT_TRANSLATE_NOOP("platform::ProgramIdentity", "&Help")};
constexpr Text kAboutItem{QT_TRANSLATE_NOOP("platform::ProgramIdentity", "&About %1")};
constexpr Text kAboutTitle{QT_TRANSLATE_NOOP("platform::ProgramIdentity", "About %1")};
constexpr Text kAboutInformative{QT_TRANSLATE_NOOP("platform::ProgramIdentity",
                                                   "%1\n\nPart of the Tarnwick admin kit.\n"
                                                   "Licence: %2")};

// The program's description, marked for translation where the program names it.
QString description(const ProgramIdentity &identity) {
    // Text holds only a pointer, so the UTF-8 bytes must outlive text(); they do, because source
    // lives until this function returns, and a description without a translation comes back
    // unchanged.
    const QByteArray source = identity.description.toUtf8();
    return Text{source.constData()}.text();
}

void setNames(const ProgramIdentity &identity) {
    QCoreApplication::setOrganizationName(kOrganizationName);
    QCoreApplication::setApplicationName(identity.name);
    // The version set here is what --version prints.
    QCoreApplication::setApplicationVersion(kitVersion());
}

// Reads the command line; --help, --version and unknown options end the program.
void processCommandLine(const QCoreApplication &app, const ProgramIdentity &identity) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description(identity));
    parser.addHelpOption();
    parser.addVersionOption();
    // process() prints and exits for --help and --version, and exits with an error on any option
    // not added here.
    parser.process(app);
}

} // namespace

QString kitVersion() {
    return QStringLiteral(TARNWICK_VERSION);
}

QIcon programIcon(const QString &desktopFileName) {
    static const bool initialised = (initProgramIconResources(), true);
    Q_UNUSED(initialised);
    return QIcon::fromTheme(desktopFileName,
                            QIcon(QStringLiteral(":/programs/%1.svg").arg(desktopFileName)));
}

void applyIdentity(const ProgramIdentity &identity) {
    setNames(identity);
    QGuiApplication::setDesktopFileName(identity.desktopFileName);
    QApplication::setWindowIcon(programIcon(identity.desktopFileName));
}

void answerInformationOptions(int argc, char **argv, const ProgramIdentity &identity) {
    static const QSet<QByteArray> informationOptions = {"-h",         "--help", "-?",
                                                        "--help-all", "-v",     "--version"};
    // Scanning starts at argv[1] to skip the program name, and arguments must match exactly, so
    // anything else leaves this early path and goes through the full start.
    const bool asked = std::any_of(argv + 1, argv + argc, [](const char *argument) {
        return informationOptions.contains(QByteArray(argument));
    });
    if (!asked)
        return;
    // A QCoreApplication needs no display; installTranslations keeps its record per application
    // object, so the later QApplication installs the translations again.
    QCoreApplication core(argc, argv);
    setNames(identity);
    installTranslations(identity.name);
    processCommandLine(core, identity);
}

void startProgram(QApplication &app, const ProgramIdentity &identity) {
    applyIdentity(identity);
    installTranslations(identity.name);
    processCommandLine(app, identity);
    keepFocusOnModalWindows();
}

void addHelpMenu(QMainWindow &window, const ProgramIdentity &identity) {
    // menuBar() creates the bar when the window has none.
    QMenu *help = window.menuBar()->addMenu(kHelpMenu);
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction *about = help->addAction(kAboutItem.text().arg(identity.name));
    about->setObjectName(QStringLiteral("actionAbout"));
    about->setMenuRole(QAction::AboutRole);
    // The window is the connection's context, so the connection ends with it; identity is copied
    // into the lambda while the window is captured by reference.
    QObject::connect(about, &QAction::triggered, &window,
                     [&window, identity] { openAboutBox(&window, identity); });
}

QMessageBox *openAboutBox(QWidget *parent, const ProgramIdentity &identity) {
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setWindowTitle(kAboutTitle.text().arg(identity.name));
    box->setTextFormat(Qt::PlainText);
    // The same icon as the window icon, drawn at 64 by 64.
    box->setIconPixmap(programIcon(identity.desktopFileName).pixmap(64, 64));
    box->setText(QStringLiteral("%1 %2").arg(identity.name, kitVersion()));
    // %1 takes the translated description and %2 the licence text.
    box->setInformativeText(kAboutInformative.text().arg(description(identity), kLicence));
    box->setStandardButtons(QMessageBox::Close);
    box->setWindowModality(Qt::WindowModal);
    // open() shows the box window-modally and returns at once; WA_DeleteOnClose frees it when
    // Close is pressed.
    box->open();
    return box;
}

} // namespace platform
