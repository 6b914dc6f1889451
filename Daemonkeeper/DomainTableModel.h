// The domain table's model: a one-column adapter that asks its data source for rows.
#pragma once

#include <QAbstractTableModel>

namespace daemonkeeper {

// What the table asks of the controller that owns the domain list.
class DomainTableSource {
public:
    virtual ~DomainTableSource() = default;
    virtual int numberOfRowsInTableView() const = 0;
    virtual QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const = 0;
};

class DomainTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Role under which each column gives its identifier in headerData().
    static constexpr int ColumnIdentifierRole = Qt::UserRole;

    DomainTableModel(const DomainTableSource &source, QObject *parent);

    // Shows the source's rows afresh.
    void reloadData();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const DomainTableSource &m_source;
};

} // namespace daemonkeeper
