// Test plug-in module "CadenzioEditor": a stereo gain that is its own edit controller and
// has an editor. The view draws with Xlib into a window of its own inside the parent
// window the host gives it ("X11EmbedWindowID"): a green bar as wide as the level's share
// of the view on a dark ground. It serves its X11 connection and a 20 ms timer through
// the host's run loop. A left click sets the level from the click's position through the
// component handler; the right button asks the host for 400 x 300, the middle one for
// 300 x 200 and, from within the resize that follows, for 500 x 500 as well. The view
// accepts 200..800 x 100..600. Parameters: 0 "Level" (gain = twice the value), 1 "Meter"
// (read-only output: the loudest output sample of each block). The class "Test Editor
// Foreign" has a view for Windows parents only; "Test Editor Instrument" has no audio
// input. The latency it reports is the one a test puts in its probe.

#include "platform/vst3/vst3gui.h"
#include "tests/plugins/pluginkit.h"

#include <utility>

// After the interface headers: Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace TestPlugins {
namespace {

constexpr Uid editorId = Uid::fromWords(0xC4D50001, 0x12121212, 0x34343434, 0x56565656);
constexpr Uid foreignEditorId = Uid::fromWords(0xC4D50002, 0x12121212, 0x34343434, 0x56565656);
constexpr Uid instrumentEditorId = Uid::fromWords(0xC4D50003, 0x12121212, 0x34343434, 0x56565656);

constexpr ParamID levelParameter = 0;
constexpr ParamID meterParameter = 1;
constexpr unsigned long groundColour = 0x202020;
constexpr unsigned long barColour = 0x00FF00;
constexpr int32_t minimumWidth = 200;
constexpr int32_t maximumWidth = 800;
constexpr int32_t minimumHeight = 100;
constexpr int32_t maximumHeight = 600;

class EditorPlugin;
class EditorView;

std::vector<BusSpec> editorBuses(bool withAudioInput)
{
    std::vector<BusSpec> buses{{kAudio, kOutput, 2, u"Stereo Out", kMain, kDefaultActive}};
    if (withAudioInput)
        buses.insert(buses.begin(), {kAudio, kInput, 2, u"Stereo In", kMain, kDefaultActive});
    return buses;
}

// The view's handlers for the host's run loop; the host holds references to them.
class ReadableHandler : public PluginObject<ReadableHandler, IEventHandler> {
public:
    ReadableHandler(EditorView* owner, ProbeRecord::EditorRecord& record);
    ~ReadableHandler() override;
    void onFDIsSet(FileDescriptor) override;
    EditorView* view;

private:
    ProbeRecord::EditorRecord& record;
};

class TimerHandler : public PluginObject<TimerHandler, ITimerHandler> {
public:
    TimerHandler(EditorView* owner, ProbeRecord::EditorRecord& record);
    ~TimerHandler() override;
    void onTimer() override;
    EditorView* view;

private:
    ProbeRecord::EditorRecord& record;
};

class EditorPlugin : public TableController<TestComponent<EditorPlugin, IEditController>> {
public:
    EditorPlugin(const char* viewPlatform, bool withAudioInput)
        : TableController({{levelParameter, u"Level", 0, 0.5, ParameterInfo::kCanAutomate},
                           {meterParameter, u"Meter", 0, 0.0, ParameterInfo::kIsReadOnly}},
                          editorBuses(withAudioInput))
        , platform(viewPlatform)
    {
    }

    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream* stream) override { return table.read(stream); }
    tresult setState(IBStream* stream) override { return table.read(stream); }
    tresult getState(IBStream* stream) override { return table.write(stream); }
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    IPlugView* createView(FIDString name) override;
    uint32_t getLatencySamples() override { return probe.editor.latencySamples; }

    tresult processAudio(ProcessData& data)
    {
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        level = lastValue(data, levelParameter, level);
        const auto gain = static_cast<float>(2.0 * level);
        float loudest = 0.0f;
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < data.numSamples; ++i) {
                const float sample = data.inputs[0].channelBuffers32[c][i] * gain;
                data.outputs[0].channelBuffers32[c][i] = sample;
                loudest = std::max(loudest, std::abs(sample));
            }
        }
        int32_t index = 0;
        if (data.outputParameterChanges) {
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(meterParameter, index))
                queue->addPoint(data.numSamples - 1, std::min(loudest, 1.0f), index);
        }
        return kResultOk;
    }

    IComponentHandler* componentHandler() const { return handler; }
    ProbeRecord::EditorRecord& record() { return probe.editor; }
    ParamValue value(ParamID id) const { return table.get(id); }
    void forgetView() { view = nullptr; }

private:
    const char* platform;
    EditorView* view = nullptr;
    ParamValue level = 0.5; // the processor's copy, changed by parameter points
};

class EditorView : public PluginObject<EditorView, IPlugView, IPlugViewContentScaleSupport> {
public:
    EditorView(EditorPlugin* owner, const char* supportedPlatform)
        : plugin(owner)
        , platform(supportedPlatform)
        , record(owner->record())
    {
        plugin->addRef();
        ++record.viewsCreated;
    }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        return type && std::strcmp(type, platform) == 0 ? kResultTrue : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override
    {
        if (isPlatformTypeSupported(type) != kResultTrue || !(display = XOpenDisplay(nullptr)))
            return kResultFalse;
        record.parent = reinterpret_cast<uintptr_t>(parent);
        record.attachThread = std::this_thread::get_id();
        window = XCreateSimpleWindow(display, static_cast<::Window>(record.parent), 0, 0, size.getWidth(),
                                     size.getHeight(), 0, 0, groundColour);
        XSelectInput(display, window, ExposureMask | ButtonPressMask);
        XMapWindow(display, window);
        record.window = window;
        ++record.viewsAttached;
        registerWithRunLoop();
        draw();
        return kResultOk;
    }
    tresult removed() override
    {
        if (runLoop && !record.keepHandlersOnRemove) {
            runLoop->unregisterEventHandler(readable);
            runLoop->unregisterTimer(timer);
        }
        forgetHandlers();
        if (runLoop)
            runLoop->release();
        runLoop = nullptr;
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        display = nullptr;
        record.window = 0;
        ++record.viewsRemoved;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult onKeyUp(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult getSize(ViewRect* rect) override
    {
        if (!rect)
            return kInvalidArgument;
        *rect = size;
        return kResultTrue;
    }
    tresult onSize(ViewRect* newSize) override
    {
        if (!newSize)
            return kInvalidArgument;
        size = *newSize;
        record.width = size.getWidth();
        record.height = size.getHeight();
        ++record.sizeCalls;
        if (display) {
            XResizeWindow(display, window, size.getWidth(), size.getHeight());
            draw();
        }
        if (std::exchange(askAgainWhileResizing, false) && frame) {
            ViewRect again{0, 0, 500, 500};
            record.nestedResizeResult = frame->resizeView(this, &again);
        }
        return kResultTrue;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* newFrame) override
    {
        frame = newFrame;
        return kResultOk;
    }
    tresult canResize() override { return kResultTrue; }
    tresult checkSizeConstraint(ViewRect* rect) override
    {
        if (!rect)
            return kInvalidArgument;
        rect->right = rect->left + std::clamp(rect->getWidth(), minimumWidth, maximumWidth);
        rect->bottom = rect->top + std::clamp(rect->getHeight(), minimumHeight, maximumHeight);
        return kResultTrue;
    }
    tresult setContentScaleFactor(ScaleFactor factor) override
    {
        record.contentScale = factor;
        return kResultOk;
    }

    ~EditorView() override
    {
        if (display)
            removed();
        plugin->forgetView();
        plugin->release();
    }

    // Handles what the X server sent; called by the run loop's readable handler.
    void serveConnection()
    {
        ++record.readableCalls;
        noteCallingThread();
        while (display && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose)
                draw();
            else if (event.type == ButtonPress)
                click(event.xbutton);
        }
    }
    // The host serves the view's handlers on the thread it attached the view on.
    void noteCallingThread()
    {
        if (std::this_thread::get_id() != record.attachThread)
            ++record.callsOffAttachThread;
    }
    void draw()
    {
        if (!display)
            return;
        const GC gc = XCreateGC(display, window, 0, nullptr);
        XSetForeground(display, gc, groundColour);
        XFillRectangle(display, window, gc, 0, 0, size.getWidth(), size.getHeight());
        XSetForeground(display, gc, barColour);
        const auto bar = static_cast<unsigned>(plugin->value(levelParameter) * size.getWidth());
        if (bar > 0)
            XFillRectangle(display, window, gc, 0, 0, bar, size.getHeight());
        XFreeGC(display, gc);
        // Drawn once the call returns, so that whoever reads the window sees it.
        XSync(display, False);
    }

private:
    void registerWithRunLoop()
    {
        void* answer = nullptr;
        if (!frame || frame->queryInterface(IRunLoop::iid.bytes, &answer) != kResultOk || !answer)
            return;
        runLoop = static_cast<IRunLoop*>(answer);
        record.runLoopFound = true;
        readable = new ReadableHandler(this, record);
        timer = new TimerHandler(this, record);
        runLoop->registerEventHandler(readable, ConnectionNumber(display));
        runLoop->registerTimer(timer, 20);
    }
    // The view keeps no references of its own once removed; the host holds what it kept.
    void forgetHandlers()
    {
        if (readable) {
            readable->view = nullptr;
            readable->release();
        }
        if (timer) {
            timer->view = nullptr;
            timer->release();
        }
        readable = nullptr;
        timer = nullptr;
    }
    void click(const XButtonEvent& button)
    {
        if (button.button == Button1) {
            const ParamValue value = std::clamp(double(button.x) / size.getWidth(), 0.0, 1.0);
            if (IComponentHandler* handler = plugin->componentHandler()) {
                handler->beginEdit(levelParameter);
                handler->performEdit(levelParameter, value);
                handler->endEdit(levelParameter);
                ++record.edits;
            }
        } else if (frame) {
            askAgainWhileResizing = button.button == Button2;
            ViewRect wanted = button.button == Button2 ? ViewRect{0, 0, 300, 200} : ViewRect{0, 0, 400, 300};
            record.resizeRequestResult = frame->resizeView(this, &wanted);
        }
    }

    EditorPlugin* plugin;
    const char* platform;
    ProbeRecord::EditorRecord& record;
    ViewRect size{0, 0, 300, 200};
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    ReadableHandler* readable = nullptr;
    TimerHandler* timer = nullptr;
    Display* display = nullptr;
    ::Window window = 0;
    bool askAgainWhileResizing = false;
};

ReadableHandler::ReadableHandler(EditorView* owner, ProbeRecord::EditorRecord& editorRecord)
    : view(owner)
    , record(editorRecord)
{
    ++record.handlersAlive;
}

ReadableHandler::~ReadableHandler()
{
    --record.handlersAlive;
}

void ReadableHandler::onFDIsSet(FileDescriptor)
{
    if (view)
        view->serveConnection();
}

TimerHandler::TimerHandler(EditorView* owner, ProbeRecord::EditorRecord& editorRecord)
    : view(owner)
    , record(editorRecord)
{
    ++record.handlersAlive;
}

TimerHandler::~TimerHandler()
{
    --record.handlersAlive;
}

void TimerHandler::onTimer()
{
    if (!view)
        return;
    ++record.timerTicks;
    view->noteCallingThread();
}

// A value set by the host shows in the view at once.
tresult EditorPlugin::setParamNormalized(ParamID id, ParamValue value)
{
    const tresult result = TableController::setParamNormalized(id, value);
    if (view)
        view->draw();
    return result;
}

IPlugView* EditorPlugin::createView(FIDString name)
{
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    auto* created = new EditorView(this, platform);
    view = created;
    return created;
}

IPluginFactory* makeFactory()
{
    return new Factory(
        "Cadenzio Test Plug-ins",
        {{editorId, kVstAudioEffectClass, "Test Editor", "Fx",
          [] {
              return static_cast<FUnknown*>(
                  static_cast<IComponent*>(new EditorPlugin(kPlatformTypeX11EmbedWindowID, true)));
          }},
         {foreignEditorId, kVstAudioEffectClass, "Test Editor Foreign", "Fx",
          [] { return static_cast<FUnknown*>(static_cast<IComponent*>(new EditorPlugin(kPlatformTypeHWND, true))); }},
         {instrumentEditorId, kVstAudioEffectClass, "Test Editor Instrument", "Instrument", [] {
              return static_cast<FUnknown*>(
                  static_cast<IComponent*>(new EditorPlugin(kPlatformTypeX11EmbedWindowID, false)));
          }}});
}

} // namespace
} // namespace TestPlugins

CADENZIO_TEST_PLUGIN_MODULE(TestPlugins::makeFactory)
