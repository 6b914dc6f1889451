// The alias list of the user dialogs.
#include "AliasListEditor.h"

#include "AccountkeeperConstants.h"
#include "DialogSupport.h"
#include "UserRules.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace accountkeeper {
namespace {

// The one column's identifier; the value method ignores it, since the list has a single column.
const QString kAliasColumn = QStringLiteral("alias");
constexpr Text kAliasColumnTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Alias")};

} // namespace

// The model asks this object for rows through its TableSource methods, and the table sends its
// Delete key to deleteRow; both the button and Return in the field run addAlias.
AliasListEditor::AliasListEditor(const AliasListWidgets &widgets, const UserDirectory &directory,
                                 std::function<QString()> username, QObject *parent)
    : QObject(parent)
    , m_widgets(widgets)
    , m_directory(directory)
    , m_username(std::move(username))
    , m_model(new common::SourceTableModel(*this, {{kAliasColumn, kAliasColumnTitle}}, this)) {
    m_widgets.table->setModel(m_model);
    m_widgets.table->setDeleteObject(this);
    connect(m_widgets.addButton, &QAbstractButton::clicked, this, &AliasListEditor::addAlias);
    connect(m_widgets.field, &QLineEdit::returnPressed, this, &AliasListEditor::addAlias);
}

AliasListEditor::~AliasListEditor() = default;

void AliasListEditor::addAlias() {
    const QString typed = m_widgets.field->text();
    // The name comes from the callback at this moment, e.g. whatever is in the add dialog's
    // username field now; a refusal leaves the typed alias in the field so it can be corrected.
    if (const auto refusal = checkAlias(m_directory, typed, m_username())) {
        showRefusal(m_widgets.window, *refusal);
        return;
    }
    m_aliases.append(typed);
    m_model->reloadData();
    m_widgets.field->setText(QString());
}

void AliasListEditor::setAliases(const QStringList &aliases) {
    m_aliases = aliases;
    m_aliases.detach(); // a list handed over in an entry stays with that entry
    m_model->reloadData();
}

// A row outside the list, such as -1 when nothing is selected, changes nothing.
void AliasListEditor::deleteRow(int row) {
    if (row < 0 || row >= m_aliases.size())
        return;
    m_aliases.removeAt(row);
    m_model->reloadData();
}

int AliasListEditor::numberOfRowsInTableView() const {
    return static_cast<int>(m_aliases.size());
}

QString AliasListEditor::tableViewObjectValueForTableColumnRow(const QString &, int row) const {
    // value() gives an empty string for a row outside the list instead of failing.
    return m_aliases.value(row);
}

} // namespace accountkeeper
