// Reading rules and writer of the domains file.
#include "DomainFile.h"

#include "DaemonkeeperConstants.h"

#include "FileText.h"

namespace daemonkeeper {

// Trimming comes before the comment test, so an indented "  # note" is a comment too, and "
// example.org\r" gives "example.org".
QString trimmedDomain(const QString &text) {
    return text.trimmed();
}

std::optional<QString> domainFromLine(const QString &line) {
    QString entry = trimmedDomain(line);
    if (entry.isEmpty() || entry.startsWith(constants::kCommentMark))
        return std::nullopt;
    return entry;
}

namespace {

// A line that holds a comment other than the header.
bool isNotKept(const QString &line) {
    const QString trimmed = trimmedDomain(line);
    // Blank lines are not counted, and neither is a line equal to the header after trimming, since
    // every save writes that line again; "# old entry" counts one.
    return trimmed.startsWith(constants::kCommentMark) && trimmed != constants::kDomainsHeader;
}

} // namespace

void DomainReader::addChunk(const QByteArray &chunk) {
    const qsizetype nul = chunk.indexOf('\0');
    m_line += nul < 0 ? chunk : chunk.first(nul);
    if (!chunk.endsWith('\n'))
        return;
    const QString line = common::textFromFileBytes(m_line);
    if (auto entry = domainFromLine(line))
        m_domains.append(std::move(*entry));
    else
        m_notKept += isNotKept(line);
    // Emptied only once a line ends, so domains() and linesNotKept() can still see an unended last
    // line.
    m_line.clear();
}

qsizetype DomainReader::linesNotKept() const {
    // The unended line adds 0 or 1 without being stored in m_notKept, so asking again after more
    // chunks counts it once.
    return m_notKept + (!m_line.isEmpty() && isNotKept(common::textFromFileBytes(m_line)));
}

QStringList DomainReader::domains() const {
    QStringList domains = m_domains;
    if (auto entry = domainFromLine(common::textFromFileBytes(m_line)))
        domains.append(std::move(*entry));
    return domains;
}

QByteArray domainFileContents(const QStringList &domains) {
    QString contents(constants::kDomainsHeader);
    contents += u"\n\n";
    for (const QString &domain : domains) {
        contents += domain;
        contents += u'\n';
    }
    return common::fileBytesFromText(contents);
}

std::optional<QString> domainRefusal(const QString &domain) {
    if (domain.contains(u'\n') || domain.contains(u'\r'))
        return constants::kDomainLineBreakMessage.text();
    DomainReader reader;
    // Round trip: the one-entry file is cut at each line feed and fed back with it; the header,
    // the empty line and the trailing empty piece give nothing, so only the domain itself should
    // come back.
    for (const QByteArray &line : domainFileContents({domain}).split('\n'))
        reader.addChunk(line + '\n');
    if (reader.domains() != QStringList{domain})
        return constants::kDomainUnstorableMessage.text();
    return std::nullopt;
}

} // namespace daemonkeeper
