// The table's adapter: reads the shown entries of the filtered log, so cells are made only
// when the table asks for them, and tells the table of each change to the shown list.
#pragma once

#include "FilteredLog.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

class QTableView;

namespace journalviewer {

// The colour a row of this level is written in on a table with this palette: the level's
// hue, light on a dark background and dark on a light one, brought nearer the palette's
// extreme until it keeps a contrast ratio of at least 4.5:1 against both row backgrounds
// (base and alternate base). An invalid colour for a level shown as ordinary text.
QColor levelColour(LevelKind kind, const QPalette &palette);

class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // One column per identifier (an entry key), titled by the matching entry of `titles`.
    LogTableModel(const FilteredLog &log, QStringList columnIdentifiers, QStringList titles,
                  QObject *parent = nullptr);

    // The table whose palette the level colours are made for.
    void setTableView(QTableView *view) { m_view = view; }
    QString columnIdentifier(int column) const { return m_identifiers.value(column); }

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

    const FilteredLog &m_log;
    QStringList m_identifiers;
    QStringList m_titles;
    QTableView *m_view = nullptr;
    // The level colours for the palette last asked about.
    mutable qint64 m_coloursPalette = -1;
    mutable QColor m_colours[3];
};

} // namespace journalviewer
