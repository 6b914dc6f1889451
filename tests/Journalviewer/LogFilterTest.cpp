// The search filter and the rule by which a search may start from the last result.
#include "LogFilter.h"
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace journalviewer;

namespace {

const char *const kFixture = "[12:00:01] (info) (smtp) message accepted\n"
                             "[12:00:02] (error) (smtp) connection lost\n"
                             "a notice that does not parse: smtp error\n"
                             "[12:00:03] (Error) (pop3) login failed (info)\n"
                             "[12:00:04]   (warning) x (imap)  quota\tnear\n"
                             "[(info)] (debug) (queue) retry smtp\n";

LogData fixture() {
    LogData data;
    EXPECT_TRUE(data.parse(journalviewer::testing::textOf(kFixture)));
    EXPECT_EQ(data.size(), 5u);
    return data;
}

TEST(SearchTerms, OnlyTheSpaceSeparates) {
    EXPECT_EQ(searchTerms(QStringLiteral("smtp error")),
              (QStringList{QStringLiteral("smtp"), QStringLiteral("error")}));
    EXPECT_EQ(searchTerms(QStringLiteral(" a  b ")),
              (QStringList{{}, QStringLiteral("a"), {}, QStringLiteral("b"), {}}));
    EXPECT_EQ(searchTerms(QStringLiteral("a\tb")), QStringList{QStringLiteral("a\tb")});
}

struct FilterCase {
    const char *name;
    const char *search;
    ShownList shown;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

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
    std::mt19937 random(3);
    const char *const words[] = {"smtp", "error", "info", "queue", "12:0", "a", "ed", "(", " "};
    std::string text;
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
    const char *const typed[] = {
        "s",    "sm",   "smtp",  "smtp ", "smtp e", "smtp er", "smtp err",   "smtp er",
        "smtp", "",     "q",     "qu",    "queue",  "queue 1", "queue 12:0", " queue 12:0 a",
        "a",    "ed a", "( ed a"};
    for (const char *search : typed) {
        filter.filter(data, QString::fromUtf8(search), shown);
        EXPECT_EQ(shown, filterEntries(data, searchTerms(QString::fromUtf8(search)))) << search;
    }
    // New data: the last result is stale and is not started from.
    LogData other;
    ASSERT_TRUE(other.parse(journalviewer::testing::textOf("[1] (queue) (x) 12:0 a ed (\n")));
    filter.filter(other, QStringLiteral("( ed a q"), shown);
    EXPECT_EQ(shown, ShownList{0});
}

} // namespace
