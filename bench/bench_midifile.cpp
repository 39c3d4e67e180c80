// Writing and reading a loop of 100 000 MIDI events from two inputs.
#include "app/midistatus.h"
#include "files/midifile.h"
#include "model/midievent.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int eventCount = 100000;

// Notes on and off, controllers and pitch bend over 500 bars, in recording order.
std::vector<MidiEvent*> makeEvents()
{
    std::vector<MidiEvent*> events;
    events.reserve(eventCount);
    const int statuses[] = {MidiStatus::noteOn, MidiStatus::controller, MidiStatus::noteOff, MidiStatus::pitchBend};
    for (int i = 0; i < eventCount; ++i) {
        auto* event = new MidiEvent;
        // The index picks the status by its remainder of 4, so event 0 is a note on, 1 a
        // controller, 2 a note off, 3 a pitch bend, and event 4 starts over.
        event->status = statuses[i % 4];
        event->channel = i % midiChannelCount;
        event->note = 36 + i % 60;
        // Runs from 1 to 126 and is never 0, since a MIDI note on with velocity 0 means a note
        // off.
        event->velocity = float(1 + i % 126);
        // Each event lies 0.005 bars after the one before: event 0 at bar 1, event 200 at bar 2,
        // the last at about 500.995.
        event->bar = 1.0f + float(i) * (500.0f / eventCount);
        // Even events carry 0x10001 and odd ones 0x10002, so the notes come from one input and the
        // controllers and pitch bend from the other.
        event->deviceHandle = 0x10001 + uint64_t(i % 2);
        events.push_back(event);
    }
    return events;
}

void deleteEvents(std::vector<MidiEvent*>& events)
{
    for (MidiEvent* event : events)
        delete event;
    events.clear();
}

void writeMidiFile(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("loop.mid")).toStdString();
    std::vector<MidiEvent*> events = makeEvents();
    MidiFile file(events);
    for (auto _ : state) {
        // Set anew in each pass, so every write starts from 0.0 whatever the call before left in
        // it.
        double offset = 0.0;
        benchmark::DoNotOptimize(file.write(path, 1.0, offset, 120.0, 4, -1, false));
    }
    deleteEvents(events);
    state.SetItemsProcessed(int64_t(state.iterations()) * eventCount);
}
BENCHMARK(writeMidiFile)->Unit(benchmark::kMillisecond);

void readMidiFile(benchmark::State& state)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("loop.mid")).toStdString();
    std::vector<MidiEvent*> events = makeEvents();
    double offset = 0.0;
    MidiFile(events).write(path, 1.0, offset, 120.0, 4, -1, false);
    deleteEvents(events);
    for (auto _ : state) {
        MidiFile(events).read(path, 1.0, 4, 4, offset, 120.0);
        // Freeing the events is kept off the clock; it also empties the vector, so the next read
        // starts without the events of this one.
        state.PauseTiming();
        deleteEvents(events);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * eventCount);
}
BENCHMARK(readMidiFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
