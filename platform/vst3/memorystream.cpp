/*
 * Keeps the bytes in a vector with one cursor that reading, writing and seeking share, so whoever
 * wrote data must seek back before reading it. The cursor may stand past the end: reading there
 * gives no bytes, and writing there grows the stream.
 */
#include "platform/vst3/memorystream.h"

#include <algorithm>
#include <cstring>

namespace VST3::Hosting {

MemoryStream::MemoryStream(const char* data, int64_t size)
    : bytes(data, data + (size > 0 ? size : 0))
{
}

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // Running out of bytes is a success with a smaller count: with 10 bytes and the cursor at 8, a
    // request for 4 gives 2. The lower bound of 0 covers a cursor past the end.
    const int64_t available = std::max<int64_t>(0, getSize() - cursor);
    const auto count = static_cast<int32_t>(std::min<int64_t>(numBytes, available));
    if (count > 0)
        std::memcpy(buffer, bytes.data() + cursor, static_cast<size_t>(count));
    cursor += count;
    if (numBytesRead)
        *numBytesRead = count;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten)
{
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // With 10 bytes and the cursor at 12, writing 4 grows the stream to 16, and bytes 10 and 11
    // become zeros.
    const int64_t end = cursor + numBytes;
    if (end > getSize())
        bytes.resize(static_cast<size_t>(end));
    if (numBytes > 0)
        std::memcpy(bytes.data() + cursor, buffer, static_cast<size_t>(numBytes));
    cursor = end;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64_t position, int32_t mode, int64_t* result)
{
    // Worked out apart from the cursor, so a refused seek leaves the position unchanged.
    int64_t target = position;
    if (mode == kIBSeekCur)
        target += cursor;
    else if (mode == kIBSeekEnd)
        target += getSize();
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    if (target < 0)
        return kInvalidArgument;
    cursor = target;
    if (result)
        *result = cursor;
    return kResultOk;
}

tresult MemoryStream::tell(int64_t* position)
{
    if (!position)
        return kInvalidArgument;
    *position = cursor;
    return kResultOk;
}

// The pointer holds only until a write grows the stream.
const char* MemoryStream::getData() const
{
    return bytes.data();
}

int64_t MemoryStream::getSize() const
{
    return static_cast<int64_t>(bytes.size());
}

void MemoryStream::clear()
{
    bytes.clear();
    cursor = 0;
}

} // namespace VST3::Hosting
