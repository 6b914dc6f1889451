// The text of the 8-bit files: every byte comes back, valid UTF-8 reads as its characters,
// and typed text that would not come back is told apart.
#include "FileText.h"

#include <gtest/gtest.h>

namespace {

using common::fileBytesFromText;
using common::readsBackFromFileBytes;
using common::textFromFileBytes;

// Builds a string one UTF-16 code unit at a time, which lets a test put a lone surrogate into it.
QString units(std::initializer_list<char16_t> codeUnits) {
    QString text;
    for (const char16_t unit : codeUnits)
        text.append(QChar(unit));
    return text;
}

// The text form of a byte that does not read as UTF-8: the low surrogate 0xDC00 plus the byte, so
// 0xe9 becomes U+DCE9 and the 256 bytes fill 0xDC00 to 0xDCFF.
QString escape(int byte) {
    return QString(QChar(static_cast<char16_t>(0xDC00 + byte)));
}

// All 256 single bytes and all 65,536 pairs; ASSERT stops at the first failure instead of
// reporting thousands of them.
TEST(FileText, EveryByteAloneAndInPairsComesBack) {
    for (int first = 0; first <= 0xff; ++first) {
        const QByteArray one(1, static_cast<char>(first));
        ASSERT_EQ(fileBytesFromText(textFromFileBytes(one)), one) << first;
        for (int second = 0; second <= 0xff; ++second) {
            const QByteArray two = one + static_cast<char>(second);
            const QString text = textFromFileBytes(two);
            ASSERT_EQ(fileBytesFromText(text), two) << first << ' ' << second;
            ASSERT_TRUE(readsBackFromFileBytes(text)) << first << ' ' << second;
        }
    }
}

TEST(FileText, ValidUtf8ReadsAsItsCharactersAndAnyOtherByteAsItsEscape) {
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"ascii", "sales pw", QStringLiteral("sales pw")},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         QStringLiteral(u"é€😀")},
        {"byte order mark kept", "\xef\xbb\xbfx", QStringLiteral(u"\ufeffx")},
        {"highest code point", "\xf4\x8f\xbf\xbf", QString::fromUcs4(U"\U0010FFFF", 1)},
        {"latin-1", "p\xe9ss", QStringLiteral("p") + escape(0xe9) + QStringLiteral("ss")},
        {"stray continuation", "\x80", escape(0x80)},
        {"overlong", "\xc0\xaf", escape(0xc0) + escape(0xaf)},
        {"overlong three bytes", "\xe0\x80\xaf", escape(0xe0) + escape(0x80) + escape(0xaf)},
        {"encoded surrogate", "\xed\xb3\xa9", escape(0xed) + escape(0xb3) + escape(0xa9)},
        {"above U+10FFFF", "\xf4\x90\x80\x80",
         escape(0xf4) + escape(0x90) + escape(0x80) + escape(0x80)},
        {"cut short before ascii", "\xe2\x82x", escape(0xe2) + escape(0x82) + QStringLiteral("x")},
        {"cut short at the end", "a\xf0\x9f\x98",
         QStringLiteral("a") + escape(0xf0) + escape(0x9f) + escape(0x98)},
        {"lead byte before a character", "\xc3\xc3\xa9", escape(0xc3) + QStringLiteral(u"é")},
        {"never a lead byte", "\xf5\xff", escape(0xf5) + escape(0xff)},
        {"nul", QByteArray("a\0b", 3),
         QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
    };
    // Each case is checked in both directions, and its text must read back, since each text here
    // is what reading the bytes gives.
    for (const auto &c : cases) {
        EXPECT_EQ(textFromFileBytes(c.bytes), c.text) << c.name;
        EXPECT_EQ(fileBytesFromText(c.text), c.bytes) << c.name;
        EXPECT_TRUE(readsBackFromFileBytes(c.text)) << c.name;
    }
}

TEST(FileText, TypedTextThatWouldNotComeBackIsToldApart) {
    // Escapes whose bytes are valid UTF-8 read back as that character.
    const QString joined = escape(0xc3) + escape(0xa9);
    EXPECT_EQ(fileBytesFromText(joined), QByteArray("\xc3\xa9"));
    // The typed text differs from what reading its bytes gives, so readsBackFromFileBytes reports
    // false; a leading x does not change this for three escapes that together form a character.
    EXPECT_FALSE(readsBackFromFileBytes(joined));
    EXPECT_FALSE(
        readsBackFromFileBytes(QStringLiteral("x") + escape(0xe2) + escape(0x82) + escape(0xac)));
    // Unpaired surrogates that are no byte: written as U+FFFD, never as their own bytes.
    for (const char16_t unit : {char16_t(0xd800), char16_t(0xdbff), char16_t(0xdc00),
                                char16_t(0xdc7f), char16_t(0xdd00), char16_t(0xdfff)}) {
        // The units tried are high surrogates, the low ones from 0xDC00 to 0xDC7F that would be
        // escapes of bytes below 0x80, and those above 0xDCFF, past any escape.
        EXPECT_EQ(fileBytesFromText(units({u'a', unit})), QByteArray("a\xef\xbf\xbd")) << int(unit);
        EXPECT_FALSE(readsBackFromFileBytes(units({u'a', unit}))) << int(unit);
    }
    // E9 E9 is not valid UTF-8: E9 starts a three-byte sequence but the next E9 is no continuation
    // byte, so both bytes read back as their own escapes.
    EXPECT_TRUE(readsBackFromFileBytes(escape(0xe9) + escape(0xe9)));
    // Valid characters and the escape of 0xff, a byte that never reads as UTF-8, read back side by
    // side.
    EXPECT_TRUE(readsBackFromFileBytes(QStringLiteral(u"jörg 😀 ") + escape(0xff)));
}

} // namespace
