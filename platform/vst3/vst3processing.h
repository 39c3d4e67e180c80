/*
 * Fixes the memory layouts and virtual call tables that a host and a separately built plug-in must
 * agree on; there are no method bodies here. The buses and their speaker arrangements are settled
 * first through IComponent and IAudioProcessor. The host then sets up processing while the
 * component is inactive, activates it, switches processing on and hands over one ProcessData per
 * block. That structure points at the audio buffers, parameter changes, events and transport, so
 * these reach the plug-in through a single process call. The order of fields and of virtual
 * methods is part of the contract, and the size assertions guard the larger structures.
 */
#pragma once

// Our own declarations of the processing side of the VST 3 binary interface: the
// component and its buses, the audio processor with its set-up, process data and
// process context, events and parameter changes.

#include "platform/vst3/vst3base.h"

#include <cstddef>

namespace VST3 {

using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using CtrlNumber = int16_t;
using TSamples = int64_t;
using TQuarterNotes = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;

// The largest 32-bit value serves as "no parameter", so a real parameter can't use it as its id.
inline constexpr ParamID kNoParamId = 0xFFFFFFFF;

enum MediaTypes : MediaType { kAudio = 0, kEvent = 1 };
enum BusDirections : BusDirection { kInput = 0, kOutput = 1 };
enum BusTypes : BusType { kMain = 0, kAux = 1 };
enum BusFlags : uint32_t { kDefaultActive = 1u << 0, kIsControlVoltage = 1u << 1 };

// An arrangement is a set of speakers with one bit each, so its number of set bits is its channel
// count. Stereo is 3, bits 0 and 1, which gives two channels. Mono has a bit of its own, 19, and
// is therefore not the same as a lone left speaker.
inline constexpr SpeakerArrangement kSpeakerArrEmpty = 0;
inline constexpr SpeakerArrangement kSpeakerArrMono = 1ull << 19;
inline constexpr SpeakerArrangement kSpeakerArrStereo = 3; // left and right

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// The processor part of a plug-in class: its buses, its state and its activity.
class IComponent : public IPluginBase {
public:
    // The array parameter decays to a pointer, so the id is written into the caller's storage.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection direction, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection direction, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    static constexpr Uid iid = Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

protected:
    ~IComponent() = default;
};

enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    SampleRate sampleRate;
};

// The sample size agreed in the set-up decides which union member is valid; reading the other one
// would treat floats as doubles or the reverse. Samples are addressed as
// channelBuffers32[channel][sample]. silenceFlags holds one bit per channel, so 3 marks channels 0
// and 1 as silent.
struct AudioBusBuffers {
    int32_t numChannels;
    uint64_t silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
};

struct FrameRate {
    uint32_t framesPerSecond;
    uint32_t flags;
};

// The transport of one block as the host tells it to the plug-in.
struct ProcessContext {
    // The low bits tell the transport's state, those from bit 8 up tell which fields hold
    // meaningful values. A state of 0x402 means playing with a valid tempo, while the cycle, bar
    // position and time signature must not be relied on. sampleRate and projectTimeSamples have no
    // validity bit.
    enum StatesAndFlags : uint32_t {
        kPlaying = 1u << 1,
        kCycleActive = 1u << 2,
        kRecording = 1u << 3,
        kSystemTimeValid = 1u << 8,
        kProjectTimeMusicValid = 1u << 9,
        kTempoValid = 1u << 10,
        kBarPositionValid = 1u << 11,
        kCycleValid = 1u << 12,
        kTimeSigValid = 1u << 13,
        kSmpteValid = 1u << 14,
        kClockValid = 1u << 15,
        kContTimeValid = 1u << 17,
        kChordValid = 1u << 18,
    };

    uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64_t systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    Chord chord;
    int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    int32_t samplesToNextClock;
};

struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};

// The fields are not in the order of NoteOnEvent: velocity is at offset 4 here, where a note-on
// has its tuning. The two can't be read through each other beyond channel and pitch.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

// Copying the event copies only the pointer, not the bytes, so whoever keeps the event after the
// block must copy the data as well.
struct DataEvent {
    uint32_t size;
    uint32_t type;
    const uint8_t* bytes;
};

struct PolyPressureEvent {
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};

struct NoteExpressionValueEvent {
    uint32_t typeId;
    int32_t noteId;
    double value;
};

struct NoteExpressionTextEvent {
    uint32_t typeId;
    int32_t noteId;
    uint32_t textLen;
    const TChar* text;
};

struct ChordEvent {
    int16_t root;
    int16_t bassNote;
    int16_t mask;
    uint16_t textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16_t root;
    int16_t mask;
    uint16_t textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent {
    uint8_t controlNumber;
    int8_t channel;
    int8_t value;
    int8_t value2;
};

// The controller numbers beyond the 128 MIDI controllers.
enum ControllerNumbers : int16_t {
    kAfterTouch = 128,
    kPitchBend = 129,
    // The count covers numbers 0 to 129 and has the same value as kCtrlProgramChange. An array of
    // this many entries therefore has no place for program change or the numbers after it.
    kCountCtrlNumber = 130,
    kCtrlProgramChange = 130,
    kCtrlPolyPressure = 131,
    kCtrlQuarterFrame = 132,
};

// type selects the union member to read, and sampleOffset counts from the start of the block.
struct Event {
    enum EventFlags : uint16_t { kIsLive = 1u << 0 };
    enum EventTypes : uint16_t {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kNoteExpressionIntValueEvent = 8,
        kLegacyMIDICCOutEvent = 65535,
    };

    int32_t busIndex;
    int32_t sampleOffset;
    TQuarterNotes ppqPosition;
    uint16_t flags;
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32_t getEventCount() = 0;
    virtual tresult getEvent(int32_t index, Event& event) = 0;
    virtual tresult addEvent(Event& event) = 0;

    static constexpr Uid iid = Uid::fromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

protected:
    ~IEventList() = default;
};

// The changes of one parameter within a block, as points (sample offset, value).
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    // The index selects a point, whose offset and value come back through the references.
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;

    static constexpr Uid iid = Uid::fromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    // References cross the binary interface as addresses, so passing id by value instead would
    // break the call.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;

    static constexpr Uid iid = Uid::fromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

protected:
    ~IParameterChanges() = default;
};

// numSamples may be smaller than the set-up's maxSamplesPerBlock and may be 0 when only parameter
// changes are passed, so buffers must not be assumed to hold a full block. Check the optional
// pointers, such as processContext and the event lists, for null before use.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// The layouts plug-ins were built against (natural alignment, 64-bit).
static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(sizeof(ProcessContext) == 112);
// The fields before the union end at byte 20, and its pointers and doubles need 8-byte alignment,
// so it starts at 24. Its largest member, the note expression text, takes 24 bytes, which makes
// 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, noteOn) == 24);
// Five 32-bit fields take 20 bytes, padding brings them to 24, and seven pointers add 56.
static_assert(sizeof(ProcessData) == 80);

class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                       int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection direction, int32_t index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;

    static constexpr Uid iid = Uid::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

protected:
    // Protected and non-virtual: a virtual destructor would add entries to the call table, and
    // deleting through an interface pointer must not compile, since lifetime goes by reference
    // counting.
    ~IAudioProcessor() = default;
};

// Which fields of the process context the plug-in reads.
class IProcessContextRequirements : public FUnknown {
public:
    virtual uint32_t getProcessContextRequirements() = 0;

    static constexpr Uid iid = Uid::fromWords(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

protected:
    ~IProcessContextRequirements() = default;
};

} // namespace VST3
