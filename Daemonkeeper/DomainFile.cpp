// Reading rules and writer of the domains file.
#include "DomainFile.h"

#include "DaemonkeeperConstants.h"

namespace daemonkeeper {

QString trimmedDomain(const QString &text) {
    return text.trimmed();
}

std::optional<QString> domainFromChunk(const QString &chunk) {
    QString entry = trimmedDomain(chunk);
    if (entry.isEmpty() || entry.startsWith(constants::kCommentMark))
        return std::nullopt;
    return entry;
}

void DomainReader::addChunk(const QString &chunk) {
    if (auto entry = domainFromChunk(chunk))
        m_domains.append(std::move(*entry));
}

QByteArray domainFileContents(const QStringList &domains) {
    QByteArray contents =
        QByteArray(constants::kDomainsHeader.data(), constants::kDomainsHeader.size());
    contents += "\n\n";
    for (const QString &domain : domains) {
        contents += domain.toUtf8();
        contents += '\n';
    }
    return contents;
}

} // namespace daemonkeeper
