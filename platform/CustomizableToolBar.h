// A toolbar whose items come from a delegate by identifier, which the user can rearrange
// ("Customize Toolbar…") and whose arrangement is kept across runs under the toolbar's
// identifier.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QToolBar>

#include <functional>
#include <map>
#include <memory>

class QMainWindow;

namespace platform {

// The standard items, which the toolbar makes itself.
inline const QString kToolbarSeparatorItemIdentifier = QStringLiteral("NSToolbarSeparatorItem");
inline const QString kToolbarSpaceItemIdentifier = QStringLiteral("NSToolbarSpaceItem");
inline const QString kToolbarFlexibleSpaceItemIdentifier =
    QStringLiteral("NSToolbarFlexibleSpaceItem");
inline const QString kToolbarCustomizeToolbarItemIdentifier =
    QStringLiteral("NSToolbarCustomizeToolbarItem");

// One item as the delegate sets it up. An item with only its identifier set is a bare
// item: it takes a place but shows and does nothing.
struct ToolbarItem {
    explicit ToolbarItem(QString identifier)
        : itemIdentifier(std::move(identifier)) {}
    QString itemIdentifier;
    QString label;
    QString paletteLabel;
    QIcon image;
    std::function<void()> action;
    QPointer<QWidget> view; // not owned; the toolbar shows it while the item is placed
    QSize minSize;
    QSize maxSize;
};

class CustomizableToolBar;

class ToolbarDelegate {
public:
    virtual ~ToolbarDelegate() = default;
    virtual QStringList toolbarAllowedItemIdentifiers(CustomizableToolBar *toolbar) = 0;
    virtual QStringList toolbarDefaultItemIdentifiers(CustomizableToolBar *toolbar) = 0;
    virtual std::unique_ptr<ToolbarItem> toolbarItemForItemIdentifierWillBeInsertedIntoToolbar(
        CustomizableToolBar *toolbar, const QString &itemIdentifier, bool flag) = 0;
};

class CustomizableToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CustomizableToolBar(const QString &identifier, QWidget *parent = nullptr);
    ~CustomizableToolBar() override;

    QString identifier() const { return m_identifier; }
    void setDelegate(ToolbarDelegate *delegate) { m_delegate = delegate; }
    void setAllowsUserCustomization(bool allows) { m_allowsCustomization = allows; }
    bool allowsUserCustomization() const { return m_allowsCustomization; }
    void setAutosavesConfiguration(bool autosaves) { m_autosaves = autosaves; }

    // Adds the toolbar to the window and places the saved arrangement, or the delegate's
    // default items when none is saved.
    void attachTo(QMainWindow *window);

    // The identifiers of the placed items, in order.
    QStringList itemIdentifiers() const { return m_placed; }
    // Places these items (those the delegate does not allow are left out) and saves the
    // arrangement when the toolbar saves its configuration.
    void setItemIdentifiers(const QStringList &identifiers);
    // The placed item with this identifier, or nullptr.
    const ToolbarItem *item(const QString &identifier) const;
    // The action that shows the placed item, or nullptr.
    QAction *actionForItem(const QString &identifier) const;

    // Keeps the placed item with this identifier out of the overflow menu: the toolbar
    // asks for at least the width that shows every item up to and including it.
    void setItemKeptVisible(const QString &identifier);

    // Opens the dialog in which the user arranges the items.
    void runCustomizationPalette();

    // Where arrangements are kept: one key per toolbar identifier.
    static QString settingsKey(const QString &identifier);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void updateMinimumWidth();
    QStringList savedArrangement() const;
    void saveArrangement() const;

    QString m_identifier;
    ToolbarDelegate *m_delegate = nullptr;
    bool m_allowsCustomization = false;
    bool m_autosaves = false;
    QStringList m_placed;
    std::map<QString, std::unique_ptr<ToolbarItem>> m_items;
    std::map<QString, QAction *> m_actions;
    QWidget *m_viewHolder = nullptr; // parks item views that are not placed
    QString m_keptVisible;
};

} // namespace platform
