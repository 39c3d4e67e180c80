#pragma once

// The songs the looper view is measured with (bench/bench_looperview.cpp) and its lock holds
// tested with, the big song also played by the tests that measure what the GUI does to a
// running engine (tests/mainwindow/livesong.h): the big song, 16 tracks with 200 loops (record loops of 2 bars with
// audio and MIDI, each followed by a play loop of 2 bars playing it) and 20 000 MIDI notes; and the automation song, 4
// tracks with an automation loop of 16 bars each, whose curve has 20 000 points.

#include "app/midistatus.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "filledloops.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

// The loops of the big song and of the automation song on tracks of any song (a test's
// context, the program's window), and a context of their own holding either.
struct BigSong {
    static constexpr int trackCount = 16;
    static constexpr int loopCount = 200;
    static constexpr int noteCount = 20000;
    static constexpr int automationTrackCount = 4;
    static constexpr int pointsPerCurve = 20000;
    static constexpr LoopAddOptions addOptions{.sort = true, .lockEngine = true, .placeRow = true};

    BigSong()
    {
        asioDriverState.sampleRate = 48000.0;
        asioDriverState.blockSize = 256;
        context.songInfo.setTempo(120.0);
    }

    // Chains "<prefix> 1" ... "<prefix> <count>" added to the context's song chains (under
    // engineMutex, so that its engine may run meanwhile), their plug-ins found in catalogue;
    // their tracks.
    static std::vector<Track*> addChains(EngineContext& context, const QString& prefix, int count,
                                         PluginCatalogue* catalogue = nullptr)
    {
        std::vector<Track*> tracks;
        for (int t = 0; t < count; ++t) {
            auto* chain = new FxChain(&context, catalogue);
            chain->Name = QStringLiteral("%1 %2").arg(prefix).arg(t + 1);
            const QMutexLocker locker(&engineMutex);
            context.songChains.push_back(chain);
            tracks.push_back(chain->track);
        }
        return tracks;
    }

    // The big song on 16 chains of a context: this one's, or a window's whose engine runs.
    static void fillSong(EngineContext& target, PluginCatalogue* catalogue = nullptr)
    {
        fillLoops(addChains(target, QStringLiteral("Track"), trackCount, catalogue));
    }
    void fill() { fillSong(context); }

    // The automation song on 4 chains of the context.
    void fillAutomation() { fillCurves(addChains(context, QStringLiteral("Automated"), automationTrackCount)); }

    // Per track, record loops of 2 bars (audio: a decaying tone; MIDI notes), each followed
    // by a play loop of 2 bars playing it: 200 loops and 20 000 notes over the tracks. Each
    // record loop is filled aside before it joins its track, as a loaded loop is, so that
    // an engine running meanwhile waits only for the short holds that add the loops.
    static void fillLoops(const std::vector<Track*>& tracks)
    {
        std::mt19937 random(11);
        const int loopsPerTrack = loopCount / int(tracks.size()) + 1;
        const int notesPerLoop = noteCount / recordLoopCount(loopsPerTrack, int(tracks.size())) + 1;
        int made = 0;
        int notes = 0;
        for (size_t t = 0; t < tracks.size(); ++t) {
            Track* track = tracks[t];
            Loop* record = nullptr;
            for (int i = 0; i < loopsPerTrack && made < loopCount; ++i, ++made) {
                const double start = 1.0 + 2.0 * i;
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                if (i % 2 == 0) {
                    const int count = std::min(notesPerLoop, noteCount - notes);
                    record = addRecordLoop(track, id, start, [&](Loop* loop) { fillNotes(loop, count, notesPerLoop, random); });
                    notes += count;
                } else {
                    Loop* play = track->addLoop("Play", id, start, start + 2.0, Loop::playLoop, addOptions);
                    const QMutexLocker locker(&engineMutex);
                    play->setRecordLink(record);
                }
            }
        }
    }

    // How many of the loops fillLoops makes are record loops.
    static int recordLoopCount(int loopsPerTrack, int trackCount)
    {
        int records = 0;
        for (int made = 0, t = 0; t < trackCount; ++t)
            for (int i = 0; i < loopsPerTrack && made < loopCount; ++i, ++made)
                records += i % 2 == 0 ? 1 : 0;
        return records;
    }

    // A record loop of 2 bars from start on track holding the decaying tone, and what
    // fillMore adds.
    static Loop* addRecordLoop(Track* track, const QString& id, double start,
                               const std::function<void(Loop*)>& fillMore = {})
    {
        return addFilledLoop(track, QStringLiteral("Rec"), id, start, start + 2.0, [&](Loop* loop) {
            fillAudio(loop);
            if (fillMore)
                fillMore(loop);
        });
    }

    // count notes from the loop's start, 2 bars / perLoop apart; the track's note range
    // widened in one short hold.
    static void fillNotes(Loop* loop, int count, int perLoop, std::mt19937& random)
    {
        std::uniform_int_distribution<int> pitch(36, 84);
        int lowest = 127;
        int highest = 0;
        for (int n = 0; n < count; ++n) {
            auto* on = new MidiEvent;
            on->status = MidiStatus::noteOn;
            on->note = pitch(random);
            on->velocity = float(20 + n % 100);
            on->bar = on->captureBar = on->quantizedBar = float(loop->loopStart + 2.0 * n / perLoop);
            on->noteLengthBar = on->quantizedLengthBar = 1.0f / 16.0f;
            loop->appendMidiEvent(on);
            lowest = std::min(lowest, on->note);
            highest = std::max(highest, on->note);
        }
        if (count == 0)
            return;
        const QMutexLocker locker(&engineMutex);
        loop->track->widenNoteRange(lowest);
        loop->track->widenNoteRange(highest);
    }

    // Per track an automation loop of 16 bars whose curve has 20 000 points.
    static void fillCurves(const std::vector<Track*>& tracks)
    {
        for (size_t t = 0; t < tracks.size(); ++t) {
            auto* loop = static_cast<AutomationLoop*>(tracks[t]->addLoop("Auto", QStringLiteral("auto-%1").arg(t), 1.0,
                                                                         17.0, Loop::automationLoop, addOptions));
            AutomationTarget target;
            target.type = AutomationTarget::chain;
            target.generalId = AutomationTarget::volume;
            target.trackId = tracks[t]->name();
            AutomationCurve* curve = loop->addCurve(QStringLiteral("Volume"), target);
            for (int i = 0; i < pointsPerCurve; ++i) {
                const double x = double(i) / (pointsPerCurve - 1);
                curve->setPoint(x, 0.5 + 0.45 * std::sin(x * 40.0 * double(t + 1)) * std::cos(x * 3.0));
            }
        }
    }

    // A loop nobody else sees yet (see addFilledLoop) filled with no lock held.
    static void fillAudio(Loop* loop)
    {
        for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
            const float level = std::exp(-float(i % 48000) / 12000.0f);
            loop->bufs.channels[0][i] = level * std::sin(float(i) * 0.05f);
            loop->bufs.channels[1][i] = 0.5f * loop->bufs.channels[0][i];
        }
        loop->invalidatePeaks(0, loop->totalBufferSize);
        loop->updateHasAudio(true);
    }

    EngineContext context;
};
