// The add-user dialog's controller.
#include "AddUserController.h"

#include "AddUserWindow.h"
#include "AliasListEditor.h"
#include "DialogSupport.h"
#include "MainController.h"
#include "accountkeeper/ui_AddUserWindow.h"

namespace accountkeeper {

// The widget pointers come from the window's built layout and belong to it, so they are valid only
// while that window lives.
AddUserController::AddUserController(AddUserWindow &dialog)
    : adduser(dialog.ui().adduser)
    , alias(dialog.ui().alias)
    , password(dialog.ui().password)
    , password2(dialog.ui().password2)
    , username(dialog.ui().username)
    , window(&dialog) {}

AddUserController::~AddUserController() = default;

// setMain must be called before this, since `*main` is dereferenced here and the alias editor
// keeps it as its directory; the username callback reads the field at each add, so an alias is
// checked against the name typed at that moment.
void AddUserController::awakeFromNib() {
    const Ui::AddUserWindow &ui = window->ui();
    aliaslist = new AliasListEditor(
        {window, alias, ui.addAliasButton, ui.aliastable}, *main,
        [this] { return username->text(); }, this);
    connect(adduser, &QPushButton::clicked, this, [this] { addUser(this); });
    connect(ui.cancelButton, &QPushButton::clicked, this, [this] { cancel(this); });
    addCancelShortcut(window, [this] { cancel(this); });
}

void AddUserController::reopen() {
    username->setText(QString());
    password->setText(QString());
    password2->setText(QString());
    alias->setText(QString());
    // Setting an empty list also reloads the alias table, so no alias of the previous user stays
    // visible.
    aliaslist->setAliases({});
    makeKeyAndOrderFront(window);
    username->setFocus();
}

void AddUserController::addAlias(QObject *) {
    aliaslist->addAlias();
}

// Every check runs before the dialog hides: on a refusal the sheet shows and the dialog stays open
// with everything still typed.
void AddUserController::addUser(QObject *) {
    const QString name = username->text();
    const QString typedPassword = password->text();
    if (const auto refusal =
            checkNewUser(*main, name, typedPassword, password2->text(), aliaslist->aliases())) {
        showRefusal(window, *refusal);
        return;
    }
    UserEntry entry{name, typedPassword, aliaslist->aliases()};
    window->hide();
    main->addNewUser(std::move(entry));
}

void AddUserController::cancel(QObject *) {
    window->hide();
}

const QStringList &AddUserController::aliasList() const {
    return aliaslist->aliases();
}

} // namespace accountkeeper
