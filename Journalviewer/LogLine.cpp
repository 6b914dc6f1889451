// The line rule: trimming, finding a line's delimiters, showing a value, reading a level.
#include "LogLine.h"

#include <QStringDecoder>

namespace journalviewer {
namespace {

// Length of the white-space or line-break character that starts `s`, or 0. The set is
// U+0009 to U+000D, U+0085 and the Unicode space, line and paragraph separators.
std::size_t leadingSpace(const unsigned char *s, std::size_t n) {
    const unsigned char c = s[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0xC2)
        return 0;
    if (c == 0xC2 && n >= 2 && (s[1] == 0x85 || s[1] == 0xA0))
        return 2;
    if (n < 3 || c < 0xE1 || c > 0xE3)
        return 0;
    if (c == 0xE1)
        return s[1] == 0x9A && s[2] == 0x80 ? 3 : 0;
    if (c == 0xE3)
        return s[1] == 0x80 && s[2] == 0x80 ? 3 : 0;
    if (s[1] == 0x80)
        return (s[2] >= 0x80 && s[2] <= 0x8A) || s[2] == 0xA8 || s[2] == 0xA9 || s[2] == 0xAF ? 3
                                                                                              : 0;
    return s[1] == 0x81 && s[2] == 0x9F ? 3 : 0;
}

// Length of the white-space or line-break character that ends `s` (of length n), or 0.
std::size_t trailingSpace(const unsigned char *s, std::size_t n) {
    const unsigned char c = s[n - 1];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0x80)
        return 0;
    if (n >= 2 && s[n - 2] == 0xC2)
        return leadingSpace(s + n - 2, 2);
    if (n >= 3)
        return leadingSpace(s + n - 3, 3) == 3 ? 3 : 0;
    return 0;
}

// Offset within `s` of the first `c` at or after `from`, or npos.
std::size_t findIn(std::string_view s, std::size_t from, char c) {
    if (from >= s.size())
        return std::string_view::npos;
    const void *hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? std::size_t(static_cast<const char *>(hit) - s.data()) : std::string_view::npos;
}

} // namespace

std::string_view trimmed(std::string_view line) {
    const auto *s = reinterpret_cast<const unsigned char *>(line.data());
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end) {
        const std::size_t n = leadingSpace(s + begin, end - begin);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = trailingSpace(s + begin, end - begin);
        if (n == 0)
            break;
        end -= n;
    }
    return line.substr(begin, end - begin);
}

std::optional<Delimiters> findDelimiters(std::string_view line) {
    constexpr auto npos = std::string_view::npos;
    if (line.size() < 3 || line[0] != '[')
        return std::nullopt;
    Delimiters d{};
    d.timestampEnd = findIn(line, 1, ']');
    if (d.timestampEnd == npos)
        return std::nullopt;
    const std::size_t r1 = d.timestampEnd + 1;
    const std::size_t levelOpen = findIn(line, r1, '(');
    if (levelOpen == npos)
        return std::nullopt;
    d.levelBegin = levelOpen + 1;
    d.levelEnd = findIn(line, d.levelBegin, ')');
    if (d.levelEnd == npos)
        return std::nullopt;
    // R2 begins after the first ")" of R1, which may stand before the level's "(".
    const std::size_t firstClose = findIn(line, r1, ')');
    const std::size_t r2 = firstClose + 1;
    const std::size_t componentOpen = findIn(line, r2, '(');
    if (componentOpen == npos)
        return std::nullopt;
    d.componentBegin = componentOpen + 1;
    d.componentEnd = findIn(line, d.componentBegin, ')');
    if (d.componentEnd == npos)
        return std::nullopt;
    d.messageBegin = findIn(line, r2, ')') + 1;
    return d;
}

LogFields fieldsOf(std::string_view line, const Delimiters &d) {
    return {line.substr(1, d.timestampEnd - 1),
            line.substr(d.levelBegin, d.levelEnd - d.levelBegin),
            line.substr(d.componentBegin, d.componentEnd - d.componentBegin),
            line.substr(d.messageBegin)};
}

std::optional<LogFields> parseLine(std::string_view line) {
    const auto d = findDelimiters(line);
    if (!d)
        return std::nullopt;
    return fieldsOf(line, *d);
}

QString displayText(std::string_view value) {
    // Stateless, and a byte-order mark is a character like any other: a value shows every
    // character a search can find in it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(value.data(), qsizetype(value.size())));
}

LevelKind levelKind(std::string_view level) {
    // A level shows without the blanks before it, and reads as it shows.
    const auto *s = reinterpret_cast<const unsigned char *>(level.data());
    std::size_t begin = 0;
    while (begin < level.size()) {
        const std::size_t n = leadingSpace(s + begin, level.size() - begin);
        if (n == 0)
            break;
        begin += n;
    }
    level.remove_prefix(begin);
    auto startsWith = [level](std::string_view word) {
        if (level.size() < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((level[i] | 0x20) != word[i])
                return false;
        return true;
    };
    for (const auto &[word, kind] : kLevelWords)
        if (startsWith(word))
            return kind;
    return LevelKind::Other;
}

} // namespace journalviewer
