#pragma once

#include "app/midistatus.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/automationtarget.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"
#include "script/variablestore.h"

#include "logreader.h"

#include <cmath>
#include <functional>

// How the looper view adds a loop: in timeline order, under engineMutex, on a free row.
inline constexpr LoopAddOptions addedByTheView{.sort = true, .lockEngine = true, .placeRow = true};

// The engine context of a model test: song values it publishes land in a variable store.
class ModelTestContext : public EngineContext {
public:
    void publishVariable(const char* name, const QString& value) override { variableStore.setValue(name, value); }
    QString chordAtBar(double bar) const override { return chordSheet ? chordSheet(bar) : QString(); }

    VariableStore variableStore;
    std::function<QString(double)> chordSheet; // the chord sheet's answer per bar, when set
};

// An engine context (no driver opens) with its song at 120 BPM in 4/4 on an engine of
// 48000 Hz and 256-sample blocks: one beat is 24000 samples, one bar 96000. Chains added
// here belong to the context, which deletes them. The message log is read here.
struct ModelFixture {
    ModelFixture()
        : song(context.songInfo)
    {
        asioDriverState.sampleRate = 48000.0;
        asioDriverState.blockSize = 256;
        song.setTempo(120.0);
        song.setMidiPreRecordBars(0.125);
    }

    FxChain* addChain(const QString& name, FxChain::Kind kind = FxChain::Kind::standardChain)
    {
        auto* chain = new FxChain(&context, nullptr);
        chain->Name = name;
        chain->chainType = kind;
        context.songChains.push_back(chain);
        return chain;
    }

    // A record loop whose audio is a ramp: left = index, right = -index.
    static Loop* addRampLoop(Track* track, const QString& name, double start, double end)
    {
        Loop* loop =
            track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop, addedByTheView);
        for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
            loop->bufs.channels[0][i] = float(i);
            loop->bufs.channels[1][i] = -float(i);
        }
        loop->hasAudio = true;
        return loop;
    }

    // A note event (status 144 or 128) at the bar, captured there; beats in 4/4.
    static MidiEvent* noteEvent(int status, int note, float bar)
    {
        auto* event = new MidiEvent;
        event->status = status;
        event->note = note;
        event->velocity = 90.0f;
        event->bar = event->captureBar = event->quantizedBar = bar;
        event->beat = event->quantizedBeat = (bar - 1.0f) * 4.0f;
        return event;
    }

    // count notes spread evenly over the loop, each a quarter of their spacing long (none
    // across a cut in its middle), paired.
    static void addShortNotes(Loop* loop, int count)
    {
        const double step = (loop->loopEnd - loop->loopStart) / count;
        for (int i = 0; i < count; ++i) {
            const auto bar = float(loop->loopStart + step * i);
            loop->appendMidiEvent(noteEvent(MidiStatus::noteOn, 36 + i % 48, bar));
            loop->appendMidiEvent(noteEvent(MidiStatus::noteOff, 36 + i % 48, bar + float(step / 4.0)));
        }
        loop->rebuildNotePairs();
    }

    // The volume or pan of a chain as an automation target.
    static AutomationTarget chainTarget(const QString& chain, int generalId)
    {
        AutomationTarget target;
        target.type = AutomationTarget::chain;
        target.generalId = generalId;
        target.trackId = chain;
        return target;
    }

    ScopedLogReader logReader;
    ModelTestContext context;
    Song& song;
};
