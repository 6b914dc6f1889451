// A table view that hands the Delete key, with the selected row, to its delete target;
// every other key keeps the table's ordinary behaviour.
#pragma once

#include <QTableView>

namespace common {

// The object that removes a row when the Delete key asks for it.
class DeleteTarget {
public:
    virtual ~DeleteTarget() = default;
    virtual void deleteRow(int row) = 0;
};

// The character the Delete key produces on this platform (X11 gives U+007F).
inline constexpr char16_t kDeleteKeyCharacter = u'\x7f';

class DeletableTableView : public QTableView {
    Q_OBJECT
public:
    explicit DeletableTableView(QWidget *parent = nullptr);

    void setDeleteObject(DeleteTarget *target) { m_deleteObject = target; }
    DeleteTarget *deleteObject() const { return m_deleteObject; }

    // The selected row, or -1 when no row is selected.
    int selectedRow() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DeleteTarget *m_deleteObject = nullptr;
};

// The same view under the name Daemonkeeper's layout uses.
class DeleteTableView : public DeletableTableView {
    Q_OBJECT
public:
    using DeletableTableView::DeletableTableView;
};

} // namespace common
