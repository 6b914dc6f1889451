// The edit-user dialog: changes a user's password and aliases on copies and hands the
// changed entry to the main controller when confirmed.
#pragma once

#include "DeletableTableView.h"
#include "SourceTableModel.h"
#include "UserFiles.h"

#include <QObject>
#include <QStringList>

class QLineEdit;
class QPushButton;

namespace accountkeeper {

class EditUserWindow;
class MainController;

class EditUserController : public QObject, public common::DeleteTarget, public common::TableSource {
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
    void deleteRow(int row) override;

    int numberOfRowsInTableView() const override;
    QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const override;

    const QStringList &aliasList() const { return aliasdata; }

private:
    // Outlets, owned by the window.
    QPushButton *addaliasbutton;
    common::DeletableTableView *aliastable;
    QLineEdit *aliastext;
    QLineEdit *password;
    QLineEdit *password2;
    QPushButton *updateuserbutton;
    QLineEdit *username;
    EditUserWindow *window;
    MainController *main = nullptr;

    QStringList aliasdata; // the working copy of the edited user's aliases
    common::SourceTableModel *m_aliasModel = nullptr;
};

} // namespace accountkeeper
