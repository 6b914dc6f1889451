// Filtering by scanning the log's text for a term and mapping each hit to its entry and
// value, which is several times faster than searching each value of each entry.
#include "LogFilter.h"

#include "JournalviewerConstants.h"
#include "TermSearch.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace journalviewer {
namespace {

// Below this share of all entries, candidates are searched one by one rather than by a
// scan of the whole text.
constexpr std::size_t kSparseDivisor = 4;
// How many candidates ahead a search one by one asks for the line's bytes.
constexpr std::size_t kPrefetchAhead = 16;
// U+FFFD, which the window also shows for each byte sequence that is not UTF-8.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool within(const char *hit, std::size_t n, std::string_view value) {
    return hit >= value.data() && hit + n <= value.data() + value.size();
}

bool inSomeValue(const LogFields &f, const char *hit, std::size_t n) {
    return within(hit, n, f.component) || within(hit, n, f.message) ||
           within(hit, n, f.timestamp) || within(hit, n, f.level);
}

QString foldedText(QString text) {
    for (QChar &c : text)
        if (c.unicode() < 0x80)
            c = QLatin1Char(foldAsciiCase(char(c.unicode())));
    return text;
}

// The last entry at or after `from` whose line starts at or before `offset`.
std::size_t entryAt(const LogData &data, std::size_t from, std::uint64_t offset) {
    const std::size_t n = data.size();
    if (from + 1 >= n || data.entry(from + 1).start() > offset)
        return from;
    std::size_t lo = from + 1; // start <= offset
    std::size_t step = 1;
    while (lo + step < n && data.entry(lo + step).start() <= offset) {
        lo += step;
        step *= 2;
    }
    std::size_t hi = std::min(lo + step, n); // start > offset, or the end
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (data.entry(mid).start() <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Scans the text of entries [from, to) for `term` and keeps the entries (of `candidates`
// when given, which lie among them) that hold it inside a value.
ShownList scan(const LogData &data, std::string_view term, const ShownList *candidates,
               std::size_t from, std::size_t to, bool fold) {
    ShownList result;
    if (from >= to)
        return result;
    const std::string_view text = data.text();
    const char *base = text.data();
    auto startOf = [&](std::size_t index) { return base + data.entry(index).start(); };
    const char *end = to < data.size() ? startOf(to) : base + text.size();
    std::size_t next = 0; // the next candidate to consider
    const char *p =
        candidates ? (candidates->empty() ? end : startOf((*candidates)[0])) : startOf(from);
    std::size_t cursor = candidates && !candidates->empty() ? (*candidates)[0] : from;
    while (p < end) {
        const char *hit = findTerm(p, end, term, fold);
        if (!hit)
            break;
        cursor = entryAt(data, cursor, std::uint64_t(hit - base));
        if (candidates) {
            while (next < candidates->size() && (*candidates)[next] < cursor)
                ++next;
            if (next == candidates->size())
                break;
            if ((*candidates)[next] != cursor) {
                cursor = (*candidates)[next];
                p = startOf(cursor);
                continue;
            }
        }
        const std::string_view line = data.line(cursor);
        const char *lineEnd = line.data() + line.size();
        if (hit >= lineEnd) {
            // Between lines: go on at the next entry.
            if (++cursor == to)
                break;
            p = startOf(cursor);
            continue;
        }
        if (hit + term.size() <= lineEnd && inSomeValue(data.fields(cursor), hit, term.size())) {
            result.push_back(std::uint32_t(cursor));
            if (++cursor == to)
                break;
            p = startOf(cursor);
            continue;
        }
        p = hit + 1;
    }
    return result;
}

bool hasNonAscii(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
}

// A term holding U+FFFD is looked for in the values as shown, where each undecodable byte
// sequence reads as U+FFFD too. Only a line with a byte above 0x7F can show one.
bool shownEntryHas(const LogData &data, std::size_t index, const QString &term, bool fold) {
    if (!hasNonAscii(data.line(index)))
        return false;
    const LogFields f = data.fields(index);
    auto has = [&term, fold](std::string_view value) {
        const QString shown = displayText(value);
        return (fold ? foldedText(shown) : shown).contains(term);
    };
    return has(f.component) || has(f.message) || has(f.timestamp) || has(f.level);
}

ShownList searchShown(const LogData &data, const QString &term, const ShownList *candidates,
                      std::size_t from, std::size_t to, bool fold) {
    ShownList result;
    auto consider = [&](std::uint32_t index) {
        if (shownEntryHas(data, index, term, fold))
            result.push_back(index);
    };
    if (candidates)
        std::for_each(candidates->begin(), candidates->end(), consider);
    else
        for (std::size_t i = from; i < to; ++i)
            consider(std::uint32_t(i));
    return result;
}

// Each candidate's line is searched once, and a hit kept when it lies inside a value: one
// search per line rather than one per value.
ShownList searchEach(const LogData &data, std::string_view term, const ShownList &candidates,
                     bool fold) {
    ShownList result;
    const char *base = data.text().data();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The candidates' lines lie scattered: ask for a later one's bytes ahead of time.
        if (i + kPrefetchAhead < candidates.size()) {
            const char *ahead = base + data.entry(candidates[i + kPrefetchAhead]).start();
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        const std::uint32_t index = candidates[i];
        const std::string_view line = data.line(index);
        const char *end = line.data() + line.size();
        for (const char *p = line.data(); (p = findTerm(p, end, term, fold)) != nullptr; ++p) {
            if (inSomeValue(data.fields(index), p, term.size())) {
                result.push_back(index);
                break;
            }
        }
    }
    return result;
}

} // namespace

bool levelPasses(LevelKind kind, LevelFilter levels) {
    switch (levels) {
    case LevelFilter::All:
        return true;
    case LevelFilter::WarningsAndErrors:
        return kind == LevelKind::Error || kind == LevelKind::Warning;
    case LevelFilter::Errors:
        return kind == LevelKind::Error;
    }
    return true;
}

QStringList searchTerms(const QString &searchString) {
    return searchString.split(kTermSeparator);
}

QStringList effectiveTerms(const QStringList &terms, bool ignoreCase) {
    if (!ignoreCase)
        return terms;
    QStringList folded;
    folded.reserve(terms.size());
    for (const QString &term : terms)
        folded.append(foldedText(term));
    return folded;
}

bool narrows(const QStringList &previous, const QStringList &next) {
    return std::all_of(previous.begin(), previous.end(), [&next](const QString &term) {
        return term.isEmpty() || std::any_of(next.begin(), next.end(), [&term](const QString &t) {
                   return !t.isEmpty() && t.contains(term);
               });
    });
}

namespace {

// The terms of a filter, in the order they are applied.
struct Plan {
    std::vector<std::string> ordered;
    std::vector<std::string> held; // terms every candidate is known to hold
    FilterOptions options;
};

bool shownOnly(const std::string &term) {
    return term.find(kReplacementUtf8) != term.npos;
}

// The filter over entries [from, to), or over `candidates` (which lie among them).
ShownList filterPart(const LogData &data, const Plan &plan, const ShownList *candidates,
                     std::size_t from, std::size_t to) {
    const bool fold = plan.options.ignoreCase;
    std::vector<std::string> applied = plan.held;
    ShownList shown;
    bool restricted = candidates != nullptr;
    if (candidates)
        shown = *candidates;
    // The level first: its kind is stored with each entry, and errors are few.
    if (plan.options.levels != LevelFilter::All) {
        auto passes = [&data, &plan](std::uint32_t index) {
            return levelPasses(data.entry(index).kind(), plan.options.levels);
        };
        if (restricted) {
            std::erase_if(shown, [&passes](std::uint32_t index) { return !passes(index); });
        } else {
            for (std::size_t i = from; i < to; ++i)
                if (passes(std::uint32_t(i)))
                    shown.push_back(std::uint32_t(i));
        }
        restricted = true;
    }
    for (const std::string &term : plan.ordered) {
        if (std::any_of(applied.begin(), applied.end(), [&term](const std::string &a) {
                return a.find(term) != std::string::npos;
            }))
            continue;
        if (shownOnly(term))
            shown = searchShown(data, QString::fromStdString(term), restricted ? &shown : nullptr,
                                from, to, fold);
        else if (!restricted)
            shown = scan(data, term, nullptr, from, to, fold);
        else if (shown.size() < (to - from) / kSparseDivisor)
            shown = searchEach(data, term, shown, fold);
        else
            shown = scan(data, term, &shown, from, to, fold);
        restricted = true;
        applied.push_back(term);
    }
    if (!restricted) {
        shown.resize(to - from);
        std::iota(shown.begin(), shown.end(), std::uint32_t(from));
    }
    return shown;
}

// Below this many entries a filter runs on one thread.
constexpr std::size_t kSplitEntries = std::size_t(1) << 20;

} // namespace

ShownList filterEntries(const LogData &data, const QStringList &givenTerms,
                        const ShownList *candidates, const QStringList &givenHeldTerms,
                        const FilterOptions &options) {
    const bool fold = options.ignoreCase;
    const QStringList terms = effectiveTerms(givenTerms, fold);
    const QStringList heldTerms = effectiveTerms(givenHeldTerms, fold);
    Plan plan;
    plan.options = options;
    // Longest terms first: they are likely the rarest and leave the fewest candidates; terms
    // looked for in the shown values, the slow ones, last. A term inside one already applied
    // cannot narrow further.
    if (candidates)
        for (const QString &term : heldTerms)
            if (!term.isEmpty())
                plan.held.push_back(term.toStdString());
    for (const QString &term : terms)
        if (!term.isEmpty())
            plan.ordered.push_back(term.toStdString());
    std::stable_sort(plan.ordered.begin(), plan.ordered.end(),
                     [](const std::string &a, const std::string &b) {
                         if (shownOnly(a) != shownOnly(b))
                             return shownOnly(b);
                         return a.size() > b.size();
                     });

    const std::size_t n = data.size();
    const std::size_t first = candidates ? (candidates->empty() ? n : (*candidates)[0]) : 0;
    const std::size_t last = candidates ? (candidates->empty() ? n : candidates->back() + 1) : n;
    if (last - first < kSplitEntries ||
        (candidates && candidates->size() < kSplitEntries / kSparseDivisor))
        return filterPart(data, plan, candidates, first, last);
    // A large filter in two halves, the second on a helper thread that ends before this
    // returns: the search stays one synchronous call, in half the time where a core is free.
    const std::size_t middle = first + (last - first) / 2;
    ShownList low, high;
    const ShownList *lowCandidates = nullptr, *highCandidates = nullptr;
    if (candidates) {
        const auto split =
            std::lower_bound(candidates->begin(), candidates->end(), std::uint32_t(middle));
        low.assign(candidates->begin(), split);
        high.assign(split, candidates->end());
        lowCandidates = &low;
        highCandidates = &high;
    }
    ShownList highShown;
    std::exception_ptr failure;
    std::optional<std::jthread> helper;
    try {
        helper.emplace([&] {
            try {
                highShown = filterPart(data, plan, highCandidates, middle, last);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        highShown = filterPart(data, plan, highCandidates, middle, last);
    }
    ShownList shown = filterPart(data, plan, lowCandidates, first, middle);
    helper.reset(); // joins
    if (failure)
        std::rethrow_exception(failure);
    shown.insert(shown.end(), highShown.begin(), highShown.end());
    return shown;
}

LevelCounts countLevels(const LogData &data, const ShownList &shown, std::size_t from) {
    LevelCounts counts;
    for (std::size_t i = from; i < shown.size(); ++i) {
        const LevelKind kind = data.entry(shown[i]).kind();
        counts.errors += kind == LevelKind::Error;
        counts.warnings += kind == LevelKind::Warning;
    }
    return counts;
}

TextRanges highlightRanges(const QString &value, const QStringList &terms, bool ignoreCase) {
    const QString text = ignoreCase ? foldedText(value) : value;
    TextRanges found;
    for (const QString &term : effectiveTerms(terms, ignoreCase)) {
        if (term.isEmpty())
            continue;
        for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + 1))
            found.append({at, term.size()});
    }
    std::sort(found.begin(), found.end());
    TextRanges joined;
    for (const auto &[start, length] : std::as_const(found)) {
        if (!joined.isEmpty() && start <= joined.last().first + joined.last().second) {
            auto &last = joined.last();
            last.second = std::max(last.first + last.second, start + length) - last.first;
        } else {
            joined.append({start, length});
        }
    }
    return joined;
}

namespace {

int rank(LevelFilter levels) {
    return int(levels);
}

} // namespace

void LogFilter::filter(const LogData &data, const QString &searchString, ShownList &shown,
                       const FilterOptions &options) {
    const QStringList terms = effectiveTerms(searchTerms(searchString), options.ignoreCase);
    // Fewer levels, or the same case rule with terms that only grew, can only narrow.
    const bool fromShown = current(data) && options.ignoreCase == m_options.ignoreCase &&
                           rank(options.levels) >= rank(m_options.levels) &&
                           narrows(m_terms, terms);
    shown = fromShown ? filterEntries(data, terms, &shown, m_terms, options)
                      : filterEntries(data, terms, nullptr, {}, options);
    m_terms = terms;
    m_options = options;
    m_generation = data.generation();
    m_valid = true;
}

ShownList LogFilter::filterAppended(const LogData &data, std::size_t firstChanged) const {
    if (firstChanged >= data.size())
        return {};
    ShownList candidates(data.size() - firstChanged);
    std::iota(candidates.begin(), candidates.end(), std::uint32_t(firstChanged));
    return filterEntries(data, m_terms, &candidates, {}, m_options);
}

} // namespace journalviewer
