// The log window's controller.
#include "MainController.h"

#include "JournalviewerConstants.h"
#include "LogTableModel.h"
#include "ui_MainWindow.h"

#include <MessageBoxes.h>
#include <NamedImages.h>
#include <WindowEvents.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QTableView>

#include <algorithm>
#include <limits>
#include <new>

namespace journalviewer {
namespace {

std::string_view valueFor(const LogFields &fields, const QString &key) {
    if (key == kTimestampKey)
        return fields.timestamp;
    if (key == kLevelKey)
        return fields.level;
    if (key == kComponentKey)
        return fields.component;
    if (key == kMessageKey)
        return fields.message;
    return {};
}

constexpr int kTimestampWidth = 190;
constexpr int kLevelWidth = 80;
constexpr int kComponentWidth = 110;
constexpr int kRowPadding = 6;

} // namespace

MainController::MainController()
    : MainController(kLogPath) {}

MainController::MainController(const QString &logPath)
    : m_logPath(logPath)
    , m_window(std::make_unique<QMainWindow>())
    , m_ui(std::make_unique<Ui::MainWindow>()) {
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
    searchItemView->hide();

    m_model = new LogTableModel(*this, kColumnIdentifiers, kColumnTitles, this);
    m_model->setTableView(maintable);
    maintable->setModel(m_model);
    // Uniform row heights: the table never measures rows, however many there are.
    auto *rows = maintable->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(maintable->fontMetrics().height() + kRowPadding);
    rows->hide();
    auto *columns = maintable->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->resizeSection(0, kTimestampWidth);
    columns->resizeSection(1, kLevelWidth);
    columns->resizeSection(2, kComponentWidth);

    // Keyboard forms of the toolbar's items, named like them for screen readers.
    auto *find = new QAction(kSearchLogLabel, window);
    QList<QKeySequence> findKeys = QKeySequence::keyBindings(QKeySequence::Find);
    if (!findKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_F)))
        findKeys.append(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcuts(findKeys);
    connect(find, &QAction::triggered, this, [this] {
        searchField()->setFocus(Qt::ShortcutFocusReason);
        searchField()->selectAll();
    });
    window->addAction(find);

    auto *reload = new QAction(kReloadLogLabel, window);
    reload->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(reload, &QAction::triggered, this, &MainController::reloadData);
    window->addAction(reload);

    auto *copy = new QAction(maintable);
    copy->setShortcuts(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &MainController::copySelectedRows);
    maintable->addAction(copy);

    connect(searchField(), &QLineEdit::textChanged, this,
            [this] { controlTextDidChange(searchField()); });
    auto *events = new platform::WindowEvents(window);
    events->onActivated([this] { windowDidBecomeMain(); });
}

QLineEdit *MainController::searchField() const {
    return m_ui->searchField;
}

void MainController::setProgress(int value, const QString &status) {
    ptext->setText(status);
    pbar->setValue(value);
    // Repaint only: the load holds the main thread and takes no input meanwhile.
    ptext->repaint();
    pbar->repaint();
}

void MainController::reloadData() {
    setProgress(kProgressReading, kReadingText);
    bool loaded = false;
    if (const auto file = LogFile::open(m_logPath)) {
        // Read and cut into entries in one pass, each chunk while it is still in the cache.
        // The previous entries stay until the new ones are whole, so a read that fails
        // half-way (an I/O error, memory refused) leaves them as a missing file does.
        LogData fresh;
        loaded = fresh.read(*file, [this](int value) {
            pbar->setValue(value);
            pbar->repaint();
        }) == ReadStatus::Ok;
        if (loaded)
            m_model->reload([this, &fresh] {
                filtered.clear();
                data = std::move(fresh);
            });
    }
    if (loaded) {
        setProgress(kProgressParsing, kParsingText);
        setProgress(kProgressComplete, kCompleteText);
    } else {
        setProgress(kProgressFailed, kFailedText);
        platform::beginAlertSheet(window, kFileErrorTitle, kFileErrorMessage);
    }
    filterData();
}

void MainController::filterData() {
    m_model->reload([this] {
        try {
            m_filter.filter(data, searchString, filtered);
        } catch (const std::bad_alloc &) {
            filtered.clear(); // no memory for the shown list: show nothing rather than fail
        }
    });
    ptext->setText(QString::number(filtered.size()) + kCountOutOf + QString::number(data.size()) +
                   kCountEntriesShown);
}

int MainController::numberOfRowsInTableView(QTableView *) const {
    // Qt counts rows in an int: a larger shown list shows its first rows.
    return int(std::min<std::size_t>(filtered.size(), std::numeric_limits<int>::max()));
}

QString MainController::tableViewObjectValueForTableColumnRow(QTableView *,
                                                              const QString &tableColumn,
                                                              int row) const {
    if (row < 0 || std::size_t(row) >= filtered.size())
        return QString();
    return displayText(valueFor(data.fields(filtered[std::size_t(row)]), tableColumn));
}

LevelKind MainController::levelKindOfRow(int row) const {
    if (row < 0 || std::size_t(row) >= filtered.size())
        return LevelKind::Other;
    return levelKind(data.fields(filtered[std::size_t(row)]).level);
}

void MainController::windowDidBecomeMain() {
    if (firstexposure) {
        reloadData();
        firstexposure = false;
    }
}

void MainController::awakeFromNib() {
    firstexposure = true;
    searchString = QString();
    data.clear();
    filtered.clear();
    m_toolbar = new platform::CustomizableToolBar(kToolbarIdentifier, window);
    m_toolbar->setDelegate(this);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    m_toolbar->attachTo(window);
}

QStringList MainController::toolbarAllowedItemIdentifiers(platform::CustomizableToolBar *) {
    return {platform::kToolbarSeparatorItemIdentifier,
            platform::kToolbarSpaceItemIdentifier,
            platform::kToolbarFlexibleSpaceItemIdentifier,
            platform::kToolbarCustomizeToolbarItemIdentifier,
            kReloadLogItemIdentifier,
            kSearchLogItemIdentifier};
}

QStringList MainController::toolbarDefaultItemIdentifiers(platform::CustomizableToolBar *) {
    return {kReloadLogItemIdentifier, platform::kToolbarFlexibleSpaceItemIdentifier,
            kSearchLogItemIdentifier};
}

void MainController::controlTextDidChange(QLineEdit *field) {
    searchString = field->text();
    filterData();
}

std::unique_ptr<platform::ToolbarItem>
MainController::toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
    platform::CustomizableToolBar *, const QString &itemIdentifier, bool) {
    auto item = std::make_unique<platform::ToolbarItem>(itemIdentifier);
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
