// The add-user dialog: collects a new user's name, password and aliases, tests them and
// hands the new entry to the main controller.
#pragma once

#include "UserFiles.h"

#include <QObject>
#include <QStringList>

class QLineEdit;
class QPushButton;

namespace accountkeeper {

class AddUserWindow;
class AliasListEditor;
class MainController;

class AddUserController : public QObject {
    Q_OBJECT
public:
    explicit AddUserController(AddUserWindow &window);
    ~AddUserController() override;

    void setMain(MainController *mainController) { main = mainController; }
    void awakeFromNib();

    // Clears the fields and the alias list and brings the dialog to the front.
    void reopen();
    void addAlias(QObject *sender);
    void addUser(QObject *sender);
    void cancel(QObject *sender);

    const QStringList &aliasList() const;

private:
    // Outlets, owned by the window.
    QPushButton *adduser;
    QLineEdit *alias;
    QLineEdit *password;
    QLineEdit *password2;
    QLineEdit *username;
    AddUserWindow *window;
    MainController *main = nullptr;

    // The aliases of the new user.
    AliasListEditor *aliaslist = nullptr;
};

} // namespace accountkeeper
