// The search filter: which entries every term of the search text is found in, how many of
// them are errors and warnings, where the terms stand in a shown value, and when a new
// search may start from the entries the last one showed.
#pragma once

#include "LogParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace journalviewer {

// The shown list: indices into the entry list, ascending, so always in file order.
using ShownList = std::vector<std::uint32_t>;

// Which levels pass, from all to the fewest.
enum class LevelFilter { All, WarningsAndErrors, Errors };

bool levelPasses(LevelKind kind, LevelFilter levels);

// How a search is applied besides its terms. The defaults are the plain search: exact,
// case-sensitive, every level.
struct FilterOptions {
    bool ignoreCase = false; // the letters A to Z match either case
    LevelFilter levels = LevelFilter::All;
    bool operator==(const FilterOptions &) const = default;
};

// Cuts the search text at every space; neighbouring spaces and spaces at either end give
// empty terms, which match everything.
QStringList searchTerms(const QString &searchString);

// The terms as they are looked for: with `ignoreCase`, A to Z in lower case.
QStringList effectiveTerms(const QStringList &terms, bool ignoreCase);

// True when every non-empty term of `previous` occurs inside some non-empty term of
// `next`: every entry that passes `next` then passed `previous` too.
bool narrows(const QStringList &previous, const QStringList &next);

// The entries that pass the level filter and in whose four values each non-empty term
// occurs (each term in some value; text between the values never matches). With
// `candidates`, only those entries are looked at, and a term inside one of `heldTerms`,
// which every candidate is known to hold, is not looked for again.
ShownList filterEntries(const LogData &data, const QStringList &terms,
                        const ShownList *candidates = nullptr, const QStringList &heldTerms = {},
                        const FilterOptions &options = {});

struct LevelCounts {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    bool operator==(const LevelCounts &) const = default;
};

// The errors and warnings among shown[from...].
LevelCounts countLevels(const LogData &data, const ShownList &shown, std::size_t from = 0);

// Where the non-empty terms stand in a shown value: (start, length) in UTF-16 units,
// ascending, overlapping and touching ranges joined.
using TextRanges = QList<std::pair<qsizetype, qsizetype>>;
TextRanges highlightRanges(const QString &value, const QStringList &terms, bool ignoreCase);

// Filters the same entry list search after search, starting from the last result when
// the new search only narrows it.
class LogFilter {
public:
    // Rebuilds `shown` for `searchString`. `shown` must be the list this filter built last
    // (or any list when the data changed since).
    void filter(const LogData &data, const QString &searchString, ShownList &shown,
                const FilterOptions &options = {});
    // After entries were appended (or made again) from `firstChanged` on: those of them
    // that pass the last search, which the caller puts in place of the shown entries from
    // `firstChanged` on. The cost is that of the new entries.
    ShownList filterAppended(const LogData &data, std::size_t firstChanged) const;
    // Whether `shown` as this filter built it still belongs to `data`.
    bool current(const LogData &data) const { return m_valid && m_generation == data.generation(); }

private:
    QStringList m_terms; // as looked for (effectiveTerms)
    FilterOptions m_options;
    std::uint64_t m_generation = 0;
    bool m_valid = false;
};

} // namespace journalviewer
