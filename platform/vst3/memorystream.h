#pragma once

#include "platform/vst3/hostobject.h"

#include <vector>

namespace VST3::Hosting {

// A growing byte stream in memory: plug-ins write their state into it and read it back.
class MemoryStream : public HostObject<IBStream> {
public:
    MemoryStream() = default;
    // A stream holding a copy of the bytes, positioned at their start.
    MemoryStream(const char* bytes, int64_t size);

    tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
    tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
    tresult seek(int64_t position, int32_t mode, int64_t* result) override;
    tresult tell(int64_t* position) override;

    const char* getData() const;
    int64_t getSize() const;
    // Empties the stream and moves to its start.
    void clear();

private:
    std::vector<char> bytes;
    int64_t cursor = 0;
};

} // namespace VST3::Hosting
