// The edit-user dialog: changes a user's password and aliases on copies and hands the
// changed entry to the main controller when confirmed.
#pragma once

#include "UserFiles.h"

#include <QObject>
#include <QStringList>

class QLineEdit;
class QPushButton;

namespace accountkeeper {

class AliasListEditor;
class EditUserWindow;
class MainController;

class EditUserController : public QObject {
    Q_OBJECT
public:
    explicit EditUserController(EditUserWindow &window);
    ~EditUserController() override;

    void setMain(MainController *mainController) { main = mainController; }
    void awakeFromNib();

    // Fills the dialog from the entry (which it never changes) and shows it.
    void startEdit(const UserEntry &entry);
    void addAlias(QObject *sender);
    void updateUser(QObject *sender);
    void cancel(QObject *sender);

    const QStringList &aliasList() const;

private:
    // Outlets, owned by the window.
    QPushButton *addaliasbutton;
    QLineEdit *aliastext;
    QLineEdit *password;
    QLineEdit *password2;
    QPushButton *updateuserbutton;
    QLineEdit *username;
    EditUserWindow *window;
    MainController *main = nullptr;

    // The working copy of the edited user's aliases.
    AliasListEditor *aliasdata = nullptr;
};

} // namespace accountkeeper
