// Projects of another looping application (".alk") rebuilt as a song: the window applies
// what files/alkproject.h read, through the same operations scripts use. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/songdocument.h"
#include "files/alkproject.h"
#include "looperview/myqopenglwidget.h"
#include "model/barreach.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopmemory.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// One terminal bay of the project's mixer, with the outputs its cables gave it so far.
struct TerminalRecord {
    QString chain;
    QString arrayName;
    QString terminalId;
    QString firstOutput;
    QString secondOutput;
};

const QString masterTrackName = QStringLiteral("Master track");

// Bars from beats counted from the song start; without a usable numerator the values
// are taken as bars.
float barOfBeat(float beat, int32_t numerator)
{
    return numerator > 0 ? beat / float(numerator) + 1.0f : beat;
}

// The project's loops as applyAlkTracks builds them, at the project's tempo as the song
// takes it (currentTempo stays in force instead of a tempo it ignores), in the signature
// the song will count in.
LoopMemoryEstimate estimateAlkLoopMemory(const AlkProject& project, int32_t numerator, double currentTempo)
{
    LoopMemoryEstimate estimate(Song::tempoJudged(project.tempo, currentTempo), numerator, asioDriverState.sampleRate);
    for (const AlkTrack& track : project.tracks) {
        for (const AlkLoop& loop : track.loops)
            estimate.addLoop(barOfBeat(loop.begin, project.numerator), barOfBeat(loop.end, project.numerator),
                             loop.recordLoopName.isEmpty());
    }
    estimate.addMetronome();
    return estimate;
}

// Whether a loop's bounds stay within the song's reach once counted in bars: an end not
// after the begin does (the loop then lasts a bar), others would have their length and
// repetitions walked bar by bar.
bool alkLoopWithinReach(const AlkLoop& loop, int32_t numerator)
{
    const float begin = barOfBeat(loop.begin, numerator);
    const float end = barOfBeat(loop.end, numerator);
    return isBarWithinReach(begin) && (!(end > begin) || isBarWithinReach(end));
}

// Leaves out, logged, the loops beyond the song's reach.
void dropAlkLoopsOutOfReach(AlkProject& project, const QString& source)
{
    for (AlkTrack& track : project.tracks) {
        std::erase_if(track.loops, [&](const AlkLoop& loop) {
            if (alkLoopWithinReach(loop, project.numerator))
                return false;
            logMessage(QStringLiteral("%1: the loop \"%2\" of track \"%3\" (Doubleinterval begin=\"%4\" end=\"%5\") "
                                      "lies beyond bar %6; it is left out")
                           .arg(source, loop.name, track.name)
                           .arg(double(loop.begin))
                           .arg(double(loop.end))
                           .arg(Song::maximumBar),
                       true);
            return true;
        });
    }
}

} // namespace

bool WindowTarno2::openAlkProject(const QString& path)
{
    const WaitCursorGuard waitCursor;
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    const AlkReadResult read = readAlkProject(resolved);
    if (read.state == AlkReadState::notFoundOrEmpty) {
        songMessage(this, QStringLiteral("File not found"),
                    QStringLiteral("File ") + resolved + QStringLiteral(" not found or empty!"));
        return false;
    }
    if (read.state != AlkReadState::parsed)
        return false;
    AlkProject project = read.project;
    dropAlkLoopsOutOfReach(project, resolved);
    int32_t numerator = project.numerator;
    int32_t denominator = project.denominator;
    if (!isUsableSignature(numerator, denominator)) {
        logMessage(QStringLiteral("%1: the time signature %2/%3 cannot be used; the song keeps 4/4")
                       .arg(resolved)
                       .arg(numerator)
                       .arg(denominator),
                   true);
        numerator = 4;
        denominator = 4;
    }
    if (!documentFitsInMemory(resolved, estimateAlkLoopMemory(project, numerator, songInfo.tempo).requestedBytes()))
        return false;
    applyTempoAndSignature(Song::tempoFromOutside(project.tempo, resolved).value_or(songInfo.tempo), numerator,
                           denominator, false, true);
    applyAlkTracks(project);
    applyAlkMixer(project);
    if (looperView) {
        if (looperView->zoomMode != 1)
            on_verticalZoomToggleButton_clicked();
        looperView->setTypedText(QStringLiteral("0"));
        browseThroughViews();
    }
    return true;
}

// A track whose chain could not be made keeps its name for the mixer's routing calls,
// which then find no chain.
void WindowTarno2::applyAlkTracks(const AlkProject& project)
{
    for (const AlkTrack& track : project.tracks) {
        FxChain* chain = addChain(track.name);
        setChainColor(track.name, QStringLiteral("#") + track.color, QString(), QString());
        if (!chain)
            continue;
        for (const AlkLoop& loop : track.loops) {
            const float startBar = barOfBeat(loop.begin, project.numerator);
            const float endBar = barOfBeat(loop.end, project.numerator);
            if (loop.recordLoopName.isEmpty()) {
                Loop* record = addRecordLoop(track.name, loop.name, startBar, endBar, false, false);
                if (record && loop.locked > 0) {
                    const QMutexLocker engine(&engineMutex);
                    record->setLockedState(Loop::fullyLocked, {});
                }
            } else {
                addPlayLoop(track.name, loop.recordLoopName, startBar, endBar, 0.0, 1.0, 0.0,
                            std::trunc(loop.pitchChgSemis));
            }
        }
    }
}

// The terminal table grows array by array: a cable may lead to a bay of an earlier array.
void WindowTarno2::applyAlkMixer(const AlkProject& project)
{
    std::vector<TerminalRecord> terminals;
    for (const AlkMixerArray& array : project.mixerArrays) {
        for (const AlkChannel& channel : array.channels) {
            for (const QString& plugin : channel.pluginNames)
                addPlugin(channel.chainName, plugin, useRecycleBin);
            for (const AlkTerminal& terminal : channel.terminals)
                terminals.push_back({channel.chainName, terminal.arrayName, terminal.terminalId, {}, {}});
        }
        bool masterTrackAdded = false;
        for (const AlkCable& cable : array.cables) {
            for (TerminalRecord& record : terminals) {
                const bool midi = record.arrayName == QLatin1String("midi");
                if (record.terminalId == cable.source) {
                    if (midi) {
                        setMidiOutputs(record.chain, {cable.missingDestTerminalName});
                    } else if (cable.missingDestTerminalName == QLatin1String("Master")) {
                        if (!masterTrackAdded)
                            addChain(masterTrackName);
                        masterTrackAdded = true;
                        setOtherChainOutput(record.chain, masterTrackName, 1.0f);
                    } else {
                        (record.firstOutput.isEmpty() ? record.firstOutput : record.secondOutput) =
                            cable.missingDestTerminalName;
                        setAudioOutputs(record.chain, record.firstOutput, record.secondOutput);
                    }
                }
                if (record.terminalId == cable.destination) {
                    if (midi)
                        setMidiInputs(record.chain, {cable.missingSourceTerminalName});
                    else
                        setAudioInputs(record.chain, cable.missingSourceTerminalName, QString());
                }
            }
        }
    }
}
