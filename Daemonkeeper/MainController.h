// Daemonkeeper's main controller: service control and status, the domain list and its
// file, the start-at-boot item, and the question asked before quitting with changes.
#pragma once

#include "DeletableTableView.h"
#include "FirstExposure.h"
#include "ServiceControl.h"
#include "SourceTableModel.h"
#include "UnsavedChangesGuard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace common {
class BusyWindow;
class PrivilegedRunner;
} // namespace common
namespace platform {
class WindowEvents;
}

namespace daemonkeeper {

class MainWindow;

// Where the start-at-boot item is looked for with the user's own rights. The copy and
// removal always name the fixed paths; tests point these at a scratch folder.
struct StartupItemPaths {
    QString source;
    QString active;
};

class MainController : public QObject, public common::DeleteTarget, public common::TableSource {
    Q_OBJECT
public:
    MainController(MainWindow &window, common::PrivilegedRunner &runner);
    // Test-only: the start-at-boot item at other paths.
    MainController(MainWindow &window, common::PrivilegedRunner &runner,
                   StartupItemPaths startupPaths);
    ~MainController() override;

    // Start-up: no privileged run; the start-at-boot checkbox from the file system.
    void awakeFromNib();
    // The first activation of the window: obtains the authorization, then reads the
    // domains file. When either fails, the step is tried again when the user returns to
    // the window, never on the activation that closes the error sheet.
    void windowDidBecomeMain();
    // Waiting for the user's return to try the authorization or the read again.
    bool isWaitingForReturn() const;

    void startPressed();
    void stopPressed();
    void updateStatus();
    bool isRunning();

    void addPressed();
    void deleteRow(int row) override;
    // Replaces the domains file with the list; true when the file was replaced.
    bool saveData();

    void startupChanged();

    bool windowShouldClose();
    int applicationShouldTerminate();

    int numberOfRowsInTableView() const override;
    QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const override;

    const QStringList &domainList() const { return domains; }
    bool domainsLoaded() const { return m_domainsLoaded; }
    common::SourceTableModel &tableModel() { return *m_model; }

private:
    void connectControls();
    // Reads the domains file into the list; false, with the error shown, when it was not read.
    bool loadDomains();
    // After a start or stop: the status refreshed when the control tool ran, and why it
    // failed (`failedMessage`, with the result's details) or why it did not run.
    void showControlResult(const common::RunResult &result, const QString &failedMessage);
    void setStartupCheckboxFromFileSystem();
    void setEdited();
    // `details`, when given, is what else is known: the sheet's detailed text.
    void showSheet(const QString &title, const QString &message, const QString &details = {});

    // Outlets, owned by the window.
    QPushButton *startButton;
    QPushButton *stopButton;
    QCheckBox *startupCheckbox;
    QLabel *statusLabel;
    MainWindow *window;
    common::DeleteTableView *domaintable;
    QPushButton *adddomainbutton;
    QLineEdit *domainfield;

    common::PrivilegedRunner &m_runner;
    ServiceControl m_service;
    QStringList domains;
    // Until a read of the file succeeds the list holds only what was added meanwhile,
    // never the file's content, so it must not be saved over the file.
    bool m_domainsLoaded = false;

    StartupItemPaths m_startupPaths;
    common::SourceTableModel *m_model;
    // Owned by the window, which outlives the controller: removed with the controller so
    // no event reaches a controller that is gone.
    QPointer<platform::WindowEvents> m_events;
    // The authorization, then the domains file; a step that fails is tried again at the
    // user's next return, until the file is read.
    std::unique_ptr<common::FirstExposure> m_exposure;
    std::unique_ptr<common::UnsavedChangesGuard> m_guard;
    // The window while a run holds it: busy, saying what runs, taking no input.
    std::unique_ptr<common::BusyWindow> m_busy;
};

} // namespace daemonkeeper
