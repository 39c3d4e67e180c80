// The automation loop and curve commands of scripts, OSC and QML. The audio block reads
// the curves while it plays an automation loop: a curve edit is made on a copy and swapped
// in under engineMutex, or made in place under it.
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "preferences/colortexts.h"

#include <QMutexLocker>

#include <functional>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

constexpr CurvePointOptions commandPoint{.dragging = false, .clamp = true};

// A point's value or a baseline: the curve clamps it to its target's range.
constexpr Rule valueArgument()
{
    return Rule::number(-1.0e9, 1.0e9);
}

// The automation loop of a curve command: a1 on the track of chain a0, else a1 anywhere.
AutomationLoop* automationLoopOf(CommandHost& host, const CommandCall& call)
{
    const EngineContext& engine = host.commandEngine();
    const FxChain* chain = engine.findChainByName(call.text(0));
    Loop* loop = chain && chain->track ? chain->track->findLoop(call.text(1)) : engine.findLoopByNameOrId(call.text(1));
    return loop && loop->isAutomationLoop() ? static_cast<AutomationLoop*>(loop) : nullptr;
}

// The curve a2 of the command's automation loop, edited in place under engineMutex.
void editCommandCurveInPlace(CommandHost& host, const CommandCall& call,
                             const std::function<void(AutomationCurve&)>& edit)
{
    const QMutexLocker locker(&engineMutex);
    AutomationLoop* loop = automationLoopOf(host, call);
    if (AutomationCurve* curve = loop ? loop->findCurve(call.text(2)) : nullptr)
        edit(*curve);
}

// The same with an undo record of the loop's curves, on the GUI thread (where loops and
// curve points change): the record's copy and the edited curve are made aside, and the
// edited copy takes the curve's place in one short hold.
void editCommandCurveWithUndo(CommandHost& host, const CommandCall& call,
                              const std::function<void(AutomationCurve&)>& edit)
{
    AutomationLoop* loop = automationLoopOf(host, call);
    AutomationCurve* curve = loop ? loop->findCurve(call.text(2)) : nullptr;
    if (!curve)
        return;
    host.commandSong().undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    AutomationCurve edited = *curve;
    edit(edited);
    const QMutexLocker locker(&engineMutex);
    std::swap(*curve, edited);
}

void addAutomationCurve(CommandHost& host, CommandCall& call)
{
    AutomationLoop* loop = automationLoopOf(host, call);
    if (!loop)
        return;
    const QColor color = call.count() > 6 ? parseScriptColor(call.text(6), call.text(7), call.text(8)) : QColor();
    host.commandEngine().addAutomationCurve(loop, call.text(2), call.text(3), call.text(4), call.text(5), color);
}

const CommandDeclaration automationCommands[] = {
    // A curve's target is read from the plug-in's edit controller, which the GUI thread
    // owns.
    command("addAutomationCurve", gui, open,
            withRest(arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name(), Rule::name(), Rule::name()),
                     Rule::name()),
            addAutomationCurve),
    command("addAutomationLoop", gui, open, arguments(Rule::name(), Rule::name(), barArgument(), barArgument()),
            [](CommandHost& host, CommandCall& call) {
                host.addAutomationLoop(call.text(0), call.text(1), call.number(2), call.number(3));
            }),
    // Edits with an undo record run where the undo history lives.
    command("addPointToAutomationCurve", gui, open,
            argumentsWhenCount(5, Rule::name(), Rule::name(), Rule::name(), barArgument(), valueArgument()),
            argumentsWhenCount(3, Rule::name(), barArgument(), valueArgument()),
            [](CommandHost& host, CommandCall& call) {
                if (call.count() == 5) {
                    const float x = call.number(3), y = call.number(4);
                    editCommandCurveWithUndo(host, call,
                                             [x, y](AutomationCurve& curve) { curve.setPoint(x, y, commandPoint); });
                } else if (call.count() == 3) {
                    host.addPointToAutomationCurveByName(call.text(0), call.number(1), call.number(2));
                }
            }),
    command("clearAutomationCurve", gui, open, arguments(Rule::name(), Rule::name(), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                if (call.count() == 3)
                    editCommandCurveWithUndo(host, call, [](AutomationCurve& curve) { curve.clearPoints(); });
                else if (call.count() == 1)
                    host.clearAutomationCurveByName(call.text(0));
            }),
    command("setAutomationCurveBaseline", engine, open,
            arguments(Rule::name(), Rule::name(), Rule::name(), valueArgument()),
            [](CommandHost& host, CommandCall& call) {
                const float value = call.number(3);
                editCommandCurveInPlace(host, call, [value](AutomationCurve& curve) { curve.setBaselineValue(value); });
            }),
};

} // namespace

std::span<const CommandDeclaration> automationCommandDeclarations()
{
    return automationCommands;
}
