// The add-user dialog's controller.
#include "AddUserController.h"

#include "AddUserWindow.h"
#include "DialogSupport.h"
#include "MainController.h"
#include "ui_AddUserWindow.h"

namespace accountkeeper {

AddUserController::AddUserController(AddUserWindow &dialog)
    : adduser(dialog.ui().adduser)
    , alias(dialog.ui().alias)
    , aliastable(dialog.ui().aliastable)
    , password(dialog.ui().password)
    , password2(dialog.ui().password2)
    , username(dialog.ui().username)
    , window(&dialog) {}

AddUserController::~AddUserController() = default;

void AddUserController::awakeFromNib() {
    aliaslist = {};
    m_aliasModel = new common::SourceTableModel(*this, {{kAliasColumn, kAliasColumnTitle}}, this);
    aliastable->setModel(m_aliasModel);
    aliastable->setDeleteObject(this);
    const Ui::AddUserWindow &ui = window->ui();
    connect(ui.addAliasButton, &QPushButton::clicked, this, [this] { addAlias(this); });
    connect(alias, &QLineEdit::returnPressed, this, [this] { addAlias(this); });
    connect(adduser, &QPushButton::clicked, this, [this] { addUser(this); });
    connect(ui.cancelButton, &QPushButton::clicked, this, [this] { cancel(this); });
    addCancelShortcut(window, [this] { cancel(this); });
}

void AddUserController::reopen() {
    username->setText(QString());
    password->setText(QString());
    password2->setText(QString());
    alias->setText(QString());
    aliaslist = QStringList(); // a list handed over in an entry stays with that entry
    m_aliasModel->reloadData();
    makeKeyAndOrderFront(window);
    username->setFocus();
}

void AddUserController::addAlias(QObject *) {
    const QString typed = alias->text();
    if (const auto refusal = checkAlias(*main, typed, username->text())) {
        showRefusal(window, *refusal);
        return;
    }
    aliaslist.append(typed);
    m_aliasModel->reloadData();
    alias->setText(QString());
}

void AddUserController::addUser(QObject *) {
    const QString name = username->text();
    const QString typedPassword = password->text();
    if (const auto refusal =
            checkNewUser(*main, name, typedPassword, password2->text(), aliaslist)) {
        showRefusal(window, *refusal);
        return;
    }
    UserEntry entry{name, typedPassword, aliaslist};
    window->hide();
    main->addNewUser(std::move(entry));
}

void AddUserController::cancel(QObject *) { window->hide(); }

void AddUserController::deleteRow(int row) {
    if (row < 0 || row >= aliaslist.size())
        return;
    aliaslist.removeAt(row);
    m_aliasModel->reloadData();
}

int AddUserController::numberOfRowsInTableView() const { return static_cast<int>(aliaslist.size()); }

QString AddUserController::tableViewObjectValueForTableColumnRow(const QString &, int row) const {
    return aliaslist.value(row);
}

} // namespace accountkeeper
