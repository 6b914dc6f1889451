// The log window's controller.
#include "MainController.h"

#include "HighlightDelegate.h"
#include "JournalviewerConstants.h"
#include "LogTableModel.h"
#include "ui_MainWindow.h"

#include <MessageBoxes.h>
#include <NamedImages.h>
#include <Translations.h>
#include <WindowEvents.h>

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace journalviewer {
namespace {

// A count for a plural text (whose counts are ints); a larger one reads as the largest.
int count(std::size_t n) {
    // Clamps to the largest int rather than wrapping: 3,000,000,000 skipped lines read as
    // 2,147,483,647, where a plain cast would give a negative count.
    return int(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

// The detail pane shows a value whole up to this many characters; laying out a line of
// hundreds of megabytes would stall the window. Copying takes the whole value.
constexpr qsizetype kMaxDetailCharacters = 1'000'000;

// Titles in kColumnTitles order, so column i of the model is titled by the i-th title and matches
// the i-th identifier in kColumnIdentifiers.
QStringList columnTitles() {
    QStringList titles;
    for (const Text &title : kColumnTitles)
        titles.append(title);
    return titles;
}

// The time column is as wide as the time stamps of this many entries at either end of
// the log, in the bold of an error row, or its title, whichever is wider.
constexpr std::size_t kTimeSampleEntries = 64;
// Starting widths in pixels for columns 1 and 2; the header is Interactive, so the user may drag
// them afterwards.
constexpr int kLevelWidth = 80;
constexpr int kComponentWidth = 110;
// Added to the font's line height to give the fixed height of every row.
constexpr int kRowPadding = 6;

} // namespace

MainController::MainController()
    : MainController(kLogPath) {}

// m_log is built from the path here, but nothing is read until the window is first activated
// (windowDidBecomeMain).
MainController::MainController(const QString &logPath)
    : m_log(logPath) {
    // Before the window is made, so its texts come translated.
    platform::installTranslations(QStringLiteral("Journalviewer"));
    // The window must exist before setupUi fills it. The raw pointers below alias widgets the form
    // made as the window's children, and they must all be set before wireWindow, which uses them.
    m_window = std::make_unique<QMainWindow>();
    m_ui = std::make_unique<Ui::MainWindow>();
    m_ui->setupUi(m_window.get());
    maintable = m_ui->maintable;
    pbar = m_ui->pbar;
    ptext = m_ui->ptext;
    window = m_window.get();
    searchItemView = m_ui->searchItemView;
    wireWindow();
}

MainController::~MainController() = default;

void MainController::wireWindow() {
    // The search view belongs in the toolbar, not in the window's body.
    searchItemView->setParent(window);
    // Hidden here, since the toolbar item factory takes this widget as the search item's view.
    searchItemView->setFocusProxy(m_ui->searchField); // the item label's access key lands here
    searchItemView->hide();

    // The model only reads m_log's shown list and is parented to the controller. setModel also
    // replaces the table's selection model, so anything connected to selectionModel() must be
    // connected after this line.
    m_model = new LogTableModel(m_log, kColumnIdentifiers, columnTitles(), this);
    // The model takes the level colours from this table's palette rather than the application's.
    m_model->setTableView(maintable);
    maintable->setModel(m_model);
    maintable->setItemDelegate(new HighlightDelegate(maintable));
    // Uniform row heights: the table never measures rows, however many there are.
    auto *rows = maintable->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Every row gets the same height from the font, so scrolling a log of millions of rows costs
    // nothing per row.
    rows->setDefaultSectionSize(maintable->fontMetrics().height() + kRowPadding);
    rows->hide();
    auto *columns = maintable->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    // Measures sample time stamps from whatever m_log holds now; with no entries, both loops
    // measure nothing and the title's size hint decides. The event filter then refits the column
    // whenever the table's font changes.
    fitTimeColumn();
    maintable->installEventFilter(this);
    columns->resizeSection(1, kLevelWidth);
    columns->resizeSection(2, kComponentWidth);

    // Keyboard forms of the toolbar's items, named like them for screen readers.
    auto *find = new QAction(kSearchLogLabel, window);
    // Keeps the platform's own find keys and adds Ctrl+F only when it is missing, so the same key
    // is never bound twice.
    QList<QKeySequence> findKeys = QKeySequence::keyBindings(QKeySequence::Find);
    if (!findKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_F)))
        findKeys.append(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcuts(findKeys);
    connect(find, &QAction::triggered, this, [this] {
        searchField()->setFocus(Qt::ShortcutFocusReason);
        searchField()->selectAll();
    });
    window->addAction(find);

    auto *reload = new QAction(kReloadLogMenuText, window);
    reload->setIconText(kReloadLogLabel);
    reload->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(reload, &QAction::triggered, this, &MainController::reloadData);
    window->addAction(reload);

    // The window is the program's only one: closing it ends the program, as quitting does.
    auto *close = new QAction(kCloseWindowMenuText, window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
    auto *quit = new QAction(kQuitMenuText, window);
    quit->setObjectName(QStringLiteral("quit"));
    // Set, not taken from the platform's standard keys: some platforms have none for Quit.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    window->addAction(quit);
    auto *file = window->menuBar()->addMenu(kFileMenuTitle);
    file->addAction(reload);
    file->addSeparator();
    file->addAction(close);
    file->addAction(quit);

    // WidgetWithChildrenShortcut makes Ctrl+C copy rows only while the table has focus; in the
    // search field it still copies the field's text.
    auto *copy = new QAction(maintable);
    copy->setShortcuts(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &MainController::copySelectedRows);
    maintable->addAction(copy);

    // The bar shows only while a load runs; its place is kept, so the status line does not
    // move when it comes and goes.
    QSizePolicy barPolicy = pbar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    pbar->setSizePolicy(barPolicy);
    pbar->hide();

    // Every keystroke refilters; showCounts then refreshes the labels for the new shown list.
    connect(searchField(), &QLineEdit::textChanged, this,
            [this] { controlTextDidChange(searchField()); });
    // followLog returns at once unless following is on, so this signal only matters while it is.
    connect(&m_log, &FilteredLog::logChanged, this, &MainController::followLog);
    // The log was cut under the table (rotated by copy and truncate): read it as it is now.
    connect(&m_log, &FilteredLog::textCut, this, &MainController::reloadData);
    // Runs after setModel above, because it connects to the table's current selection model, which
    // setModel replaced.
    wireNewActions();
    auto *events = new platform::WindowEvents(window);
    events->onActivated([this] { windowDidBecomeMain(); });
}

// setDefaultAction ties the button's text, checked state and triggering to the action. The toolbar
// and the menu therefore show and change the same state.
QToolButton *MainController::toolButtonFor(QAction *action) {
    auto *button = new QToolButton(window);
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->hide(); // shown by the toolbar while its item is placed
    return button;
}

void MainController::wireNewActions() {
    m_levelText = m_ui->leveltext;
    m_skippedText = m_ui->skippedtext;
    m_followText = m_ui->followtext;
    m_followText->hide();
    m_noteText = m_ui->notetext;
    m_noteText->hide();
    m_detailView = m_ui->detailview;
    m_detailView->hide();
    // Empty until the first filter: hidden, as a label says nothing then.
    m_levelText->hide();
    m_skippedText->hide();

    // The menu's text carries the access key; buttons and toolbar labels show the plain label.
    auto makeToggle = [this](const QString &label, const QString &menuText, const QString &name,
                             const QKeySequence &key) {
        // Menus, shortcuts and toolbar buttons all toggle this one action. Its toggled signal also
        // fires when a setter calls setChecked, which is why each setter returns early once its
        // state already matches.
        auto *action = new QAction(menuText, window);
        action->setIconText(label);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setShortcut(key);
        window->addAction(action);
        return action;
    };
    m_followAction = makeToggle(kFollowLogLabel, kFollowLogMenuText, QStringLiteral("followLog"),
                                QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(m_followAction, &QAction::toggled, this, &MainController::setFollowing);
    m_ignoreCaseAction =
        makeToggle(kIgnoreCaseLabel, kIgnoreCaseMenuText, QStringLiteral("ignoreCase"),
                   QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_ignoreCaseAction, &QAction::toggled, this, &MainController::setIgnoreCase);
    m_detailAction = makeToggle(kShowDetailLabel, kShowDetailMenuText, QStringLiteral("showDetail"),
                                QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(m_detailAction, &QAction::toggled, this, &MainController::setDetailShown);
    m_includeRotatedAction =
        makeToggle(kIncludeRotatedLabel, kIncludeRotatedMenuText, QStringLiteral("includeRotated"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(m_includeRotatedAction, &QAction::toggled, this, &MainController::setIncludeRotated);

    auto makeStep = [this](const QString &menuText, const QString &name, const QKeySequence &key,
                           bool forward) {
        auto *action = new QAction(menuText, window);
        action->setObjectName(name);
        action->setShortcut(key);
        window->addAction(action);
        // forward is captured by value, so F8 steps down the shown list and Shift+F8 steps up.
        connect(action, &QAction::triggered, this, [this, forward] { selectNextProblem(forward); });
        return action;
    };
    QAction *nextProblem = makeStep(kNextProblemMenuText, QStringLiteral("nextProblem"),
                                    QKeySequence(Qt::Key_F8), true);
    QAction *previousProblem = makeStep(kPreviousProblemMenuText, QStringLiteral("previousProblem"),
                                        QKeySequence(Qt::SHIFT | Qt::Key_F8), false);

    m_levelGroup = new QActionGroup(window);
    m_levelGroup->setExclusive(true);
    m_levelBox = new QComboBox(window);
    m_levelBox->setObjectName(QStringLiteral("levelBox"));
    m_levelBox->setAccessibleName(kLevelsLabel);
    m_levelBox->setAccessibleDescription(
        tr("Shows all entries, or only warnings and errors, or only errors"));
    m_levelBox->hide();
    // Three keys for Ctrl+1 to Ctrl+3: the loop below indexes this array, so kLevelChoices may
    // hold at most three choices. Choice i stands for LevelFilter(i), so their orders must agree.
    const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < int(kLevelChoices.size()); ++i) {
        auto *action = m_levelGroup->addAction(kLevelChoiceMenuTexts.at(std::size_t(i)));
        action->setIconText(kLevelChoices.at(std::size_t(i)));
        action->setCheckable(true);
        action->setChecked(i == 0);
        action->setShortcut(QKeySequence(Qt::CTRL | keys[i]));
        window->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { setLevelFilter(LevelFilter(i)); });
        m_levelBox->addItem(kLevelChoices.at(std::size_t(i)));
    }
    // activated fires only when the user picks an item. The setCurrentIndex call in setLevelFilter
    // therefore does not come back here.
    connect(m_levelBox, &QComboBox::activated, this,
            [this](int i) { setLevelFilter(LevelFilter(i)); });

    // Made once and hidden; the toolbar factory hands these same widgets out whenever an item is
    // placed.
    m_followButton = toolButtonFor(m_followAction);
    m_ignoreCaseButton = toolButtonFor(m_ignoreCaseAction);
    m_detailButton = toolButtonFor(m_detailAction);
    m_includeRotatedButton = toolButtonFor(m_includeRotatedAction);

    auto *view = window->menuBar()->addMenu(kViewMenuTitle);
    view->addAction(m_followAction);
    view->addAction(m_ignoreCaseAction);
    view->addAction(m_detailAction);
    view->addAction(m_includeRotatedAction);
    view->addSeparator();
    view->addActions(m_levelGroup->actions());
    view->addSeparator();
    view->addAction(nextProblem);
    view->addAction(previousProblem);

    // Scrolling away from the end pauses following, scrolling back resumes it.
    auto *scroll = maintable->verticalScrollBar();
    // rangeChanged matters too: rows appended at the end raise the maximum, which can turn "at the
    // end" into "paused" without the value moving.
    connect(scroll, &QScrollBar::valueChanged, this, &MainController::showFollowState);
    connect(scroll, &QScrollBar::rangeChanged, this, &MainController::showFollowState);
    connect(maintable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &MainController::showDetail);
    // After a reset the old current row may no longer exist; showDetail checks the row against the
    // shown list and clears the pane when it is out of range.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MainController::showDetail);
}

QList<QAction *> MainController::levelActions() const {
    return m_levelGroup->actions();
}

QLineEdit *MainController::searchField() const {
    return m_ui->searchField;
}

// Sets the status line and the bar value together. Reading and parsing run on this thread, so the
// repaint calls are what make the change visible before the load returns.
void MainController::setProgress(int value, const QString &status) {
    ptext->setText(status);
    pbar->setValue(value);
    // Repaint only: the load holds the main thread and takes no input meanwhile.
    ptext->repaint();
    pbar->repaint();
}

// The event is passed on, not consumed, so the table still handles its own font change.
bool MainController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == maintable && event->type() == QEvent::FontChange)
        fitTimeColumn();
    return QObject::eventFilter(watched, event);
}

// Sizes the time column to the widest of up to 128 sampled time stamps, measured in bold because
// error rows are shown bold (FontRole), plus the cell margins. It never makes the column narrower
// than the header's size hint.
void MainController::fitTimeColumn() {
    const int column = int(kColumnIdentifiers.indexOf(kTimestampKey));
    if (column < 0)
        return;
    QFont bold = maintable->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    const LogData &data = m_log.entries();
    auto measure = [&](std::size_t index) {
        widest =
            std::max(widest, metrics.horizontalAdvance(displayText(data.fields(index).timestamp)));
    };
    const std::size_t count = data.size();
    for (std::size_t i = 0; i < std::min(count, kTimeSampleEntries); ++i)
        measure(i);
    // The start is count − 64 when count ≥ 64, else 0. With 100 entries this measures 36 to 99
    // after 0 to 63; with 10 entries it measures 0 to 9 twice, which leaves the maximum unchanged.
    for (std::size_t i = std::max(count, kTimeSampleEntries) - kTimeSampleEntries; i < count; ++i)
        measure(i);
    // The cell's text margins as the item delegate lays them out, and the grid line.
    const int margin =
        2 * (maintable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, maintable) +
             1) +
        1;
    auto *header = maintable->horizontalHeader();
    // Example: a focus-frame margin of 2 gives 2·(2+1)+1 = 7 pixels, so a 150-pixel time stamp
    // asks for 157, unless the title needs more.
    header->resizeSection(column, std::max(widest + margin, header->sectionSizeHint(column)));
}

int MainController::timeColumnWidth() const {
    return maintable->horizontalHeader()->sectionSize(
        int(kColumnIdentifiers.indexOf(kTimestampKey)));
}

// Builds the "File / Reason" text shown under the alert. A system error is described by the C
// library's text for its errno value; None, TooLarge and NotReadWhole all read as one generic
// reason.
QString MainController::loadFailureDetails(const ReadResult &result) const {
    QString reason;
    switch (result.failure) {
    case ReadFailure::SystemError:
        reason = QString::fromLocal8Bit(std::strerror(result.systemError));
        break;
    case ReadFailure::NotRegularFile:
        reason = tr("Not a regular file");
        break;
    case ReadFailure::None:
    case ReadFailure::TooLarge:
    case ReadFailure::NotReadWhole:
        reason = tr("The file could not be read whole (a read error, or not enough memory)");
        break;
    }
    return tr("File: %1\nReason: %2").arg(m_log.path(), reason);
}

// Shows the bar, then reads and parses in one call; the callback moves only the bar. The parsing
// and complete steps are then set back to back, because parsing has already finished inside read.
// filterData runs after failure too, so the table and counts match whatever data the read left in
// place.
void MainController::reloadData() {
    pbar->show();
    setProgress(kProgressReading, kReadingText);
    const ReadResult result = m_log.read([this](int value) {
        pbar->setValue(value);
        pbar->repaint();
    });
    if (result.ok()) {
        setProgress(kProgressParsing, kParsingText);
        setProgress(kProgressComplete, kCompleteText);
    } else {
        setProgress(kProgressFailed, kFailedText);
        platform::beginAlertSheet(window, kFileErrorTitle, kFileErrorMessage,
                                  loadFailureDetails(result));
    }
    filterData();
    pbar->hide();
    // Only a successful read has new time stamps worth measuring.
    if (result.ok())
        fitTimeColumn();
}

void MainController::filterData() {
    m_log.filter();
    showCounts();
}

// Refreshes the status line (shown of total), the error and warning counts, and the skipped-line
// and missing-rotation notes. The notes are joined with ", " and the label is hidden when both
// counts are zero.
void MainController::showCounts() {
    ptext->setText(kCountText.text().arg(QString::number(m_log.shown().size()),
                                         QString::number(m_log.entries().size())));
    const LevelCounts &counts = m_log.levelCounts();
    //: The number of errors, then the number of warnings.
    m_levelText->setText(tr("%1, %2").arg(tr("%n error(s)", nullptr, count(counts.errors)),
                                          tr("%n warning(s)", nullptr, count(counts.warnings))));
    const std::size_t skipped = m_log.entries().skippedLines();
    QString skippedText =
        skipped == 0 ? QString() : tr("%n line(s) not in the log format", nullptr, count(skipped));
    if (const std::size_t rotations = m_log.rotationCounts().skipped; rotations != 0) {
        if (!skippedText.isEmpty())
            skippedText += QStringLiteral(", ");
        skippedText += tr("%n rotated log(s) missing or unreadable", nullptr, count(rotations));
    }
    m_skippedText->setText(skippedText);
    m_levelText->setVisible(true);
    m_skippedText->setVisible(!skippedText.isEmpty());
    m_noteText->clear(); // the shown list changed: a note on it is stale
    m_noteText->hide();
}

// When called from elsewhere, setChecked emits toggled and re-enters here, and that inner call
// applies the options. The outer call then finds ignoreCase already equal and returns, so the
// filter runs once.
void MainController::setIgnoreCase(bool ignoreCase) {
    if (m_ignoreCaseAction->isChecked() != ignoreCase)
        m_ignoreCaseAction->setChecked(ignoreCase); // comes back here through toggled
    FilterOptions options = m_log.options();
    if (options.ignoreCase == ignoreCase)
        return;
    options.ignoreCase = ignoreCase;
    m_log.setOptions(options);
    showCounts();
    maintable->viewport()->update(); // the highlights follow the case rule
}

void MainController::setLevelFilter(LevelFilter levels) {
    // setChecked on a group action does not emit triggered, so this syncs the menu and the box
    // without re-entering. int(levels) must index an existing choice.
    m_levelGroup->actions().at(int(levels))->setChecked(true);
    m_levelBox->setCurrentIndex(int(levels));
    FilterOptions options = m_log.options();
    if (options.levels == levels)
        return;
    options.levels = levels;
    m_log.setOptions(options);
    showCounts();
}

// The pane is shown or hidden first, so showDetail fills it for the current row or clears it.
void MainController::setDetailShown(bool shown) {
    if (m_detailAction->isChecked() != shown)
        m_detailAction->setChecked(shown);
    m_detailView->setVisible(shown);
    showDetail();
}

// Lists each column as "Title: value" on its own line for the current row. It clears the pane when
// the pane is hidden or the current row lies past the shown list, as after a refilter that shrank
// it.
void MainController::showDetail() {
    if (!m_detailView->isVisible()) {
        m_detailView->clear();
        return;
    }
    const QModelIndex current = maintable->selectionModel()->currentIndex();
    if (!current.isValid() || std::size_t(current.row()) >= m_log.shown().size()) {
        m_detailView->clear();
        return;
    }
    QString text;
    for (int column = 0; column < kColumnIdentifiers.size(); ++column) {
        QString value = tableViewObjectValueForTableColumnRow(
            maintable, kColumnIdentifiers.at(column), current.row());
        if (value.size() > kMaxDetailCharacters) {
            value.truncate(kMaxDetailCharacters);
            value.append(u'…');
        }
        if (column > 0)
            text += u'\n';
        text += kColumnTitles.at(std::size_t(column)).text() + QStringLiteral(": ") + value;
    }
    m_detailView->setPlainText(text);
}

void MainController::setIncludeRotated(bool include) {
    if (m_includeRotatedAction->isChecked() != include)
        m_includeRotatedAction->setChecked(include); // comes back here through toggled
    if (m_log.includesRotated() == include)
        return;
    m_log.setIncludeRotated(include);
    // Before the first activation only the setting changes; the first reloadData in
    // windowDidBecomeMain reads with it.
    if (!firstexposure)
        reloadData();
}

// Steps through every shown row at most once, starting after the current row and ending at the
// current row itself. wrapped is recomputed on each step, so when the loop stops it belongs to the
// row found.
void MainController::selectNextProblem(bool forward) {
    const std::size_t rows = m_log.shown().size();
    const QModelIndex current = maintable->selectionModel()->currentIndex();
    const bool hasCurrent = current.isValid() && std::size_t(current.row()) < rows;
    // From the current row round to it again; without one, from the first row (the last).
    std::optional<std::size_t> found;
    bool wrapped = false;
    for (std::size_t step = 1; step <= rows && !found; ++step) {
        std::size_t row = forward ? step - 1 : rows - step;
        if (hasCurrent) {
            const auto at = std::size_t(current.row());
            // Example with rows = 10 and at = 8 going forward: step 1 gives row 9 (not wrapped),
            // step 2 gives row 0 (wrapped). Going backward from at = 1: step 1 gives row 0, step 2
            // gives (1+10−2)%10 = 9 (wrapped). At step = rows both directions reach the current
            // row and count as wrapped.
            row = forward ? (at + step) % rows : (at + rows - step % rows) % rows;
            wrapped = forward ? row <= at : row >= at;
        }
        const LevelKind kind = m_log.shownKind(row);
        if (kind == LevelKind::Error || kind == LevelKind::Warning)
            found = row;
    }
    if (!found) {
        m_noteText->setText(kNoProblemShownText);
        m_noteText->show();
        return;
    }
    // Column 0 is enough: Rows makes the selection cover the whole row.
    const QModelIndex target = m_model->index(int(*found), 0);
    maintable->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    maintable->scrollTo(target);
    m_noteText->setText(wrapped ? (forward ? kWrappedToFirstText : kWrappedToLastText).text()
                                : QString());
    m_noteText->setVisible(wrapped);
}

bool MainController::isFollowing() const {
    return m_log.isFollowing();
}

// Uses the same re-entry pattern as setIgnoreCase. Turning following on reads what was appended at
// once and then scrolls to the bottom, so the newest rows are in view.
void MainController::setFollowing(bool following) {
    if (m_followAction->isChecked() != following)
        m_followAction->setChecked(following); // comes back here through toggled
    if (following == isFollowing())
        return;
    m_log.setFollowing(following);
    if (following) {
        // Turning following on goes to the newest entry, where it follows.
        followLog();
        maintable->scrollToBottom();
    }
    showFollowState();
}

bool MainController::isAtEnd() const {
    const QScrollBar *scroll = maintable->verticalScrollBar();
    // The end is reached when the scroll bar sits at its maximum, which also holds when everything
    // fits and the maximum is 0.
    return scroll->value() >= scroll->maximum();
}

bool MainController::isFollowPaused() const {
    return isFollowing() && !isAtEnd();
}

void MainController::showFollowState() {
    const bool paused = isFollowPaused();
    m_followText->setText(paused ? kFollowPausedText.text() : QString());
    m_followText->setVisible(paused);
}

// Does nothing unless following. Replaced reloads the whole log. Refiltered only refreshes the
// counts and does not scroll. Appended refits the time column only when shown rows were added.
// Only Replaced and Appended go on to the scrolling and state below.
void MainController::followLog() {
    if (!isFollowing())
        return;
    // Read before the table grows: a user reading older lines keeps them in view.
    const bool atEnd = isAtEnd();
    const FollowResult result = m_log.takeAppended();
    switch (result.step) {
    case FollowStep::Unchanged:
        return;
    case FollowStep::Replaced:
        reloadData();
        break;
    case FollowStep::Refiltered:
        showCounts();
        return;
    case FollowStep::Appended:
        if (result.shownAdded > 0)
            fitTimeColumn();
        showCounts();
        break;
    }
    if (atEnd)
        maintable->scrollToBottom();
    showFollowState();
}

// Already capped at the largest int by rowCount.
int MainController::numberOfRowsInTableView(QTableView *) const {
    return m_model->rowCount();
}

QString MainController::tableViewObjectValueForTableColumnRow(QTableView *,
                                                              const QString &tableColumn,
                                                              int row) const {
    // A negative row gives an empty value rather than a huge index.
    return row < 0 ? QString() : m_log.shownValue(std::size_t(row), tableColumn);
}

void MainController::windowDidBecomeMain() {
    // Only the first activation loads the log; later activations change nothing.
    if (firstexposure) {
        reloadData();
        firstexposure = false;
    }
}

// Marks the window as not yet shown and empties the log, so the first activation does the first
// read. It then builds the customizable toolbar with this controller as its item factory.
void MainController::awakeFromNib() {
    firstexposure = true;
    m_log.clear();
    m_toolbar = new platform::CustomizableToolBar(kToolbarIdentifier, window);
    m_toolbar->setDelegate(this);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    // Ctrl+F always shows what is typed: the search item never goes into the overflow menu.
    m_toolbar->setItemKeptVisible(kSearchLogItemIdentifier);
    m_toolbar->attachTo(window);
}

// Each identifier listed here needs a matching branch in the item factory below; the platform's
// separator and space items are added as they are.
QStringList MainController::toolbarAllowedItemIdentifiers(platform::CustomizableToolBar *) {
    return {platform::kToolbarSeparatorItemIdentifier,
            platform::kToolbarSpaceItemIdentifier,
            platform::kToolbarFlexibleSpaceItemIdentifier,
            platform::kToolbarCustomizeToolbarItemIdentifier,
            kReloadLogItemIdentifier,
            kSearchLogItemIdentifier,
            kFollowLogItemIdentifier,
            kLevelsItemIdentifier,
            kIgnoreCaseItemIdentifier,
            kShowDetailItemIdentifier,
            kIncludeRotatedItemIdentifier};
}

QStringList MainController::toolbarDefaultItemIdentifiers(platform::CustomizableToolBar *) {
    return {kReloadLogItemIdentifier, platform::kToolbarFlexibleSpaceItemIdentifier,
            kSearchLogItemIdentifier};
}

// Hands the whole field text to the filter on each change and refreshes the counts.
void MainController::controlTextDidChange(QLineEdit *field) {
    m_log.search(field->text());
    showCounts();
}

std::unique_ptr<platform::ToolbarItem>
MainController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    platform::CustomizableToolBar *, const QString &itemIdentifier, bool) {
    // Items that are views reuse the widgets made once in wireNewActions, fixed at their size
    // hint. Reload is a plain button with an icon and an action. Search takes searchItemView at
    // the size the form laid out.
    auto item = std::make_unique<platform::ToolbarItem>(itemIdentifier);
    auto setView = [&item](const QString &label, QWidget *view) {
        item->label = label;
        item->paletteLabel = label;
        item->view = view;
        item->minSize = view->sizeHint();
        item->maxSize = view->sizeHint();
    };
    if (itemIdentifier == kFollowLogItemIdentifier)
        setView(kFollowLogLabel, m_followButton);
    else if (itemIdentifier == kLevelsItemIdentifier)
        setView(kLevelsLabel, m_levelBox);
    else if (itemIdentifier == kIgnoreCaseItemIdentifier)
        setView(kIgnoreCaseLabel, m_ignoreCaseButton);
    else if (itemIdentifier == kShowDetailItemIdentifier)
        setView(kShowDetailLabel, m_detailButton);
    else if (itemIdentifier == kIncludeRotatedItemIdentifier)
        setView(kIncludeRotatedLabel, m_includeRotatedButton);
    if (itemIdentifier == kReloadLogItemIdentifier) {
        item->label = kReloadLogLabel;
        item->paletteLabel = kReloadLogLabel;
        item->image = platform::imageNamed(platform::kLoadIcon);
        item->action = [this] { reloadData(); };
    } else if (itemIdentifier == kSearchLogItemIdentifier) {
        item->label = kSearchLogLabel;
        item->paletteLabel = kSearchLogLabel;
        item->view = searchItemView;
        item->minSize = searchItemView->frameGeometry().size();
        item->maxSize = searchItemView->frameGeometry().size();
    }
    return item;
}

// selectedRows comes back in selection order, so it is sorted into table order first. Each row
// becomes tab-separated full values, not the truncated cell text, and ends with a line feed.
void MainController::copySelectedRows() const {
    QList<QModelIndex> rows = maintable->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex &row : std::as_const(rows)) {
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (column > 0)
                text += u'\t';
            text += tableViewObjectValueForTableColumnRow(
                maintable, m_model->columnIdentifier(column), row.row());
        }
        text += u'\n';
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace journalviewer
