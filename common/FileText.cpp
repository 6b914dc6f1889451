// Bytes of the 8-bit files to text and back, keeping every byte.
#include "FileText.h"

namespace common {
namespace {

// The escape for a byte b is kEscapeBase + b. Bytes below 0x80 are always copied as they are, so
// every escape lies in kFirstEscape..kLastEscape. For example, a stray byte 0xC0 reads as U+DCC0.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;
constexpr uchar kReplacementUtf8[] = {0xEF, 0xBF, 0xBD};

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF,
// a sequence cut short).
int sequenceLength(const uchar *at, const uchar *end) {
    const uchar lead = at[0];
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    // Leads 0x80..0xC1 fall through to the final else: 0x80..0xBF are continuation bytes, and 0xC0
    // and 0xC1 could only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range. E0 80 80 is rejected because 0x80 < 0xA0, and ED
    // A0 80 is rejected because 0xA0 > 0x9F.
    if (end - at < length || at[1] < low || at[1] > high)
        return 0;
    // Bytes after the second need only be continuation bytes, 0x80..0xBF.
    for (int i = 2; i < length; ++i) {
        if (at[i] < 0x80 || at[i] > 0xBF)
            return 0;
    }
    return length;
}

// `length` must come from sequenceLength, so it is 1..4 and indexes the mask table. For example,
// C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
char32_t codePoint(const uchar *at, int length) {
    static constexpr uchar kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = at[0] & kLeadMask[length];
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (at[i] & 0x3F);
    return value;
}

// Takes a code point and writes its shortest UTF-8 form. For example, 0x20AC gives E2 82 AC.
void appendUtf8(QByteArray &out, char32_t value) {
    if (value < 0x80) {
        out.append(static_cast<char>(value));
    } else if (value < 0x800) {
        out.append(static_cast<char>(0xC0 | (value >> 6)));
        out.append(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.append(static_cast<char>(0xE0 | (value >> 12)));
        out.append(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (value >> 18)));
        out.append(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

} // namespace

QString textFromFileBytes(QByteArrayView bytes) {
    // Each byte gives at most one UTF-16 code unit (four bytes give two).
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const auto *at = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = at + bytes.size();
    while (at != end) {
        if (*at < 0x80) {
            *out++ = QChar(static_cast<char16_t>(*at++));
            continue;
        }
        // A non-ASCII byte that starts no valid sequence is escaped and only that byte is
        // consumed, so the byte after it still gets its own chance to start a sequence.
        const int length = sequenceLength(at, end);
        if (length == 0) {
            *out++ = QChar(static_cast<char16_t>(kEscapeBase + *at++));
            continue;
        }
        const char32_t value = codePoint(at, length);
        at += length;
        // Only four-byte sequences give values above U+FFFF. They become two code units, which is
        // still no more than the four bytes read.
        if (QChar::requiresSurrogates(value)) {
            *out++ = QChar(QChar::highSurrogate(value));
            *out++ = QChar(QChar::lowSurrogate(value));
        } else {
            *out++ = QChar(static_cast<char16_t>(value));
        }
    }
    // Shrinks the string to the code units actually written.
    text.truncate(out - text.constData());
    return text;
}

QByteArray fileBytesFromText(QStringView text) {
    QByteArray bytes;
    // One byte per code unit is only a lower bound: non-ASCII characters grow the array further.
    bytes.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes.append(static_cast<char>(unit));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kFirstEscape && unit <= kLastEscape) {
            bytes.append(static_cast<char>(unit - kEscapeBase));
        } else if (QChar::isSurrogate(unit)) {
            bytes.append(reinterpret_cast<const char *>(kReplacementUtf8), sizeof kReplacementUtf8);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

bool readsBackFromFileBytes(QStringView text) {
    // For example, U+DCC3 U+DCA9 is written as C3 A9, which reads back as U+00E9, so the result is
    // false.
    return textFromFileBytes(fileBytesFromText(text)) == text;
}

} // namespace common
