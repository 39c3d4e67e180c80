#pragma once

// A test-only interface of the test plug-ins: everything the host handed to the plug-in
// (process set-ups, activity, buses, events, parameter points, process contexts), so that
// tests can check what reached it through the binary interface.

#include "platform/vst3/vst3controller.h"

#include <thread>

namespace TestPlugins {

struct ProbeRecord {
    struct Point {
        VST3::ParamID id;
        int32_t sampleOffset;
        VST3::ParamValue value;
    };
    struct ArrangementCall {
        int32_t numIns;
        int32_t numOuts;
        VST3::SpeakerArrangement firstInput;  // 0 without inputs
        VST3::SpeakerArrangement firstOutput; // 0 without outputs
    };
    struct BusActivation {
        VST3::MediaType type;
        VST3::BusDirection direction;
        int32_t index;
        bool state;
    };

    // What the editor test plug-in's view went through, and what a test asks of it.
    struct EditorRecord {
        int32_t viewsCreated = 0;
        int32_t viewsAttached = 0;
        int32_t viewsRemoved = 0;
        uint64_t window = 0; // the view's own X11 window while attached
        uint64_t parent = 0; // the host's window it was attached to
        bool runLoopFound = false;
        int32_t timerTicks = 0;
        int32_t readableCalls = 0; // the run loop found the view's X11 connection readable
        int32_t handlersAlive = 0; // run-loop handler objects not yet released
        int32_t edits = 0;         // edits the view reported to the component handler
        int32_t width = 0;         // the view's size
        int32_t height = 0;
        int32_t sizeCalls = 0;
        int32_t resizeRequestResult = -100; // what the frame answered the view's last request
        int32_t nestedResizeResult = -100;  // ... and a request made while that one ran
        float contentScale = 0.0f;
        bool keepHandlersOnRemove = false; // set by a test: the view leaves its handlers registered
        uint32_t latencySamples = 0;       // set by a test: the latency the processor reports
        std::thread::id attachThread;      // the thread the view was attached on
        int32_t callsOffAttachThread = 0;  // run-loop calls that came on another thread
    };

    static constexpr int maxEvents = 1024;
    static constexpr int maxPoints = 8192;
    static constexpr int maxContexts = 64;
    static constexpr int maxActivations = 16;
    static constexpr int maxArrangementCalls = 4;

    int32_t processCalls = 0;
    int32_t lastNumSamples = 0;
    int32_t lastProcessMode = -1;
    int32_t missingChannels = 0; // channel pointers found null in process

    int32_t setupCalls = 0;
    VST3::ProcessSetup lastSetup{};
    int32_t activeOn = 0;
    int32_t activeOff = 0;
    int32_t processingOn = 0;
    int32_t processingOff = 0;
    bool active = false;
    bool processing = false;

    int32_t arrangementCalls = 0;
    ArrangementCall arrangements[maxArrangementCalls]{};
    int32_t busActivationCount = 0;
    BusActivation busActivations[maxActivations]{};
    int32_t connections = 0;
    int32_t messages = 0;          // messages a controller was notified of
    int64_t processorLatency = -1; // what a controller learned from its processor's message

    int32_t eventCount = 0;
    VST3::Event events[maxEvents]{};
    int32_t pointCount = 0;
    Point points[maxPoints]{};
    int32_t contextCount = 0;
    VST3::ProcessContext contexts[maxContexts]{}; // the first contexts of the run
    VST3::ProcessContext lastContext{};

    // Set by a test: called with duringSetupArgument inside every setupProcessing, so that
    // the test can act, or take its time, while the host sets the plug-in up.
    void (*duringSetup)(void* argument) = nullptr;
    void* duringSetupArgument = nullptr;

    float sidechainPeak = 0.0f;                          // loudest sidechain sample of the last block
    VST3::IComponentHandler* componentHandler = nullptr; // what the host gave a single component
    EditorRecord editor;
};

class ITestProbe : public VST3::FUnknown {
public:
    virtual ProbeRecord* probeRecord() = 0;

    static constexpr VST3::Uid iid = VST3::Uid::fromWords(0x7E57C0DE, 0x0C4D0001, 0x8000ABCD, 0x00000001);

protected:
    ~ITestProbe() = default;
};

} // namespace TestPlugins
