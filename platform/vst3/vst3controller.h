#pragma once

// Our own declarations of the controller side of the VST 3 binary interface: the edit
// controller and its parameters, the host's component handler and its extensions, the
// MIDI controller mapping, and the messages that component and controller exchange
// through their connection.

#include "platform/vst3/vst3processing.h"

namespace VST3 {

class IPlugView;

struct ParameterInfo {
    enum ParameterFlags : int32_t {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

static_assert(sizeof(ParameterInfo) == 792); // natural alignment, as plug-ins were built

// The host's side of the controller: the plug-in reports its own parameter edits here.
class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;

    static constexpr Uid iid = Uid::fromWords(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

protected:
    ~IComponentHandler() = default;
};

// The parameter side of a plug-in class: parameters, their values and the editor.
class IEditController : public IPluginBase {
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;

    static constexpr Uid iid = Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

protected:
    ~IEditController() = default;
};

// Which parameter a MIDI controller (0..127, aftertouch 128, pitch bend 129) drives.
class IMidiMapping : public FUnknown {
public:
    virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;

    static constexpr Uid iid = Uid::fromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

protected:
    ~IMidiMapping() = default;
};

// Typed values by name: what a message carries. Names are plain texts the sender chooses.
class IAttributeList : public FUnknown {
public:
    using AttrID = const char*;

    virtual tresult setInt(AttrID id, int64_t value) = 0;
    virtual tresult getInt(AttrID id, int64_t& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    // A zero-terminated UTF-16 text.
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // Copies the text, cut to fit sizeInBytes with its final zero.
    virtual tresult getString(AttrID id, TChar* string, uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32_t sizeInBytes) = 0;
    // The stored bytes stay the list's; valid while the value is not replaced.
    virtual tresult getBinary(AttrID id, const void*& data, uint32_t& sizeInBytes) = 0;

    static constexpr Uid iid = Uid::fromWords(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

protected:
    ~IAttributeList() = default;
};

// One message between a component and its controller: an id text and its attributes.
// Plug-ins ask the host for new ones (IHostApplication::createInstance).
class IMessage : public FUnknown {
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

    static constexpr Uid iid = Uid::fromWords(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);

protected:
    ~IMessage() = default;
};

// Lets a component and its controller talk to each other once the host connects them.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr Uid iid = Uid::fromWords(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

protected:
    ~IConnectionPoint() = default;
};

// What a component handler may offer beyond IComponentHandler.
class IComponentHandler2 : public FUnknown {
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;

    static constexpr Uid iid = Uid::fromWords(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);

protected:
    ~IComponentHandler2() = default;
};

class IComponentHandlerBusActivation : public FUnknown {
public:
    virtual tresult requestBusActivation(MediaType type, BusDirection direction, int32_t index, TBool state) = 0;

    static constexpr Uid iid = Uid::fromWords(0x067D02C1, 0x5B4E274D, 0xA92D90FD, 0x6EAF7240);

protected:
    ~IComponentHandlerBusActivation() = default;
};

// Long tasks of a plug-in shown by the host.
class IProgress : public FUnknown {
public:
    using ID = uint64_t;
    enum ProgressType : uint32_t { AsyncStateRestoration = 0, UIBackgroundTask = 1 };

    virtual tresult start(ProgressType type, const TChar* optionalDescription, ID& outID) = 0;
    virtual tresult update(ID id, ParamValue normValue) = 0;
    virtual tresult finish(ID id) = 0;

    static constexpr Uid iid = Uid::fromWords(0x00C9DC5B, 0x9D904254, 0x91A388C8, 0xB4E91B69);

protected:
    ~IProgress() = default;
};

// Knob mode, help and about box of an edit controller.
class IEditController2 : public FUnknown {
public:
    virtual tresult setKnobMode(int32_t mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

    static constexpr Uid iid = Uid::fromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);

protected:
    ~IEditController2() = default;
};

// A marker without functions: the object answering it says it wraps the plug-in as VST 2.
class IVst3ToVst2Wrapper : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromWords(0x29633AEC, 0x1D1C47E2, 0xBB85B97B, 0xD36EAC61);

protected:
    ~IVst3ToVst2Wrapper() = default;
};

} // namespace VST3
