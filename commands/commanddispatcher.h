#pragma once

#include "script/scriptvariables.h"

#include <QByteArray>
#include <QList>
#include <QString>

class CommandHost;
class MyScriptAction;

// One command as a caller hands it to the dispatcher: the compiled action, the caller's
// variables that answers go into, its OSC address levels (for the commands that pass them
// on to a script) and namespace, and whether the caller may run privileged commands (a
// script, a key, a QML surface may; an OSC peer only over a connection that allows it).
struct CommandRequest {
    const MyScriptAction& action;
    ScriptVariableList& variables;
    const QList<QByteArray>& oscAddresses;
    const QString& namespaceString;
    bool privilegedAllowed = true;
};

// The dispatcher shared by scripts, OSC messages, QML controls and script buttons. It
// looks the code's declaration up and enforces it for every caller: arguments out of their
// kind or range are refused with a log line naming the command; a privileged command (or
// one that reaches a privileged command) from a caller without the permission is refused
// likewise; the command then runs where it is declared to: queued to the GUI thread from
// another thread, under engineMutex, or handed to a worker. False when the code is not one
// of the dispatcher's (the caller reports it); true for every command it took, refused or
// not. Any thread but the audio thread.
bool dispatchCommand(CommandHost& host, const CommandRequest& request);

// Where the action's command runs, judged by what it reaches: true when only the GUI
// thread may run it (a script stepped on another thread leaves it to the GUI thread).
bool commandNeedsGuiThread(const CommandHost& host, const MyScriptAction& action);
// The action's command is privileged, or reaches a privileged command.
bool commandIsPrivileged(const CommandHost& host, const MyScriptAction& action);
// The command waits for a program: a script runs it on a worker and waits.
bool commandWaitsForProgram(const MyScriptAction& action);
// A script's step gives way after the command.
bool commandEndsStep(const MyScriptAction& action);
