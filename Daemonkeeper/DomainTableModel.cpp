// One-column table model over the controller's domain list.
#include "DomainTableModel.h"

#include "DaemonkeeperConstants.h"

namespace daemonkeeper {

// Only a reference is kept: the source must outlive the model, which stores no rows of its own.
DomainTableModel::DomainTableModel(const DomainTableSource &source, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source) {}

void DomainTableModel::reloadData() {
    // A reset with nothing in between: the view drops what it showed and asks rowCount() and
    // data() again.
    beginResetModel();
    endResetModel();
}

int DomainTableModel::rowCount(const QModelIndex &parent) const {
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : m_source.numberOfRowsInTableView();
}

int DomainTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant DomainTableModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The tooltip gives the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return m_source.tableViewObjectValueForTableColumnRow(constants::kDomainColumnIdentifier,
                                                          index.row());
}

QVariant DomainTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section != 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString(constants::kDomainColumnTitle);
    if (role == ColumnIdentifierRole)
        return QString(constants::kDomainColumnIdentifier);
    return {};
}

} // namespace daemonkeeper
