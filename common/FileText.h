// The text of the 8-bit files the programs read and write (users, aliases and domains
// files, and tool output): any bytes become text and that text becomes the same bytes.
//
// Valid UTF-8 reads as the characters it encodes. Every other byte, one at a time, reads as
// the unpaired low surrogate U+DC00 + byte (U+DC80..U+DCFF), a code unit that valid UTF-8
// never gives, and is written back as that byte. So a file read and written again keeps
// every byte, and what the user sees of valid UTF-8 is plain text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace common {

// The text of the bytes, as above.
QString textFromFileBytes(QByteArrayView bytes);

// The bytes of the text: UTF-8, with each byte escape U+DC80..U+DCFF written as its byte.
// An unpaired surrogate that is no byte escape has no bytes of its own and is written as
// the UTF-8 of U+FFFD.
QByteArray fileBytesFromText(QStringView text);

// True when the text's bytes read back as the same text. False where a value typed or
// pasted by the user would not come back: byte escapes whose bytes form valid UTF-8 (so
// they would read back as other characters), and unpaired surrogates that are no escape.
// Every text read from bytes is such a text.
bool readsBackFromFileBytes(QStringView text);

} // namespace common
