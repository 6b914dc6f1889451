// The properties the fuzz targets hold the readers, the chunk splitter and the helper's
// request handling to.
#include "FuzzChecks.h"

#include "AccountkeeperConstants.h"
#include "AdminPaths.h"
#include "DomainFile.h"
#include "FileText.h"
#include "HelperProtocol.h"
#include "LogParser.h"
#include "PrivilegedRunner.h"
#include "RequestPolicy.h"
#include "UserFiles.h"
#include "UserRules.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace fuzzchecks {
namespace {

// True when `part` is a view into `whole` (an empty view at its end included).
bool inside(std::string_view whole, std::string_view part) {
    // std::less_equal<> orders any two pointers, even ones into different buffers, so a view that
    // lies elsewhere in memory fails the test rather than being compared by the built-in
    // operators. For example, an empty view at the very end of a 3-byte whole passes, because its
    // end equals the whole's end.
    const auto *begin = whole.data();
    const auto *at = part.data();
    return std::less_equal<>()(begin, at) &&
           std::less_equal<>()(at + part.size(), begin + whole.size());
}

// Holds only when part lies inside whole; the callers use it after inside() or on views cut from
// that same string, so offsets into two different buffers can be compared.
std::size_t offsetIn(std::string_view whole, std::string_view part) {
    return static_cast<std::size_t>(part.data() - whole.data());
}

// The length is passed explicitly, so embedded NULs are copied too.
QByteArray bytesOf(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The bytes before the first NUL, and those after it (nothing when there is no NUL).
std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input) {
    // Only the first NUL splits. For example, "ab\0cd\0e" gives "ab" and "cd\0e", so the second
    // half may still hold NULs.
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos)
        return {input, {}};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

// trimmed() only removes characters at the ends, so an unchanged size means nothing was removed.
bool isTrimmed(const QString &text) {
    return text.trimmed().size() == text.size();
}

} // namespace

// Empty is the answer both when every property held and when the input is out of scope: a failed
// reservation, a failed decode and a refused parse all return empty. Only input the parser accepts
// is judged.
std::string checkLogParser(std::string_view input) {
    using namespace journalviewer;
    LogText text;
    // At least one byte is reserved, so empty input still gets a buffer. The copy is skipped for
    // empty input because an empty view's data() may be null, and memcpy from null is undefined
    // even for zero bytes.
    if (!text.memory.reserve(std::max<std::size_t>(input.size(), 1)))
        return {};
    if (!input.empty())
        std::memcpy(text.memory.data(), input.data(), input.size());
    text.size = input.size();
    if (!decodeToUtf8(text))
        return {};

    // The reference: the text cut line by line, each line parsed alone.
    const std::string decoded(text.view());
    struct Expected {
        std::string_view line;
        LogFields fields;
    };
    std::vector<Expected> expected;
    std::size_t lines = 0;
    bool untrimmed = false;
    // Every cut line must be non-empty and trimmed. lines counts all of them, but expected keeps
    // only the lines parseLine accepts.
    cutLines(decoded, [&](std::string_view line) {
        ++lines;
        untrimmed = untrimmed || line.empty() || line != trimmed(line);
        if (const auto fields = parseLine(line))
            expected.push_back({line, *fields});
    });
    if (untrimmed)
        return "a cut line is empty or not trimmed";

    LogData data;
    if (!data.parse(std::move(text)))
        return {};
    const std::string_view buffer = data.text();
    // The parser's buffer must equal the decoded text byte for byte, so equal offsets in the two
    // strings name the same characters.
    if (buffer != decoded)
        return "parsing changed the text";
    if (data.size() > lines)
        return "more entries than lines";
    if (data.size() != expected.size())
        return "entry count differs from the line-by-line parse";
    // Each entry's line and four fields must be views into the parser's own buffer, not copies.
    // Each must sit at the same offset and length as the reference's; for example, a reference
    // timestamp at offset 0 with length 19 demands the same from the entry.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::string_view line = data.line(i);
        const LogFields got = data.fields(i);
        const Expected &want = expected[i];
        for (const std::string_view view :
             {line, got.timestamp, got.level, got.component, got.message})
            if (!inside(buffer, view))
                return "entry " + std::to_string(i) + ": a value lies outside the text";
        // Compares position and length, not content, so two equal substrings at different places
        // count as different.
        const auto same = [&](std::string_view a, std::string_view b) {
            return offsetIn(buffer, a) == offsetIn(decoded, b) && a.size() == b.size();
        };
        if (!same(line, want.line) || !same(got.timestamp, want.fields.timestamp) ||
            !same(got.level, want.fields.level) || !same(got.component, want.fields.component) ||
            !same(got.message, want.fields.message))
            return "entry " + std::to_string(i) + " differs from the line-by-line parse";
    }
    return {};
}

std::string checkUserFiles(std::string_view input) {
    using namespace accountkeeper;
    // The users file's bytes, a NUL, then the aliases file's bytes.
    const auto [usersBytes, aliasesBytes] = splitAtNul(input);
    // The reader's decoding of the raw bytes, the same step a real file read goes through.
    const QString usersFile = common::textFromFileBytes(bytesOf(usersBytes));
    const QString aliasesFile = common::textFromFileBytes(bytesOf(aliasesBytes));
    // Any bytes: the text encodes back to them, and is text that reads back.
    if (common::fileBytesFromText(usersFile) != bytesOf(usersBytes))
        return "the users file's text does not give back its bytes";
    if (!common::readsBackFromFileBytes(aliasesFile))
        return "text read from bytes does not read back from its bytes";
    // Aliases are parsed first because parseUsers fills each user's aliases from the alias table.
    const QList<AliasPair> aliases = parseAliases(aliasesFile);
    const QList<UserEntry> users = parseUsers(usersFile, aliases);

    const QList<FileRecord> aliasRecords = readRecords(aliasesFile);
    const QList<FileRecord> userRecords = readRecords(usersFile);
    // readRecords is the raw record reader. Each key and value must be non-empty and trimmed, and
    // the key must hold no blank and not start with '#'.
    for (const QList<FileRecord> *records : {&aliasRecords, &userRecords})
        for (const FileRecord &r : *records)
            if (r.first.isEmpty() || r.second.isEmpty() || !isTrimmed(r.first) ||
                !isTrimmed(r.second) || r.first.contains(u' ') || r.first.startsWith(u'#'))
                return "a record field is empty, untrimmed, holds a blank or is a comment";
    // parseAliases and parseUsers must yield exactly one value per record, in record order, with
    // the record's two fields.
    if (aliases.size() != aliasRecords.size())
        return "alias pairs differ from the records";
    for (qsizetype i = 0; i < aliases.size(); ++i)
        if (aliases[i].alias != aliasRecords[i].first || aliases[i].user != aliasRecords[i].second)
            return "alias pair differs from its record";
    if (users.size() != userRecords.size())
        return "users differ from the records";
    for (qsizetype i = 0; i < users.size(); ++i) {
        const UserEntry &user = users[i];
        if (user.username != userRecords[i].first || user.password != userRecords[i].second)
            return "user differs from its record";
        // A user's aliases must be every alias paired with that user, in table order, with
        // duplicates kept.
        QStringList own;
        for (const AliasPair &pair : aliases)
            if (pair.user == user.username)
                own.append(pair.alias);
        if (user.aliases != own)
            return "a user's aliases are not its pairs in table order";
    }

    // Every read user the add-user dialog accepts is added as the dialog does; the files
    // written from the lists read back as the same lists.
    UserLists lists;
    // Users are replayed through the add-user checks in file order. A user is skipped when
    // checkNewUser answers, or when checkAlias answers for any of its aliases. Both run against
    // the lists built so far, so whether a user is accepted can depend on those read before it.
    for (const UserEntry &user : users) {
        if (checkNewUser(lists, user.username, user.password, user.password, user.aliases))
            continue;
        const bool aliasesAccepted =
            std::none_of(user.aliases.cbegin(), user.aliases.cend(), [&](const QString &alias) {
                return checkAlias(lists, alias, user.username).has_value();
            });
        if (aliasesAccepted)
            lists.addNewUser(user);
    }
    // The written lists go through the same bytes-to-text decoding as a file read before being
    // parsed. The users are read back against the alias table as re-read, as a real read would do.
    const QList<AliasPair> aliasesBack =
        parseAliases(common::textFromFileBytes(aliasesText(lists.aliasdata)));
    if (aliasesBack != lists.aliasdata)
        return "the alias table does not read back as written";
    if (parseUsers(common::textFromFileBytes(usersText(lists.data)), aliasesBack) != lists.data)
        return "the user list does not read back as written";
    // Every stored password long enough can be confirmed unchanged in the edit dialog.
    for (const UserEntry &user : users)
        if (user.password.size() >= kMinimumPasswordLength &&
            checkChangedPassword(user.password, user.password))
            return "a stored password is refused unchanged";
    return {};
}

std::string checkDomainReader(std::string_view input) {
    using namespace daemonkeeper;
    // The bytes are split into chunks as the runner's output would be, and each chunk is fed to a
    // fresh reader. chunkCount is optional so the read-back below can skip it.
    const auto read = [](const QByteArray &bytes, std::size_t *chunkCount) {
        DomainReader reader;
        const std::vector<QByteArray> chunks = common::splitOutputChunks(bytes);
        for (const QByteArray &chunk : chunks)
            reader.addChunk(chunk);
        if (chunkCount)
            *chunkCount = chunks.size();
        return reader.domains();
    };
    std::size_t chunks = 0;
    const QStringList domains =
        read(QByteArray(input.data(), static_cast<qsizetype>(input.size())), &chunks);
    // A chunk can yield at most one domain.
    if (static_cast<std::size_t>(domains.size()) > chunks)
        return "more domains than chunks";
    for (const QString &domain : domains)
        if (domain.isEmpty() || domain != trimmedDomain(domain) || domain.startsWith(u'#') ||
            domain.contains(QChar(0)))
            return "a domain is empty, untrimmed, a comment or holds a NUL";

    // What the writer writes reads back the same, however long its lines; and each entry
    // read is one that adding would accept.
    if (read(domainFileContents(domains), nullptr) != domains)
        return "the domains file does not read back as written";
    // No entry may hold a line feed. An entry without a carriage return must draw no answer from
    // domainRefusal.
    for (const QString &domain : domains)
        if (domain.contains(u'\n') || (!domain.contains(u'\r') && domainRefusal(domain)))
            return "an entry read is one that adding refuses as not reading back";
    return {};
}

std::string checkOutputChunks(std::string_view input) {
    const QByteArray output(input.data(), static_cast<qsizetype>(input.size()));
    const std::vector<QByteArray> chunks = common::splitOutputChunks(output);
    // Even empty output gives at least one chunk: the empty one from the read that meets the end.
    if (chunks.empty())
        return "no chunks";
    QByteArray joined;
    // With N as kMaxChunkBytes, a chunk holds at most N bytes, and a line feed only as its last
    // byte. A chunk before the last is non-empty and either ends in a line feed or is exactly N
    // bytes. For example, a 2N+3-byte line without a line feed splits N, N, 3.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks[i];
        const bool last = i + 1 == chunks.size();
        if (chunk.size() > common::kMaxChunkBytes)
            return "chunk longer than a read";
        const qsizetype lineFeed = chunk.indexOf('\n');
        if (lineFeed >= 0 && lineFeed != chunk.size() - 1)
            return "a line feed inside a chunk";
        if (!last && (chunk.isEmpty() || (lineFeed < 0 && chunk.size() != common::kMaxChunkBytes)))
            return "a chunk before the last is empty or cut short without a line feed";
        // The decoded text of a chunk may not contain a NUL.
        if (common::chunkText(chunk).contains(QChar(0)))
            return "chunk text holds a NUL";
        joined += chunk;
    }
    if (joined != output)
        return "the chunks do not join to the output";
    // The read that meets the end delivers an empty chunk unless a last line without a line
    // feed, shorter than a read, met it first.
    const QByteArray &final = chunks.back();
    // The output ends open when it does not end in a line feed and the bytes after the last line
    // feed are not a whole multiple of N. With no line feed, lastIndexOf gives -1, so the count is
    // the whole size. For "ab\ncd" it is 5-2-1 = 2 trailing bytes, and if N > 2 the last chunk
    // must be "cd". For "ab\n" the last chunk must be empty.
    const bool endsOpen =
        !output.isEmpty() && !output.endsWith('\n') &&
        (output.size() - output.lastIndexOf('\n') - 1) % common::kMaxChunkBytes != 0;
    if (endsOpen != !final.isEmpty())
        return "the last chunk breaks the end-of-output rule";
    return {};
}

namespace {

// What a replacement plan may hold: only the mail server's files, each at most once, from
// a private temporary file each, with the owners and modes the programs use (root's 0700
// for the users and aliases files; the domains file keeps the live one's, root's 644 when
// there is none), and exactly the TEMP LIVE pairs the request named. Empty when it does.
std::string checkReplacePlan(const common::helperprotocol::Request &request,
                             const adminhelper::ReplacePlan &plan) {
    namespace paths = common::paths;
    // Only an install request may carry a plan.
    if (request.tool != paths::kToolInstall)
        return "a replacement for another tool than install";
    // A plan names one or two files, and the request must hold at least two arguments per file.
    if (plan.files.empty() || plan.files.size() > 2 ||
        request.arguments.size() < 2 * plan.files.size())
        return "a replacement of no file, of more than two, or of more than the request named";
    // The TEMP LIVE pairs are the last arguments. For example, five arguments and two files give
    // firstPair 1: file 0 is arguments 1 and 2, file 1 is arguments 3 and 4.
    const std::size_t firstPair = request.arguments.size() - 2 * plan.files.size();
    const std::string_view prefix = paths::kTempPrefix;
    std::vector<std::string> lives;
    std::vector<std::string> temps;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const adminhelper::ReplacedFile &file = plan.files[i];
        if (request.arguments[firstPair + 2 * i] != file.temp ||
            request.arguments[firstPair + 2 * i + 1] != file.live)
            return "a replacement of other files than the request named";
        // std::min keeps substr from throwing when temp is shorter than the prefix; the prefix
        // compare below then refuses it.
        const std::string_view name =
            std::string_view(file.temp).substr(std::min(file.temp.size(), prefix.size()));
        const auto wordCharacter = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_';
        };
        // The temp must be the prefix followed by one or more letters, digits or underscores, so
        // it can hold no slash, dot or further path.
        if (file.temp.compare(0, prefix.size(), prefix) != 0 || name.empty() ||
            !std::all_of(name.cbegin(), name.cend(), wordCharacter))
            return "a replacement from a file that is not a private temporary file";
        const bool accounts = file.live == paths::kUsersConf || file.live == paths::kAliasesConf;
        const bool domains = file.live == paths::kDomainsConf;
        if (!accounts && !domains)
            return "a replacement of a file that is not the mail server's";
        // The users and aliases files never keep the live owner, and their fallback must be
        // exactly {0, 0, 0700}.
        if (accounts &&
            (file.keepLiveOwnership || file.fallback != adminhelper::LiveFacts{0, 0, 0700}))
            return "the users or aliases file given another owner or mode than root's 0700";
        if (domains &&
            (!file.keepLiveOwnership || file.fallback != adminhelper::LiveFacts{0, 0, 0644}))
            return "the domains file not kept as it is, or made other than root's 644";
        // A domains replacement must be the plan's only file.
        if (domains && plan.files.size() != 1)
            return "the domains file replaced together with another file";
        // lives and temps gather the files already checked, so a repeat of either name within one
        // plan is refused.
        if (std::find(lives.cbegin(), lives.cend(), file.live) != lives.cend() ||
            std::find(temps.cbegin(), temps.cend(), file.temp) != temps.cend())
            return "a file named twice in one replacement";
        lives.push_back(file.live);
        temps.push_back(file.temp);
    }
    return {};
}

} // namespace

// The input is read as a stream of frames, back to back, and every request the helper allows is
// checked against the tool table, the argument rules and any plan.
std::string checkHelperRequest(std::string_view input) {
    namespace hp = common::helperprotocol;
    namespace paths = common::paths;
    // The tools the helper may run (it renames and reads owners itself: no mv, no stat).
    static const std::vector<std::string_view> kTools{
        paths::kToolCat,   paths::kToolTest, paths::kToolInstall, paths::kToolChown,
        paths::kToolChmod, paths::kToolCtl,  paths::kToolCp,      paths::kToolRm};

    std::string_view rest = input;
    while (!rest.empty()) {
        const hp::Decoded decoded = hp::decodeFrame(rest);
        // Guards the remove_prefix calls below against running past the input.
        if (decoded.consumed > rest.size())
            return "a frame consumed more than was given";
        if (decoded.status == hp::DecodeStatus::Incomplete)
            break;
        if (decoded.status == hp::DecodeStatus::Malformed) {
            if (decoded.error.empty())
                return "malformed without a reason";
            // A malformed frame that consumed nothing would repeat forever, so the walk stops
            // there. Otherwise the bad frame is skipped.
            if (decoded.consumed == 0)
                break;
            rest.remove_prefix(decoded.consumed);
            continue;
        }
        // A complete frame must carry payload beyond its length field.
        if (decoded.consumed <= hp::kLengthBytes)
            return "a complete frame of no payload";
        const std::string_view frame = rest.substr(0, decoded.consumed);
        // The encoding must be canonical: re-encoding the decoded message gives exactly the bytes
        // it was decoded from.
        if (hp::encode(decoded.message) != frame)
            return "a decoded frame re-encodes to other bytes";
        rest.remove_prefix(decoded.consumed);

        // Messages of other kinds are decoded and re-encoded but not validated.
        const auto *request = std::get_if<hp::Request>(&decoded.message);
        if (!request)
            continue;
        const adminhelper::Verdict verdict = adminhelper::validateRequest(*request);
        if (!verdict.allowed) {
            // A refusal must give a reason and carry no plan.
            if (verdict.reason.empty())
                return "refused without a reason";
            if (verdict.replace)
                return "a refusal that carries a replacement";
            continue;
        }
        if (std::find(kTools.cbegin(), kTools.cend(), request->tool) == kTools.cend())
            return "allowed a tool outside the table";
        // Applies to every allowed request, install included.
        for (const std::string &argument : request->arguments)
            if (argument.find("..") != std::string::npos ||
                argument.find("//") != std::string::npos ||
                argument.find('\0') != std::string::npos)
                return "allowed an argument with .., // or a NUL";
        // An install is always carried out by the helper from its plan, never run as a tool.
        if (verdict.replace.has_value() != (request->tool == paths::kToolInstall))
            return request->tool == paths::kToolInstall ? "an install allowed without a plan"
                                                        : "a plan for a tool the helper runs";
        if (verdict.replace) {
            // The plan is checked against the same request it was drawn from.
            if (std::string error = checkReplacePlan(*request, *verdict.replace); !error.empty())
                return error;
        }
    }
    return {};
}

} // namespace fuzzchecks
