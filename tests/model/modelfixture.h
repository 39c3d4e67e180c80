#pragma once

#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationtarget.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cmath>

// A main window (in a user folder of its own, so no driver is configured and none opens)
// with its song at 120 BPM in 4/4 on an engine of 48000 Hz and 256-sample blocks: one beat
// is 24000 samples, one bar 96000. Chains added here belong to the window, which deletes
// them.
struct ModelFixture {
    ModelFixture()
        : window(qApp, folder.path() + QStringLiteral("/"))
        , song(window.songInfo)
    {
        asioDriverState.sampleRate = 48000.0;
        asioDriverState.blockSize = 256;
        song.setTempo(120.0);
        song.setMidiPreRecordBars(0.125);
    }

    FxChain* addChain(const QString& name, int kind = FxChain::standardChain)
    {
        auto* chain = new FxChain(&song, nullptr);
        chain->Name = name;
        chain->chainType = kind;
        window.songChains.push_back(chain);
        return chain;
    }

    // A record loop whose audio is a ramp: left = index, right = -index.
    static Loop* addRampLoop(Track* track, const QString& name, double start, double end)
    {
        Loop* loop = track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, true, Loop::recordLoop,
                                    true, true);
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

    // The volume or pan of a chain as an automation target.
    static AutomationTarget chainTarget(const QString& chain, int generalId)
    {
        AutomationTarget target;
        target.type = AutomationTarget::chain;
        target.generalId = generalId;
        target.trackId = chain;
        return target;
    }

    QTemporaryDir folder;
    WindowTarno2 window;
    Song& song;
};
