/*
 * Writes and reads the aligned fields that messages and bundles are built from. The append
 * functions grow a packet at its end; the reader moves a position forward through a packet it only
 * refers to, so that packet must outlive it. A read that fails leaves the caller's value as it
 * was.
 */
#include "platform/osc/oscpackets.h"

#include <QtEndian>

namespace {

void padToFour(QByteArray& packet)
{
    // The whole packet's size is padded, not the field's, so a field ends up aligned for a reader
    // only if it also began on a multiple of four.
    while (packet.size() % 4 != 0)
        packet.append('\0');
}

qsizetype paddedSize(qsizetype size)
{
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (size + 3) & ~qsizetype(3);
}

} // namespace

void appendOscInt32(QByteArray& packet, uint32_t value)
{
    const uint32_t big = qToBigEndian(value);
    packet.append(reinterpret_cast<const char*>(&big), 4);
}

void appendOscInt64(QByteArray& packet, uint64_t value)
{
    const uint64_t big = qToBigEndian(value);
    packet.append(reinterpret_cast<const char*>(&big), 8);
}

void appendOscString(QByteArray& packet, const QByteArray& text)
{
    // A zero inside the text would end it early for every reader.
    const qsizetype end = text.indexOf('\0');
    packet.append(end < 0 ? text : text.left(end));
    packet.append('\0');
    padToFour(packet);
}

void appendOscBlob(QByteArray& packet, const QByteArray& bytes)
{
    appendOscInt32(packet, uint32_t(bytes.size()));
    packet.append(bytes);
    padToFour(packet);
}

bool OscPacketReader::readInt32(uint32_t& value)
{
    if (remaining() < 4)
        return false;
    value = qFromBigEndian<uint32_t>(data.constData() + position);
    position += 4;
    return true;
}

bool OscPacketReader::readInt64(uint64_t& value)
{
    if (remaining() < 8)
        return false;
    value = qFromBigEndian<uint64_t>(data.constData() + position);
    position += 8;
    return true;
}

bool OscPacketReader::readString(QByteArray& text)
{
    const qsizetype end = data.indexOf('\0', position);
    if (end < 0)
        return false;
    // The terminating zero counts, so "abc" takes 4 bytes and "abcd" takes 8.
    const qsizetype next = position + paddedSize(end - position + 1);
    if (next > data.size())
        return false;
    text = data.mid(position, end - position);
    position = next;
    return true;
}

bool OscPacketReader::readBlob(QByteArray& bytes)
{
    uint32_t size = 0;
    // The padding must be there too: a size of 5 needs 8 more bytes. When the size was read but
    // its bytes do not fit, the position stays behind the size.
    if (!readInt32(size) || qsizetype(size) > remaining() || paddedSize(qsizetype(size)) > remaining())
        return false;
    bytes = data.mid(position, qsizetype(size));
    position += paddedSize(qsizetype(size));
    return true;
}
