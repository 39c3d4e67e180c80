// Where scripts, OSC messages and QML controls hand their commands to the dispatcher of
// the commands (commands/commanddispatcher.h), which enforces each command's declaration.
#include "mainwindow/windowtarno2.h"

#include "app/callerpermission.h"
#include "commands/commanddispatcher.h"

// Works out the privilege itself, from callerMayRunPrivileged() at the moment of the call, while
// executeOscAction is told it by its caller. The result is whatever dispatchCommand returns.
bool WindowTarno2::executeActionForScriptAndOSC(ScriptVariableList& variablesVector,
                                                const QList<QByteArray>& oscAddressVector, MyScriptAction* action,
                                                const QString& namespaceString)
{
    // Must come before the dereference below; a null action counts as not executed.
    if (!action)
        return false;
    return dispatchCommand(*this,
                           {*action, variablesVector, oscAddressVector, namespaceString, callerMayRunPrivileged()});
}

// Passes an empty namespace, as this entry point receives none.
bool WindowTarno2::executeOscAction(ScriptVariableList& variablesVector, const QList<QByteArray>& oscAddressVector,
                                    MyScriptAction* action, bool privilegedCommandsAllowed)
{
    if (!action)
        return false;
    return dispatchCommand(*this, {*action, variablesVector, oscAddressVector, QString(), privilegedCommandsAllowed});
}

QStringList WindowTarno2::commandScriptFolders() const
{
    // The song's folder comes last in the list and is read anew on each call.
    return getScriptFolders(0) << songInfo.songFolder();
}

bool WindowTarno2::commandNeedsGuiThread(const MyScriptAction& action) const
{
    return ::commandNeedsGuiThread(*this, action);
}

bool WindowTarno2::commandWaitsForProgram(const MyScriptAction& action) const
{
    // The leading :: picks the free function; without it the name would find this member, which
    // would call itself without end.
    return ::commandWaitsForProgram(action);
}

bool WindowTarno2::commandEndsStep(const MyScriptAction& action) const
{
    return ::commandEndsStep(action);
}
