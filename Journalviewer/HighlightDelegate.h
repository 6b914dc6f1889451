// Paints a log cell with the search terms marked behind its text.
#pragma once

#include <QStyledItemDelegate>

namespace journalviewer {

class HighlightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace journalviewer
