#pragma once

#include <QByteArray>

// The text form of plug-in state chunks in song and chain files: two upper-case
// hexadecimal digits per byte, high digit first, the byte count stored apart.

// The bytes as hexadecimal text ("0123456789ABCDEF").
QByteArray encodeStateHex(const QByteArray& bytes);

// The first byteCount bytes of the text into bytes. False, with bytes emptied, when the
// text holds fewer than two digits per byte or a character that is no hexadecimal digit
// (lower-case digits are read as what they say), so that a damaged chunk is skipped
// whole instead of reaching the plug-in.
bool decodeStateHex(const QByteArray& text, int byteCount, QByteArray& bytes);
