// The add-user dialog window.
#include "AddUserWindow.h"

#include "accountkeeper/ui_AddUserWindow.h"

namespace accountkeeper {

// setupUi creates the layout's widgets as children of this window; ui() hands them to the
// controller.
AddUserWindow::AddUserWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::AddUserWindow>()) {
    m_ui->setupUi(this);
}

AddUserWindow::~AddUserWindow() = default;

} // namespace accountkeeper
