// The edit-user dialog's controller.
#include "EditUserController.h"

#include "AliasListEditor.h"
#include "DialogSupport.h"
#include "EditUserWindow.h"
#include "MainController.h"
#include "accountkeeper/ui_EditUserWindow.h"

namespace accountkeeper {

// The widget pointers come from the window's built layout and belong to it, so they are valid only
// while that window lives.
EditUserController::EditUserController(EditUserWindow &dialog)
    : addaliasbutton(dialog.ui().addaliasbutton)
    , aliastext(dialog.ui().aliastext)
    , password(dialog.ui().password)
    , password2(dialog.ui().password2)
    , updateuserbutton(dialog.ui().updateuserbutton)
    , username(dialog.ui().username)
    , window(&dialog) {}

EditUserController::~EditUserController() = default;

// setMain must come first: `*main` is dereferenced here and kept by the alias editor as the
// directory that new aliases are checked against.
void EditUserController::awakeFromNib() {
    aliasdata = new AliasListEditor(
        {window, aliastext, addaliasbutton, window->ui().aliastable}, *main,
        [this] { return username->text(); }, this);
    connect(updateuserbutton, &QPushButton::clicked, this, [this] { updateUser(this); });
    connect(window->ui().cancelButton, &QPushButton::clicked, this, [this] { cancel(this); });
    addCancelShortcut(window, [this] { cancel(this); });
}

void EditUserController::startEdit(const UserEntry &entry) {
    username->setText(entry.username);
    password->setText(entry.password);
    // Both password fields get the stored password, so confirming without touching them passes the
    // match check.
    password2->setText(entry.password);
    aliasdata->setAliases(entry.aliases); // a copy: the entry is never changed here
    makeKeyAndOrderFront(window);
    password->setFocus();
}

void EditUserController::addAlias(QObject *) {
    aliasdata->addAlias();
}

// Only the password is checked here; each alias was checked when it was added. The user is named
// by the username field as startEdit filled it, and the main controller refuses the change when no
// user of that name is left.
void EditUserController::updateUser(QObject *) {
    const QString typedPassword = password->text();
    if (const auto refusal = checkChangedPassword(typedPassword, password2->text())) {
        showRefusal(window, *refusal);
        return;
    }
    UserEntry entry{username->text(), typedPassword, aliasdata->aliases()};
    window->hide();
    main->updateUser(std::move(entry));
}

void EditUserController::cancel(QObject *) {
    window->hide();
}

const QStringList &EditUserController::aliasList() const {
    return aliasdata->aliases();
}

} // namespace accountkeeper
