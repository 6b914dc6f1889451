// Customizable toolbar: builds items through the delegate, arranges them, saves the
// arrangement with QSettings under the toolbar identifier.
#include "CustomizableToolBar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {
namespace {

// A function, so the translation is looked up at each call rather than once at static
// initialization, before any translator is installed.
QString customizeText() {
    return CustomizableToolBar::tr("Customize Toolbar…");
}
// settingsKey fills %1 with the toolbar identifier. QSettings treats '/' as a group separator, so
// "Main" becomes key "items" in group "NSToolbar Configuration Main".
const QString kSettingsGroup = QStringLiteral("NSToolbar Configuration %1/items");
// The width of a fixed space item, in pixels.
constexpr int kFixedSpaceWidth = 16;

// The four items the toolbar builds itself, without asking the delegate.
bool isStandard(const QString &identifier) {
    return identifier == kToolbarSeparatorItemIdentifier ||
           identifier == kToolbarSpaceItemIdentifier ||
           identifier == kToolbarFlexibleSpaceItemIdentifier ||
           identifier == kToolbarCustomizeToolbarItemIdentifier;
}

// Any identifier not among the first three gets "Customize"; it is called only after isStandard.
QString standardLabel(const QString &identifier) {
    if (identifier == kToolbarSeparatorItemIdentifier)
        return CustomizableToolBar::tr("Separator");
    if (identifier == kToolbarSpaceItemIdentifier)
        return CustomizableToolBar::tr("Space");
    if (identifier == kToolbarFlexibleSpaceItemIdentifier)
        return CustomizableToolBar::tr("Flexible Space");
    return CustomizableToolBar::tr("Customize");
}

} // namespace

// m_viewHolder is a hidden child that keeps item views while rebuild() takes the toolbar apart.
CustomizableToolBar::CustomizableToolBar(const QString &identifier, QWidget *parent)
    : QToolBar(parent)
    , m_identifier(identifier)
    , m_viewHolder(new QWidget(this)) {
    setObjectName(identifier);
    setAccessibleName(tr("Toolbar"));
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_viewHolder->hide();
}

CustomizableToolBar::~CustomizableToolBar() = default;

QString CustomizableToolBar::settingsKey(const QString &identifier) {
    return kSettingsGroup.arg(identifier);
}

// A saved list wins, even an empty one whose key exists, so a toolbar the user emptied stays
// empty. Otherwise the delegate's defaults are used. Without autosaving, the saved list is never
// read. With neither a saved list nor a delegate, m_placed stays as it was.
void CustomizableToolBar::attachTo(QMainWindow *window) {
    window->addToolBar(Qt::TopToolBarArea, this);
    const auto saved = m_autosaves ? savedArrangement() : QStringList{};
    if (!saved.isEmpty() || (m_autosaves && QSettings().contains(settingsKey(m_identifier))))
        m_placed = saved;
    else if (m_delegate)
        m_placed = m_delegate->toolbarDefaultItemIdentifiers(this);
    rebuild();
}

// Identifiers the delegate does not list as allowed are dropped, keeping order and repeats.
// Without a delegate nothing is allowed, so the toolbar ends up empty. Standard identifiers also
// survive only when the delegate lists them.
void CustomizableToolBar::setItemIdentifiers(const QStringList &identifiers) {
    const auto allowed =
        m_delegate ? m_delegate->toolbarAllowedItemIdentifiers(this) : QStringList{};
    m_placed.clear();
    for (const auto &id : identifiers)
        if (allowed.contains(id))
            m_placed.append(id);
    rebuild();
    if (m_autosaves)
        saveArrangement();
}

// Null for standard items and for identifiers not placed. The pointer lives until the next rebuild
// clears m_items.
const ToolbarItem *CustomizableToolBar::item(const QString &identifier) const {
    const auto it = m_items.find(identifier);
    return it == m_items.end() ? nullptr : it->second.get();
}

// Separators and spaces get no entry; the customize item does.
QAction *CustomizableToolBar::actionForItem(const QString &identifier) const {
    const auto it = m_actions.find(identifier);
    return it == m_actions.end() ? nullptr : it->second;
}

QStringList CustomizableToolBar::savedArrangement() const {
    return QSettings().value(settingsKey(m_identifier)).toStringList();
}

void CustomizableToolBar::saveArrangement() const {
    QSettings settings;
    settings.setValue(settingsKey(m_identifier), m_placed);
}

void CustomizableToolBar::rebuild() {
    // Views belong to the layout that made them: park them before their actions go.
    for (auto &[id, item] : m_items)
        if (item->view)
            item->view->setParent(m_viewHolder);
    // m_items is cleared only after its views were reparented above. Fresh items are requested
    // from the delegate below. When an identifier is placed twice, m_actions and m_items keep only
    // its last placement, though the toolbar shows both.
    clear();
    m_actions.clear();
    m_items.clear();
    for (const auto &id : std::as_const(m_placed)) {
        if (id == kToolbarSeparatorItemIdentifier) {
            addSeparator();
            continue;
        }
        if (id == kToolbarSpaceItemIdentifier || id == kToolbarFlexibleSpaceItemIdentifier) {
            // The spacer is created without a parent; addWidget gives it to the toolbar.
            auto *spacer = new QWidget;
            if (id == kToolbarSpaceItemIdentifier)
                spacer->setFixedWidth(kFixedSpaceWidth);
            else
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(spacer);
            continue;
        }
        if (id == kToolbarCustomizeToolbarItemIdentifier) {
            auto *action = addAction(tr("Customize"));
            action->setToolTip(customizeText());
            connect(action, &QAction::triggered, this,
                    &CustomizableToolBar::runCustomizationPalette);
            m_actions[id] = action;
            continue;
        }
        // Without a delegate, only the standard items appear.
        if (!m_delegate)
            continue;
        // true marks an item that will be inserted; the palette asks with false.
        auto item =
            m_delegate->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(this, id, true);
        if (!item)
            continue;
        QAction *action = nullptr;
        if (item->view) {
            // A container per placement, so removing the item never deletes the view. The
            // item's sizes hold for the view; its label stands under it as under the
            // buttons, unless the view is a button that shows its own text.
            auto *container = new QWidget;
            auto *column = new QVBoxLayout(container);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto *holder = new QWidget(container);
            auto *layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(item->view);
            item->view->show();
            if (item->minSize.isValid())
                holder->setMinimumSize(item->minSize);
            if (item->maxSize.isValid())
                holder->setMaximumSize(item->maxSize);
            column->addWidget(holder, 0, Qt::AlignHCenter);
            if (toolButtonStyle() == Qt::ToolButtonTextUnderIcon && !item->label.isEmpty() &&
                !qobject_cast<QToolButton *>(item->view.data())) {
                // Its first letter is the access key that takes the user to the view.
                QString text = item->label;
                // For example, "Search & Go" becomes "&Search && Go": S becomes the access key and
                // the ampersand shows as itself.
                text.replace(u'&', QStringLiteral("&&")).prepend(u'&');
                auto *label = new QLabel(text, container);
                label->setObjectName(id + QStringLiteral("Label"));
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignHCenter);
                // A view that hands its focus on (a frame around a field) names the field.
                QWidget *const focusTaker = item->view->focusProxy();
                label->setBuddy(focusTaker ? focusTaker : item->view.data());
                column->addWidget(label);
            }
            action = addWidget(container);
            // The action carries the label as its text even though the container draws it.
            action->setText(item->label);
        } else {
            action = addAction(item->image, item->label);
            action->setToolTip(item->label);
            if (item->action)
                connect(action, &QAction::triggered, this, item->action);
        }
        action->setObjectName(id);
        m_actions[id] = action;
        m_items[id] = std::move(item);
    }
    // The placed actions changed, so the kept item's position and the widths before it must be
    // recomputed.
    updateMinimumWidth();
}

void CustomizableToolBar::setItemKeptVisible(const QString &identifier) {
    m_keptVisible = identifier;
    updateMinimumWidth();
}

void CustomizableToolBar::updateMinimumWidth() {
    // The toolbar's layout places the items in order and moves those that no longer fit,
    // and every one after them, into the overflow menu: the items up to the kept one, the
    // gaps between them and the overflow button must fit.
    const QList<QAction *> placed = actions();
    const auto kept = m_actions.find(m_keptVisible);
    const qsizetype keptAt = kept == m_actions.end() ? -1 : placed.indexOf(kept->second);
    // With no kept item, or one that is not placed, or a vertical toolbar, no minimum width is
    // imposed.
    if (keptAt < 0 || orientation() != Qt::Horizontal) {
        setMinimumWidth(0);
        return;
    }
    QStyleOptionToolBar option;
    initStyleOption(&option);
    const QStyle *s = style();
    const int spacing = s->pixelMetric(QStyle::PM_ToolBarItemSpacing, &option, this);
    const int margin = s->pixelMetric(QStyle::PM_ToolBarItemMargin, &option, this) +
                       s->pixelMetric(QStyle::PM_ToolBarFrameWidth, &option, this);
    // The item margin and frame width count once on each side, plus the widget's own contents
    // margins.
    int width = 2 * margin + contentsMargins().left() + contentsMargins().right();
    if (isMovable())
        width += s->pixelMetric(QStyle::PM_ToolBarHandleExtent, &option, this) + spacing;
    // Each item up to and including the kept one adds the largest of its size hint, minimum hint
    // and minimum width, plus spacing between neighbours. For example, with margin 2, spacing 4,
    // no contents margins and a fixed toolbar, widths 40 and 60 give 4 + 40 + 4 + 60 = 108.
    for (qsizetype i = 0; i <= keptAt; ++i) {
        const QWidget *widget = widgetForAction(placed.at(i));
        if (!widget)
            continue;
        width += std::max({widget->sizeHint().width(), widget->minimumSizeHint().width(),
                           widget->minimumWidth(), 0});
        if (i > 0)
            width += spacing;
    }
    // The overflow button is counted only when items follow the kept one.
    if (keptAt + 1 < placed.size())
        width += spacing + s->pixelMetric(QStyle::PM_ToolBarExtensionExtent, &option, this);
    setMinimumWidth(width);
}

void CustomizableToolBar::changeEvent(QEvent *event) {
    QToolBar::changeEvent(event);
    // Font and style changes alter the metrics and size hints the width is built from.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateMinimumWidth();
}

void CustomizableToolBar::contextMenuEvent(QContextMenuEvent *event) {
    // When customization is allowed, the toolbar's own menu is replaced entirely by the customize
    // entry.
    if (!m_allowsCustomization) {
        QToolBar::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(customizeText(), this, &CustomizableToolBar::runCustomizationPalette);
    menu.exec(event->globalPos());
}

// The dialog edits lists of identifiers only. Nothing changes until OK, when setItemIdentifiers
// filters the result against the allowed list, rebuilds and saves.
void CustomizableToolBar::runCustomizationPalette() {
    if (!m_delegate)
        return;
    const auto allowed = m_delegate->toolbarAllowedItemIdentifiers(this);
    const auto defaults = m_delegate->toolbarDefaultItemIdentifiers(this);
    // The palette shows each item by its palette label.
    auto labelOf = [this](const QString &id) {
        if (isStandard(id))
            return standardLabel(id);
        auto item =
            m_delegate->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(this, id, false);
        if (item && !item->paletteLabel.isEmpty())
            return item->paletteLabel;
        return id;
    };

    QDialog dialog(this);
    dialog.setWindowTitle(customizeText());
    auto *layout = new QVBoxLayout(&dialog);
    auto *lists = new QHBoxLayout;
    auto *placedList = new QListWidget;
    placedList->setAccessibleName(tr("Items in the toolbar"));
    auto *allowedList = new QListWidget;
    allowedList->setAccessibleName(tr("Items that can be added"));
    // The label is only displayed; the identifier travels in Qt::UserRole, and current() reads it
    // back.
    auto fill = [&](const QStringList &ids) {
        placedList->clear();
        for (const auto &id : ids) {
            auto *row = new QListWidgetItem(labelOf(id), placedList);
            row->setData(Qt::UserRole, id);
        }
    };
    fill(m_placed);
    for (const auto &id : allowed) {
        auto *row = new QListWidgetItem(labelOf(id), allowedList);
        row->setData(Qt::UserRole, id);
    }
    auto *placedColumn = new QVBoxLayout;
    placedColumn->addWidget(new QLabel(tr("In the toolbar:")));
    placedColumn->addWidget(placedList);
    auto *allowedColumn = new QVBoxLayout;
    allowedColumn->addWidget(new QLabel(tr("Available:")));
    allowedColumn->addWidget(allowedList);
    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton(tr("&Add"));
    auto *remove = new QPushButton(tr("&Remove"));
    auto *up = new QPushButton(tr("Move &Up"));
    auto *down = new QPushButton(tr("Move &Down"));
    auto *reset = new QPushButton(tr("Use Default &Set"));
    for (auto *b : {add, remove, up, down, reset})
        buttons->addWidget(b);
    buttons->addStretch();
    lists->addLayout(placedColumn);
    lists->addLayout(buttons);
    lists->addLayout(allowedColumn);
    layout->addLayout(lists);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(box);

    auto current = [&] {
        QStringList ids;
        for (int i = 0; i < placedList->count(); ++i)
            ids.append(placedList->item(i)->data(Qt::UserRole).toString());
        return ids;
    };
    connect(add, &QPushButton::clicked, &dialog, [&] {
        if (auto *row = allowedList->currentItem()) {
            auto ids = current();
            // Inserts after the selected row, or at the end when none is selected. For example,
            // with three rows and row 1 selected, the new item goes to row 2. The same identifier
            // can be added more than once.
            const int at =
                placedList->currentRow() < 0 ? int(ids.size()) : placedList->currentRow() + 1;
            ids.insert(at, row->data(Qt::UserRole).toString());
            fill(ids);
            placedList->setCurrentRow(at);
        }
    });
    connect(remove, &QPushButton::clicked, &dialog,
            [&] { delete placedList->takeItem(placedList->currentRow()); });
    auto move = [&](int by) {
        const int row = placedList->currentRow();
        const int to = row + by;
        // For example, moving row 0 up gives -1, which is ignored.
        if (row < 0 || to < 0 || to >= placedList->count())
            return;
        auto ids = current();
        ids.move(row, to);
        fill(ids);
        placedList->setCurrentRow(to);
    };
    connect(up, &QPushButton::clicked, &dialog, [&] { move(-1); });
    connect(down, &QPushButton::clicked, &dialog, [&] { move(1); });
    // The defaults are shown unfiltered; the filtering happens on OK.
    connect(reset, &QPushButton::clicked, &dialog, [&] { fill(defaults); });
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        setItemIdentifiers(current());
}

} // namespace platform
