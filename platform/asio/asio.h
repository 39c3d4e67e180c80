#pragma once

#include <cstdint>

// The audio driver interface in the shape of the ASIO host calls: one driver is loaded at
// a time (see asiodrivers.h), initialised, asked for its channels, block size and rate,
// given the buffer list and the host's callbacks, then started. While it runs the driver
// calls bufferSwitchTimeInfo (or bufferSwitch) once per block on its own thread, with the
// buffers of that block. Integers are 32 bits wide, as the interface has them on Windows;
// every channel carries 32-bit float samples (ASIOSTFloat32LSB).
//
// The host calls run on one thread (the GUI thread); ASIOGetSamplePosition and
// ASIOOutputReady may also be called from inside a callback.

using ASIOBool = int32_t;
using ASIOError = int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = int32_t;

constexpr ASIOBool ASIOFalse = 0;
constexpr ASIOBool ASIOTrue = 1;

// Results of the host calls.
enum : ASIOError {
    ASE_OK = 0,
    ASE_SUCCESS = 0x3f4847a0,
    ASE_NotPresent = -1000,
    ASE_HWMalfunction,
    ASE_InvalidParameter,
    ASE_InvalidMode,
    ASE_SPNotAdvancing,
    ASE_NoClock,
    ASE_NoMemory,
};

// Sample formats of a channel (ASIOChannelInfo::type).
enum : ASIOSampleType {
    ASIOSTInt16MSB = 0,
    ASIOSTInt24MSB = 1,
    ASIOSTInt32MSB = 2,
    ASIOSTFloat32MSB = 3,
    ASIOSTFloat64MSB = 4,
    ASIOSTInt32MSB16 = 8,
    ASIOSTInt32MSB18 = 9,
    ASIOSTInt32MSB20 = 10,
    ASIOSTInt32MSB24 = 11,
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17,
    ASIOSTInt32LSB = 18,
    ASIOSTFloat32LSB = 19,
    ASIOSTFloat64LSB = 20,
    ASIOSTInt32LSB16 = 24,
    ASIOSTInt32LSB18 = 25,
    ASIOSTInt32LSB20 = 26,
    ASIOSTInt32LSB24 = 27,
};

// Selectors of the host's asioMessage callback.
enum : int32_t {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioBufferSizeChange = 4,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioMMCCommand = 9,
    kAsioSupportsInputMonitor = 10,
    kAsioSupportsInputGain = 11,
    kAsioSupportsInputMeter = 12,
    kAsioSupportsOutputGain = 13,
    kAsioSupportsOutputMeter = 14,
    kAsioOverload = 15, // the driver missed a cycle (JACK: an xrun)
};

// Validity flags of AsioTimeInfo::flags.
enum : uint32_t {
    kSystemTimeValid = 1,
    kSamplePositionValid = 2,
    kSampleRateValid = 4,
    kSpeedValid = 8,
    kSampleRateChanged = 16,
    kClockSourceChanged = 32,
};

// Validity flags of ASIOTimeCode::flags.
enum : uint32_t {
    kTcValid = 1,
    kTcRunning = 2,
    kTcReverse = 4,
    kTcOnspeed = 8,
    kTcStill = 16,
    kTcSpeedValid = 0x100,
};

// A 64-bit sample count split into halves: hi x 2^32 + lo.
struct ASIOSamples {
    uint32_t hi;
    uint32_t lo;
};

// A 64-bit time in nanoseconds split into halves: hi x 2^32 + lo.
struct ASIOTimeStamp {
    uint32_t hi;
    uint32_t lo;
};

struct ASIODriverInfo {
    int32_t asioVersion;    // in: the host's interface version
    int32_t driverVersion;  // out
    char name[32];          // out: the driver's name
    char errorMessage[124]; // out: why ASIOInit failed
    void* sysRef;           // in: unused here (a window handle on Windows)
};

// One buffer the host asks for: the driver fills both halves of the double buffer.
struct ASIOBufferInfo {
    ASIOBool isInput;
    int32_t channelNum;
    void* buffers[2];
};

struct ASIOChannelInfo {
    int32_t channel;      // in
    ASIOBool isInput;     // in
    ASIOBool isActive;    // out: a buffer was created for the channel
    int32_t channelGroup; // out
    ASIOSampleType type;  // out
    char name[32];        // out
};

struct AsioTimeInfo {
    double speed;
    ASIOTimeStamp systemTime; // nanoseconds
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    uint32_t flags;
    char reserved[12];
};

struct ASIOTimeCode {
    double speed;
    ASIOSamples timeCodeSamples;
    uint32_t flags;
    char future[64];
};

// What the driver knows about the block it hands over.
struct ASIOTime {
    int32_t reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

// The host's callbacks. bufferSwitch and bufferSwitchTimeInfo run on the driver's thread
// once per block; asioMessage may come from any driver thread.
struct ASIOCallbacks {
    void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate sampleRate);
    int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
};

// Host calls on the loaded driver; without one they return ASE_NotPresent.
ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
// Returns once no callback is running any more and none will start until ASIOStart.
ASIOError ASIOStop();
ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels);
ASIOError ASIOGetLatencies(int32_t* inputLatency, int32_t* outputLatency);
ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate sampleRate);
ASIOError ASIOGetSampleRate(ASIOSampleRate* currentRate);
ASIOError ASIOSetSampleRate(ASIOSampleRate sampleRate);
// The first sample of the current block and the system time at its start.
ASIOError ASIOGetSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
// bufferInfos must stay valid until ASIODisposeBuffers: the driver writes the halves of the
// double buffer into it, and (for drivers whose buffers move) before every block.
ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOOutputReady();
// Opens the loaded driver's own settings dialog; ASE_NotPresent when it has none (neither
// driver here has one: a JACK server is set up with its own tools).
ASIOError ASIOControlPanel();

// The 64-bit values of the split structures.
inline int64_t asioSamplesToInt64(const ASIOSamples& samples)
{
    return int64_t((uint64_t(samples.hi) << 32) | samples.lo);
}
inline ASIOSamples int64ToAsioSamples(int64_t value)
{
    return {uint32_t(uint64_t(value) >> 32), uint32_t(uint64_t(value))};
}
inline uint64_t asioTimeStampToUInt64(const ASIOTimeStamp& stamp)
{
    return (uint64_t(stamp.hi) << 32) | stamp.lo;
}
inline ASIOTimeStamp uint64ToAsioTimeStamp(uint64_t value)
{
    return {uint32_t(value >> 32), uint32_t(value)};
}
