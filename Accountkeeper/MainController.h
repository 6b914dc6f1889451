// Accountkeeper's main controller: the user table, reload and save of the user files,
// the add, edit and delete actions, the operations the dialogs call, the toolbar, and
// the question asked before quitting with changes.
#pragma once

#include "CustomizableToolBar.h"
#include "DeletableTableView.h"
#include "FirstExposure.h"
#include "SourceTableModel.h"
#include "UnsavedChangesGuard.h"
#include "UserFiles.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;
class QSortFilterProxyModel;

namespace common {
class BusyWindow;
class PrivilegedRunner;
} // namespace common
namespace platform {
class WindowEvents;
}

namespace accountkeeper {

class AddUserController;
class EditUserController;
class MainWindow;

class MainController : public QObject,
                       public UserDirectory,
                       public common::TableSource,
                       public platform::ToolbarDelegate,
                       public common::DeleteTarget {
    Q_OBJECT
public:
    MainController(MainWindow &window, AddUserController &adduser, EditUserController &edituser,
                   common::PrivilegedRunner &runner);
    ~MainController() override;

    // Start-up: empty lists, the toolbar, the table, shortcuts; no privileged run.
    void awakeFromNib();
    // The first activation of the window: creates the authorization, then reads both user
    // files. When the authorization fails, it is tried again when the user returns to the
    // window (or asks for a reload), never on the activation that closes the error sheet.
    void windowDidBecomeMain();
    // Waiting for the user's return to try the authorization again.
    bool isWaitingForReturn() const;

    // Before the authorization exists, tries to create it first.
    void reloadData(QObject *sender);
    // Replaces both files; true when every step succeeded (the edited mark is cleared).
    bool saveData(QObject *sender);
    void addUser(QObject *sender);
    void editUser(QObject *sender); // the selected row
    void editUser();                // the row double-clicked last
    // Asks for confirmation of deleting the selected user; the user named in the question
    // is the one deleted on "OK", whatever happened to the list and selection meanwhile.
    void deleteUser(QObject *sender);
    void alertDidEndReturnCodeContextInfo(int returnCode);
    // The Delete key on the user table asks, as the delete action does.
    void deleteRow(int row) override;

    bool windowShouldClose();
    int applicationShouldTerminate();
    // The Quit command: the question, then the end of the program when it answers so.
    void terminate();

    int numberOfRowsInTableView() const override;
    QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const override;

    QStringList toolbarAllowedItemIdentifiers(platform::CustomizableToolBar *toolbar) override;
    QStringList toolbarDefaultItemIdentifiers(platform::CustomizableToolBar *toolbar) override;
    std::unique_ptr<platform::ToolbarItem> toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        platform::CustomizableToolBar *toolbar, const QString &itemIdentifier, bool flag) override;

    bool userExists(const QString &name) const override;
    bool aliasExists(const QString &name) const override;
    void addNewUser(UserEntry entry);
    void updateUser(UserEntry entry);

    const QList<UserEntry> &userList() const { return m_lists.data; }
    const QList<AliasPair> &aliasTable() const { return m_lists.aliasdata; }
    bool isFirstExposure() const { return m_exposure->isFirstExposure(); }
    common::SourceTableModel &tableModel() { return *m_model; }
    // What the user table shows: the rows of tableModel(), filtered and sorted as the user
    // asked; `data` keeps its order.
    QSortFilterProxyModel &userView() { return *m_userView; }
    // The position in `data` of the user at this row of the user table, or -1. Every
    // action on a row of the table finds its user through here.
    int userRow(int viewRow) const;
    int selectedUserRow() const;
    platform::CustomizableToolBar *toolbar() const { return m_toolbar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    void setUpUserView();
    // Edit and Delete can be chosen only while a user is selected.
    void updateRowActions();
    // Reads both files into the lists; false, with the error shown, when they were not read.
    bool loadUserFiles();
    void setEdited();

    // Outlets, owned by the window and the layout.
    common::DeletableTableView *maintable;
    MainWindow *window;
    QLabel *statustext;
    AddUserController *adduser;
    EditUserController *edituser;

    UserLists m_lists; // `data` and `aliasdata`
    // Until a reload succeeds the lists hold only what was typed, never the files'
    // content, so they must not be saved over the files.
    bool m_loaded = false;
    common::PrivilegedRunner &m_runner;

    int m_clickedRow = -1;
    // The user named in the open delete question, and its row when it was asked.
    std::optional<UserEntry> m_pendingDelete;
    int m_pendingDeleteRow = -1;
    common::SourceTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_userView = nullptr;
    platform::CustomizableToolBar *m_toolbar = nullptr;
    // Owned by the window, which outlives the controller: removed with the controller so
    // no event reaches a controller that is gone.
    QPointer<platform::WindowEvents> m_events;
    // The authorization, then the first load; Reload asks again while the authorization is
    // missing, and a first load that fails is read again only by Reload.
    std::unique_ptr<common::FirstExposure> m_exposure;
    std::unique_ptr<common::UnsavedChangesGuard> m_guard;
    // The window while a run holds it: busy, saying what runs, taking no input.
    std::unique_ptr<common::BusyWindow> m_busy;
};

} // namespace accountkeeper
