// The loop commands and loop queries of scripts, OSC and QML: creating, editing,
// selecting and deleting loops, and reading their properties into variables.
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"

#include <QMutexLocker>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

// A loop's jam-cycle states and lock bits are small codes.
constexpr Rule stateArgument()
{
    return Rule::number(0.0, 255.0);
}

// A play loop's speed, a multiple of the record loop's.
constexpr Rule speedArgument()
{
    return Rule::number(-100.0, 100.0);
}

// These words are the answer of getLoopType and scripts compare against them, so changing one
// changes what scripts see. A type outside the three listed gives "Unknown".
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

// Looks up the argument at index as a loop's name or id. The result is null when nothing matches,
// so each caller tests it before use.
Loop* loopNamed(CommandHost& host, const CommandCall& call, int index)
{
    return host.commandEngine().findLoopByNameOrId(call.text(index));
}

// Prepares the loop's ramp in one of two ways. At once, the gain starts from 0 and the ramp is
// marked as rising; otherwise only the pending flag is set, and the gain and the rising flag keep
// their values. The ramp is marked active in both cases.
void armRampUp(Loop* loop, bool atOnce)
{
    if (atOnce) {
        loop->lockRampUpPending = false;
        loop->lockRampGain = 0.0f;
        loop->lockRampingUp = true;
    } else {
        loop->lockRampUpPending = true;
    }
    loop->lockRampActive = true;
}

// Cuts the loop a0 at bar a1. The loop itself stays as one part and cutLoopAt returns the other,
// or null when there was no cut. The optional variables a2 and a3 receive the two ids.
void cutLoop(CommandHost& host, CommandCall& call)
{
    Loop* loop = loopNamed(host, call, 0);
    if (!loop || !loop->track)
        return;
    Song& song = host.commandSong();
    // The curve is recorded before the cut, while it is still whole; recorded later, the undo
    // entry would hold the curve already cut.
    if (loop->isAutomationLoop())
        song.undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    MyQOpenGLWidget* view = host.commandLooperView();
    // The view supplies an unused name; without a view a fixed one has to serve.
    const QString name = view ? view->getUniqueRecordName() : QStringLiteral("Record 1");
    Loop* second = loop->track->cutLoopAt(loop, call.number(1), name, true);
    // The pair is recorded only when there is a second loop, so a cut that did not happen adds no
    // pair to the undo list.
    if (second)
        song.undoList.pushLoopPairAction(UndoAction::cutLoop, loop, second, name, 0.0);
    // The first id is stored whether or not the cut worked; a3 is written only on success, which
    // is how a script can tell the two apart.
    if (call.count() > 2)
        call.storeText(2, loop->loopID);
    if (call.count() > 3 && second)
        call.storeText(3, second->loopID);
    host.commandEngine().requestViewRepaint();
}

void deleteLoop(CommandHost& host, CommandCall& call)
{
    Loop* loop = loopNamed(host, call, 0);
    if (!loop || !loop->track) {
        qInfo("WindowTarno2::deleteLoop Loop not found : %s", call.bytes(0).constData());
        return;
    }
    // The track is fetched before the removal so that nothing has to be read from the loop
    // afterwards.
    Track* track = loop->track;
    track->removeLoopWithUndo(loop, true);
    // The rows are counted again before the view is laid out, so that the layout does not work
    // with the count from before the removal.
    track->updateRowCount(true);
    host.relayoutLooperView();
}

// A loop by name or id, or the record loop a1 on the track of chain a0.
void setMuteLoopWhileRecording(CommandHost& host, CommandCall& call)
{
    // The meaning of the arguments depends on a0. If it names a loop, the flags are a1 and a2;
    // otherwise it is taken as a chain, a1 is the name of a record loop and the flags move to a2
    // and a3. A loop wins over a chain of the same name, and a1 is then read as a flag.
    if (Loop* loop = loopNamed(host, call, 0)) {
        loop->setMuteFlags(call.flag(1), call.flag(2));
        return;
    }
    FxChain* chain = host.commandEngine().findChainByName(call.text(0));
    if (!chain || !chain->track)
        return;
    // The first record loop with exactly this name is changed and the search ends; loops of other
    // types with the same name are passed over. No match leaves everything as it was.
    for (Loop* loop : chain->track->loops) {
        if (loop->isRecordLoop() && loop->loopName == call.text(1)) {
            loop->setMuteFlags(call.flag(2), call.flag(3));
            return;
        }
    }
}

// Gives the loop a0 new bounds in a fixed order: check the values, ask whether the memory allows
// them, remember the old bounds, resize, record the undo step, lay out the view.
void setLoopBounds(CommandHost& host, CommandCall& call)
{
    Loop* loop = loopNamed(host, call, 0);
    const float start = call.number(1);
    const float end = call.number(2);
    // The comparisons are written as negations so that a value that is not a number fails them
    // too. Bars start at 1 and the end must lie after the start: 1 to 1.5 passes, 5 to 5 and 0 to
    // 4 are dropped without a message.
    if (!loop || !(start >= 1.0f) || !(end > start))
        return;
    // Asked before anything is changed, so a refused resize leaves the loop and the undo list
    // untouched.
    const QString refusal = host.songMemoryRefusal(host.commandSong().tempo, {.resized = loop, .startBar = start,
                                                                              .endBar = end,
                                                                              .recordLoop = loop->isRecordLoop()});
    if (!refusal.isEmpty()) {
        logMessage(QStringLiteral("setLoopStartAndEnd: the loop \"%1\" keeps its bounds: %2").arg(loop->loopName, refusal),
                   true);
        return;
    }
    // Must come before setStartEnd, which replaces the bounds: moving a loop from 1..5 to 3..9
    // keeps 1 and 5 here as the origin. The undo record is pushed only after the move.
    loop->originStartBar = loop->loopStart;
    loop->originEndBar = loop->loopEnd;
    loop->setStartEnd(start, end, {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
    host.commandSong().undoList.pushLoopAction(UndoAction::moveLoop, loop, QString(), 0.0);
    host.relayoutLooperView();
    // Only a loop whose cycle state is something other than Idle switches the view.
    if (MyQOpenGLWidget* view = host.commandLooperView(); view && loop->cycleState != Loop::Idle)
        view->setTrackInJamMode(1);
}

void selectLoop(CommandHost& host, CommandCall& call)
{
    Loop* loop = loopNamed(host, call, 0);
    if (!loop)
        qInfo("MyScriptAction::selectLoop Loop not found : %s", call.bytes(0).constData());
    else if (MyQOpenGLWidget* view = host.commandLooperView())
        view->selectLoopForDrag(loop);
}

// Runs edit on the loop a0 when there is one.
template <typename Edit>
void editLoop(CommandHost& host, const CommandCall& call, Edit edit)
{
    // An unknown name is passed over without a message. edit runs before this returns, so the
    // handlers may capture their arguments by reference.
    if (Loop* loop = loopNamed(host, call, 0))
        edit(loop);
}

// Each conditional picks the field itself, not a copy, so the assignment writes into the loop. a1
// is the fade and a2 the volume at its outer end: 0.25 and 0.5 with fadeIn false set loopFadeOut
// to 0.25 and loopFadeOutEndVolume to 0.5, leaving the fade-in alone.
void setFade(CommandHost& host, CommandCall& call, bool fadeIn)
{
    editLoop(host, call, [&](Loop* loop) {
        (fadeIn ? loop->loopFadeIn : loop->loopFadeOut) = call.number(1);
        (fadeIn ? loop->loopFadeInStartVolume : loop->loopFadeOutEndVolume) = call.number(2);
    });
}

// --- Queries: the answer goes to the variable a0, the loop is a1 ---

void getLoopIdForTrack(CommandHost& host, CommandCall& call)
{
    const FxChain* chain = host.commandEngine().findChainByName(call.text(1));
    if (!chain || !chain->track || !host.commandLooperView())
        return;
    // Scripts count loops from 1: a2 = 1 reads loops[0], while a2 = 0 gives -1 and fails the range
    // test below. With three loops, 4 gives index 3 and fails as well. In these cases, and for a
    // loop without an id, a0 is not written.
    const int index = call.integer(2) - 1;
    const std::vector<Loop*>& loops = chain->track->loops;
    if (index >= 0 && index < int(loops.size()) && !loops[size_t(index)]->loopID.isEmpty())
        call.storeText(0, loops[size_t(index)]->loopID);
}

// Three components into a0 a1 a2 for the loop a3, or the colour's name into a0 for a1.
// The colour follows the loop's state, read under engineMutex, through the colour palette,
// the GUI thread's.
void getLoopColor(CommandHost& host, CommandCall& call)
{
    const QMutexLocker locker(&engineMutex);
    // The number of arguments chooses the form: four or more ask for red, green and blue, two or
    // three for the name. For pure red the first form stores 255, 0 and 0, the second "#ff0000".
    if (call.count() >= 4) {
        if (const Loop* loop = loopNamed(host, call, 3)) {
            const QColor color = loop->displayColor();
            call.storeInteger(0, color.red());
            call.storeInteger(1, color.green());
            call.storeInteger(2, color.blue());
        }
    } else if (call.count() >= 2) {
        if (const Loop* loop = loopNamed(host, call, 1))
            call.storeText(0, loop->displayColor().name());
    }
}

// By id a loop answers its name (a play loop its alternative name when asked); by name,
// its id.
void getLoopName(CommandHost& host, CommandCall& call)
{
    const Loop* loop = loopNamed(host, call, 1);
    if (!loop)
        return;
    // Decides the direction of the answer. For a loop with id "12" and name "Verse", asking for
    // "12" gives "Verse" and asking for "Verse" gives "12". getLoopAltName differs only when a
    // play loop is asked for by id; for other loops it answers the ordinary name. The id is
    // compared first, so a name equal to the id counts as an id.
    const bool byId = call.text(1) == loop->loopID;
    if (byId && loop->isPlayLoop() && call.code() == scriptCode("getLoopAltName"))
        call.storeText(0, loop->loopAlternativeName);
    else
        call.storeText(0, byId ? loop->loopName : loop->loopID);
}

// A play loop answers the id of its linked record loop, or "0" when there is none. Loops of other
// types, automation loops included, answer their own id, and an unknown loop stores nothing.
void getLoopLink(CommandHost& host, CommandCall& call)
{
    const Loop* loop = loopNamed(host, call, 1);
    if (loop && loop->isPlayLoop()) {
        const Loop* record = host.commandEngine().getLinkedRecordLoop(loop);
        call.storeText(0, record ? record->loopID : QStringLiteral("0"));
    } else if (loop) {
        call.storeText(0, loop->loopID);
    }
}

// Stores answer(loop) into a0 for the loop a1 that passes the filter.
template <typename Answer>
void answerForLoop(CommandHost& host, CommandCall& call, bool recordLoopsOnly, Answer answer)
{
    // With recordLoopsOnly set, a play or automation loop is treated like an unknown one: answer
    // is not run and a0 is not written.
    const Loop* loop = loopNamed(host, call, 1);
    if (loop && (!recordLoopsOnly || loop->isRecordLoop()))
        answer(loop);
}

// The rows pair each command with its thread: those that use the view, the undo list or loop names
// are marked gui, those that only read or set playing values are mostly marked engine. Edits take
// the loop as a0, whereas queries take the variable to fill as a0 and the loop or chain as a1.
// setLoopDataThreshold names no loop; its a0 is the threshold itself.
const CommandDeclaration loopCommands[] = {
    // Loops are made with an undo record and a new layout of the looper view.
    command("addPlayLoop", gui, open,
            arguments(Rule::name(), Rule::name(), barArgument(), barArgument(), barArgument(), speedArgument(),
                      Rule::flag(), Rule::number(-1000.0, 1000.0)),
            [](CommandHost& host, CommandCall& call) {
                host.addPlayLoop(call.text(0), call.text(1), call.number(2), call.number(3), call.number(4),
                                 call.number(5), call.number(6), call.number(7));
            }),
    command("addRecordLoop", gui, open,
            arguments(Rule::name(), Rule::name(), barArgument(), barArgument(), Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // Only the exact word "mute" sets a flag; "Mute" or "1" count as not muted.
                host.addRecordLoop(call.text(0), call.text(1), call.number(2), call.number(3),
                                   call.text(4) == QLatin1String("mute"), call.text(5) == QLatin1String("mute"));
            }),
    command("armRampUpRecording", engine, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) { armRampUp(loop, call.flag(1)); });
            }),
    // Clearing frees the loop's buffers outside the engine's lock.
    command("clearLoop", gui, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) { loop->clearData({.force = call.flag(1)}); });
            }),
    command("clearSelectedLoops", gui, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->clearSelectedLoopsOrActiveJamLoop(call.flag(0));
            }),
    command("cutLoop", gui, open, arguments(Rule::name(), barArgument(), Rule::name(), Rule::name()), cutLoop),
    command("deleteAllLoops", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                // Differs from deleteSelectedLoops only in the last flag, which is true there.
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->deleteLoopsAndMarkersPressed(true, false, false);
            }),
    command("deleteLoop", gui, open, arguments(Rule::name()), deleteLoop),
    command("deleteSelectedLoops", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->deleteLoopsAndMarkersPressed(true, false, true);
            }),
    command("selectLoop", gui, open, arguments(Rule::name()), selectLoop),
    // Loop names are written on the GUI thread, which draws them (see Loop::loopName).
    command("setLoopAltName", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) { loop->setAlternativeName(call.text(1)); });
            }),
    command("setLoopColor", engine, open, arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    // With the loop's name alone the custom colour is switched off, and
                    // customColor keeps its last value. The change is noted in both cases.
                    loop->useCustomColor = call.count() >= 2;
                    if (loop->useCustomColor)
                        loop->customColor = parseScriptColor(call.text(1), call.text(2), call.text(3));
                    loop->noteChange();
                });
            }),
    command("setLoopDataThreshold", engine, open, arguments(unitArgument()),
            [](CommandHost&, CommandCall& call) { setAudioThreshold(call.number(0)); }),
    command("setLoopDelay", engine, open, arguments(Rule::name(), barArgument()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) { loop->setOffsetBar(call.number(1)); });
            }),
    command("setLoopFadeIn", engine, open, arguments(Rule::name(), unitArgument(), unitArgument()),
            [](CommandHost& host, CommandCall& call) { setFade(host, call, true); }),
    command("setLoopFadeOut", engine, open, arguments(Rule::name(), unitArgument(), unitArgument()),
            [](CommandHost& host, CommandCall& call) { setFade(host, call, false); }),
    command("setLoopJamState", engine, open, arguments(Rule::name(), stateArgument()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    // The next state is set along with the current one; otherwise a state chosen
                    // earlier would still be waiting and would replace this one.
                    loop->cycleState = loop->nextCycleState = call.integer(1);
                    // Only Overdub makes this the song's jam loop; the other states leave
                    // loopUsedForJam as it was.
                    if (loop->cycleState == Loop::Overdub)
                        host.commandSong().loopUsedForJam = loop;
                });
            }),
    command("setLoopLockState", engine, open, arguments(Rule::name(), stateArgument(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    loop->setLockedState(call.integer(1),
                                         {.refresh = true, .alsoSaved = true, .allowRamp = call.flag(2)});
                });
            }),
    command("setLoopName", gui, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    // An empty new name is ignored, so the loop keeps the name by which scripts
                    // find it.
                    if (!call.text(1).isEmpty())
                        loop->rename(call.text(1), true);
                });
            }),
    command("setLoopNextJamState", engine, open, arguments(Rule::name(), stateArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The current state stays as it is, unlike in setLoopJamState, which sets both.
                editLoop(host, call, [&](Loop* loop) { loop->nextCycleState = call.integer(1); });
            }),
    command("setLoopOverdubRatio", engine, open, arguments(Rule::name(), unitArgument()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    // Other loops are left unchanged, which matches getLoopOverdubRatio: it
                    // answers for record loops only.
                    if (loop->isRecordLoop())
                        loop->loopOverdubRatio = call.number(1);
                });
            }),
    command("setLoopStartAndEnd", gui, open, arguments(Rule::name(), barArgument(), barArgument()), setLoopBounds),
    command("setLoopVolume", engine, open, arguments(Rule::name(), gainArgument()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) { loop->loopVolume = call.number(1); });
            }),
    command("setMuteLoopWhileRecording", engine, open,
            arguments(Rule::name(), Rule::name(), Rule::flag(), Rule::flag()), setMuteLoopWhileRecording),
    command("startJamMode", engine, open, arguments(Rule::name(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                editLoop(host, call, [&](Loop* loop) {
                    // The second argument is optional; without it the flag is false and a1 is not
                    // read.
                    host.commandEngine().startJamOnLoop(loop, call.count() >= 2 && call.flag(1));
                });
            }),
    command("unselectAllLoops", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                if (MyQOpenGLWidget* view = host.commandLooperView()) {
                    view->clearLoopSelection();
                    // Cleared along with the selection, or the view would still hold a current
                    // loop that is no longer selected.
                    view->currentLoop = nullptr;
                }
            }),

    // --- Queries ---

    // The chord comes from the chord sheet, a widget.
    command("getLoopChordNameAtBar", gui, open, arguments(Rule::name(), Rule::name(), barArgument()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false,
                              [&](const Loop* loop) { call.storeText(0, loop->chordAtBar(call.number(2))); });
            }),
    command("getLoopAltName", engine, open, arguments(Rule::name(), Rule::name()), getLoopName),
    command("getLoopColor", gui, open, arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name()),
            getLoopColor),
    command("getLoopEnd", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) { call.storeNumber(0, float(loop->loopEnd)); });
            }),
    command("getLoopEndOfData", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, true, [&](const Loop* loop) { call.storeNumber(0, loop->lastSoundOffset); });
            }),
    command("getLoopIDForTrack", engine, open, arguments(Rule::name(), Rule::name(), countArgument()),
            getLoopIdForTrack),
    command("getLoopJamState", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) { call.storeInteger(0, loop->cycleState); });
            }),
    command("getLoopLink", engine, open, arguments(Rule::name(), Rule::name()), getLoopLink),
    command("getLoopLockState", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) { call.storeInteger(0, loop->LockedState); });
            }),
    command("getLoopName", engine, open, arguments(Rule::name(), Rule::name()), getLoopName),
    command("getLoopNextJamState", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) { call.storeInteger(0, loop->nextCycleState); });
            }),
    command("getLoopOverdubRatio", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, true, [&](const Loop* loop) { call.storeNumber(0, loop->loopOverdubRatio); });
            }),
    command("getLoopStart", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false,
                              [&](const Loop* loop) { call.storeNumber(0, float(loop->loopStart)); });
            }),
    command("getLoopStartOfData", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, true, [&](const Loop* loop) { call.storeNumber(0, loop->firstSoundOffset); });
            }),
    command("getLoopTrack", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) {
                    // A loop without a track or chain name stores an empty text, whereas an
                    // unknown loop stores nothing. chainName is a pointer and is tested before it
                    // is read.
                    call.storeText(0, loop->track && loop->track->chainName ? *loop->track->chainName : QString());
                });
            }),
    command("getLoopType", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                answerForLoop(host, call, false, [&](const Loop* loop) { call.storeText(0, loopTypeName(loop)); });
            }),
    command("getNbLoopsForTrack", engine, open, arguments(Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                const FxChain* chain = host.commandEngine().findChainByName(call.text(1));
                // Stored on every call: an unknown chain, or one without a track, answers 0 just
                // like a track without loops.
                call.storeInteger(0, chain && chain->track ? int64_t(chain->track->loops.size()) : 0);
            }),
};

} // namespace

std::span<const CommandDeclaration> loopCommandDeclarations()
{
    // Only a view of the static table is handed out, so it stays valid while the program runs and
    // must not be freed.
    return loopCommands;
}
