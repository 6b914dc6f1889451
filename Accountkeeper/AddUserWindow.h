// The add-user dialog window, built from its layout; the controller holds its widgets.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class AddUserWindow;
}

namespace accountkeeper {

class AddUserWindow : public QWidget {
    Q_OBJECT
public:
    explicit AddUserWindow(QWidget *parent = nullptr);
    ~AddUserWindow() override;

    Ui::AddUserWindow &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::AddUserWindow> m_ui;
};

} // namespace accountkeeper
