// Table adapter for the log entries: text, and a colour per level so errors and warnings
// stand out.
#include "LogTableModel.h"

#include "JournalviewerConstants.h"
#include "MainController.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextDocument>

namespace journalviewer {
namespace {

// A cell shows at most this many characters; a line of hundreds of megabytes would
// otherwise stall every repaint. Copying takes the whole value.
constexpr qsizetype kMaxShownCharacters = 2000;
// A message's tool tip shows at most this many characters: a longer one would cover the
// screen. The detail pane shows more.
constexpr qsizetype kMaxToolTipCharacters = 4000;

} // namespace

LogTableModel::LogTableModel(const MainController &controller, QStringList columnIdentifiers,
                             QStringList titles, QObject *parent)
    : QAbstractTableModel(parent)
    , m_controller(controller)
    , m_identifiers(std::move(columnIdentifiers))
    , m_titles(std::move(titles)) {}

void LogTableModel::reload(const std::function<void()> &change) {
    beginResetModel();
    change();
    endResetModel();
}

void LogTableModel::removeTail(int first, const std::function<void()> &change) {
    beginRemoveRows({}, first, rowCount() - 1);
    change();
    endRemoveRows();
}

void LogTableModel::appendRows(int count, const std::function<void()> &change) {
    const int first = rowCount();
    beginInsertRows({}, first, first + count - 1);
    change();
    endInsertRows();
}

int LogTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_controller.numberOfRowsInTableView(m_view);
}

int LogTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index);
    case kHighlightRole:
        return QVariant::fromValue(m_controller.highlightRangesOf(shownText(index)));
    case Qt::ToolTipRole: {
        if (m_identifiers.at(index.column()) != kMessageKey)
            return {};
        QString value = m_controller.tableViewObjectValueForTableColumnRow(
            m_view, m_identifiers.at(index.column()), index.row());
        if (value.size() > kMaxToolTipCharacters) {
            value.truncate(kMaxToolTipCharacters);
            value.append(u'…');
        }
        // As plain text: a message is never taken for markup.
        return Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal);
    }
    case Qt::ForegroundRole:
        switch (m_controller.levelKindOfRow(index.row())) {
        case LevelKind::Error:
            return QBrush(QColor(0xc0, 0x10, 0x10));
        case LevelKind::Warning:
            return QBrush(QColor(0xa0, 0x58, 0x00));
        case LevelKind::Debug:
            return QBrush(QColor(0x80, 0x80, 0x80));
        case LevelKind::Other:
            return {};
        }
        return {};
    case Qt::FontRole:
        if (m_controller.levelKindOfRow(index.row()) == LevelKind::Error) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QString LogTableModel::shownText(const QModelIndex &index) const {
    QString value = m_controller.tableViewObjectValueForTableColumnRow(
        m_view, m_identifiers.at(index.column()), index.row());
    if (value.size() > kMaxShownCharacters) {
        value.truncate(kMaxShownCharacters);
        value.append(u'…');
    }
    return value;
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_titles.size())
        return m_titles.at(section);
    return {};
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace journalviewer
