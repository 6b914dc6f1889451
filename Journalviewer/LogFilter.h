// The search filter: which entries every term of the search text is found in, and when a
// new search may start from the entries the last one showed.
#pragma once

#include "LogParser.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace journalviewer {

// The shown list: indices into the entry list, ascending, so always in file order.
using ShownList = std::vector<std::uint32_t>;

// Cuts the search text at every space; neighbouring spaces and spaces at either end give
// empty terms, which match everything.
QStringList searchTerms(const QString &searchString);

// True when every non-empty term of `previous` occurs inside some non-empty term of
// `next`: every entry that passes `next` then passed `previous` too.
bool narrows(const QStringList &previous, const QStringList &next);

// The entries in whose four values each non-empty term occurs (each term in some value,
// exactly and case-sensitively; text between the values never matches). With
// `candidates`, only those entries are looked at, and a term inside one of `heldTerms`,
// which every candidate is known to hold, is not looked for again.
ShownList filterEntries(const LogData &data, const QStringList &terms,
                        const ShownList *candidates = nullptr, const QStringList &heldTerms = {});

// Filters the same entry list search after search, starting from the last result when
// the new search only narrows it.
class LogFilter {
public:
    // Rebuilds `shown` for `searchString`. `shown` must be the list this filter built last
    // (or any list when the data changed since).
    void filter(const LogData &data, const QString &searchString, ShownList &shown);

private:
    QStringList m_terms;
    std::uint64_t m_generation = 0;
    bool m_valid = false;
};

} // namespace journalviewer
