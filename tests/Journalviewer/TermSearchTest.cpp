// The term search on each scan path against the plain search of the standard library.
#include "TermSearch.h"
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

using namespace journalviewer;

namespace {

class TermSearchTest : public journalviewer::testing::OnEachScanPath {};

INSTANTIATE_TEST_SUITE_P(Paths, TermSearchTest, ::testing::ValuesIn(availableScanPaths()),
                         journalviewer::testing::scanPathTestName);

std::string folded(std::string text) {
    for (char &c : text)
        c = foldAsciiCase(c);
    return text;
}

// Texts of every length up to past two 32-byte blocks, from few letters so that partial
// matches abound, and terms of 1 to 40 bytes taken from the text or made up: the first
// occurrence, exact and with the letters A to Z folded, is where std::string::find puts it.
TEST_P(TermSearchTest, FindsTheFirstOccurrenceThePlainSearchFinds) {
    std::mt19937 random(9);
    const std::string letters[] = {"a", "b", "A", "B", "\xC3\xA9", "\xC3\x89", " ", "(", "\n"};
    int found = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (std::size_t length = random() % 100; text.size() < length;)
            text += letters[random() % std::size(letters)];
        std::string term;
        const std::size_t termLength = 1 + random() % (random() % 4 == 0 ? 40 : 5);
        if (random() % 2 == 0 && text.size() >= termLength) {
            term = text.substr(random() % (text.size() - termLength + 1), termLength);
        } else {
            while (term.size() < termLength)
                term += letters[random() % std::size(letters)];
            term.resize(termLength);
        }
        for (const bool fold : {false, true}) {
            const std::string looked = fold ? folded(term) : term;
            const std::size_t expected = (fold ? folded(text) : text).find(looked);
            // A copy of exactly the text's size, so a read past its end is a fault.
            const std::unique_ptr<char[]> bytes(new char[text.size()]);
            text.copy(bytes.get(), text.size());
            const char *hit = findTerm(bytes.get(), bytes.get() + text.size(), looked, fold);
            const std::size_t got = hit ? std::size_t(hit - bytes.get()) : std::string::npos;
            ASSERT_EQ(got, expected)
                << "text '" << text << "' term '" << looked << "' fold " << fold;
            found += expected != std::string::npos;
        }
    }
    EXPECT_GT(found, 10'000);
}

} // namespace
