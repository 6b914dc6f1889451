// The search filter and the rule by which a search may start from the last result.
#include "LogFilter.h"
#include "LogTestSupport.h"
#include "TermSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace journalviewer;

namespace {

// Five of the six lines parse as entries; the third does not, so entry 2 is the "(Error) (pop3)"
// line and entry 4 the one whose timestamp is "(info)".
const char *const kFixture = "[12:00:01] (info) (smtp) message accepted\n"
                             "[12:00:02] (error) (smtp) connection lost\n"
                             "a notice that does not parse: smtp error\n"
                             "[12:00:03] (Error) (pop3) login failed (info)\n"
                             "[12:00:04]   (warning) x (imap)  quota\tnear\n"
                             "[(info)] (debug) (queue) retry smtp\n";

// Checks that exactly five entries came out, so the indices in each case refer to this order.
LogData fixture() {
    LogData data;
    EXPECT_TRUE(data.parse(journalviewer::testing::textOf(kFixture)));
    EXPECT_EQ(data.size(), 5u);
    return data;
}

// Only a single space splits: runs of spaces and spaces at either end give empty terms, and a tab
// stays inside its term.
TEST(SearchTerms, OnlyTheSpaceSeparates) {
    EXPECT_EQ(searchTerms(QStringLiteral("smtp error")),
              (QStringList{QStringLiteral("smtp"), QStringLiteral("error")}));
    EXPECT_EQ(searchTerms(QStringLiteral(" a  b ")),
              (QStringList{{}, QStringLiteral("a"), {}, QStringLiteral("b"), {}}));
    EXPECT_EQ(searchTerms(QStringLiteral("a\tb")), QStringList{QStringLiteral("a\tb")});
}

// shown holds the indices of the fixture's entries that must be shown, in ascending order.
struct FilterCase {
    const char *name;
    const char *search;
    ShownList shown;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// The second call passes every index as the starting set; a correct filter keeps only matches from
// it, so the result must equal the fresh one.
TEST_P(FilterTest, ShowsTheEntriesThatHoldEveryTerm) {
    const LogData data = fixture();
    const FilterCase &c = GetParam();
    const QStringList terms = searchTerms(QString::fromUtf8(c.search));
    EXPECT_EQ(filterEntries(data, terms), c.shown);
    // Starting from any superset of the result gives the same result.
    ShownList all(data.size());
    for (std::uint32_t i = 0; i < all.size(); ++i)
        all[i] = i;
    EXPECT_EQ(filterEntries(data, terms, &all), c.shown);
}

// A term must lie inside one value (timestamp, level, component or message): text spanning two
// values, the brackets and parentheses around them or the gap text between them matches nothing,
// so "info) (smtp" finds nothing though entry 0's line holds it, while "(info)" finds entry 2's
// message and entry 4's timestamp.
INSTANTIATE_TEST_SUITE_P(Searches, FilterTest,
                         ::testing::Values(FilterCase{"empty", "", {0, 1, 2, 3, 4}},
                                           FilterCase{"spacesOnly", "   ", {0, 1, 2, 3, 4}},
                                           FilterCase{"oneTerm", "smtp", {0, 1, 4}},
                                           FilterCase{"termsInDifferentValues", "smtp error", {1}},
                                           FilterCase{"emptyTermsBetween", "  smtp   error ", {1}},
                                           FilterCase{"caseSensitive", "Error", {2}},
                                           FilterCase{"parenthesesFrameNoValue", "(info)", {2, 4}},
                                           FilterCase{
                                               "acrossTheGapBetweenValues", "info) (smtp", {}},
                                           FilterCase{"acrossTheTimestampBracket", "01] (", {}},
                                           FilterCase{"gapTextIsInNoValue", "x", {}},
                                           FilterCase{"tabInsideATerm", "quota\tnear", {3}},
                                           FilterCase{"leadingSpaceOfMessage", "(imap)", {}},
                                           FilterCase{"termFoundNowhere", "nowhere", {}},
                                           FilterCase{"termInsideAnother", "smt smtp", {0, 1, 4}},
                                           FilterCase{"unparsedLinesNeverMatch", "notice", {}}),
                         [](const auto &param) { return std::string(param.param.name); });

// By these cases narrows is true when every previous term lies inside some next term, so the next
// result is a subset of the last one: "mtp err" to "error smtp" holds, "sm tp" to "s mtp" does not
// since "sm" is inside neither "s" nor "mtp".
TEST(Narrowing, TheRuleOfTermsInsideTerms) {
    auto n = [](const char *previous, const char *next) {
        return narrows(searchTerms(QString::fromUtf8(previous)),
                       searchTerms(QString::fromUtf8(next)));
    };
    EXPECT_TRUE(n("smt", "smtp"));        // a term grew
    EXPECT_TRUE(n("smtp", "smtp error")); // a term was added
    EXPECT_TRUE(n("mtp err", "error smtp"));
    EXPECT_TRUE(n("", "anything"));
    EXPECT_TRUE(n("  ", "x"));
    EXPECT_FALSE(n("smtp", "smt"));        // a term shrank
    EXPECT_FALSE(n("smtp error", "smtp")); // a term went
    EXPECT_FALSE(n("smtp", ""));
    EXPECT_FALSE(n("sm tp", "s mtp"));
}

// Keystroke after keystroke, whether or not the filter starts from its last result, it
// shows exactly what a fresh filter shows.
TEST(Narrowing, SameResultAsAFreshFilter) {
    // A fixed seed makes the generated log and so the expected results the same on every run.
    std::mt19937 random(3);
    const char *const words[] = {"smtp", "error", "info", "queue", "12:0", "a", "ed", "(", " "};
    std::string text;
    // The level comes from the first four words and the component from the first five; the message
    // words include "(" and " ", which add parentheses and extra spaces.
    for (int i = 0; i < 20'000; ++i) {
        text += "[12:0" + std::to_string(i % 10) + "] (" + words[random() % 4] + ") (" +
                words[random() % 5] + ") ";
        for (unsigned w = random() % 5; w > 0; --w)
            text += std::string(words[random() % std::size(words)]) + " ";
        text += '\n';
    }
    LogData data;
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf(text)));
    LogFilter filter;
    ShownList shown;
    // The keystrokes grow, shrink ("smtp err" to "smtp er"), clear and start over, so the filter
    // both starts from its last result and filters afresh.
    const char *const typed[] = {
        "s",    "sm",   "smtp",  "smtp ", "smtp e", "smtp er", "smtp err",   "smtp er",
        "smtp", "",     "q",     "qu",    "queue",  "queue 1", "queue 12:0", " queue 12:0 a",
        "a",    "ed a", "( ed a"};
    for (const char *search : typed) {
        // shown is read and overwritten; the filter keeps its last search between calls to decide
        // whether to start from it.
        filter.filter(data, QString::fromUtf8(search), shown);
        EXPECT_EQ(shown, filterEntries(data, searchTerms(QString::fromUtf8(search)))) << search;
    }
    // New data: the last result is stale and is not started from.
    LogData other;
    // "( ed a" narrows into "( ed a q", so only the change of data keeps the old indices, which
    // belong to the 20,000-line log, from being reused; the one entry holds "q" in its level and
    // the rest in its message.
    ASSERT_TRUE(other.parse(journalviewer::testing::textOf("[1] (queue) (x) 12:0 a ed (\n")));
    filter.filter(other, QStringLiteral("( ed a q"), shown);
    EXPECT_EQ(shown, ShownList{0});
}

// The rule written plainly: each non-empty term (A to Z folded when ignoring case) is a
// substring of some value, and the level passes.
ShownList referenceFilter(const LogData &data, const std::string &search,
                          const FilterOptions &options) {
    // Only A to Z are folded, by foldAsciiCase, matching what the CaseToggle test requires of the
    // filter.
    auto fold = [&options](std::string text) {
        if (options.ignoreCase)
            for (char &c : text)
                c = foldAsciiCase(c);
        return text;
    };
    std::vector<std::string> terms;
    std::size_t from = 0;
    // Splits at every space as searchTerms does: with npos, substr takes the rest, so " a" gives
    // "" and "a".
    while (true) {
        const std::size_t space = search.find(' ', from);
        terms.push_back(fold(search.substr(from, space - from)));
        if (space == std::string::npos)
            break;
        from = space + 1;
    }
    ShownList shown;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const LogFields f = data.fields(i);
        // The level filter is applied before any term is looked for; entries whose level fails
        // never reach the search.
        if (!levelPasses(levelKind(f.level), options.levels))
            continue;
        const std::string values[] = {fold(std::string(f.component)), fold(std::string(f.message)),
                                      fold(std::string(f.timestamp)), fold(std::string(f.level))};
        const bool all = std::all_of(terms.begin(), terms.end(), [&values](const std::string &t) {
            // An empty term matches every entry, so a search of spaces alone shows every entry
            // whose level passes.
            return t.empty() ||
                   std::any_of(std::begin(values), std::end(values),
                               [&t](const auto &v) { return v.find(t) != std::string::npos; });
        });
        if (all)
            shown.push_back(std::uint32_t(i));
    }
    return shown;
}

// Levels mix cases and include "crit" and an empty level, and words mix cases, to exercise
// levelKind and the case toggle.
std::string randomLog(std::mt19937 &random, int lines) {
    const char *const levels[] = {"info", "ERROR", "warning", "Warn", "debug", "error", "crit", ""};
    const char *const words[] = {"smtp",  "SMTP", "Error", "lost", "LoSt",
                                 "queue", "a",    "Z",     "(",    "zz"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "[12:0" + std::to_string(i % 10) + "] (" + levels[random() % std::size(levels)] +
                ") (" + words[random() % 4] + ") ";
        for (unsigned w = random() % 5; w > 0; --w)
            text += std::string(words[random() % std::size(words)]) + " ";
        // About one line in ten is followed by a line that is no entry, which parsing skips.
        text += random() % 10 ? "\n" : "\nnot an entry\n";
    }
    return text;
}

// Levels, case and the search on each scan path: every combination gives the plain rule's
// result, whether from scratch or narrowing keystroke by keystroke; the counts of errors and
// warnings are those of the shown entries.
class OptionsTest : public journalviewer::testing::OnEachScanPath {};

// For each of the 2 × 3 combinations of case and level filter, a fresh LogFilter follows the
// keystrokes and each result is checked against referenceFilter.
TEST_P(OptionsTest, EveryCombinationFollowsThePlainRule) {
    std::mt19937 random(11);
    LogData data;
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf(randomLog(random, 20'000))));
    const char *const typed[] = {"",         "s",         "sm", "smt", "smtp", "smtp l", "smtp lo",
                                 "smtp los", "smtp lost", "Z",  "zz",  "ERR",  "err (",  "q"};
    for (const bool ignoreCase : {false, true}) {
        for (const LevelFilter levels :
             {LevelFilter::All, LevelFilter::WarningsAndErrors, LevelFilter::Errors}) {
            const FilterOptions options{ignoreCase, levels};
            LogFilter filter;
            ShownList shown;
            for (const char *search : typed) {
                filter.filter(data, QString::fromUtf8(search), shown, options);
                const ShownList expected = referenceFilter(data, search, options);
                // ASSERT stops at the first mismatch, since later keystrokes may start from a
                // wrong result and only repeat it.
                ASSERT_EQ(shown, expected)
                    << search << " ignoreCase " << ignoreCase << " levels " << int(levels);
                LevelCounts counts;
                for (const std::uint32_t i : expected) {
                    // Each comparison adds 1 when true and 0 when false.
                    counts.errors += levelKind(data.fields(i).level) == LevelKind::Error;
                    counts.warnings += levelKind(data.fields(i).level) == LevelKind::Warning;
                }
                EXPECT_EQ(countLevels(data, shown), counts) << search;
            }
        }
    }
    // The level filter and the case toggle narrow or widen a kept result correctly.
    LogFilter filter;
    ShownList shown;
    // With the search fixed, the options alone change: Errors to All and turning on ignoreCase
    // widen the result, WarningsAndErrors and turning ignoreCase off narrow it, so a kept result
    // must not be reused where it would hide entries.
    const FilterOptions steps[] = {{false, LevelFilter::Errors},
                                   {false, LevelFilter::All},
                                   {true, LevelFilter::All},
                                   {true, LevelFilter::WarningsAndErrors},
                                   {false, LevelFilter::WarningsAndErrors}};
    for (const FilterOptions &options : steps) {
        filter.filter(data, QStringLiteral("smtp"), shown, options);
        EXPECT_EQ(shown, referenceFilter(data, "smtp", options));
    }
}

// One instance per scan path that availableScanPaths() reports, named by scanPathTestName.
INSTANTIATE_TEST_SUITE_P(Paths, OptionsTest, ::testing::ValuesIn(availableScanPaths()),
                         journalviewer::testing::scanPathTestName);

// Ignoring case, "error smtp lost" matches entry 0 through "Error", "SMTP" and "Lost"; without it
// "error" matches nothing, as no value holds it in lower case.
TEST(CaseToggle, OnlyTheLettersAToZFold) {
    LogData data;
    ASSERT_TRUE(data.parse(
        journalviewer::testing::textOf("[1] (Error) (SMTP) Connection Lost\n[2] (info) (x) "
                                       "caf\xC3\xA9\n[3] (info) (x) CAF\xC3\x89\n")));
    const FilterOptions ignoring{true, LevelFilter::All};
    EXPECT_EQ(
        filterEntries(data, searchTerms(QStringLiteral("error smtp lost")), nullptr, {}, ignoring),
        ShownList{0});
    EXPECT_EQ(filterEntries(data, searchTerms(QStringLiteral("error")), nullptr, {}, {}),
              ShownList{});
    // "CAF" folds to match both "café" and "CAFÉ", whose first three letters are A to Z.
    EXPECT_EQ(filterEntries(data, searchTerms(QStringLiteral("CAF")), nullptr, {}, ignoring),
              (ShownList{1, 2}));
    // Letters beyond A to Z match only themselves.
    EXPECT_EQ(filterEntries(data, searchTerms(QStringLiteral("caf\u00E9")), nullptr, {}, ignoring),
              ShownList{1});
}

// Ranges are (start, length) pairs of matches of every non-empty term, with touching or
// overlapping ones joined: in "xabcd ab", "ab" at 1, "b" at 2 and "cd" at 3 join into {1, 4}, and
// "ab" at 6 gives {6, 2}.
TEST(Highlight, RangesOfEveryTermJoined) {
    using R = TextRanges;
    const QStringList terms = searchTerms(QStringLiteral("ab  b cd"));
    EXPECT_EQ(highlightRanges(QStringLiteral("xabcd ab"), terms, false), (R{{1, 4}, {6, 2}}));
    // "bb" matches at 0 and at 1, which overlap and join into {0, 3}.
    EXPECT_EQ(highlightRanges(QStringLiteral("bbb"), searchTerms(QStringLiteral("bb")), false),
              (R{{0, 3}}));
    EXPECT_EQ(highlightRanges(QStringLiteral("AB Cd"), terms, false), R{});
    // The last argument turns on case folding, so "ab" and "cd" then match "AB" and "Cd".
    EXPECT_EQ(highlightRanges(QStringLiteral("AB Cd"), terms, true), (R{{0, 2}, {3, 2}}));
    EXPECT_EQ(highlightRanges(QStringLiteral("anything"), searchTerms(QStringLiteral("  ")), false),
              R{});
    // Ranges count UTF-16 units of the shown text, so a character beyond the BMP counts two.
    EXPECT_EQ(highlightRanges(QStringLiteral("\U0001F4E7 mail"),
                              searchTerms(QStringLiteral("mail")), false),
              (R{{3, 4}}));
}

// A filter over more than a million entries runs in two halves: the halves join to the plain
// rule's result, from scratch and from a kept result, over every level.
TEST(LargeFilter, HalvesJoinToThePlainRule) {
    // Each generated line is one entry line, with about a tenth more lines that are no entries.
    std::mt19937 random(5);
    LogData data;
    ASSERT_TRUE(data.parse(journalviewer::testing::textOf(randomLog(random, 1'100'000))));
    // Checks the data is past 2^20 = 1,048,576 entries, so it is above a million.
    ASSERT_GT(data.size(), std::size_t(1) << 20);
    LogFilter filter;
    ShownList shown;
    // The steps widen by options (WarningsAndErrors to All with "s"), narrow by keystroke ("s" to
    // "sm"), change case and terms together, then switch to an unrelated search, so both halves
    // run from scratch and from a kept result.
    const std::pair<const char *, FilterOptions> steps[] = {
        {"", {false, LevelFilter::WarningsAndErrors}},
        {"s", {false, LevelFilter::WarningsAndErrors}},
        {"s", {}},
        {"sm", {}},
        {"smtp lost", {true, LevelFilter::All}},
        {"a", {}}};
    for (const auto &[search, options] : steps) {
        filter.filter(data, QString::fromUtf8(search), shown, options);
        ASSERT_EQ(shown, referenceFilter(data, search, options)) << search;
    }
}

} // namespace
