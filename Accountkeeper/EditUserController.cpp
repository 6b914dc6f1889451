// The edit-user dialog's controller.
#include "EditUserController.h"

#include "DialogSupport.h"
#include "EditUserWindow.h"
#include "MainController.h"
#include "ui_EditUserWindow.h"

namespace accountkeeper {

EditUserController::EditUserController(EditUserWindow &dialog)
    : addaliasbutton(dialog.ui().addaliasbutton)
    , aliastable(dialog.ui().aliastable)
    , aliastext(dialog.ui().aliastext)
    , password(dialog.ui().password)
    , password2(dialog.ui().password2)
    , updateuserbutton(dialog.ui().updateuserbutton)
    , username(dialog.ui().username)
    , window(&dialog) {}

EditUserController::~EditUserController() = default;

void EditUserController::awakeFromNib() {
    m_aliasModel = new common::SourceTableModel(*this, {{kAliasColumn, kAliasColumnTitle}}, this);
    aliastable->setModel(m_aliasModel);
    aliastable->setDeleteObject(this);
    connect(addaliasbutton, &QPushButton::clicked, this, [this] { addAlias(this); });
    connect(aliastext, &QLineEdit::returnPressed, this, [this] { addAlias(this); });
    connect(updateuserbutton, &QPushButton::clicked, this, [this] { updateUser(this); });
    connect(window->ui().cancelButton, &QPushButton::clicked, this, [this] { cancel(this); });
    addCancelShortcut(window, [this] { cancel(this); });
}

void EditUserController::startEdit(const UserEntry &entry) {
    username->setText(entry.username);
    password->setText(entry.password);
    password2->setText(entry.password);
    aliasdata = entry.aliases; // an independent copy: the entry is never changed here
    aliasdata.detach();
    m_aliasModel->reloadData();
    makeKeyAndOrderFront(window);
    password->setFocus();
}

void EditUserController::addAlias(QObject *) {
    const QString typed = aliastext->text();
    if (const auto refusal = checkAlias(*main, typed, username->text())) {
        showRefusal(window, *refusal);
        return;
    }
    aliasdata.append(typed);
    m_aliasModel->reloadData();
    aliastext->setText(QString());
}

void EditUserController::updateUser(QObject *) {
    const QString typedPassword = password->text();
    if (const auto refusal = checkChangedPassword(typedPassword, password2->text())) {
        showRefusal(window, *refusal);
        return;
    }
    UserEntry entry{username->text(), typedPassword, aliasdata};
    window->hide();
    main->updateUser(std::move(entry));
}

void EditUserController::cancel(QObject *) { window->hide(); }

void EditUserController::deleteRow(int row) {
    if (row < 0 || row >= aliasdata.size())
        return;
    aliasdata.removeAt(row);
    m_aliasModel->reloadData();
}

int EditUserController::numberOfRowsInTableView() const { return static_cast<int>(aliasdata.size()); }

QString EditUserController::tableViewObjectValueForTableColumnRow(const QString &, int row) const {
    return aliasdata.value(row);
}

} // namespace accountkeeper
