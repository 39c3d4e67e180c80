// The command dispatcher shared by scripts, OSC messages and QML controls: one action
// of codes 1 .. 274 carried out by its family, on the thread its commands need.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "commands/commandcall.h"
#include "script/myscriptaction.h"
#include "script/scriptthread.h"

bool WindowTarno2::executeActionForScriptAndOSC(ScriptVariableList& variablesVector,
                                                const QList<QByteArray>& oscAddressVector, MyScriptAction* action,
                                                const QString& namespaceString)
{
    if (!action || action->code < 1 || action->code > 274)
        return false;
    // Widgets, dialogs and the looper view belong to the GUI thread: a command for them
    // from another thread runs there soon, and answers nothing to its caller.
    if (!isGuiThread() && MyScriptAction::needsGuiThread(action)) {
        runOnGuiThreadLater([this, copy = *action, addresses = oscAddressVector, namespaceString] {
            ScriptVariableList dropped;
            if (!dispatchCommand(dropped, addresses, copy, namespaceString))
                logMessage(QStringLiteral("Script action not found : ") + QString::number(copy.code), true);
        });
        return true;
    }
    return dispatchCommand(variablesVector, oscAddressVector, *action, namespaceString);
}

bool WindowTarno2::executeOscAction(ScriptVariableList& variablesVector, const QList<QByteArray>& oscAddressVector,
                                    MyScriptAction* action, bool privilegedCommandsAllowed)
{
    if (action && !privilegedCommandsAllowed && MyScriptAction::isPrivileged(action)) {
        logMessage(QStringLiteral("OSC: the command %1 is refused: this connection may not run programs, load "
                                  "scripts, write files or change settings")
                       .arg(QString::fromUtf8(action->commandName)),
                   true);
        return true;
    }
    return executeActionForScriptAndOSC(variablesVector, oscAddressVector, action, QString());
}

// The families in turn: each answers false for a code that is not one of its own.
bool WindowTarno2::dispatchCommand(ScriptVariableList& variablesVector, const QList<QByteArray>& oscAddressVector,
                                   const MyScriptAction& action, const QString& namespaceString)
{
    CommandCall call(action, variablesVector, namespaceString, oscAddressVector);
    return runLoopCommand(call) || runLoopQuery(call) || runAutomationCommand(call) || runMarkerCommand(call)
           || runChainCommand(call) || runSongCommand(call) || runMidiCommand(call) || runInterfaceCommand(call)
           || runSystemCommand(call);
}
