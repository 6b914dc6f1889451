// The table's adapter: asks the controller for the row count and for each visible cell,
// so cells are made only when the table asks for them.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class QTableView;

namespace journalviewer {

class MainController;

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // One column per identifier, titled by the matching entry of `titles`.
    LogTableModel(const MainController &controller, QStringList columnIdentifiers,
                  QStringList titles, QObject *parent = nullptr);

    void setTableView(QTableView *view) { m_view = view; }
    QString columnIdentifier(int column) const { return m_identifiers.value(column); }

    // The table asks anew for the row count and the cells.
    void reload(const std::function<void()> &change);
    // The rows from `first` to the end go with `change`.
    void removeTail(int first, const std::function<void()> &change);
    // `count` rows come at the end with `change`.
    void appendRows(int count, const std::function<void()> &change);

    // The (start, length) ranges of the search terms in a cell's shown text.
    static constexpr int kHighlightRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString shownText(const QModelIndex &index) const;

    const MainController &m_controller;
    QStringList m_identifiers;
    QStringList m_titles;
    QTableView *m_view = nullptr;
};

} // namespace journalviewer
