// The domains file: reading its lines into the domain list and writing the list back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace daemonkeeper {

// The text of a domain as typed or read: trimmed of white space and line breaks.
QString trimmedDomain(const QString &text);

// The entry one line of the file gives: none for an empty line or a comment (first
// character after trimming is "#"), else the trimmed line whole.
std::optional<QString> domainFromLine(const QString &line);

// Collects the entries of a read, from its output chunks in order (the runner's line
// mode). The chunks of one line are joined before the line is decoded (FileText.h), so a
// line longer than one read is one entry and a character cut at a chunk's edge is kept;
// the text of each chunk ends at its first NUL, as the runner reads it.
class DomainReader {
public:
    void addChunk(const QByteArray &chunk);
    // The entries so far, the last line included when no line feed has ended it yet.
    QStringList domains() const;
    // The comment lines so far (the last line included, as above) that a save will not
    // write back: every comment but the header line the program writes itself.
    qsizetype linesNotKept() const;

private:
    QStringList m_domains;
    qsizetype m_notKept = 0;
    QByteArray m_line; // the chunks of a line not yet ended by a line feed
};

// The file's bytes (FileText.h): the header line, an empty line, then one line per entry.
QByteArray domainFileContents(const QStringList &domains);

// Why a trimmed, non-empty domain typed by the user is refused, or none: a line break
// would split it into several lines, and a domain that the file would not give back
// (a leading "#", a NUL, characters its bytes cannot hold) would be lost or changed.
std::optional<QString> domainRefusal(const QString &domain);

} // namespace daemonkeeper
