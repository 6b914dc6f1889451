// Accountkeeper's main window: the user table, its buttons and the status text, built from its
// layout; the controller holds its widgets.
#pragma once

#include <QMainWindow>

#include <memory>

namespace accountkeeper {

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::MainWindow> m_ui;
};

} // namespace accountkeeper
