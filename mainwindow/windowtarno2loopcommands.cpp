// The loop commands and loop queries of scripts, OSC and QML: creating, editing,
// selecting and deleting loops, and reading their properties into variables.
#include "mainwindow/windowtarno2.h"

#include "app/numberfunctions.h"
#include "commands/commandcall.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"
#include "script/scriptkeywords.h"

#include <QMutexLocker>

#include <cmath>

namespace {

bool isUnitValue(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

// The two exclusive mute flags of a record loop: muting while recording but not
// playing wins over muting while recording.
void setMuteFlags(Loop* loop, bool whileRecording, bool whileRecordingButNotPlaying)
{
    loop->muteWhileRecordingButNotPlaying = whileRecordingButNotPlaying;
    loop->muteWhileRecording = whileRecording && !whileRecordingButNotPlaying;
}

QString loopTypeName(const Loop* loop)
{
    switch (loop->loopType) {
    case Loop::recordLoop:
        return QStringLiteral("Record");
    case Loop::playLoop:
        return QStringLiteral("Play");
    case Loop::automationLoop:
        return QStringLiteral("Automation");
    default:
        return QStringLiteral("Unknown");
    }
}

} // namespace

// A start below bar 1 (or no number at all) becomes 1; an end not after the start lasts
// one bar.
void WindowTarno2::sanitizeLoopBars(float& startBar, float& endBar)
{
    if (!(startBar >= 1.0f))
        startBar = 1.0f;
    if (!(endBar > startBar))
        endBar = startBar + 1.0f;
}

// A loop just made on a track: its neighbours' continuity, its lane, the view and undo.
void WindowTarno2::finishNewLoop(Loop* loop)
{
    loop->track->updateContinuity();
    loop->track->updateRowCount(false);
    songInfo.undoList.pushLoopAction(UndoAction::addLoop, loop, QString(), 0.0);
    relayoutLooperView();
}

Loop* WindowTarno2::addRecordLoop(const QString& chainText, const QString& name, float startBar, float endBar,
                                  bool muteWhileRecording, bool muteWhileRecordingAndPlaying)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    sanitizeLoopBars(startBar, endBar);
    Loop* loop = chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), startBar, endBar, Loop::recordLoop,
                                       {.sort = true, .lockEngine = true, .placeRow = true});
    if (!loop)
        return nullptr;
    {
        const QMutexLocker locker(&engineMutex);
        setMuteFlags(loop, muteWhileRecording, muteWhileRecordingAndPlaying);
    }
    finishNewLoop(loop);
    return loop;
}

// The source names a loop ("Record 1") or a chain and its loop ("Drums:Record 1"). The play
// loop is made even when no record loop has the name yet: it plays once one is linked.
Loop* WindowTarno2::addPlayLoop(const QString& chainText, const QString& recordLoopText, float startBar, float endBar,
                                double offset, double speed, double midiPitchFollowsSpeed, double midiTranspose)
{
    FxChain* chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    QString recordChainText;
    QString loopText = recordLoopText;
    if (const qsizetype colon = recordLoopText.indexOf(QLatin1Char(':')); colon >= 0) {
        recordChainText = recordLoopText.left(colon);
        loopText = recordLoopText.mid(colon + 1);
    }
    sanitizeLoopBars(startBar, endBar);
    if (const Loop* own = chain->track->findLoop(loopText))
        loopText = own->loopName;
    Loop* loop = chain->track->addLoop(loopText, QString::fromStdString(makeUniqueId()), startBar, endBar,
                                       Loop::playLoop, {.sort = true, .lockEngine = true, .placeRow = true});
    if (!loop)
        return nullptr;
    Loop* record = findRecordLoopByName(chain, recordChainText, loopText);
    {
        const QMutexLocker locker(&engineMutex);
        if (record)
            loop->setRecordLink(record);
        loop->setOffsetBar(offset);
        loop->midiNoteTranspose = std::isfinite(midiTranspose) ? int32_t(std::clamp(midiTranspose, -127.0, 127.0)) : 0;
        if (speed != 0.0) {
            loop->playbackSpeed = speed;
            loop->changeMidiPitchWithSpeed = midiPitchFollowsSpeed != 0.0;
        }
    }
    finishNewLoop(loop);
    return loop;
}

bool WindowTarno2::runLoopCommand(CommandCall& call)
{
    const auto loopOf = [this, &call](int index) { return findLoopByNameOrId(call.text(index)); };
    switch (call.code()) {
    case scriptCode("addRecordLoop"):
        addRecordLoop(call.text(0), call.text(1), call.number(2), call.number(3), call.text(4) == QLatin1String("mute"),
                      call.text(5) == QLatin1String("mute"));
        return true;
    case scriptCode("addPlayLoop"):
        addPlayLoop(call.text(0), call.text(1), call.number(2), call.number(3), call.number(4), call.number(5),
                    call.number(6), call.number(7));
        return true;
    case scriptCode("armRampUpRecording"):
        if (Loop* loop = loopOf(0))
            armRampUp(loop, call.flag(1));
        return true;
    case scriptCode("clearLoop"):
        if (Loop* loop = loopOf(0))
            loop->clearData({.force = call.flag(1)});
        return true;
    case scriptCode("clearSelectedLoops"):
        if (looperView)
            looperView->clearSelectedLoopsOrActiveJamLoop(call.flag(0));
        return true;
    case scriptCode("cutLoop"):
        cutLoopCommand(call);
        return true;
    case scriptCode("deleteAllLoops"):
        if (looperView)
            looperView->deleteLoopsAndMarkersPressed(true, false, false);
        return true;
    case scriptCode("deleteLoop"):
        deleteLoopCommand(call.text(0));
        return true;
    case scriptCode("deleteSelectedLoops"):
        if (looperView)
            looperView->deleteLoopsAndMarkersPressed(true, false, true);
        return true;
    case scriptCode("selectLoop"):
        if (Loop* loop = loopOf(0); loop && looperView)
            looperView->selectLoopForDrag(loop);
        else if (!loop)
            qInfo("MyScriptAction::selectLoop Loop not found : %s", call.bytes(0).constData());
        return true;
    case scriptCode("unselectAllLoops"):
        if (looperView) {
            looperView->clearLoopSelection();
            looperView->currentLoop = nullptr;
        }
        return true;
    case scriptCode("startJamMode"):
        if (Loop* loop = loopOf(0))
            startJamOnLoop(loop, call.count() >= 2 && call.flag(1));
        return true;
    case scriptCode("setLoopDataThreshold"):
        setAudioThreshold(call.number(0));
        return true;
    case scriptCode("setMuteLoopWhileRecording"):
        setMuteLoopWhileRecordingCommand(call);
        return true;
    case scriptCode("setLoopStartAndEnd"):
        if (Loop* loop = loopOf(0))
            setLoopBoundsCommand(loop, call.number(1), call.number(2));
        return true;
    default:
        break;
    }
    Loop* loop = loopOf(0);
    switch (call.code()) {
    case scriptCode("setLoopAltName"):
        if (loop)
            loop->loopAlternativeName = call.text(1);
        return true;
    case scriptCode("setLoopColor"):
        if (loop) {
            const QMutexLocker locker(&engineMutex);
            loop->useCustomColor = call.count() >= 2;
            if (loop->useCustomColor)
                loop->customColor = parseScriptColor(call.text(1), call.text(2), call.text(3));
            loop->noteChange();
        }
        return true;
    case scriptCode("setLoopDelay"):
        if (loop) {
            const QMutexLocker locker(&engineMutex);
            loop->setOffsetBar(call.number(1));
        }
        return true;
    case scriptCode("setLoopFadeIn"):
    case scriptCode("setLoopFadeOut"):
        if (loop) {
            const bool fadeIn = call.code() == scriptCode("setLoopFadeIn");
            if (isUnitValue(call.number(1)))
                (fadeIn ? loop->loopFadeIn : loop->loopFadeOut) = call.number(1);
            if (isUnitValue(call.number(2)))
                (fadeIn ? loop->loopFadeInStartVolume : loop->loopFadeOutEndVolume) = call.number(2);
        }
        return true;
    case scriptCode("setLoopJamState"):
        if (loop) {
            const QMutexLocker locker(&engineMutex);
            loop->cycleState = loop->nextCycleState = call.integer(1);
            if (loop->cycleState == Loop::Overdub)
                songInfo.loopUsedForJam = loop;
        }
        return true;
    case scriptCode("setLoopNextJamState"):
        if (loop) {
            const QMutexLocker locker(&engineMutex);
            loop->nextCycleState = call.integer(1);
        }
        return true;
    case scriptCode("setLoopLockState"):
        if (loop) {
            const QMutexLocker locker(&engineMutex);
            loop->setLockedState(call.integer(1), {.refresh = true, .alsoSaved = true, .allowRamp = call.flag(2)});
        }
        return true;
    case scriptCode("setLoopName"):
        if (loop && !call.text(1).isEmpty())
            loop->rename(call.text(1), true);
        return true;
    case scriptCode("setLoopOverdubRatio"):
        if (loop && loop->isRecordLoop())
            loop->loopOverdubRatio = call.number(1);
        return true;
    case scriptCode("setLoopVolume"):
        if (loop)
            loop->loopVolume = call.number(1);
        return true;
    default:
        return false;
    }
}

void WindowTarno2::relayoutLooperView()
{
    if (looperView)
        looperView->relayoutTracks();
    requestViewRepaint();
}

void WindowTarno2::armRampUp(Loop* loop, bool atOnce)
{
    const QMutexLocker locker(&engineMutex);
    if (atOnce) {
        loop->lockRampUpPending = false;
        loop->lockRampGain = 0.0f;
        loop->lockRampingUp = true;
    } else {
        loop->lockRampUpPending = true;
    }
    loop->lockRampActive = true;
}

void WindowTarno2::cutLoopCommand(CommandCall& call)
{
    Loop* loop = findLoopByNameOrId(call.text(0));
    if (!loop || !loop->track)
        return;
    if (loop->isAutomationLoop())
        songInfo.undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    const QString name = looperView ? looperView->getUniqueRecordName() : QStringLiteral("Record 1");
    Loop* second = loop->track->cutLoopAt(loop, call.number(1), name, true);
    if (second)
        songInfo.undoList.pushLoopPairAction(UndoAction::cutLoop, loop, second, name, 0.0);
    if (call.count() > 2)
        call.storeText(2, loop->loopID);
    if (call.count() > 3 && second)
        call.storeText(3, second->loopID);
    requestViewRepaint();
}

void WindowTarno2::deleteLoopCommand(const QString& text)
{
    Loop* loop = findLoopByNameOrId(text);
    if (!loop || !loop->track) {
        qInfo("WindowTarno2::deleteLoop Loop not found : %s", qUtf8Printable(text));
        return;
    }
    Track* track = loop->track;
    track->removeLoopWithUndo(loop, true);
    track->updateRowCount(true);
    relayoutLooperView();
}

void WindowTarno2::setMuteLoopWhileRecordingCommand(CommandCall& call)
{
    if (Loop* loop = findLoopByNameOrId(call.text(0))) {
        const QMutexLocker locker(&engineMutex);
        setMuteFlags(loop, call.flag(1), call.flag(2));
        return;
    }
    FxChain* chain = findChainByName(call.text(0));
    if (!chain || !chain->track)
        return;
    for (Loop* loop : chain->track->loops) {
        if (loop->isRecordLoop() && loop->loopName == call.text(1)) {
            const QMutexLocker locker(&engineMutex);
            setMuteFlags(loop, call.flag(2), call.flag(3));
            return;
        }
    }
}

void WindowTarno2::setLoopBoundsCommand(Loop* loop, float start, float end)
{
    if (!(start >= 1.0f) || !(end > start))
        return;
    loop->originStartBar = loop->loopStart;
    loop->originEndBar = loop->loopEnd;
    loop->setStartEnd(start, end, {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
    songInfo.undoList.pushLoopAction(UndoAction::moveLoop, loop, QString(), 0.0);
    relayoutLooperView();
    if (looperView && loop->cycleState != Loop::Idle)
        looperView->setTrackInJamMode(1);
}

// --- Queries ---

bool WindowTarno2::runLoopQuery(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("getLoopIDForTrack"):
        if (FxChain* chain = findChainByName(call.text(1)); chain && chain->track && looperView) {
            const int index = call.integer(2) - 1;
            if (index >= 0 && index < int(chain->track->loops.size())
                && !chain->track->loops[size_t(index)]->loopID.isEmpty())
                call.storeText(0, chain->track->loops[size_t(index)]->loopID);
        }
        return true;
    case scriptCode("getNbLoopsForTrack"): {
        const FxChain* chain = findChainByName(call.text(1));
        call.storeInteger(0, chain && chain->track ? int64_t(chain->track->loops.size()) : 0);
        return true;
    }
    case scriptCode("getLoopColor"):
        if (call.count() >= 4) {
            if (const Loop* loop = findLoopByNameOrId(call.text(3))) {
                const QColor color = loop->displayColor();
                call.storeInteger(0, color.red());
                call.storeInteger(1, color.green());
                call.storeInteger(2, color.blue());
            }
        } else if (call.count() >= 2) {
            if (const Loop* loop = findLoopByNameOrId(call.text(1)))
                call.storeText(0, loop->displayColor().name());
        }
        return true;
    default:
        break;
    }
    const Loop* loop = findLoopByNameOrId(call.text(1));
    switch (call.code()) {
    case scriptCode("getLoopName"):
    case scriptCode("getLoopAltName"):
        if (loop) {
            const bool byId = call.text(1) == loop->loopID;
            if (byId && loop->isPlayLoop() && call.code() == scriptCode("getLoopAltName"))
                call.storeText(0, loop->loopAlternativeName);
            else
                call.storeText(0, byId ? loop->loopName : loop->loopID);
        }
        return true;
    case scriptCode("getLoopChordNameAtBar"):
        if (loop)
            call.storeText(0, loop->chordAtBar(call.number(2)));
        return true;
    case scriptCode("getLoopEnd"):
        if (loop)
            call.storeNumber(0, float(loop->loopEnd));
        return true;
    case scriptCode("getLoopStart"):
        if (loop)
            call.storeNumber(0, float(loop->loopStart));
        return true;
    case scriptCode("getLoopEndOfData"):
        if (loop && loop->isRecordLoop())
            call.storeNumber(0, loop->lastSoundOffset);
        return true;
    case scriptCode("getLoopStartOfData"):
        if (loop && loop->isRecordLoop())
            call.storeNumber(0, loop->firstSoundOffset);
        return true;
    case scriptCode("getLoopJamState"):
        if (loop)
            call.storeInteger(0, loop->cycleState);
        return true;
    case scriptCode("getLoopNextJamState"):
        if (loop)
            call.storeInteger(0, loop->nextCycleState);
        return true;
    case scriptCode("getLoopLink"):
        if (loop && loop->isPlayLoop()) {
            const Loop* record = getLinkedRecordLoop(loop);
            call.storeText(0, record ? record->loopID : QStringLiteral("0"));
        } else if (loop) {
            call.storeText(0, loop->loopID);
        }
        return true;
    case scriptCode("getLoopLockState"):
        if (loop)
            call.storeInteger(0, loop->LockedState);
        return true;
    case scriptCode("getLoopOverdubRatio"):
        if (loop && loop->isRecordLoop())
            call.storeNumber(0, loop->loopOverdubRatio);
        return true;
    case scriptCode("getLoopTrack"):
        if (loop)
            call.storeText(0, loop->track && loop->track->chainName ? *loop->track->chainName : QString());
        return true;
    case scriptCode("getLoopType"):
        if (loop)
            call.storeText(0, loopTypeName(loop));
        return true;
    default:
        return false;
    }
}
