// Costs of the loop model's heavy edits: cutting and merging a long stereo record loop
// (linear in the samples moved), undoing and redoing its resize, quantizing a loop full of MIDI events, reading an
// automation curve of many points, and reading a track of many loops from a document
// (close to linear in the loops: 16 000 take about a tenth of a second, where the loader
// once slowed down with the cube of their number and 4 000 never finished), and reading
// a song's markers and letting them go. Runs on an engine context without a window or a
// driver.
#include "app/midistatus.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/automationcurve.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "model/undolist.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <vector>

#include <random>

namespace {

struct Timeline {
    Timeline()
    {
        asioDriverState.sampleRate = 48000.0;
        asioDriverState.blockSize = 256;
        context.songInfo.setTempo(120.0);
    }
    EngineContext context;
    FxChain chain{&context, nullptr};
};

// Minutes of stereo audio at 120 BPM in 4/4 (30 bars a minute), cut in the middle and
// merged back; the loop is rebuilt outside the timing.
void cutAndMergeLongLoop(benchmark::State& state)
{
    Timeline timeline;
    const double bars = 30.0 * double(state.range(0));
    Track* track = timeline.chain.track;
    Loop* loop = track->addLoop("Long", "long", 1.0, 1.0 + bars, Loop::recordLoop, {.sort = true, .lockEngine = true});
    loop->hasAudio = true;
    for (auto _ : state) {
        Loop* second = track->cutLoopAt(loop, 1.0 + bars / 2.0, "Half", true);
        track->mergeLoops(loop, second, true);
        benchmark::DoNotOptimize(loop->bufs.channels[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(loop->bufs.numSamples));
}
BENCHMARK(cutAndMergeLongLoop)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// A one-minute loop shortened to half and its undo and redo: each builds the buffer for
// the bounds aside and swaps it in; the figure counts the longest hold of engineMutex too.
void undoResizeOfLongLoop(benchmark::State& state)
{
    Timeline timeline;
    Track* track = timeline.chain.track;
    Loop* loop = track->addLoop("Long", "long", 1.0, 31.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
    loop->hasAudio = true;
    loop->originStartBar = loop->loopStart;
    loop->originEndBar = loop->loopEnd;
    loop->setStartEnd(1.0, 16.0, {.resize = true, .lockEngine = true, .continuity = true});
    UndoList& undo = timeline.context.songInfo.undoList;
    undo.pushLoopAction(UndoAction::moveLoop, loop, QString(), 1000.0);
    const LockHoldProbe probe(engineMutex);
    for (auto _ : state) {
        undo.undo({.noTimeChain = true});
        undo.redo({.noTimeChain = true});
        benchmark::DoNotOptimize(loop->bufs.channels[0][0]);
    }
    state.counters["longest hold us"] = probe.longestHoldUs();
}
BENCHMARK(undoResizeOfLongLoop)->Unit(benchmark::kMillisecond);

void quantizeManyEvents(benchmark::State& state)
{
    Timeline timeline;
    Track* track = timeline.chain.track;
    track->setQuantizeSettings({.value = 1.0 / 16.0, .noteOn = true, .noteOff = true, .strength = 100.0f});
    Loop* loop = track->addLoop("Notes", "n", 1.0, 101.0, Loop::recordLoop, {.sort = true, .lockEngine = true});
    const int notes = int(state.range(0)) / 2;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(1.0f, 100.5f);
    for (int i = 0; i < notes; ++i) {
        auto* on = new MidiEvent;
        on->status = MidiStatus::noteOn;
        on->note = 36 + i % 48;
        on->bar = on->captureBar = position(random);
        auto* off = new MidiEvent(*on);
        off->status = MidiStatus::noteOff;
        off->bar = off->captureBar = on->bar + 0.2f;
        off->timeMs = 400;
        loop->appendMidiEvent(on);
        loop->appendMidiEvent(off);
    }
    loop->rebuildNotePairs();
    for (auto _ : state)
        loop->quantizeAllEvents(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(quantizeManyEvents)->Arg(100000)->Unit(benchmark::kMillisecond);

void valueAtOnALongCurve(benchmark::State& state)
{
    AutomationTarget target;
    target.type = AutomationTarget::pluginParameter;
    AutomationCurve curve("Long", target, nullptr);
    const int points = int(state.range(0));
    for (int i = 0; i < points; ++i)
        curve.setPoint(double(i) / (points - 1), (i % 7) / 7.0);
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.valueAt(x));
        x += 0.000123;
        if (x > 1.0)
            x -= 1.0;
    }
}
BENCHMARK(valueAtOnALongCurve)->Arg(10000);

// An element parsed from its text, which it keeps (the document points into it).
class ParsedElement {
public:
    explicit ParsedElement(const QByteArray& text)
        : buffer(text.begin(), text.end())
    {
        buffer.push_back('\0');
        document.parse<rapidxml::parse_default>(buffer.data());
    }
    const XmlNode* element() const { return document.first_node(); }

private:
    std::vector<char> buffer;
    XmlDocument document;
};

// A chain element whose track holds loops back to back, a short record loop and a play
// loop of it in turn, as a document of a long live set holds them.
QByteArray chainElementWithLoops(int loops)
{
    QByteArray xml = "<ChainInfo Name=\"Many\"><trackRecordNPlayLoops>";
    for (int i = 0; i < loops; ++i) {
        const double start = 1.0 + 0.01 * i;
        const bool record = i % 2 == 0;
        xml += QByteArray("<Loop loopName=\"Take ") + QByteArray::number(record ? i : i - 1) + "\" loopID=\"l"
               + QByteArray::number(i) + "\" loopType=\"" + (record ? "3" : "4") + "\" loopStart=\""
               + QByteArray::number(start, 'f', 6) + "\" loopEnd=\"" + QByteArray::number(start + 0.01, 'f', 6)
               + "\"/>";
    }
    return xml + "</trackRecordNPlayLoops></ChainInfo>";
}

void readManyLoops(benchmark::State& state)
{
    Timeline timeline;
    Track* track = timeline.chain.track;
    const ParsedElement parsed(chainElementWithLoops(int(state.range(0))));
    for (auto _ : state) {
        track->readLoopsXml(parsed.element(), "Records", false, "bench");
        state.PauseTiming();
        for (Loop* loop : track->loops)
            delete loop;
        track->loops.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readManyLoops)->RangeMultiplier(4)->Range(1000, 16000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// A song element whose marker list holds section markers a quarter of a bar apart.
QByteArray songElementWithMarkers(int markers)
{
    QByteArray xml = "<ProjectInfo><MarkerList>";
    for (int i = 0; i < markers; ++i) {
        xml += "<Marker markerName=\"Part " + QByteArray::number(i) + "\" markerType=\"512\" markerBar=\""
               + QByteArray::number(1.0 + 0.25 * (i % 100000), 'f', 6) + "\"/>";
    }
    return xml + "</MarkerList></ProjectInfo>";
}

// Linear in the markers: they are made aside and join the list in one exchange (a hold
// per marker once grew the list under the lock), and a new song lets them all go at once
// (each marker was once looked up in the list from its start).
void readManyMarkers(benchmark::State& state)
{
    Timeline timeline;
    Song& song = timeline.context.songInfo;
    const ParsedElement parsed(songElementWithMarkers(int(state.range(0))));
    for (auto _ : state) {
        song.readMarkerList(parsed.element(), "bench");
        song.deleteAllMarkers();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(readManyMarkers)
    ->RangeMultiplier(4)
    ->Range(4000, 256000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
