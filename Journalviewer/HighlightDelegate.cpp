// Cells with search terms: the item's frame, selection and focus as the style draws them,
// then the text laid out once with the terms' ranges on a marked background.
#include "HighlightDelegate.h"

#include "LogFilter.h"
#include "LogTableModel.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace journalviewer {

// Cells without search ranges go to the base delegate unchanged. Otherwise the style draws the
// item with its text emptied, and the text is drawn here on top with the ranges marked.
void HighlightDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    const auto ranges = index.data(LogTableModel::kHighlightRole).value<TextRanges>();
    if (ranges.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // initStyleOption fills the copy's text, font, palette and state from the index. The text is
    // kept, then cleared, so the style paints the frame, selection and focus but no text of its
    // own under the marked layout.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The style's horizontal focus-frame margin plus one pixel, taken off both sides of the text
    // rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
    QTextCharFormat marked;
    marked.setBackground(QColor(0xff, 0xe0, 0x66));
    marked.setForeground(QColor(0x20, 0x20, 0x20));
    QList<QTextLayout::FormatRange> formats;
    // The ranges become QTextLayout's int start and length pairs, all sharing one format: dark
    // text on yellow.
    for (const auto &[start, length] : ranges)
        formats.append({int(start), int(length), marked});
    QTextLayout layout(text, opt.font);
    layout.setFormats(formats);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // NoWrap and a very wide line keep the whole text on one line; the clip rectangle cuts off
    // what does not fit.
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();

    // save and restore keep this cell's clip, pen and font from reaching the next item painted.
    painter->save();
    painter->setClipRect(textRect);
    // The unmarked text takes the palette's colours: highlighted text when selected, the disabled
    // group when not enabled.
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(
        opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                          selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    // Centres the line vertically; with no valid line, the text starts at half the rectangle's
    // height. Example: top 10, height 20, line height 14 gives y = 10 + 3 = 13.
    const qreal y = textRect.top() + (textRect.height() - (line.isValid() ? line.height() : 0)) / 2;
    layout.draw(painter, QPointF(textRect.left(), y));
    painter->restore();
}

} // namespace journalviewer
