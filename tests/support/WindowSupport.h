// What the window tests do as a user would: move the focus through the platform, leave a
// window and come back to it, answer a sheet, press the Delete key; and readable GoogleTest
// output for the sheets and panels shown.
#pragma once

#include "DeletableTableView.h"
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <ostream>

namespace platform::testing {
inline void PrintTo(const ShownAlert &alert, std::ostream *out) {
    *out << '"' << alert.title.toStdString() << "\" / \"" << alert.message.toStdString() << "\" "
         << alert.buttons.join(u',').toStdString();
}
} // namespace platform::testing

namespace testsupport {

// The focus moves to `window` through the platform, as a click on it would move it.
inline bool focus(QWidget *window) {
    window->activateWindow();
    return QTest::qWaitFor(
        [window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

// The user goes to `elsewhere` and comes back to `window`: to the window itself, or to the
// sheet that a new attempt put on it.
inline void returnFromElsewhere(QWidget &window, QWidget &elsewhere) {
    elsewhere.show();
    ASSERT_TRUE(focus(&elsewhere));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&window] {
        const QWindow *now = QGuiApplication::focusWindow();
        return now &&
               (now == window.windowHandle() || now->transientParent() == window.windowHandle());
    }));
}

// Clicks the button with this text on the last sheet opened on `window`.
inline void answerSheet(QWidget *window, const QString &buttonText) {
    const auto boxes = window->findChildren<QMessageBox *>();
    ASSERT_FALSE(boxes.isEmpty());
    for (QAbstractButton *button : boxes.last()->buttons()) {
        if (button->text() == buttonText) {
            button->click();
            return;
        }
    }
    FAIL() << "no button " << buttonText.toStdString();
}

// "Ok" on every sheet still shown on `window`, which then has the focus again.
inline void dismissSheets(QWidget &window) {
    for (QMessageBox *box : window.findChildren<QMessageBox *>()) {
        if (box->isVisible())
            box->buttons().first()->click();
    }
    ASSERT_TRUE(focus(&window));
}

// The Delete key as X11 delivers it: its text is U+007F (QTest::keyClick gives it none).
inline void pressDelete(QWidget *target) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier,
                    QString(QChar(common::kDeleteKeyCharacter)));
    QApplication::sendEvent(target, &event);
}

} // namespace testsupport
