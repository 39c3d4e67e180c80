/*
 * Turns plug-in state bytes into hexadecimal text through a digit table, and back by looking up
 * each character. Neither function keeps any state.
 */
#include "engine/statehex.h"

namespace {

const char hexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit, or -1.
int digitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

} // namespace

QByteArray encodeStateHex(const QByteArray& bytes)
{
    QByteArray text(bytes.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Without the cast, bytes from 0x80 up could be negative and index outside the table. The
        // byte 0xA7 gives 'A', then '7'.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[2 * i] = hexDigits[byte >> 4];
        text[2 * i + 1] = hexDigits[byte & 0x0F];
    }
    return text;
}

bool decodeStateHex(const QByteArray& text, int byteCount, QByteArray& bytes)
{
    bytes.clear();
    // Longer text passes, and characters after the last needed pair are not read.
    if (byteCount < 0 || text.size() < 2 * static_cast<qsizetype>(byteCount))
        return false;
    // Decoding into a local array keeps half a chunk from reaching the caller when a later digit
    // is bad.
    QByteArray decoded(byteCount, Qt::Uninitialized);
    for (int i = 0; i < byteCount; ++i) {
        const int high = digitValue(text[2 * i]);
        const int low = digitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        decoded[i] = static_cast<char>(high << 4 | low);
    }
    bytes = decoded;
    return true;
}
