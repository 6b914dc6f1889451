// The Delete-key table view: a single U+007F removes the selected row through the target.
#include "DeletableTableView.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

namespace common {

DeletableTableView::DeletableTableView(QWidget *parent)
    : QTableView(parent) {}

int DeletableTableView::selectedRow() const {
    const QItemSelectionModel *selection = selectionModel();
    if (selection == nullptr || !selection->hasSelection())
        return -1;
    // With several rows selected, the row of the current index when it is one of them,
    // else the first selected row.
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    const QModelIndexList indexes = selection->selectedIndexes();
    return indexes.isEmpty() ? -1 : indexes.first().row();
}

void DeletableTableView::keyPressEvent(QKeyEvent *event) {
    if (event->text() != QString(QChar(kDeleteKeyCharacter))) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int row = selectedRow();
    if (row >= 0 && m_deleteObject != nullptr)
        m_deleteObject->deleteRow(row);
    event->accept();
}

} // namespace common
