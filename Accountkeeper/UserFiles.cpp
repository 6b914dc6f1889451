// Reading rules, writers and list operations of the users and aliases files.
#include "UserFiles.h"

#include "AccountkeeperConstants.h"

#include <QHash>

namespace accountkeeper {
namespace {

constexpr QChar kLineFeed = u'\n';
constexpr QChar kBlank = u' ';
constexpr QChar kComment = u'#';

void appendLine(QByteArray &out, const QString &first, const QString &second) {
    out += first.toUtf8();
    out += ' ';
    out += second.toUtf8();
    out += '\n';
}

} // namespace

QList<FileRecord> readRecords(QStringView text) {
    QList<FileRecord> records;
    for (QStringView line : text.tokenize(kLineFeed)) {
        // QChar::isSpace is the white space of the rules: blank, tab, the line ends,
        // next line and the Unicode space, line and paragraph separators.
        line = line.trimmed();
        if (line.size() < 2 || line.startsWith(kComment))
            continue;
        const qsizetype blank = line.indexOf(kBlank);
        if (blank < 0)
            continue;
        records.append({line.left(blank).trimmed().toString(),
                        line.mid(blank + 1).trimmed().toString()});
    }
    return records;
}

QList<AliasPair> parseAliases(QStringView text) {
    QList<AliasPair> pairs;
    for (auto &record : readRecords(text))
        pairs.append({std::move(record.first), std::move(record.second)});
    return pairs;
}

QList<UserEntry> parseUsers(QStringView text, const QList<AliasPair> &aliasdata) {
    // One pass over the alias table: each user's aliases, in table order.
    QHash<QString, QStringList> aliasesOf;
    aliasesOf.reserve(aliasdata.size());
    for (const auto &pair : aliasdata)
        aliasesOf[pair.user].append(pair.alias);
    QList<UserEntry> users;
    for (auto &record : readRecords(text)) {
        QStringList aliases = aliasesOf.value(record.first);
        users.append({std::move(record.first), std::move(record.second), std::move(aliases)});
    }
    return users;
}

QByteArray usersText(const QList<UserEntry> &data) {
    QByteArray out = kUsersHeader.toUtf8() + '\n';
    for (const auto &entry : data)
        appendLine(out, entry.username, entry.password);
    return out;
}

QByteArray aliasesText(const QList<AliasPair> &aliasdata) {
    QByteArray out = kAliasesHeader.toUtf8() + '\n';
    for (const auto &pair : aliasdata)
        appendLine(out, pair.alias, pair.user);
    return out;
}

QString entryValue(const UserEntry &entry, const QString &key) {
    if (key == kUsernameKey)
        return entry.username;
    if (key == kPasswordKey)
        return entry.password;
    if (key == kAliasesKey)
        return entry.aliases.join(kAliasSeparator);
    return {};
}

bool UserLists::userExists(const QString &name) const {
    return std::any_of(data.cbegin(), data.cend(),
                       [&name](const UserEntry &entry) { return entry.username == name; });
}

bool UserLists::aliasExists(const QString &name) const {
    return std::any_of(aliasdata.cbegin(), aliasdata.cend(),
                       [&name](const AliasPair &pair) { return pair.alias == name; });
}

void UserLists::addNewUser(UserEntry entry) {
    for (const auto &alias : entry.aliases)
        aliasdata.append({alias, entry.username});
    data.append(std::move(entry));
}

bool UserLists::updateUser(UserEntry entry) {
    qsizetype position = -1;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data.at(i).username == entry.username)
            position = i;
    }
    if (position < 0)
        return false;
    for (const auto &alias : data.at(position).aliases) {
        const auto found = std::find_if(aliasdata.begin(), aliasdata.end(),
                                        [&alias](const AliasPair &pair) { return pair.alias == alias; });
        if (found != aliasdata.end())
            aliasdata.erase(found);
    }
    for (const auto &alias : entry.aliases)
        aliasdata.append({alias, entry.username});
    data[position] = std::move(entry);
    return true;
}

} // namespace accountkeeper
