// The user list and alias table, their two files (reading rules and writers), and the
// operations through which the dialogs query and change them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace accountkeeper {

// One mail account.
struct UserEntry {
    QString username;
    QString password;
    QStringList aliases; // for display and editing; aliases.conf is written from the table
    bool operator==(const UserEntry &other) const = default;
};

// One line of the alias table: the alias name and the user it belongs to.
struct AliasPair {
    QString alias;
    QString user;
    bool operator==(const AliasPair &other) const = default;
};

// One kept line of either file, split at its first blank.
struct FileRecord {
    QString first;
    QString second;
    bool operator==(const FileRecord &other) const = default;
};

// The records of a file's text: lines end at line feeds; each is trimmed; empty lines,
// one-character lines and "#" comments are dropped; the rest split at the first blank
// with both fields trimmed again. A kept line that holds no blank is skipped.
QList<FileRecord> readRecords(QStringView text);

// How many lines of a file's text the reading rules above drop that hold something: a
// comment, a line of one character, a line without a blank. Empty lines and the header
// line the program writes itself are not counted.
qsizetype linesNotKept(QStringView text, QStringView header);

QList<AliasPair> parseAliases(QStringView text);
// Each user's aliases are those of `aliasdata` naming it, in alias-table order.
QList<UserEntry> parseUsers(QStringView text, const QList<AliasPair> &aliasdata);

// The files as written: the header line, then one "first second" line per record, every
// line ended by a line feed, as file bytes (FileText.h): read text written back unchanged
// gives the bytes it was read from.
QByteArray usersText(const QList<UserEntry> &data);
QByteArray aliasesText(const QList<AliasPair> &aliasdata);

// True when the line written for a record of these two values reads back as exactly this
// record: through the file's bytes, the read (whose text ends at a NUL) and the reading
// rules above.
bool recordReadsBack(const QString &first, const QString &second);

// A user entry's value for a table column identifier; empty for an unknown key.
QString entryValue(const UserEntry &entry, const QString &key);

// What the dialogs may ask of the user list.
class UserDirectory {
public:
    virtual ~UserDirectory() = default;
    virtual bool userExists(const QString &name) const = 0;
    virtual bool aliasExists(const QString &name) const = 0;
};

// The user list `data` and the alias table `aliasdata` with the four operations.
struct UserLists : UserDirectory {
    QList<UserEntry> data;
    QList<AliasPair> aliasdata;

    bool userExists(const QString &name) const override;
    bool aliasExists(const QString &name) const override;
    // Appends one pair per alias, then the entry.
    void addNewUser(UserEntry entry);
    // Puts the entry in place of the last entry with its name and moves that user's
    // pairs to the end of the alias table. A name no entry holds changes nothing and
    // answers false.
    bool updateUser(UserEntry entry);
};

} // namespace accountkeeper
