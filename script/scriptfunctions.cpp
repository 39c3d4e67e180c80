/*
 * Runs functions defined in scripts by copying their stored body into a new MyScript and handing
 * it to scriptEngine. callFunction finds the function by its namespace-qualified key and makes the
 * copy a child of the caller. The marker commands find it by bare name and register a copy without
 * a parent, whose id the marker keeps in scriptKey; that id is later the only handle for stopping
 * it. Marker fields read by the engine are changed on an existing marker under engineMutex.
 */
#include "script/scriptfunctions.h"

#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"
#include "model/undoaction.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scriptmessages.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

bool hasBody(const FunctionEntry& entry)
{
    return entry.body && (entry.body->actionCount() > 0 || !entry.body->sourceLines.empty());
}

// The key is the namespace text joined directly to the name, so a caller must build its prefix in
// the same form as namespaceString. The first match wins.
const FunctionEntry* findFunctionByKey(const MyScript* scope, const QString& key)
{
    for (const FunctionEntry& entry : scope->functions) {
        if (entry.namespaceString + entry.name == key)
            return &entry;
    }
    return nullptr;
}

void runFunction(const FunctionEntry& entry, MyScript* caller, const MyScriptAction& action)
{
    // Leaves before the caller's state is touched: a caller set to wait here would have no child
    // to wait for.
    if (!hasBody(entry))
        return;
    // Each call gets its own copy, so arguments and variables set on it do not alter the stored
    // body.
    auto* instance = new MyScript(*entry.body);
    instance->namespaceString = entry.namespaceString;
    // Both ends of the parent and child link, and both states, are in place before addScript hands
    // the instance to the engine.
    caller->state = MyScript::waitingForChild;
    instance->state = MyScript::running;
    instance->parent = caller;
    instance->printing = caller->printing;
    instance->sourceFileName = caller->sourceFileName;
    caller->child = instance;
    // Argument 0 is the function's name, so the call's own arguments start at 1 and keep their
    // index.
    for (int k = 1; k < action.argumentCount; ++k)
        instance->setArgument(k, QString::fromUtf8(action.arguments[k]));
    // The name is not counted: an argumentCount of 3 gives "2", and a count of 0 gives "0" rather
    // than "-1".
    instance->setVariable(QStringLiteral("nbArgs"), QString::number(std::max(action.argumentCount - 1, 0)));
    scriptEngine.addScript(instance, true, false);
}

// A resident instance of the function for a marker: no parent, the arguments given.
QString registerMarkerInstance(const FunctionEntry& entry, const QString& arguments)
{
    auto* instance = new MyScript(*entry.body);
    instance->parent = nullptr;
    instance->setArguments(arguments);
    scriptEngine.addScript(instance, false, true);
    return instance->id;
}

// The marker runs the instance. The engine reads these fields when the play head comes.
void attachFunction(EventMarker& marker, const QString& functionName, const QString& arguments,
                    const QString& instanceId)
{
    marker.setTrackOrScriptFile(functionName);
    marker.setScriptArguments(arguments);
    marker.scriptKey = instanceId;
}

} // namespace

void callFunction(MyScript* searchScript, MyScript* caller, MyScriptAction& action, const QStringList& namespaceStack,
                  int depth)
{
    if (!searchScript || !caller)
        return;
    // Only the first scope is searched from the given depth; each parent starts at 0. With depth 2
    // the tries are 2, 1 and 0 in searchScript, then 0 in its parent. The reset is needed because
    // the inner loop leaves depth at -1.
    for (const MyScript* scope = searchScript; scope; scope = scope->parent, depth = 0) {
        for (; depth >= 0; --depth) {
            const QString name = stripGlobalQualifier(QString::fromUtf8(action.arguments[0]), depth);
            // The stripped name is written back, so the next try starts from it and the error line
            // below shows it.
            action.arguments[0] = name.toUtf8();
            if (const FunctionEntry* entry = findFunctionByKey(scope, namespacePrefix(namespaceStack, depth) + name)) {
                // The search ends at the first match even when that function has no body and
                // nothing runs.
                runFunction(*entry, caller, action);
                return;
            }
        }
    }
    logScriptMessage(QStringLiteral(" Function not found (callFunction) : ") + QString::fromUtf8(action.arguments[0]),
                     true);
}

const FunctionEntry* findFunctionByName(const MyScript* script, const QString& name)
{
    for (; script; script = script->parent) {
        for (const FunctionEntry& entry : script->functions) {
            if (entry.name == name)
                return &entry;
        }
    }
    return nullptr;
}

bool addFunctionMarker(Song& song, const MyScript* script, double bar, const QString& markerName,
                       const QString& functionName, const QString& arguments, bool temporary, bool deleteAfterTrigger)
{
    // A bar below 1 is treated as a function not found, so both cases share the failure path
    // below.
    const FunctionEntry* entry = bar >= 1.0 ? findFunctionByName(script, functionName) : nullptr;
    // The instance is registered inside this callback, which is passed on only when entry is set;
    // a bar of 0.5 or an unknown function thus leaves no stray instance.
    const auto setUp = [&](EventMarker& marker) {
        attachFunction(marker, functionName, arguments, registerMarkerInstance(*entry, arguments));
        marker.deleteAfterUse = deleteAfterTrigger;
    };
    EventMarker* marker =
        entry
            ? song.addMarker(markerName, temporary ? EventMarker::temporaryFunctionMarker : EventMarker::functionMarker,
                             bar, true, setUp)
            : nullptr;
    if (!marker) {
        logScriptMessage(
            QStringLiteral("ERROR! addFunctionMarker or addTemporaryFunctionMarker -  function not found : ")
                + functionName,
            false);
        return false;
    }
    // Reached only with a marker in hand, so a failed command adds no undo step.
    song.undoList.pushMarkerAction(UndoAction::addMarker, marker, 0.0);
    return true;
}

bool addFunctionToMarker(Song& song, const MyScript* script, const QString& markerId, const QString& functionName,
                         const QString& arguments)
{
    EventMarker* marker = song.findMarkerById(markerId);
    // A missing marker also leaves entry null, so the one test below covers both failures.
    const FunctionEntry* entry = marker ? findFunctionByName(script, functionName) : nullptr;
    if (!entry) {
        logScriptMessage(QStringLiteral("ERROR! addFunctionToMarker -  function or marker not found : ") + functionName,
                         false);
        return false;
    }
    // The script the marker ran before would stay listed, resident, with nothing to run it.
    if (!marker->scriptKey.isEmpty())
        scriptEngine.stopScript(marker->scriptKey);
    // The old script is stopped and the new one registered before engineMutex is taken; the lock
    // covers only the change of the marker's fields.
    const QString instanceId = registerMarkerInstance(*entry, arguments);
    const QMutexLocker lock(&engineMutex);
    attachFunction(*marker, functionName, arguments, instanceId);
    return true;
}

void removeFunctionFromMarker(Song& song, const QString& markerId)
{
    EventMarker* marker = song.findMarkerById(markerId);
    if (!marker)
        qDebug("em not found markerID = %s", qUtf8Printable(markerId));
    if (!marker || marker->scriptKey.isEmpty()) {
        logScriptMessage(
            QStringLiteral("ERROR! removeFunctionFromMarker -  function or marker not found : ") + markerId, false);
        return;
    }
    // The key is needed to stop the instance, so it is cleared afterwards. The function name and
    // arguments stay on the marker; only scriptKey is emptied.
    scriptEngine.stopScript(marker->scriptKey);
    QMutexLocker lock(&engineMutex);
    marker->scriptKey.clear();
}
