#pragma once

// The big song of the looper view's benchmark, shared with the tests that play it while
// the GUI works: 16 tracks with 200 loops (record loops of 2 bars with audio and MIDI,
// each followed by a play loop of 2 bars playing it) and 20 000 MIDI notes. The audio of a
// record loop is a decaying tone.

#include "app/midistatus.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/track.h"

#include <QMutexLocker>

#include <cmath>
#include <random>
#include <vector>

namespace bigsong {

constexpr int trackCount = 16;
constexpr int loopCount = 200;
constexpr int noteCount = 20000;

inline void fillAudio(Loop* loop)
{
    QMutexLocker locker(&engineMutex);
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        const float level = std::exp(-float(i % 48000) / 12000.0f);
        loop->bufs.channels[0][i] = level * std::sin(float(i) * 0.05f);
        loop->bufs.channels[1][i] = 0.5f * loop->bufs.channels[0][i];
    }
    loop->hasAudio = true;
}

// Adds the song's chains to the context's song chains (under engineMutex, so the engine
// may run meanwhile), their plug-ins found in catalogue.
inline void fill(EngineContext& context, PluginCatalogue* catalogue = nullptr)
{
    constexpr LoopAddOptions addOptions{.sort = true, .lockEngine = true, .placeRow = true};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pitch(36, 84);
    const int loopsPerTrack = loopCount / trackCount + 1;
    int made = 0;
    std::vector<Loop*> midiLoops;
    for (int t = 0; t < trackCount; ++t) {
        auto* chain = new FxChain(&context, catalogue);
        chain->Name = QStringLiteral("Track %1").arg(t + 1);
        {
            QMutexLocker locker(&engineMutex);
            context.songChains.push_back(chain);
        }
        Loop* record = nullptr;
        for (int i = 0; i < loopsPerTrack && made < loopCount; ++i, ++made) {
            const double start = 1.0 + 2.0 * i;
            const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
            if (i % 2 == 0) {
                record = chain->track->addLoop("Rec", id, start, start + 2.0, Loop::recordLoop, addOptions);
                fillAudio(record);
                midiLoops.push_back(record);
            } else {
                Loop* play = chain->track->addLoop("Play", id, start, start + 2.0, Loop::playLoop, addOptions);
                QMutexLocker locker(&engineMutex);
                play->setRecordLink(record);
            }
        }
    }
    const int notesPerLoop = noteCount / int(midiLoops.size()) + 1;
    int notes = 0;
    QMutexLocker locker(&engineMutex);
    for (Loop* loop : midiLoops) {
        for (int n = 0; n < notesPerLoop && notes < noteCount; ++n, ++notes) {
            auto* on = new MidiEvent;
            on->status = MidiStatus::noteOn;
            on->note = pitch(random);
            on->velocity = float(20 + n % 100);
            on->bar = on->captureBar = on->quantizedBar = float(loop->loopStart + 2.0 * n / notesPerLoop);
            on->noteLengthBar = on->quantizedLengthBar = 1.0f / 16.0f;
            loop->midiEvents.push_back(on);
            loop->track->widenNoteRange(on->note);
        }
    }
}

} // namespace bigsong
