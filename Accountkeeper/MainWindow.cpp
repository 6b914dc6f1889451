// Accountkeeper's main window: the user table, its buttons and the status text.
#include "MainWindow.h"

#include "accountkeeper/ui_MainWindow.h"

namespace accountkeeper {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
}

MainWindow::~MainWindow() = default;

} // namespace accountkeeper
