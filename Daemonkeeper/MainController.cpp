// Daemonkeeper's main controller.
#include "MainController.h"

#include "AdminPaths.h"
#include "BusyWindow.h"
#include "DaemonkeeperConstants.h"
#include "DomainFile.h"
#include "DomainFileSync.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "RunFailureSheet.h"
#include "ServiceStatus.h"
#include "WindowEvents.h"
#include "daemonkeeper/ui_MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <limits>

namespace daemonkeeper {

namespace {

namespace paths = common::paths;

StartupItemPaths fixedStartupItemPaths() {
    // The live paths from the admin kit, used by the public constructor.
    return {QLatin1StringView(paths::kStartupItemSource),
            QLatin1StringView(paths::kStartupItemActive)};
}

} // namespace

MainController::MainController(MainWindow &mainWindow, common::PrivilegedRunner &runner)
    : MainController(mainWindow, runner, fixedStartupItemPaths()) {}

// Parented to the window as a QObject, so the window's deletion deletes the controller.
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
    , m_service(runner)
    , m_startupPaths(std::move(startupPaths))
    , m_model(new common::SourceTableModel(
          *this, {{constants::kDomainColumnIdentifier, constants::kDomainColumnTitle}}, this))
    , m_busy(std::make_unique<common::BusyWindow>(window, runner, statusLabel)) {
    // The guard saves through saveData, so a failed save returns false to it with the error
    // already shown.
    m_guard = std::make_unique<common::UnsavedChangesGuard>(
        window,
        common::GuardTexts{QString(constants::kGuardTitle), QString(constants::kGuardMessage)},
        [this] { return saveData(); });
    domaintable->setModel(m_model);
    // Rows removed in the table reach deleteRow, which checks the row itself.
    domaintable->setDeleteObject(this);
    connectControls();
}

MainController::~MainController() {
    // m_events is a QPointer: when the window has already destroyed the events object it is null
    // and nothing is deleted.
    delete m_events;
}

void MainController::connectControls() {
    auto &ui = window->ui();
    connect(startButton, &QPushButton::clicked, this, &MainController::startPressed);
    connect(stopButton, &QPushButton::clicked, this, &MainController::stopPressed);
    connect(ui.refreshButton, &QPushButton::clicked, this, &MainController::updateStatus);
    // Only the user's clicks apply a change; setting the box from the file system does not.
    connect(startupCheckbox, &QCheckBox::clicked, this, &MainController::startupChanged);
    connect(adddomainbutton, &QPushButton::clicked, this, &MainController::addPressed);
    // Return in the field adds just as the button does.
    connect(domainfield, &QLineEdit::returnPressed, this, &MainController::addPressed);
    connect(ui.saveButton, &QPushButton::clicked, this, [this] { saveData(); });
    connect(ui.actionSave, &QAction::triggered, this, [this] { saveData(); });
    connect(ui.actionQuit, &QAction::triggered, this, [this] { m_guard->requestTermination(); });

    // Parented to the window, which deletes it unless the destructor does first.
    auto *events = new platform::WindowEvents(window);
    events->onActivated([this] { windowDidBecomeMain(); });
    events->onCloseRequested([this] { return windowShouldClose(); });
    m_events = events;
    // loadDomains reports false after a failed read, which with LoadRetry::OnReturn leaves the
    // read to be tried again at the user's return.
    m_exposure = std::make_unique<common::FirstExposure>(
        window, m_runner, [this] { return loadDomains(); }, common::LoadRetry::OnReturn);
}

void MainController::awakeFromNib() {
    setStartupCheckboxFromFileSystem();
}

void MainController::windowDidBecomeMain() {
    m_exposure->windowDidBecomeMain();
}

bool MainController::isWaitingForReturn() const {
    return m_exposure->isWaitingForReturn();
}

bool MainController::loadDomains() {
    const auto busy = m_busy->task(constants::kStatusReading);
    QStringList fromFile;
    qsizetype notKept = 0;
    // On failure the list and m_domainsLoaded are left alone, so entries added so far stay and
    // saving stays refused.
    if (const common::RunResult read = readDomainFile(m_runner, fromFile, notKept); !read.done()) {
        common::showRunFailure(window, read,
                               {constants::kReadErrorTitle, constants::kReadFailedMessage});
        return false;
    }
    // Entries added before the file could be read follow the file's, in their order.
    domains = fromFile + domains;
    m_domainsLoaded = true;
    m_model->reloadData();
    // Told before a save, not after: the comments the save will not write back.
    QLabel *notKeptText = window->ui().notkepttext;
    // The count, capped at the largest int, feeds the %n plural: 3 gives "3 line(s) …", while 0
    // empties and hides the label.
    notKeptText->setText(notKept > 0
                             ? constants::kDomainsNotKeptText.counted(int(
                                   std::min<qsizetype>(notKept, std::numeric_limits<int>::max())))
                             : QString());
    notKeptText->setVisible(notKept > 0);
    return true;
}

void MainController::showControlResult(const common::RunResult &result,
                                       const QString &failedMessage) {
    // When the control tool did not run there is no status to refresh, and only the run failure is
    // shown.
    if (!result.started()) {
        common::showRunFailure(window, result);
        return;
    }
    updateStatus();
    // The status shows what the service does now; the sheet tells why the command failed.
    common::showRunFailure(window, result, {constants::kServiceErrorTitle, failedMessage});
}

void MainController::startPressed() {
    const auto busy = m_busy->task(constants::kStatusStarting);
    showControlResult(m_service.start(), constants::kStartFailedMessage);
}

void MainController::stopPressed() {
    const auto busy = m_busy->task(constants::kStatusStopping);
    showControlResult(m_service.stop(), constants::kStopFailedMessage);
}

bool MainController::isRunning() {
    const common::RunResult status = m_service.status();
    // A status run that did not start shows its sheet and counts as not running, which enables
    // Start.
    if (!status.started()) {
        common::showRunFailure(window, status);
        return false;
    }
    return statusMeansRunning(status.text());
}

void MainController::updateStatus() {
    const auto busy = m_busy->task(constants::kStatusChecking);
    // Start and Stop are enabled opposite each other, so only the action that would change the
    // state can be pressed.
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
    // Trimmed before the checks and the append, so " a.org " is stored as "a.org".
    const QString domain = trimmedDomain(domainfield->text());
    if (domain.isEmpty()) {
        showSheet(constants::kDomainErrorTitle, constants::kDomainBlankMessage);
        return;
    }
    // Blank is checked first: domainRefusal is written for trimmed, non-empty text.
    if (const auto refusal = domainRefusal(domain)) {
        showSheet(constants::kDomainErrorTitle, *refusal);
        return;
    }
    // No duplicate check: the same domain can be added twice.
    domains.append(domain);
    domainfield->clear();
    m_model->reloadData();
    setEdited();
}

void MainController::deleteRow(int row) {
    // A row outside the list, such as a stale one from the view, is ignored and nothing is marked
    // edited.
    if (row < 0 || row >= domains.size())
        return;
    domains.removeAt(row);
    m_model->reloadData();
    setEdited();
}

bool MainController::saveData() {
    // Checked before the busy task, so no privileged run starts for a save that is refused.
    if (!m_domainsLoaded) {
        showSheet(constants::kSaveErrorTitle, constants::kSaveNotLoadedMessage);
        return false;
    }
    const auto busy = m_busy->task(constants::kStatusSaving);
    const common::RunResult saved = writeDomainFile(m_runner, domains);
    // Not started is the authorization error, any other failure the save error; the edited
    // mark stays in both cases.
    if (!saved.done()) {
        common::showRunFailure(window, saved,
                               {constants::kSaveErrorTitle, constants::kSaveFailedMessage});
        return false;
    }
    // Only a replaced file clears the edited mark.
    window->setWindowModified(false);
    return true;
}

void MainController::setStartupCheckboxFromFileSystem() {
    startupCheckbox->setCheckState(QFileInfo::exists(m_startupPaths.active) ? Qt::Checked
                                                                            : Qt::Unchecked);
}

void MainController::startupChanged() {
    // The click has already flipped the box, so its state is the one the user asked for.
    const bool wantOn = startupCheckbox->checkState() == Qt::Checked;
    const auto busy =
        m_busy->task(wantOn ? constants::kStatusStartupOn : constants::kStatusStartupOff);
    const common::RunResult switched =
        wantOn ? m_service.copyStartupItem() : m_service.removeStartupItem();
    // The box shows what the file system has, whatever the run did.
    setStartupCheckboxFromFileSystem();
    // The box is already reset; a run that did not start gets only its failure sheet.
    if (!switched.started()) {
        common::showRunFailure(window, switched);
        return;
    }
    const bool isOn = startupCheckbox->checkState() == Qt::Checked;
    // Success is judged by the item's presence, not by the run's outcome: asking for on and then
    // finding the active item counts as done.
    if (isOn == wantOn)
        return;
    // Which sheet: off failed; on failed with the source item missing; on failed otherwise.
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
    // The list's qsizetype size narrowed to the int the model interface takes.
    return static_cast<int>(domains.size());
}

QString MainController::tableViewObjectValueForTableColumnRow(const QString &, int row) const {
    // value() gives an empty string for a row outside the list.
    return domains.value(row);
}

void MainController::setEdited() {
    // Marks the window modified; Qt shows this where the title holds the [*] placeholder.
    window->setWindowModified(true);
}

void MainController::showSheet(const QString &title, const QString &message,
                               const QString &details) {
    platform::beginAlertSheet(window, title, message, details);
}

} // namespace daemonkeeper
