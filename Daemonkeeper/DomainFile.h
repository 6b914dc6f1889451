// The domains file: reading its lines into the domain list and writing the list back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace daemonkeeper {

// The text of a domain as typed or read: trimmed of white space and line breaks.
QString trimmedDomain(const QString &text);

// The entry one output chunk of the file gives: none for an empty chunk or a comment
// (first character after trimming is "#"), else the trimmed chunk whole.
std::optional<QString> domainFromChunk(const QString &chunk);

// Collects the entries of a read, chunk by chunk, in order.
class DomainReader {
public:
    void addChunk(const QString &chunk);
    const QStringList &domains() const { return m_domains; }

private:
    QStringList m_domains;
};

// The file's bytes (UTF-8): the header line, an empty line, then one line per entry.
QByteArray domainFileContents(const QStringList &domains);

} // namespace daemonkeeper
