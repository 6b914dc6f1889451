// Builds the main window from its layout.
#include "MainWindow.h"

#include "daemonkeeper/ui_MainWindow.h"

namespace daemonkeeper {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
}

MainWindow::~MainWindow() = default;

} // namespace daemonkeeper
