#pragma once

// What the song document tests share: a main window with the test plug-ins, the song
// commands' questions and file choosers answered from lists, and a song with something
// in every part a document stores.

#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/track.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include <vector>

// The answers the song commands get, in order; an exhausted list answers Cancel, an
// empty file name and nothing.
struct SongAnswers {
    static inline QList<QMessageBox::StandardButton> buttons;
    static inline QStringList files;
    static inline QStringList questions; // the texts asked
    static inline QStringList messages;  // "title: text" of the information boxes

    static QMessageBox::StandardButton answer(QWidget*, const QString&, const QString& text,
                                              QMessageBox::StandardButtons)
    {
        questions.append(text);
        return buttons.isEmpty() ? QMessageBox::Cancel : buttons.takeFirst();
    }
    static QString choose(QWidget*, const QString&, const QString&, const QString&)
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    static void tell(QWidget*, const QString& title, const QString& text) { messages.append(title + ": " + text); }

    static void install()
    {
        buttons.clear();
        files.clear();
        questions.clear();
        messages.clear();
        WindowTarno2::songQuestion = &answer;
        WindowTarno2::openFileChooser = &choose;
        WindowTarno2::saveFileChooser = &choose;
        WindowTarno2::songMessage = &tell;
    }
};

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline FxChain* addSongChain(WindowTarno2& w, const QString& name, std::vector<FxChain*>& list)
{
    auto* chain = new FxChain(&w, &w.pluginCatalogue);
    chain->Name = name;
    QMutexLocker locker(&engineMutex);
    list.push_back(chain);
    return chain;
}

// A song chain from the driver's first two inputs to its first two outputs, heard at full
// level at once (its monitor gain up), its ports bound.
inline FxChain* addMonitoredSongChain(WindowTarno2& w, const QString& name)
{
    FxChain* chain = addSongChain(w, name, w.songChains);
    chain->Input0 = "Input0";
    chain->Input1 = "Input1";
    chain->Output0 = "Output0";
    chain->Output1 = "Output1";
    chain->numInputs = chain->numOutputs = 2;
    const QMutexLocker locker(&engineMutex);
    chain->monitorGain = 1.0f;
    w.rebindAudioPorts(false);
    return chain;
}

// A record loop whose audio is a ramp: left = index / frames, right = its negation.
inline Loop* addAudioLoop(Track* track, const QString& name, double start, double end)
{
    Loop* loop = track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                {.sort = true, .lockEngine = true, .placeRow = true});
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        loop->bufs.channels[0][i] = float(i) / float(loop->bufs.numSamples);
        loop->bufs.channels[1][i] = -float(i) / float(loop->bufs.numSamples);
    }
    loop->hasAudio = true;
    return loop;
}

inline void addNote(Loop* loop, int status, int note, float velocity, float bar)
{
    auto* event = new MidiEvent;
    event->status = status;
    event->note = note;
    event->velocity = velocity;
    event->bar = event->captureBar = event->quantizedBar = bar;
    event->beat = event->quantizedBeat = (bar - 1.0f) * 4.0f;
    loop->midiEvents.push_back(event);
}

// Gives the window's song chains with a plug-in state ("Test Gain" when the catalogue
// knows it), loops with audio and MIDI, a play loop, automation, markers, presets and
// chords, at 95.5 BPM in 3/8.
inline void buildRichSong(WindowTarno2& w)
{
    w.songInfo.setNumerator(3);
    w.songInfo.setDenominator(8);
    w.songInfo.setTempo(95.5);
    FxChain* keys = addSongChain(w, "Keys", w.songChains);
    PluginFx* gain = keys->addPlugin("Test Gain", false, true);
    gain->setParameterNormalized(0, 0.75);
    keys->Volume = 0.5f;
    FxChain* drums = addSongChain(w, "Drums", w.songChains);
    Loop* take = addAudioLoop(drums->track, "Take", 1.0, 2.0);
    addNote(take, 0x90, 60, 100.0f, 1.25f);
    addNote(take, 0x80, 60, 0.0f, 1.5f);
    Loop* play = drums->track->addLoop("Take", QString::fromStdString(makeUniqueId()), 3.0, 4.0, Loop::playLoop,
                                       {.sort = true, .lockEngine = true, .placeRow = true});
    play->setRecordLink(take);
    auto* sweep = static_cast<AutomationLoop*>(keys->track->addLoop(
        "Sweep", QString::fromStdString(makeUniqueId()), 1.0, 3.0, Loop::automationLoop, {.lockEngine = true}));
    AutomationTarget target;
    target.type = AutomationTarget::chain;
    target.generalId = 0;
    target.trackId = keys->track->trackId;
    AutomationCurve* curve = sweep->addCurve("Volume", target);
    curve->setPoint(0.0, 0.5);
    curve->setPoint(0.5, 0.125);
    curve->setPoint(1.0, 0.75);
    w.songInfo.addMarker("Verse", EventMarker::sectionMarker, 5.0, true);
    w.songInfo.addMarker("Stop here", EventMarker::stopMarker, 9.0, true);
    w.songInfo.presetListNames[1] = "Chorus mix";
    ChainPreset record;
    record.name = "Keys";
    record.volume = 0.5f;
    w.songInfo.presetLists[1].push_back(record);
    w.chordsViewer->addSongLine("Blue Night", LineTitle);
    w.chordsViewer->addSongLine("Am   F   C   G", LineChords);
    w.chordsViewer->refreshDocument();
    w.songInfo.setModified(true);
}

// A window with the test plug-ins whose song commands are answered by SongAnswers.
struct SongSession : PluginSession {
    SongSession()
    {
        SongAnswers::install();
        window->songInfo.setTempo(120.0);
        QDir(folder.path()).mkpath("Songs");
    }

    FxChain* addChain(const QString& name, std::vector<FxChain*>& list) { return addSongChain(*window, name, list); }
    void buildRichSong() { ::buildRichSong(*window); }
};
