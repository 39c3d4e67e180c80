#pragma once

#include <QByteArray>

#include <cstdint>

// The OSC 1.0 wire form: big-endian numbers, texts and blobs padded with zero bytes to
// a multiple of four. A reader walks a packet and stops, failing, at the first field
// that does not fit.

void appendOscInt32(QByteArray& packet, uint32_t value);
void appendOscInt64(QByteArray& packet, uint64_t value);
// The text with its terminating zero, padded.
void appendOscString(QByteArray& packet, const QByteArray& text);
// The size, the bytes, padded.
void appendOscBlob(QByteArray& packet, const QByteArray& bytes);

class OscPacketReader {
public:
    explicit OscPacketReader(const QByteArray& packet)
        : data(packet)
    {
    }

    bool readInt32(uint32_t& value);
    bool readInt64(uint64_t& value);
    bool readString(QByteArray& text);
    bool readBlob(QByteArray& bytes);
    bool atEnd() const { return position == data.size(); }
    qsizetype remaining() const { return data.size() - position; }

private:
    const QByteArray& data;
    qsizetype position = 0;
};
