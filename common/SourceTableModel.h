// A table model that asks its data source for rows and cells; each column carries its
// identifier, by which the source picks the value.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace common {

// What a table asks of the controller that owns its rows.
class TableSource {
public:
    virtual ~TableSource() = default;
    virtual int numberOfRowsInTableView() const = 0;
    virtual QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const = 0;
};

struct TableColumn {
    QString identifier;
    QString title;
};

class SourceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Role under which each column gives its identifier in headerData().
    static constexpr int ColumnIdentifierRole = Qt::UserRole;

    SourceTableModel(const TableSource &source, QList<TableColumn> columns, QObject *parent);

    // Shows the source's rows afresh.
    void reloadData();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const TableSource &m_source;
    QList<TableColumn> m_columns;
};

} // namespace common
