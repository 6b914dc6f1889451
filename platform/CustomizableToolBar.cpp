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
#include <QVBoxLayout>

namespace platform {
namespace {

const QString kCustomizeText = QStringLiteral("Customize Toolbar…");
const QString kSettingsGroup = QStringLiteral("NSToolbar Configuration %1/items");
constexpr int kFixedSpaceWidth = 16;

bool isStandard(const QString &identifier) {
    return identifier == kToolbarSeparatorItemIdentifier ||
           identifier == kToolbarSpaceItemIdentifier ||
           identifier == kToolbarFlexibleSpaceItemIdentifier ||
           identifier == kToolbarCustomizeToolbarItemIdentifier;
}

QString standardLabel(const QString &identifier) {
    if (identifier == kToolbarSeparatorItemIdentifier)
        return QStringLiteral("Separator");
    if (identifier == kToolbarSpaceItemIdentifier)
        return QStringLiteral("Space");
    if (identifier == kToolbarFlexibleSpaceItemIdentifier)
        return QStringLiteral("Flexible Space");
    return QStringLiteral("Customize");
}

} // namespace

CustomizableToolBar::CustomizableToolBar(const QString &identifier, QWidget *parent)
    : QToolBar(parent)
    , m_identifier(identifier)
    , m_viewHolder(new QWidget(this)) {
    setObjectName(identifier);
    setAccessibleName(QStringLiteral("Toolbar"));
    setMovable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_viewHolder->hide();
}

CustomizableToolBar::~CustomizableToolBar() = default;

QString CustomizableToolBar::settingsKey(const QString &identifier) {
    return kSettingsGroup.arg(identifier);
}

void CustomizableToolBar::attachTo(QMainWindow *window) {
    window->addToolBar(Qt::TopToolBarArea, this);
    const auto saved = m_autosaves ? savedArrangement() : QStringList{};
    if (!saved.isEmpty() || (m_autosaves && QSettings().contains(settingsKey(m_identifier))))
        m_placed = saved;
    else if (m_delegate)
        m_placed = m_delegate->toolbarDefaultItemIdentifiers(this);
    rebuild();
}

void CustomizableToolBar::setItemIdentifiers(const QStringList &identifiers) {
    const auto allowed = m_delegate ? m_delegate->toolbarAllowedItemIdentifiers(this)
                                    : QStringList{};
    m_placed.clear();
    for (const auto &id : identifiers)
        if (allowed.contains(id))
            m_placed.append(id);
    rebuild();
    if (m_autosaves)
        saveArrangement();
}

const ToolbarItem *CustomizableToolBar::item(const QString &identifier) const {
    const auto it = m_items.find(identifier);
    return it == m_items.end() ? nullptr : it->second.get();
}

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
    clear();
    m_actions.clear();
    m_items.clear();
    for (const auto &id : std::as_const(m_placed)) {
        if (id == kToolbarSeparatorItemIdentifier) {
            addSeparator();
            continue;
        }
        if (id == kToolbarSpaceItemIdentifier || id == kToolbarFlexibleSpaceItemIdentifier) {
            auto *spacer = new QWidget;
            if (id == kToolbarSpaceItemIdentifier)
                spacer->setFixedWidth(kFixedSpaceWidth);
            else
                spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(spacer);
            continue;
        }
        if (id == kToolbarCustomizeToolbarItemIdentifier) {
            auto *action = addAction(QStringLiteral("Customize"));
            action->setToolTip(kCustomizeText);
            connect(action, &QAction::triggered, this,
                    &CustomizableToolBar::runCustomizationPalette);
            m_actions[id] = action;
            continue;
        }
        if (!m_delegate)
            continue;
        auto item = m_delegate->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(this, id,
                                                                                      true);
        if (!item)
            continue;
        QAction *action = nullptr;
        if (item->view) {
            // A container per placement, so removing the item never deletes the view.
            auto *container = new QWidget;
            auto *layout = new QHBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(item->view);
            item->view->show();
            if (item->minSize.isValid())
                container->setMinimumSize(item->minSize);
            if (item->maxSize.isValid())
                container->setMaximumSize(item->maxSize);
            action = addWidget(container);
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
}

void CustomizableToolBar::contextMenuEvent(QContextMenuEvent *event) {
    if (!m_allowsCustomization) {
        QToolBar::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addAction(kCustomizeText, this, &CustomizableToolBar::runCustomizationPalette);
    menu.exec(event->globalPos());
}

void CustomizableToolBar::runCustomizationPalette() {
    if (!m_delegate)
        return;
    const auto allowed = m_delegate->toolbarAllowedItemIdentifiers(this);
    const auto defaults = m_delegate->toolbarDefaultItemIdentifiers(this);
    // The palette shows each item by its palette label.
    auto labelOf = [this](const QString &id) {
        if (isStandard(id))
            return standardLabel(id);
        auto item = m_delegate->toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(this, id,
                                                                                      false);
        if (item && !item->paletteLabel.isEmpty())
            return item->paletteLabel;
        return id;
    };

    QDialog dialog(this);
    dialog.setWindowTitle(kCustomizeText);
    auto *layout = new QVBoxLayout(&dialog);
    auto *lists = new QHBoxLayout;
    auto *placedList = new QListWidget;
    placedList->setAccessibleName(QStringLiteral("Items in the toolbar"));
    auto *allowedList = new QListWidget;
    allowedList->setAccessibleName(QStringLiteral("Items that can be added"));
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
    placedColumn->addWidget(new QLabel(QStringLiteral("In the toolbar:")));
    placedColumn->addWidget(placedList);
    auto *allowedColumn = new QVBoxLayout;
    allowedColumn->addWidget(new QLabel(QStringLiteral("Available:")));
    allowedColumn->addWidget(allowedList);
    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("&Add"));
    auto *remove = new QPushButton(QStringLiteral("&Remove"));
    auto *up = new QPushButton(QStringLiteral("Move &Up"));
    auto *down = new QPushButton(QStringLiteral("Move &Down"));
    auto *reset = new QPushButton(QStringLiteral("Use Default &Set"));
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
            const int at = placedList->currentRow() < 0 ? int(ids.size())
                                                         : placedList->currentRow() + 1;
            ids.insert(at, row->data(Qt::UserRole).toString());
            fill(ids);
            placedList->setCurrentRow(at);
        }
    });
    connect(remove, &QPushButton::clicked, &dialog, [&] {
        delete placedList->takeItem(placedList->currentRow());
    });
    auto move = [&](int by) {
        const int row = placedList->currentRow();
        const int to = row + by;
        if (row < 0 || to < 0 || to >= placedList->count())
            return;
        auto ids = current();
        ids.move(row, to);
        fill(ids);
        placedList->setCurrentRow(to);
    };
    connect(up, &QPushButton::clicked, &dialog, [&] { move(-1); });
    connect(down, &QPushButton::clicked, &dialog, [&] { move(1); });
    connect(reset, &QPushButton::clicked, &dialog, [&] { fill(defaults); });
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        setItemIdentifiers(current());
}

} // namespace platform
