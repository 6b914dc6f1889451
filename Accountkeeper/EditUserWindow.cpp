// The edit-user dialog window.
#include "EditUserWindow.h"

#include "accountkeeper/ui_EditUserWindow.h"

namespace accountkeeper {

// setupUi creates the layout's widgets as children of this window; ui() hands them to the
// controller.
EditUserWindow::EditUserWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::EditUserWindow>()) {
    m_ui->setupUi(this);
}

EditUserWindow::~EditUserWindow() = default;

} // namespace accountkeeper
