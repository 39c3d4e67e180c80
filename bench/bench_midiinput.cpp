// MIDI input through the whole program on a running JACK server (start one, e.g. the
// dummy server scripts/test uses: jackd -n bench --no-realtime -d dummy -r 48000 -p 256,
// with JACK_DEFAULT_SERVER set to its name): the frames from the frame a peer plays a note
// at to the first sample of the tone that a chain's tone generator plays for it, heard at
// the program's first output port. Skips without a server.
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelists.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "model/enginelocks.h"

#include "tests/jackmidipeer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

// Listens to one of the program's audio outputs and notes the absolute frame of the first
// sample that is not silent since it was last armed.
class ToneListener {
public:
    // Without a running server the client stays null, because JackNoStartServer forbids starting
    // one, and listenTo then returns false. Activation comes last: from then on JACK may call
    // process, which needs the port already registered.
    ToneListener()
    {
        client = jack_client_open("CadenzioBenchListener", JackNoStartServer, nullptr);
        if (!client)
            return;
        sink = jack_port_register(client, "sink", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, processTrampoline, this);
        jack_activate(client);
    }
    // Closing the client ends the callbacks, which hold a pointer to this object, before its
    // members go.
    ~ToneListener()
    {
        if (client)
            jack_client_close(client);
    }
    bool listenTo(const char* programOutput)
    {
        return client && jack_connect(client, programOutput, jack_port_name(sink)) == 0;
    }
    // The order matters. Were armed set first, the callback could note a frame and disarm before
    // heardAt is cleared; the frame would be lost and the wait would run to its deadline.
    void arm()
    {
        heardAt = 0;
        armed = true;
    }

    // Both atomics are shared between JACK's process thread and the benchmark's thread. A heardAt
    // of 0 stands for nothing heard yet.
    std::atomic<bool> armed{false};
    std::atomic<jack_nframes_t> heardAt{0};

private:
    static int processTrampoline(jack_nframes_t frames, void* listener)
    {
        static_cast<ToneListener*>(listener)->process(frames);
        return 0;
    }
    void process(jack_nframes_t frames)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(sink, frames));
        if (!armed.load())
            return;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (std::fabs(in[i]) > 1e-6f) {
                // jack_last_frame_time gives the frame at which this cycle began, and i is the
                // place within the block: a cycle begun at 48000 with the first loud sample at 100
                // gives 48100. Disarming afterwards keeps later samples of the same tone from
                // overwriting it.
                heardAt = jack_last_frame_time(client) + i;
                armed = false;
                return;
            }
        }
    }

    jack_client_t* client = nullptr;
    jack_port_t* sink = nullptr;
};

// Tests the condition before looking at the clock, and gives up after about 10 seconds. Qt events
// are processed between tests, so work queued for this thread goes on. The 200 microsecond sleep
// sets only how soon the result is noticed: the frame is noted in the audio callback, so polling
// adds nothing to the latency.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Returns the first channel that is not an input, or null when the driver has none; the caller
// tests for null before connecting.
const char* firstOutputName()
{
    for (int i = 0; i < asioDriverState.inputBufferCount + asioDriverState.outputBufferCount; ++i) {
        if (!asioDriverState.channelInfos[i].isInput)
            return asioDriverState.channelInfos[i].name;
    }
    return nullptr;
}

void noteToTone(benchmark::State& state)
{
    // Opened before the program's MIDI devices, because the chain's input is later looked up by
    // this port's name.
    JackMidiPeer peer("CadenzioBenchKeys");
    if (!peer.isOpen() || peer.addOutput("keys") < 0) {
        state.SkipWithError("no JACK server answers");
        return;
    }
    EngineTestWindow fixture;
    WindowTarno2* window = fixture.window.get();
    addRecord(window->pluginCatalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument"});
    if (!window->asioDeviceManager.selectDriver("JACK")) {
        state.SkipWithError("the JACK driver did not open");
        return;
    }
    window->updateAllChainsAudioSetup(false);
    openMidiDevicesAtStart({}, {});
    FxChain* chain = window->addChain(QStringLiteral("Keys"));
    if (!chain || !chain->addPlugin("Test Tone", false, true)) {
        state.SkipWithError("the tone generator did not load");
        return;
    }
    {
        // The chain's routing is changed under the engine's lock. The enclosing braces release it
        // before the waits below, which process events.
        const QMutexLocker locker(&engineMutex);
        chain->midiDevicesIn = {findMidiInMappingByName(peer.outputName(0))};
        chain->Output0 = "Output0";
        chain->Output1 = "Output1";
        chain->numOutputs = 2;
        chain->monitorModePause = FxChain::pauseAlwaysOn;
        window->rebindAudioPorts(false);
    }
    ToneListener listener;
    const char* output = firstOutputName();
    if (!output || !listener.listenTo(output) || !waitFor([&] { return peer.connections(peer.outputName(0)) == 1; })) {
        state.SkipWithError("the ports did not connect");
        return;
    }
    double totalFrames = 0.0;
    double worstFrames = 0.0;
    const double rate = asioDriverState.sampleRate;
    for (auto _ : state) {
        // Forgetting the last note and arming the listener both come before playing; done later,
        // they could wipe out the very frames being measured.
        peer.forget();
        listener.arm();
        // Note on, channel 1, note 69, velocity 100.
        peer.play(0, QByteArray("\x90\x45\x64", 3));
        const bool heard = waitFor([&] { return listener.heardAt.load() != 0 && !peer.played().empty(); });
        // The note off goes out even when nothing was heard, so that no note is left hanging. The
        // explicit length is needed because the last byte is zero, at which a plain C string would
        // end.
        peer.play(0, QByteArray("\x80\x45\x00", 3));
        if (!heard) {
            state.SkipWithError("the tone was not heard");
            break;
        }
        // The subtraction is made in unsigned 32 bits and then read as signed, so it survives the
        // frame counter's wrap: heard at 10 and played at 4294967290 gives 16.
        const double frames = double(int32_t(listener.heardAt.load() - peer.played().front()));
        totalFrames += frames;
        worstFrames = std::max(worstFrames, frames);
        // Manual time in seconds: 256 frames at 48000 Hz count as 5.33 ms, and the polling and the
        // release are left out.
        state.SetIterationTime(frames / rate);
        // The note's release dies away before the next note.
        waitFor([&] { return chain->level.load() == 0.0f; });
    }
    state.counters["frames"] = benchmark::Counter(totalFrames, benchmark::Counter::kAvgIterations);
    state.counters["worst_frames"] = worstFrames;
    window->songInfo.setModified(false);
    // Declared last, the lock is released first on return, before the listener, the window and the
    // peer are destroyed in that order.
    const QMutexLocker locker(&engineMutex);
    midiInputDevices.clear();
    midiOutputDevices.clear();
    midiInMappings.clear();
    midiOutMappings.clear();
}
BENCHMARK(noteToTone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is built, since its constructor picks the platform
    // plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
