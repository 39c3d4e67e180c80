#pragma once

#include "script/myscript.h"

#include <QByteArray>
#include <QList>
#include <QString>

class ScriptHost;

// Where scripts enter the program: a file run at once, a child loaded by a running script
// or a command, the default script, one command line as a script. The loaders run the new
// script at once on the calling thread until it waits; the script timer steps it on.

// Loads the file (relative names from currentDir, then defaultDir, and only inside them)
// and runs it with the argument line; its id, or empty when the name was refused (logged
// naming the caller), the file could not be read or holds no command (the script is then
// deleted). songSpecific marks it as the song's, stopped with it.
MyScript::ScriptID loadScriptFile(const QString& defaultDir, const QString& currentDir, const QString& filename,
                                  const QString& arguments, bool warnIfUnableToLoad, bool songSpecific,
                                  const QString& caller);

// A new script loaded from the file, not kept after it ends. With a parent it is the
// parent's child: it looks in the parent's folders and takes its namespaces; without one
// it looks in the user folder's "Scripts". Returned also when the name was refused (logged
// naming the command) or the file could not be read (it has no action then and ends at
// its first step). The caller hands it to the engine.
MyScript* loadScriptDynamic(ScriptHost& host, const QString& filename, MyScript* parentScript, const QString& command);

// The commands that load a script and run it as a child: argument 0 names the file, the
// others become the child's arg1 ...; the OSC address's levels (the first text is the
// empty one before the leading "/") become "oscLevel1" ..., "oscNbLevels" and
// "oscFullAddress". With a calling script, that script waits for the child.
void loadScriptDynamicParse(ScriptHost& host, const QList<QByteArray>& oscAddressVector, MyScript* myScript,
                            const MyScriptAction& action);

// The file "defaultScript.txt" of the scripts folder, run as loadScriptFile runs it.
MyScript::ScriptID loadDefaultScript(ScriptHost& host);

// One command line (a command word and its parameters) as an anonymous one-action script,
// started for the next stepping pass; false (nothing started) when the word is no command.
// The script runs with the permission of the caller that starts it (callerMayRunPrivileged).
// More than 16 parameters: the first 16 are taken and the excess is logged as an error.
bool executeCommandScript(const QString& command, const QString& parameters, bool printNewVariablesInConsole);

// The text is a command word of the script language.
bool isScriptCommand(const QString& text);
