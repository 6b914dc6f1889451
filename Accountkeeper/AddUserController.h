// The add-user dialog: collects a new user's name, password and aliases, tests them and
// hands the new entry to the main controller.
#pragma once

#include "DeletableTableView.h"
#include "SourceTableModel.h"
#include "UserFiles.h"

#include <QObject>
#include <QStringList>

class QLineEdit;
class QPushButton;

namespace accountkeeper {

class AddUserWindow;
class MainController;

class AddUserController : public QObject, public common::DeleteTarget, public common::TableSource {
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
    void deleteRow(int row) override;

    int numberOfRowsInTableView() const override;
    QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const override;

    const QStringList &aliasList() const { return aliaslist; }

private:
    // Outlets, owned by the window.
    QPushButton *adduser;
    QLineEdit *alias;
    common::DeletableTableView *aliastable;
    QLineEdit *password;
    QLineEdit *password2;
    QLineEdit *username;
    AddUserWindow *window;
    MainController *main = nullptr;

    QStringList aliaslist;
    common::SourceTableModel *m_aliasModel = nullptr;
};

} // namespace accountkeeper
