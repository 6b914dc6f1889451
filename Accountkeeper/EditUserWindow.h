// The edit-user dialog window, built from its layout; the controller holds its widgets.
#pragma once

#include <QWidget>

#include <memory>

namespace accountkeeper {

namespace Ui {
class EditUserWindow;
}

class EditUserWindow : public QWidget {
    Q_OBJECT
public:
    explicit EditUserWindow(QWidget *parent = nullptr);
    ~EditUserWindow() override;

    Ui::EditUserWindow &ui() { return *m_ui; }

private:
    std::unique_ptr<Ui::EditUserWindow> m_ui;
};

} // namespace accountkeeper
