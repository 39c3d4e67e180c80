#pragma once

#include <QString>
#include <QStringList>

class MyScript;
class MyScriptAction;
class Song;
struct FunctionEntry;

// Script functions at run time: calls, and functions attached to song markers. Under
// scriptEngineMutex, on the thread that steps the calling script.

// Command callFunction (name, arguments...): looks the name up in the scope's functions,
// in the namespaces of the stack from depth outward, then in its parents at the top level;
// runs a new instance of the body as caller's child, which waits for it, with the
// arguments as arg1 ... and "nbArgs". Argument 0 of the action becomes the name as
// looked up. An unknown name is logged as an error; a function without a body does
// nothing.
void callFunction(MyScript* searchScript, MyScript* caller, MyScriptAction& action, const QStringList& namespaceStack,
                  int depth);

// The first function of the name (namespaces not compared) in the script's functions,
// then its parent's and so on; null when there is none.
const FunctionEntry* findFunctionByName(const MyScript* script, const QString& name);

// Commands addFunctionMarker and addTemporaryFunctionMarker: a function marker (temporary
// or not) at the bar, whose resident instance of the function receives the arguments and
// runs when the song reaches it; deleteAfterTrigger removes the marker once it has run.
// False (logged) when the bar is below 1, the function is unknown or no marker was made.
// GUI thread.
bool addFunctionMarker(Song& song, const MyScript* script, double bar, const QString& markerName,
                       const QString& functionName, const QString& arguments, bool temporary, bool deleteAfterTrigger);
// Command addFunctionToMarker: the marker of the id runs a new instance of the function
// with the arguments, in place of the script it ran (which is stopped and removed).
// False (logged) when the marker or the function is unknown. GUI thread.
bool addFunctionToMarker(Song& song, const MyScript* script, const QString& markerId, const QString& functionName,
                         const QString& arguments);
// Command removeFunctionFromMarker: the marker's function stops and the marker runs
// nothing. A marker without one is logged. GUI thread.
void removeFunctionFromMarker(Song& song, const QString& markerId);
