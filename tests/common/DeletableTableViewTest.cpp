// The Delete key on the table view: removal through the target, everything else untouched.
#include "DeletableTableView.h"

#include <QAbstractItemModelTester>
#include <QKeyEvent>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records every row passed to deleteRow, in call order, and then removes that row from the model,
// so a test can check both the call and its effect on the data.
class ListTarget : public common::DeleteTarget {
public:
    explicit ListTarget(QStringListModel *model)
        : m_model(model) {}
    void deleteRow(int row) override {
        rows.append(row);
        m_model->removeRows(row, 1);
    }
    QList<int> rows;

private:
    // Not owned; the fixture declares its model before the target, so the model is destroyed after
    // the target.
    QStringListModel *m_model;
};

// A shown, focused table that selects whole rows one at a time, so selectRow(1) leaves exactly row
// 1 selected.
struct Fixture {
    Fixture() {
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.resize(300, 200);
        view.show();
        view.setFocus();
    }
    void select(int row) { view.selectRow(row); }
    // Sends one key press straight to the view and keeps whether the view accepted it, so a test
    // can tell whether the key was consumed there.
    void press(Qt::Key key, const QString &text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&view, &event);
        accepted = event.isAccepted();
    }
    // Three rows, so deleting the middle row 1 shows which row went: a and c remain.
    QStringListModel model{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    // Checks the model's signals and state while rows are removed.
    QAbstractItemModelTester tester{&model};
    common::DeletableTableView view;
    ListTarget target{&model};
    bool accepted = false;
};

// The text a Delete key carries; the other-keys test shows that this exact text, not the key code,
// decides whether a row is removed.
const QString kDelete = QString(QChar(common::kDeleteKeyCharacter));

TEST(DeletableTableView, DeleteRemovesExactlyTheSelectedRow) {
    Fixture f;
    f.view.setDeleteObject(&f.target);
    f.select(1);
    f.press(Qt::Key_Delete, kDelete);
    EXPECT_EQ(f.target.rows, QList<int>{1});
    EXPECT_EQ(f.model.stringList(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_TRUE(f.accepted);
}

// Two separate fixtures: one has a target but no selection, the other has a selected row but never
// gets setDeleteObject.
TEST(DeletableTableView, DeleteWithoutSelectionOrTargetDoesNothingAndIsConsumed) {
    Fixture noSelection;
    noSelection.view.setDeleteObject(&noSelection.target);
    noSelection.view.clearSelection();
    noSelection.press(Qt::Key_Delete, kDelete);
    EXPECT_TRUE(noSelection.target.rows.isEmpty());
    EXPECT_EQ(noSelection.model.rowCount(), 3);
    EXPECT_TRUE(noSelection.accepted);

    Fixture noTarget;
    noTarget.select(0);
    noTarget.press(Qt::Key_Delete, kDelete);
    EXPECT_EQ(noTarget.model.rowCount(), 3);
    EXPECT_TRUE(noTarget.accepted);
}

// Keys that are not a lone U+007F reach the plain table and remove nothing.
TEST(DeletableTableView, OtherKeysKeepTheTablesBehaviour) {
    const struct {
        Qt::Key key;
        QString text;
    } others[] = {
        {Qt::Key_Delete, QString()},              // Delete with no text
        {Qt::Key_Delete, QString(QChar(0xF728))}, // forward delete's character
        {Qt::Key_Delete, kDelete + kDelete},      // longer text
        {Qt::Key_Backspace, QStringLiteral("\b")},
        {Qt::Key_X, QStringLiteral("x")},
    };
    // A fresh fixture for each case, so a wrong removal in one case cannot change the row count
    // seen by the next.
    for (const auto &other : others) {
        Fixture f;
        f.view.setDeleteObject(&f.target);
        f.select(1);
        f.press(other.key, other.text);
        // The text is printed as hexadecimal UTF-8 because empty or control-character texts would
        // not show in the failure message.
        EXPECT_TRUE(f.target.rows.isEmpty()) << other.text.toUtf8().toHex().constData();
        EXPECT_EQ(f.model.rowCount(), 3) << other.text.toUtf8().toHex().constData();
    }

    // Up and Down still move the single selection from 0 to 1 to 2 and back to 1, while the delete
    // target stays unused.
    Fixture arrows;
    arrows.view.setDeleteObject(&arrows.target);
    arrows.select(0);
    QTest::keyClick(&arrows.view, Qt::Key_Down);
    EXPECT_EQ(arrows.view.selectedRow(), 1);
    QTest::keyClick(&arrows.view, Qt::Key_Down);
    EXPECT_EQ(arrows.view.selectedRow(), 2);
    QTest::keyClick(&arrows.view, Qt::Key_Up);
    EXPECT_EQ(arrows.view.selectedRow(), 1);
    EXPECT_TRUE(arrows.target.rows.isEmpty());
}

} // namespace
