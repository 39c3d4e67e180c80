#pragma once

// Our own declarations of the editor side of the VST 3 binary interface: the plug-in's
// view, the host's frame around it, content scaling, and the run loop a Linux host gives
// a view so that it can serve its own X11 connection and timers on the host's GUI thread.

#include "platform/vst3/vst3base.h"

namespace VST3 {

// The native parent kinds a view may be attached to.
inline constexpr const char* kPlatformTypeHWND = "HWND";
inline constexpr const char* kPlatformTypeNSView = "NSView";
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

struct ViewRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t getWidth() const { return right - left; }
    int32_t getHeight() const { return bottom - top; }
};

static_assert(sizeof(ViewRect) == 16);

class IPlugFrame;

// A plug-in's editor, embedded by the host into a native window of the host's.
class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // parent: for "X11EmbedWindowID" the X11 window id as a pointer-sized integer.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // Adjusts rect to the nearest size the view accepts.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr Uid iid = Uid::fromWords(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

protected:
    ~IPlugView() = default;
};

// The host's side of a view: the view asks it for another size. On Linux it also answers
// IRunLoop.
class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr Uid iid = Uid::fromWords(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

protected:
    ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    using ScaleFactor = float;

    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;

    static constexpr Uid iid = Uid::fromWords(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

protected:
    ~IPlugViewContentScaleSupport() = default;
};

using FileDescriptor = int;
using TimerInterval = uint64_t; // milliseconds

// Called by the host's run loop when the registered file descriptor can be read.
class IEventHandler : public FUnknown {
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;

    static constexpr Uid iid = Uid::fromWords(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

protected:
    ~IEventHandler() = default;
};

// Called by the host's run loop at every interval of a registered timer.
class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;

    static constexpr Uid iid = Uid::fromWords(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

protected:
    ~ITimerHandler() = default;
};

// The host's GUI event loop as a Linux view uses it: handlers are called on the host's
// GUI thread until they are unregistered.
class IRunLoop : public FUnknown {
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

    static constexpr Uid iid = Uid::fromWords(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

protected:
    ~IRunLoop() = default;
};

} // namespace VST3
