// Reading rules and writer of the domains file.
#include "DomainFile.h"

#include "DaemonkeeperConstants.h"

#include "FileText.h"

namespace daemonkeeper {

QString trimmedDomain(const QString &text) {
    return text.trimmed();
}

std::optional<QString> domainFromLine(const QString &line) {
    QString entry = trimmedDomain(line);
    if (entry.isEmpty() || entry.startsWith(constants::kCommentMark))
        return std::nullopt;
    return entry;
}

void DomainReader::addChunk(const QByteArray &chunk) {
    const qsizetype nul = chunk.indexOf('\0');
    m_line += nul < 0 ? chunk : chunk.first(nul);
    if (!chunk.endsWith('\n'))
        return;
    if (auto entry = domainFromLine(common::textFromFileBytes(m_line)))
        m_domains.append(std::move(*entry));
    m_line.clear();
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
    for (const QByteArray &line : domainFileContents({domain}).split('\n'))
        reader.addChunk(line + '\n');
    if (reader.domains() != QStringList{domain})
        return constants::kDomainUnstorableMessage.text();
    return std::nullopt;
}

} // namespace daemonkeeper
