// The add-user dialog window, built from its layout; the controller holds its widgets.
#pragma once

#include <QWidget>

#include <memory>

namespace accountkeeper {

namespace Ui {
class AddUserWindow;
}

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
