// The table model adapter over a controller's rows.
#include "SourceTableModel.h"

namespace common {

// Keeps a reference to the source, so the source must outlive the model; row counts and cells are
// asked of it on each call, never cached.
SourceTableModel::SourceTableModel(const TableSource &source, QList<TableColumn> columns,
                                   QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
    , m_columns(std::move(columns)) {}

// An empty reset is enough because the model holds no rows: views drop what they had and ask
// rowCount() and data() again.
void SourceTableModel::reloadData() {
    beginResetModel();
    endResetModel();
}

// A flat table: a valid parent has no children.
int SourceTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_source.numberOfRowsInTableView();
}

int SourceTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant SourceTableModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Display, accessible text and tooltip all get the same cell text; any other role gets an
    // empty variant.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    return m_source.tableViewObjectValueForTableColumnRow(m_columns.at(index.column()).identifier,
                                                          index.row());
}

QVariant SourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    if (role == ColumnIdentifierRole)
        return m_columns.at(section).identifier;
    return {};
}

} // namespace common
