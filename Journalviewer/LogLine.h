// The rule of one log line, "[timestamp] (level) (component) message": trimming, the
// delimiters that cut a line into its four values, how a value is shown, and how a level
// reads. The scans follow this rule faster; it is what they are tested against.
#pragma once

#include <QString>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace journalviewer {

// The four values of one parsed line, views into the line.
struct LogFields {
    std::string_view timestamp;
    std::string_view level;
    std::string_view component;
    std::string_view message;
};

// A value as the window shows it: UTF-8 decoded with each undecodable byte sequence as
// U+FFFD, and a leading byte-order mark kept as the character U+FEFF.
QString displayText(std::string_view value);

// Trims white-space and line-break characters, ASCII and Unicode, from both ends.
std::string_view trimmed(std::string_view line);

// Cuts text at every line feed, trims each piece and hands on the pieces that are not
// empty, in order.
template <typename OnLine> void cutLines(std::string_view text, OnLine &&onLine) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto rest = text.substr(pos);
        const auto lf = rest.find('\n');
        const auto piece = rest.substr(0, lf);
        const auto line = trimmed(piece);
        if (!line.empty())
            onLine(line);
        if (lf == std::string_view::npos)
            break;
        pos += lf + 1;
    }
}

// The delimiters of a line, as offsets within it. R1 is the text after the first "]", R2
// the text after the first ")" of R1.
struct Delimiters {
    std::size_t timestampEnd;   // the first "]"
    std::size_t levelBegin;     // after the first "(" of R1
    std::size_t levelEnd;       // the first ")" after it
    std::size_t componentBegin; // after the first "(" of R2
    std::size_t componentEnd;   // the first ")" after it
    std::size_t messageBegin;   // after the first ")" of R2
};

// The delimiters of a trimmed line. Lines shorter than three characters, lines that do not
// begin with "[" and lines that lack a later delimiter have none.
std::optional<Delimiters> findDelimiters(std::string_view line);

// The values of `line` cut at its delimiters.
LogFields fieldsOf(std::string_view line, const Delimiters &d);

// Parses one trimmed line: its values, or nothing where findDelimiters finds none.
std::optional<LogFields> parseLine(std::string_view line);

// How a level reads at a glance: errors and warnings stand out, debug output recedes.
enum class LevelKind : std::uint8_t { Other, Error, Warning, Debug };

// The words a level begins with, in any case, and how each reads; any other level is Other.
inline constexpr std::pair<std::string_view, LevelKind> kLevelWords[] = {
    {"err", LevelKind::Error},    {"emerg", LevelKind::Error}, {"crit", LevelKind::Error},
    {"fatal", LevelKind::Error},  {"alert", LevelKind::Error}, {"panic", LevelKind::Error},
    {"warn", LevelKind::Warning}, {"debug", LevelKind::Debug}, {"trace", LevelKind::Debug}};

// The kind of the first level word that `level` begins with after any white space (the
// letters A to Z in either case), or Other: a level counts as the table shows it.
LevelKind levelKind(std::string_view level);

namespace levelwords {

constexpr std::uint64_t packedWord(std::string_view word) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < word.size(); ++i)
        value |= std::uint64_t(static_cast<unsigned char>(word[i])) << (8 * i);
    return value;
}

// The level words by their first letter (its low five bits): two at most share one, and a
// place without a word never matches.
struct Place {
    std::uint64_t bytes[2] = {1, 1}; // packed as a little-endian load reads them
    std::uint64_t mask[2] = {0, 0};
    std::uint64_t size[2] = {0, 0};
    unsigned kind[2] = {0, 0};
};

constexpr std::array<Place, 32> table() {
    std::array<Place, 32> places{};
    for (const auto &[word, kind] : kLevelWords) {
        // Either stops the build: the table has no room for such a word.
        if (word.size() >= sizeof(std::uint64_t))
            throw "a level word is longer than seven letters";
        Place &place = places[static_cast<unsigned char>(word[0]) & 0x1F];
        if (place.mask[1] != 0)
            throw "three level words begin with one letter";
        const int i = place.mask[0] == 0 ? 0 : 1;
        place.bytes[i] = packedWord(word);
        place.mask[i] = (std::uint64_t(1) << (8 * word.size())) - 1;
        place.size[i] = word.size();
        place.kind[i] = unsigned(kind);
    }
    return places;
}

} // namespace levelwords

// levelKind for a level that lies in a text where the 8 bytes from its start can be read:
// the same answer without a branch per letter (a load runs this once for every line).
inline LevelKind levelKindInText(const char *level, std::size_t size) {
    if constexpr (std::endian::native != std::endian::little) {
        return levelKind({level, size});
    } else {
        static constexpr std::array<levelwords::Place, 32> kTable = levelwords::table();
        // A level that opens with a blank, or with a byte outside ASCII that may be one, is
        // rare: it takes the plain reading, which skips them.
        if (size != 0 && (static_cast<unsigned char>(level[0]) <= ' ' ||
                          static_cast<unsigned char>(level[0]) >= 0x80))
            return levelKind({level, size});
        std::uint64_t w = 0;
        std::memcpy(&w, level, sizeof w);
        w |= 0x2020202020202020u; // the same folding as levelKind: each byte OR 0x20
        const levelwords::Place &place = kTable[w & 0x1F];
        const bool first = (size >= place.size[0]) & ((w & place.mask[0]) == place.bytes[0]);
        const bool second = (size >= place.size[1]) & ((w & place.mask[1]) == place.bytes[1]);
        return LevelKind(unsigned(first) * place.kind[0] | unsigned(second) * place.kind[1]);
    }
}

} // namespace journalviewer
