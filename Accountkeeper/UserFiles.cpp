// Reading rules, writers and list operations of the users and aliases files.
#include "UserFiles.h"

#include "AccountkeeperConstants.h"

#include "FileText.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace accountkeeper {
namespace {

constexpr QChar kLineFeed = u'\n';
constexpr QChar kBlank = u' ';
constexpr QChar kComment = u'#';

// The text is built whole and converted once: one conversion per field costs more
// than the parsing of a large file.
void appendLine(QString &out, const QString &first, const QString &second) {
    out += first;
    out += kBlank;
    out += second;
    out += kLineFeed;
}

// An upper bound of the records in a text, to size lists once.
qsizetype lineCount(QStringView text) {
    return std::count(text.utf16(), text.utf16() + text.size(), u'\n') + 1;
}

} // namespace

namespace {

// Calls `record(first, second)` for each line the reading rules keep, in order.
template <typename Fn> void forEachRecord(QStringView text, Fn &&record) {
    for (QStringView line : text.tokenize(kLineFeed)) {
        // QChar::isSpace is the white space of the rules: blank, tab, the line ends,
        // next line and the Unicode space, line and paragraph separators.
        line = line.trimmed();
        if (line.size() < 2 || line.front() == kComment)
            continue;
        const qsizetype blank = line.indexOf(kBlank);
        if (blank < 0)
            continue;
        record(line.left(blank).trimmed(), line.mid(blank + 1).trimmed());
    }
}

// An open-addressing table from a name to the first of a list of names that holds it.
// The names are views that must outlive the table.
class NameIndex {
public:
    explicit NameIndex(const std::vector<QStringView> &names)
        : m_names(names) {
        size_t capacity = 16;
        while (capacity < names.size() * 2)
            capacity *= 2;
        m_slots.resize(capacity);
    }

    // The index of the first name equal to names[i], adding names[i] when it is new.
    qsizetype insert(qsizetype i) {
        const QStringView name = m_names[static_cast<size_t>(i)];
        Slot &slot = find(name, hashOf(name));
        if (slot.index < 0)
            slot.index = static_cast<qint32>(i);
        return slot.index;
    }

    // The index of the first name equal to `name`, or -1.
    qsizetype indexOf(QStringView name) const {
        return const_cast<NameIndex *>(this)->find(name, hashOf(name)).index;
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 index = -1; // -1: empty
    };

    static quint32 hashOf(QStringView name) { return static_cast<quint32>(qHash(name, 0)); }

    Slot &find(QStringView name, quint32 hash) {
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot &slot = m_slots[at];
            if (slot.index < 0) {
                slot.hash = hash;
                return slot;
            }
            if (slot.hash == hash && m_names[static_cast<size_t>(slot.index)] == name)
                return slot;
        }
    }

    const std::vector<QStringView> &m_names;
    std::vector<Slot> m_slots;
};

} // namespace

QList<FileRecord> readRecords(QStringView text) {
    QList<FileRecord> records;
    forEachRecord(text, [&records](QStringView first, QStringView second) {
        records.append({first.toString(), second.toString()});
    });
    return records;
}

qsizetype linesNotKept(QStringView text, QStringView header) {
    qsizetype dropped = 0;
    for (QStringView line : text.tokenize(kLineFeed)) {
        line = line.trimmed();
        if (line.isEmpty() || line == header)
            continue;
        if (line.size() < 2 || line.front() == kComment || line.indexOf(kBlank) < 0)
            ++dropped;
    }
    return dropped;
}

QList<AliasPair> parseAliases(QStringView text) {
    QList<AliasPair> pairs;
    pairs.reserve(lineCount(text));
    forEachRecord(text, [&pairs](QStringView first, QStringView second) {
        // A user's aliases usually stand together: share one copy of the name.
        QString user = !pairs.isEmpty() && pairs.constLast().user == second ? pairs.constLast().user
                                                                            : second.toString();
        pairs.append({first.toString(), std::move(user)});
    });
    return pairs;
}

QList<UserEntry> parseUsers(QStringView text, const QList<AliasPair> &aliasdata) {
    std::vector<QStringView> names;
    std::vector<QStringView> passwords;
    names.reserve(static_cast<size_t>(lineCount(text)));
    passwords.reserve(names.capacity());
    forEachRecord(text, [&](QStringView first, QStringView second) {
        names.push_back(first);
        passwords.push_back(second);
    });

    // Lines that repeat a name share the alias list of its first line.
    NameIndex index(names);
    std::vector<qsizetype> firstLine(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        firstLine[i] = index.insert(static_cast<qsizetype>(i));

    // One pass over the alias table; a user with aliases shares the table's copy of
    // its name.
    std::vector<QStringList> aliases(names.size());
    std::vector<QString> sharedNames(names.size());
    // A user's pairs usually stand together (and then share one copy of the name), so
    // the last answer is tried before the index.
    const QString *lastUser = nullptr;
    qsizetype line = -1;
    for (const auto &pair : aliasdata) {
        if (lastUser == nullptr || !(pair.user.constData() == lastUser->constData() &&
                                     pair.user.size() == lastUser->size())) {
            line = index.indexOf(pair.user);
            lastUser = &pair.user;
        }
        if (line < 0)
            continue;
        aliases[static_cast<size_t>(line)].append(pair.alias);
        if (sharedNames[static_cast<size_t>(line)].isNull())
            sharedNames[static_cast<size_t>(line)] = pair.user;
    }

    QList<UserEntry> users;
    users.reserve(static_cast<qsizetype>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const auto first = static_cast<size_t>(firstLine[i]);
        const QString &shared = sharedNames[first];
        users.append({shared.isNull() ? names[i].toString() : shared, passwords[i].toString(),
                      aliases[first]});
    }
    return users;
}

QByteArray usersText(const QList<UserEntry> &data) {
    QString out = kUsersHeader + kLineFeed;
    for (const auto &entry : data)
        appendLine(out, entry.username, entry.password);
    return common::fileBytesFromText(out);
}

QByteArray aliasesText(const QList<AliasPair> &aliasdata) {
    QString out = kAliasesHeader + kLineFeed;
    for (const auto &pair : aliasdata)
        appendLine(out, pair.alias, pair.user);
    return common::fileBytesFromText(out);
}

bool recordReadsBack(const QString &first, const QString &second) {
    QString line;
    appendLine(line, first, second);
    QByteArray bytes = common::fileBytesFromText(line);
    // The runner's read ends the text of a line at its first NUL.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return readRecords(common::textFromFileBytes(bytes)) == QList<FileRecord>{{first, second}};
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
        const auto found =
            std::find_if(aliasdata.begin(), aliasdata.end(),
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
