// Daemonkeeper's main controller.
#include "MainController.h"

#include "AdminPaths.h"
#include "DaemonkeeperConstants.h"
#include "DomainFile.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PrivilegedRunner.h"
#include "RootFiles.h"
#include "RunFailureSheet.h"
#include "ServiceStatus.h"
#include "WindowEvents.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFileInfo>

#include <cerrno>

namespace daemonkeeper {

namespace {

namespace paths = common::paths;

const QLatin1StringView kDomainsConf(paths::kDomainsConf);
const QLatin1StringView kControlTool(paths::kToolCtl);
const QLatin1StringView kCommandStart(paths::kCommandStart);

StartupItemPaths fixedStartupItemPaths() {
    return {QLatin1StringView(paths::kStartupItemSource),
            QLatin1StringView(paths::kStartupItemActive)};
}

} // namespace

MainController::MainController(MainWindow &mainWindow, common::PrivilegedRunner &runner)
    : MainController(mainWindow, runner, fixedStartupItemPaths()) {}

MainController::MainController(MainWindow &mainWindow, common::PrivilegedRunner &runner,
                               StartupItemPaths startupPaths)
    : QObject(&mainWindow)
    , startButton(mainWindow.ui().startButton)
    , stopButton(mainWindow.ui().stopButton)
    , startupCheckbox(mainWindow.ui().startupCheckbox)
    , statusLabel(mainWindow.ui().statusLabel)
    , window(&mainWindow)
    , domaintable(mainWindow.ui().domaintable)
    , adddomainbutton(mainWindow.ui().adddomainbutton)
    , domainfield(mainWindow.ui().domainfield)
    , m_runner(runner)
    , m_startupPaths(std::move(startupPaths))
    , m_model(new common::SourceTableModel(
          *this, {{constants::kDomainColumnIdentifier, constants::kDomainColumnTitle}}, this)) {
    m_guard = std::make_unique<common::UnsavedChangesGuard>(
        window,
        common::GuardTexts{QString(constants::kGuardTitle), QString(constants::kGuardMessage)},
        [this] { return saveData(); });
    domaintable->setModel(m_model);
    domaintable->setDeleteObject(this);
    connectControls();
}

MainController::~MainController() {
    delete m_events;
    delete m_returnWatch;
}

void MainController::connectControls() {
    auto &ui = window->ui();
    connect(startButton, &QPushButton::clicked, this, &MainController::startPressed);
    connect(stopButton, &QPushButton::clicked, this, &MainController::stopPressed);
    connect(ui.refreshButton, &QPushButton::clicked, this, &MainController::updateStatus);
    // Only the user's clicks apply a change; setting the box from the file system does not.
    connect(startupCheckbox, &QCheckBox::clicked, this, &MainController::startupChanged);
    connect(adddomainbutton, &QPushButton::clicked, this, &MainController::addPressed);
    connect(domainfield, &QLineEdit::returnPressed, this, &MainController::addPressed);
    connect(ui.saveButton, &QPushButton::clicked, this, [this] { saveData(); });
    connect(ui.actionSave, &QAction::triggered, this, [this] { saveData(); });
    connect(ui.actionQuit, &QAction::triggered, this, [this] { m_guard->requestTermination(); });

    auto *events = new platform::WindowEvents(window);
    events->onActivated([this] { windowDidBecomeMain(); });
    events->onCloseRequested([this] { return windowShouldClose(); });
    m_events = events;
    auto *watch = new platform::ReturnWatch(window);
    watch->onReturn([this] { firstExposureStep(); });
    m_returnWatch = watch;
}

void MainController::awakeFromNib() {
    firstexposure = true;
    setStartupCheckboxFromFileSystem();
}

void MainController::windowDidBecomeMain() {
    // After a failure only the user's return tries again: the activation that closes the
    // error sheet (or the password prompt) must not bring the prompt and the sheet back.
    if (m_domainsLoaded || isWaitingForReturn())
        return;
    firstExposureStep();
}

bool MainController::isWaitingForReturn() const {
    const platform::ReturnWatch *const watch = m_returnWatch.data();
    return watch && watch->isWaiting();
}

void MainController::firstExposureStep() {
    platform::ReturnWatch *const watch = m_returnWatch.data();
    if (watch)
        watch->cancel();
    if (firstexposure) {
        if (const common::RunResult authorization = m_runner.createAuthorization();
            !authorization.done()) {
            common::showRunFailure(window, authorization);
            if (watch)
                watch->arm();
            return;
        }
        firstexposure = false;
    }
    loadDomains();
    if (!m_domainsLoaded && watch)
        watch->arm();
}

void MainController::loadDomains() {
    DomainReader reader;
    common::RunResult read =
        common::readRootFileLines(m_runner, kDomainsConf,
                                  [&reader](const QByteArray &chunk) { reader.addChunk(chunk); });
    if (!read.done()) {
        read.details = constants::kFileDetail + kDomainsConf;
        common::showRunFailure(window, read,
                               {constants::kReadErrorTitle, constants::kReadFailedMessage});
        return;
    }
    // Entries added before the file could be read follow the file's, in their order.
    domains = reader.domains() + domains;
    m_domainsLoaded = true;
    m_model->reloadData();
}

void MainController::runControlCommand(const QString &command) {
    common::RunResult result = m_runner.runPrivilegedCapture(kControlTool, {command});
    if (!result.started()) {
        common::showRunFailure(window, result);
        return;
    }
    // Its error output leads the details; "printed nothing" only when it printed nothing at all.
    const QString output = result.text();
    const bool silent = output.isEmpty() && result.reason.isEmpty();
    result.details += silent ? QString(constants::kNoOutputDetail)
                      : output.isEmpty() ? QString()
                                         : constants::kOutputDetail + output;
    updateStatus();
    // The status shows what the service does now; the sheet tells why the command failed.
    common::showRunFailure(window, result,
                           {constants::kServiceErrorTitle, command == kCommandStart
                                                               ? constants::kStartFailedMessage
                                                               : constants::kStopFailedMessage});
}

void MainController::startPressed() {
    runControlCommand(kCommandStart);
}

void MainController::stopPressed() {
    runControlCommand(QLatin1StringView(paths::kCommandStop));
}

bool MainController::isRunning() {
    const common::RunResult status =
        m_runner.runPrivilegedCapture(kControlTool, {QLatin1StringView(paths::kCommandStatus)});
    if (!status.started()) {
        common::showRunFailure(window, status);
        return false;
    }
    return statusMeansRunning(status.text());
}

void MainController::updateStatus() {
    if (isRunning()) {
        statusLabel->setText(constants::kStatusRunning);
        startButton->setEnabled(false);
        stopButton->setEnabled(true);
    } else {
        statusLabel->setText(constants::kStatusNotRunning);
        startButton->setEnabled(true);
        stopButton->setEnabled(false);
    }
}

void MainController::addPressed() {
    const QString domain = trimmedDomain(domainfield->text());
    if (domain.isEmpty()) {
        showSheet(constants::kDomainErrorTitle, constants::kDomainBlankMessage);
        return;
    }
    if (const auto refusal = domainRefusal(domain)) {
        showSheet(constants::kDomainErrorTitle, *refusal);
        return;
    }
    domains.append(domain);
    domainfield->clear();
    m_model->reloadData();
    setEdited();
}

void MainController::deleteRow(int row) {
    if (row < 0 || row >= domains.size())
        return;
    domains.removeAt(row);
    m_model->reloadData();
    setEdited();
}

bool MainController::saveData() {
    if (!m_domainsLoaded) {
        showSheet(constants::kSaveErrorTitle, constants::kSaveNotLoadedMessage);
        return false;
    }
    const auto temp = common::PrivateTempFile::create(domainFileContents(domains));
    // The helper keeps the live file's owner, group and mode (root's, 644, for a new one).
    const common::RunResult saved =
        temp ? common::replaceRootFiles(m_runner, {{*temp, kDomainsConf}},
                                        std::nullopt)
             : common::tempFileFailure(errno);
    // Not started is the authorization error, any other failure the save error; the edited
    // mark stays in both cases.
    if (!saved.done()) {
        common::showRunFailure(window, saved,
                               {constants::kSaveErrorTitle, constants::kSaveFailedMessage});
        return false;
    }
    window->setWindowModified(false);
    return true;
}

void MainController::setStartupCheckboxFromFileSystem() {
    startupCheckbox->setCheckState(QFileInfo::exists(m_startupPaths.active) ? Qt::Checked
                                                                            : Qt::Unchecked);
}

void MainController::startupChanged() {
    const bool wantOn = startupCheckbox->checkState() == Qt::Checked;
    const common::RunResult switched =
        wantOn ? m_runner.runPrivilegedCapture(QLatin1StringView(paths::kToolCp),
                                               {QLatin1StringView(paths::kRecursiveForce),
                                                QLatin1StringView(paths::kStartupItemSource),
                                                QLatin1StringView(paths::kStartupItemsDir)})
               : m_runner.runPrivilegedCapture(QLatin1StringView(paths::kToolRm),
                                               {QLatin1StringView(paths::kRecursiveForce),
                                                QLatin1StringView(paths::kStartupItemActive)});
    // The box shows what the file system has, whatever the run did.
    setStartupCheckboxFromFileSystem();
    if (!switched.started()) {
        common::showRunFailure(window, switched);
        return;
    }
    const bool isOn = startupCheckbox->checkState() == Qt::Checked;
    if (isOn == wantOn)
        return;
    if (!wantOn)
        showSheet(constants::kStartupErrorTitle, constants::kStartupNotOffMessage);
    else if (!QFileInfo::exists(m_startupPaths.source))
        showSheet(constants::kStartupErrorTitle, constants::kStartupSourceMissingMessage);
    else
        showSheet(constants::kStartupErrorTitle, constants::kStartupNotOnMessage);
}

bool MainController::windowShouldClose() {
    return m_guard->windowShouldClose();
}

int MainController::applicationShouldTerminate() {
    return m_guard->applicationShouldTerminate();
}

int MainController::numberOfRowsInTableView() const {
    return static_cast<int>(domains.size());
}

QString MainController::tableViewObjectValueForTableColumnRow(const QString &, int row) const {
    return domains.value(row);
}

void MainController::setEdited() {
    window->setWindowModified(true);
}

void MainController::showSheet(const QString &title, const QString &message,
                               const QString &details) {
    platform::beginAlertSheet(window, title, message, details);
}

} // namespace daemonkeeper
