// The alias list of a user dialog: the typed alias added through its button or Return after
// the rules' checks (a refusal is a sheet on the dialog), the Delete key removing the selected
// alias, and the table that shows the list.
#pragma once

#include "DeletableTableView.h"
#include "SourceTableModel.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QLineEdit;

namespace accountkeeper {

class UserDirectory;

// The widgets of a dialog's alias list, owned by the dialog.
struct AliasListWidgets {
    QWidget *window;  // the dialog, where refusals show
    QLineEdit *field; // the alias typed
    QAbstractButton *addButton;
    common::DeletableTableView *table; // the list
};

class AliasListEditor : public QObject, public common::DeleteTarget, public common::TableSource {
    Q_OBJECT
public:
    // An alias is checked against `directory` and the name `username` gives at the time it
    // is added.
    AliasListEditor(const AliasListWidgets &widgets, const UserDirectory &directory,
                    std::function<QString()> username, QObject *parent);
    ~AliasListEditor() override;

    // Adds the typed alias to the end of the list and clears the field, or shows why not and
    // keeps the field.
    void addAlias();
    // The list shown from now on, an independent copy of `aliases`.
    void setAliases(const QStringList &aliases);
    const QStringList &aliases() const { return m_aliases; }

    void deleteRow(int row) override;
    int numberOfRowsInTableView() const override;
    QString tableViewObjectValueForTableColumnRow(const QString &column, int row) const override;

private:
    AliasListWidgets m_widgets;
    const UserDirectory &m_directory;
    std::function<QString()> m_username;
    QStringList m_aliases;
    common::SourceTableModel *m_model;
};

} // namespace accountkeeper
