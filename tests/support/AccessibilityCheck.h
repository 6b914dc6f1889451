// Keyboard and screen-reader checks of a shown window: the Tab chain, the names of its
// controls, and that every action can be reached without the mouse.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace testsupport {

// What a screen reader announces for `object`.
inline QString accessibleText(QObject *object, QAccessible::Text what) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(what) : QString();
}

// The named widget `focus` is, or belongs to (the inner parts of a control have no name).
inline QString focusOwnerName(QWidget *focus) {
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
            return w->objectName();
    }
    return QStringLiteral("<none>");
}

// Shows and activates `window`, gives focus to the first control of `expectedChain` and
// presses Tab once per control: focus visits exactly `expectedChain`, in order, and comes
// back to the first; Shift+Tab walks the same chain backwards.
inline void expectTabChain(QWidget *window, const QStringList &expectedChain) {
    ASSERT_FALSE(expectedChain.isEmpty());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *first = window->findChild<QWidget *>(expectedChain.first());
    ASSERT_NE(first, nullptr) << expectedChain.first().toStdString();
    first->setFocus(Qt::TabFocusReason);

    QStringList visited{focusOwnerName(QApplication::focusWidget())};
    for (qsizetype i = 0; i < expectedChain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusOwnerName(QApplication::focusWidget()));
    }
    EXPECT_EQ(visited, expectedChain + QStringList{expectedChain.first()});

    QStringList backwards{focusOwnerName(QApplication::focusWidget())};
    for (qsizetype i = 0; i < expectedChain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backwards.prepend(focusOwnerName(QApplication::focusWidget()));
    }
    EXPECT_EQ(backwards, expectedChain + QStringList{expectedChain.first()});
}

// The text a label shows: with a buddy, "&" marks its access key and "&&" is one "&".
inline QString shownText(const QLabel *label) {
    QString text = label->text();
    if (!label->buddy())
        return text;
    text.replace(u"&&"_qs, QString(QChar(u'\x1'))).remove(u'&');
    return text.replace(QChar(u'\x1'), u'&');
}

// Every control a user meets in `window` (its named widgets that take focus, buttons,
// labels and progress bars, and its tool bar buttons) has an accessible name; a label's
// name is its text.
inline void expectNamedControls(QWidget *window) {
    ASSERT_FALSE(accessibleText(window, QAccessible::Name).isEmpty())
        << window->objectName().toStdString();
    int checked = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        const bool named = !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_");
        const bool toolButton =
            qobject_cast<QToolButton *>(w) && qobject_cast<QToolBar *>(w->parentWidget());
        const bool control = (w->focusPolicy() & Qt::TabFocus) ||
                             qobject_cast<QAbstractButton *>(w) ||
                             qobject_cast<QProgressBar *>(w) || qobject_cast<QLabel *>(w);
        if (!control || !(named || toolButton) || w->objectName().startsWith(u"qt_"))
            continue;
        ++checked;
        EXPECT_FALSE(accessibleText(w, QAccessible::Name).trimmed().isEmpty())
            << "no accessible name: " << w->metaObject()->className() << " "
            << w->objectName().toStdString();
        // A label (a count, a status) is heard as what it shows.
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            EXPECT_EQ(accessibleText(w, QAccessible::Name), shownText(label))
                << "label not read as shown: " << w->objectName().toStdString();
        }
    }
    EXPECT_GT(checked, 0);
}

// Every action of `window` with a text has a shortcut, or sits in a menu of the menu bar
// whose title has a mnemonic (Alt+letter opens it), or repeats such an action (a tool bar
// button for a menu command), or embeds a control in the Tab chain.
inline void expectActionsReachableByKeyboard(QWidget *window) {
    const auto plain = [](const QAction *action) { return action->text().remove(u'&'); };
    QList<QAction *> inMenus;
    if (auto *bar = window->findChild<QMenuBar *>()) {
        for (QAction *menuAction : bar->actions()) {
            QMenu *menu = menuAction->menu();
            if (!menu)
                continue;
            const bool mnemonic = !QKeySequence::mnemonic(menuAction->text()).isEmpty();
            EXPECT_TRUE(mnemonic) << "menu without a mnemonic: "
                                  << menuAction->text().toStdString();
            if (mnemonic)
                inMenus.append(menu->actions());
        }
    }
    const QList<QAction *> actions = window->findChildren<QAction *>();
    QStringList reachable;
    for (QAction *action : actions) {
        if (!action->shortcuts().isEmpty() || inMenus.contains(action))
            reachable.append(plain(action));
    }
    // A tool bar item that embeds a control (a search field) is reached by Tab.
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            QWidget *view = bar->widgetForAction(action);
            if (!view || qobject_cast<QToolButton *>(view))
                continue;
            for (QWidget *part : view->findChildren<QWidget *>()) {
                if ((part->focusPolicy() & Qt::TabFocus) && part->isVisibleTo(window))
                    reachable.append(plain(action));
            }
        }
    }
    int checked = 0;
    for (QAction *action : actions) {
        if (action->isSeparator() || action->text().isEmpty() || action->menu())
            continue;
        ++checked;
        EXPECT_TRUE(reachable.contains(plain(action)))
            << "not reachable from the keyboard: " << action->text().toStdString();
    }
    EXPECT_GT(checked, 0);
}

// Every button and labelled field of `window` has an access key (Alt plus an underlined
// letter), and so has every item of its menus; no two in one window, or in one menu,
// share a key.
inline void expectAccessKeys(QWidget *window) {
    QMap<QKeySequence, QString> taken;
    const auto claim = [&taken](const QKeySequence &key, const QString &owner,
                                QMap<QKeySequence, QString> &in) {
        EXPECT_FALSE(key.isEmpty()) << "no access key: " << owner.toStdString();
        if (key.isEmpty())
            return;
        EXPECT_FALSE(in.contains(key))
            << key.toString().toStdString() << " for both " << in.value(key).toStdString()
            << " and " << owner.toStdString();
        in.insert(key, owner);
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w);
            button && !qobject_cast<QToolButton *>(w) && !button->text().isEmpty())
            claim(QKeySequence::mnemonic(button->text()), button->objectName(), taken);
        else if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            claim(QKeySequence::mnemonic(label->text()), label->objectName(), taken);
    }
    if (auto *bar = window->findChild<QMenuBar *>()) {
        for (QAction *menuAction : bar->actions()) {
            claim(QKeySequence::mnemonic(menuAction->text()), menuAction->text(), taken);
            QMap<QKeySequence, QString> inMenu;
            if (QMenu *menu = menuAction->menu()) {
                for (QAction *item : menu->actions()) {
                    if (!item->isSeparator())
                        claim(QKeySequence::mnemonic(item->text()), item->text(), inMenu);
                }
            }
        }
    }
    EXPECT_FALSE(taken.isEmpty());
}

} // namespace testsupport
