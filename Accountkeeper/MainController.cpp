// Accountkeeper's main controller.
#include "MainController.h"

#include "AccountkeeperConstants.h"
#include "AddUserController.h"
#include "BusyWindow.h"
#include "EditUserController.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "NamedImages.h"
#include "PrivilegedRunner.h"
#include "RunFailureSheet.h"
#include "UserFileSync.h"
#include "WindowEvents.h"
#include "accountkeeper/ui_MainWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <limits>

namespace accountkeeper {
namespace {

constexpr Text kUsernameColumnTitle{QT_TRANSLATE_NOOP("Accountkeeper", "User Name")};
constexpr Text kAliasesColumnTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Aliases")};
const QKeySequence kSaveShortcut(QStringLiteral("Ctrl+S"));
const QList<QKeySequence> kReloadShortcuts{QKeySequence(QStringLiteral("Ctrl+R")),
                                           QKeySequence(Qt::Key_F5)};
const QKeySequence kAddShortcut(QStringLiteral("Ctrl+N"));
const QKeySequence kQuitShortcut(QStringLiteral("Ctrl+Q"));

// A count for a counted text, whose counts are ints; a larger one reads as the largest.
int countOf(qsizetype n) {
    return int(std::min<qsizetype>(n, std::numeric_limits<int>::max()));
}

} // namespace

// Only the outlets and collaborators are stored here; the model, views and helpers are built in
// awakeFromNib.
MainController::MainController(MainWindow &mainWindow, AddUserController &addController,
                               EditUserController &editController, common::PrivilegedRunner &runner)
    : maintable(mainWindow.ui().maintable)
    , window(&mainWindow)
    , statustext(mainWindow.ui().statustext)
    , adduser(&addController)
    , edituser(&editController)
    , m_runner(runner) {}

// Deleting the window events object stops its callbacks from reaching this controller once it is
// gone, and removing the filter keeps the table from sending key presses to it.
MainController::~MainController() {
    delete m_events;
    maintable->removeEventFilter(this);
}

// The lists start empty, so the table shows no rows until the first load succeeds; the model must
// exist before setUpUserView puts the sorting proxy on it.
void MainController::awakeFromNib() {
    m_lists = {};

    m_model = new common::SourceTableModel(
        *this, {{kUsernameKey, kUsernameColumnTitle}, {kAliasesKey, kAliasesColumnTitle}}, this);
    setUpUserView();
    maintable->setDeleteObject(this);
    // The clicked index is a view row (sorted and filtered), so it is mapped to its place in the
    // list before editUser() reads it.
    connect(maintable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        m_clickedRow = userRow(index.row());
        editUser();
    });
    maintable->installEventFilter(this);

    m_toolbar = new platform::CustomizableToolBar(kToolbarIdentifier, window);
    m_toolbar->setDelegate(this);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    m_toolbar->attachTo(window);

    m_busy = std::make_unique<common::BusyWindow>(window, m_runner, statustext);
    m_guard = std::make_unique<common::UnsavedChangesGuard>(
        window, common::GuardTexts{kGuardTitle, kGuardMessage}, [this] { return saveData(this); });
    auto *events = new platform::WindowEvents(window);
    events->onActivated([this] { windowDidBecomeMain(); });
    events->onCloseRequested([this] { return windowShouldClose(); });
    m_events = events;
    // The first load runs through this object when the window is first exposed; with OnRequest a
    // failed first load is tried again only when asked, which reloadData does by calling step().
    m_exposure = std::make_unique<common::FirstExposure>(
        window, m_runner, [this] { return loadUserFiles(); }, common::LoadRetry::OnRequest);

    connectControls();
}

void MainController::connectControls() {
    const Ui::MainWindow &ui = window->ui();
    connect(ui.addButton, &QPushButton::clicked, this, [this] { addUser(this); });
    connect(ui.editButton, &QPushButton::clicked, this, [this] { editUser(this); });
    connect(ui.deleteButton, &QPushButton::clicked, this, [this] { deleteUser(this); });

    // Reload answers both Ctrl+R and F5.
    ui.actionReload->setShortcuts(kReloadShortcuts);
    ui.actionSave->setShortcut(kSaveShortcut);
    ui.actionAdd->setShortcut(kAddShortcut);
    // Set explicitly: some platforms have no standard Quit shortcut.
    ui.actionQuit->setShortcut(kQuitShortcut);
    ui.actionQuit->setMenuRole(QAction::QuitRole);
    connect(ui.actionReload, &QAction::triggered, this, [this] { reloadData(this); });
    connect(ui.actionSave, &QAction::triggered, this, [this] { saveData(this); });
    connect(ui.actionAdd, &QAction::triggered, this, [this] { addUser(this); });
    connect(ui.actionEdit, &QAction::triggered, this, [this] { editUser(this); });
    connect(ui.actionDelete, &QAction::triggered, this, [this] { deleteUser(this); });
    connect(ui.actionQuit, &QAction::triggered, this, [this] { terminate(); });
}

void MainController::setUpUserView() {
    // Filtering and sorting change only the view: `data`, and so the files, keep their
    // order. With no sort column the table shows the list's order.
    m_userView = new QSortFilterProxyModel(this);
    m_userView->setSourceModel(m_model);
    m_userView->setFilterKeyColumn(-1); // the user name and the aliases
    m_userView->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_userView->setSortCaseSensitivity(Qt::CaseInsensitive);
    maintable->setModel(m_userView);
    QHeaderView *header = maintable->horizontalHeader();
    header->setSortIndicatorClearable(true); // a third click goes back to the list's order
    // Column -1 means no sort, so the table starts in the list's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    maintable->setSortingEnabled(true);

    QLineEdit *filter = window->ui().userfilter;
    connect(filter, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The selected user stays selected while shown; no other user is selected in its
        // place when the filter hides it.
        const int selected = selectedUserRow();
        m_userView->setFilterFixedString(text);
        // `selected` is a list row, or -1 when nothing was selected; -1 or a row the filter now
        // hides maps to an invalid index, and the selection is cleared.
        const QModelIndex shown = m_userView->mapFromSource(m_model->index(selected, 0));
        if (shown.isValid())
            maintable->selectRow(shown.row());
        else
            maintable->clearSelection();
    });
    // Find moves to the filter and selects its text, so typing replaces the old filter.
    auto *find = new QShortcut(QKeySequence::Find, window);
    connect(find, &QShortcut::activated, filter, [filter] {
        filter->setFocus(Qt::ShortcutFocusReason);
        filter->selectAll();
    });

    // The selection model tells of a selected row that a filter hides before the row is
    // gone: look again once it is.
    connect(maintable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainController::updateRowActions);
    connect(m_userView, &QAbstractItemModel::modelReset, this, &MainController::updateRowActions);
    connect(m_userView, &QAbstractItemModel::rowsRemoved, this, &MainController::updateRowActions);
    connect(m_userView, &QAbstractItemModel::layoutChanged, this,
            &MainController::updateRowActions);
    updateRowActions();
}

// Maps a row of the shown table to the row in `data`, or -1: for an invalid view row such as -1
// when nothing is selected, and for a row beyond the end of `data`. Example: with the list sorted
// by name, view row 0 may map to list row 4.
int MainController::userRow(int viewRow) const {
    const QModelIndex shown = m_userView->index(viewRow, 0);
    if (!shown.isValid())
        return -1;
    const int row = m_userView->mapToSource(shown).row();
    return row < m_lists.data.size() ? row : -1;
}

int MainController::selectedUserRow() const {
    return userRow(maintable->selectedRow());
}

// Edit and Delete, as buttons and as menu actions, are enabled only while a shown row maps to a
// user.
void MainController::updateRowActions() {
    const bool selected = selectedUserRow() >= 0;
    const Ui::MainWindow &ui = window->ui();
    ui.editButton->setEnabled(selected);
    ui.deleteButton->setEnabled(selected);
    ui.actionEdit->setEnabled(selected);
    ui.actionDelete->setEnabled(selected);
}

void MainController::windowDidBecomeMain() {
    m_exposure->windowDidBecomeMain();
}

bool MainController::isWaitingForReturn() const {
    return m_exposure->isWaitingForReturn();
}

// While the first exposure has not loaded yet, e.g. after the authorization was refused, Reload
// goes through its retry instead of reading directly.
void MainController::reloadData(QObject *) {
    if (m_exposure->isFirstExposure()) {
        // Reload asks for the authorization again; the load follows when it is given.
        m_exposure->step();
        return;
    }
    loadUserFiles();
}

// The files are read into fresh lists; on a failure the shown lists and the loaded flag are left
// as they were, so the table keeps its previous data. The busy task is held until the method
// returns.
bool MainController::loadUserFiles() {
    const auto busy = m_busy->task(kStatusReading);
    UserLists lists;
    LinesNotKept notKept;
    if (const common::RunResult read = readUserFiles(m_runner, lists, notKept); !read.done()) {
        common::showRunFailure(window, read, {kReadErrorTitle, kReadErrorMessage});
        return false;
    }
    m_lists = std::move(lists);
    m_loaded = true;
    m_model->reloadData();
    // Example: 12 entries show "12 Users".
    statustext->setText(QString::number(m_lists.data.size()) + kUsersStatusSuffix);
    // Told before a save, not after: what the files hold that the save will not write.
    QStringList notes;
    if (notKept.users > 0)
        notes.append(kUsersNotKeptText.counted(countOf(notKept.users)));
    if (notKept.aliases > 0)
        notes.append(kAliasesNotKeptText.counted(countOf(notKept.aliases)));
    QLabel *notKeptText = window->ui().notkepttext;
    // Each note takes one line, and the label is hidden when there is no note.
    notKeptText->setText(notes.join(u'\n'));
    notKeptText->setVisible(!notes.isEmpty());
    return true;
}

// Saving before any successful load is refused, so empty lists never replace the files. The result
// is true only when the files were written, and only then is the modified mark cleared.
bool MainController::saveData(QObject *) {
    if (!m_loaded) {
        platform::beginAlertSheet(window, kSaveErrorTitle, kSaveNotLoadedMessage);
        return false;
    }
    const auto busy = m_busy->task(kStatusSaving);
    const common::RunResult saved = writeUserFiles(m_runner, m_lists);
    if (!saved.done()) {
        // A failure to write the temporary files gets its own message; every other failed step
        // gets the general one.
        common::showRunFailure(window, saved,
                               {kSaveErrorTitle, saved.outcome == common::RunOutcome::NoTempFile
                                                     ? kSaveTempErrorMessage
                                                     : kSaveStepErrorMessage});
        return false;
    }
    window->setWindowModified(false);
    return true;
}

void MainController::addUser(QObject *) {
    adduser->reopen();
}

void MainController::editUser(QObject *) {
    const int row = selectedUserRow();
    // editUser(QObject *) uses the selected row; editUser() below uses the row last
    // double-clicked.
    if (row >= 0)
        edituser->startEdit(m_lists.data.at(row));
}

void MainController::editUser() {
    if (m_clickedRow >= 0 && m_clickedRow < m_lists.data.size())
        edituser->startEdit(m_lists.data.at(m_clickedRow));
}

// The entry and its row are copied because the confirmation sheet is not modal: its answer comes
// later, after the lists may have changed.
void MainController::deleteUser(QObject *) {
    const int row = selectedUserRow();
    if (row < 0)
        return;
    m_pendingDelete = m_lists.data.at(row);
    m_pendingDeleteRow = row;
    platform::beginConfirmSheet(
        window, kDeleteQuestionStart + m_pendingDelete->username + kDeleteQuestionEnd,
        kDeleteInformative,
        [this](int returnCode) { alertDidEndReturnCodeContextInfo(returnCode); });
}

void MainController::alertDidEndReturnCodeContextInfo(int returnCode) {
    // Taking the pending entry out first means a second answer to the same question finds nothing
    // and does nothing.
    const std::optional<UserEntry> asked = std::exchange(m_pendingDelete, std::nullopt);
    if (returnCode != platform::kAlertFirstButtonReturn || !asked)
        return;
    // The dialogs are not blocked by the question: a user added or edited meanwhile resets
    // the table and its selection, and a reload may have dropped the user. Delete the user
    // named in the question: at its row when it is still there, else the same entry
    // elsewhere, else an entry of that name; nothing else.
    const auto &data = m_lists.data;
    qsizetype row = -1;
    if (m_pendingDeleteRow >= 0 && m_pendingDeleteRow < data.size() &&
        data.at(m_pendingDeleteRow).username == asked->username)
        row = m_pendingDeleteRow;
    if (row < 0)
        row = data.indexOf(*asked);
    if (row < 0) {
        const auto named = std::find_if(data.cbegin(), data.cend(), [&](const UserEntry &entry) {
            return entry.username == asked->username;
        });
        if (named != data.cend())
            row = named - data.cbegin();
    }
    if (row < 0) {
        platform::beginAlertSheet(window, kDeleteErrorTitle,
                                  kUpdateMissingMessageStart + asked->username +
                                      kDeleteMissingMessageEnd);
        return;
    }
    // The user's alias pairs stay in the table and are written by the next save.
    m_lists.data.removeAt(row);
    setEdited();
}

// The Delete key ignores the given row and runs the usual delete of the selected user, with its
// question.
void MainController::deleteRow(int) {
    deleteUser(this);
}

bool MainController::windowShouldClose() {
    return m_guard->windowShouldClose();
}

int MainController::applicationShouldTerminate() {
    return m_guard->applicationShouldTerminate();
}

void MainController::terminate() {
    m_guard->requestTermination();
}

int MainController::numberOfRowsInTableView() const {
    return static_cast<int>(m_lists.data.size());
}

// A row outside the list gives an empty value; every other column is read from the entry by its
// key.
QString MainController::tableViewObjectValueForTableColumnRow(const QString &column,
                                                              int row) const {
    if (row < 0 || row >= m_lists.data.size())
        return {};
    // Passwords are kept but never shown.
    if (column == kPasswordKey)
        return {};
    return entryValue(m_lists.data.at(row), column);
}

// Besides the two actions, the separator, spaces and Customize items may be placed by the user;
// the default bar has only Reload, Save and a flexible space.
QStringList MainController::toolbarAllowedItemIdentifiers(platform::CustomizableToolBar *) {
    return {platform::kToolbarSeparatorItemIdentifier,
            platform::kToolbarSpaceItemIdentifier,
            platform::kToolbarFlexibleSpaceItemIdentifier,
            platform::kToolbarCustomizeToolbarItemIdentifier,
            kReloadItemIdentifier,
            kSaveItemIdentifier};
}

QStringList MainController::toolbarDefaultItemIdentifiers(platform::CustomizableToolBar *) {
    return {kReloadItemIdentifier, kSaveItemIdentifier,
            platform::kToolbarFlexibleSpaceItemIdentifier};
}

std::unique_ptr<platform::ToolbarItem>
MainController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    platform::CustomizableToolBar *, const QString &itemIdentifier, bool) {
    // An identifier other than the two actions gets an item with only its identifier set.
    auto item = std::make_unique<platform::ToolbarItem>(itemIdentifier);
    if (itemIdentifier == kReloadItemIdentifier) {
        item->label = item->paletteLabel = kReloadItemLabel;
        item->image = platform::imageNamed(kReloadImage);
        item->action = [this] { reloadData(this); };
    } else if (itemIdentifier == kSaveItemIdentifier) {
        item->label = item->paletteLabel = kSaveItemLabel;
        item->image = platform::imageNamed(kSaveImage);
        item->action = [this] { saveData(this); };
    }
    return item;
}

// The alias editors use this controller as their directory, so these answers come from the lists
// as edited, including changes not yet saved.
bool MainController::userExists(const QString &name) const {
    return m_lists.userExists(name);
}

bool MainController::aliasExists(const QString &name) const {
    return m_lists.aliasExists(name);
}

void MainController::addNewUser(UserEntry entry) {
    m_lists.addNewUser(std::move(entry));
    setEdited();
}

// The name is copied before the entry is moved, so the refusal message can still show it.
void MainController::updateUser(UserEntry entry) {
    const QString name = entry.username;
    if (!m_lists.updateUser(std::move(entry))) {
        // Deleted or reloaded away while the dialog was open: never put in another
        // user's place, and not brought back unasked.
        platform::beginAlertSheet(window, kUpdateErrorTitle,
                                  kUpdateMissingMessageStart + name + kUpdateMissingMessageEnd);
        return;
    }
    setEdited();
}

// Marks the window as modified and reloads the model, after which the proxy resets and the row
// actions are updated.
void MainController::setEdited() {
    window->setWindowModified(true);
    m_model->reloadData();
}

bool MainController::eventFilter(QObject *watched, QEvent *event) {
    // Return on the user table edits the selected user.
    if (watched == maintable && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            editUser(this);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace accountkeeper
