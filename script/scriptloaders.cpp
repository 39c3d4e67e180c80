/*
 * Builds scripts from a file, from a running script's command or from a single command line, and
 * passes them to scriptEngine, which owns them from then on. Arguments, variables, namespaces and
 * permission are put in place before that hand-over, because addScript may run the script at once.
 * loadScriptDynamicParse builds on loadScriptDynamic, which leaves the hand-over to its caller,
 * and loadDefaultScript builds on loadScriptFile. executeCommandScript needs no file and makes the
 * script's one action itself.
 */
#include "script/scriptloaders.h"

#include "app/callerpermission.h"
#include "app/messagelog.h"
#include "script/myscriptengine.h"
#include "script/scripthost.h"
#include "script/scriptmessages.h"

#include <memory>

MyScript::ScriptID loadScriptFile(const QString& defaultDir, const QString& currentDir, const QString& filename,
                                  const QString& arguments, bool warnIfUnableToLoad, bool songSpecific,
                                  const QString& caller)
{
    if (filename.isEmpty())
        return {};
    auto script = std::make_unique<MyScript>();
    script->loadScript(defaultDir, currentDir, filename, true, warnIfUnableToLoad, {caller});
    script->songSpecific = songSpecific;
    // The unique_ptr still owns the script here, so this return deletes it.
    if (script->actionCount() == 0)
        return {};
    script->setArguments(arguments);
    // The id is copied first: after release() the engine owns the script, and the pointer must not
    // be relied on.
    const MyScript::ScriptID id = script->id;
    scriptEngine.addScript(script.release(), true, false);
    return id;
}

MyScript* loadScriptDynamic(ScriptHost& host, const QString& filename, MyScript* parentScript, const QString& command)
{
    auto* script = new MyScript;
    script->parent = parentScript;
    script->keepAfterStop = false;
    QString defaultDir;
    QString currentDir;
    if (parentScript) {
        parentScript->child = script;
        defaultDir = parentScript->defaultDir;
        currentDir = parentScript->currentDir;
        script->namespaceString = parentScript->namespaceString;
        script->namespaceStack = parentScript->namespaceStack;
        // The child gets its parent's permission; without a parent the flag keeps the value a new
        // MyScript has.
        script->privilegedAllowed = parentScript->privilegedAllowed;
    } else {
        // value(0) gives an empty string when the list is empty, where an index would fail.
        defaultDir = host.getScriptFolders(0).value(0);
    }
    script->loadScript(defaultDir, currentDir, filename, true, true, {command});
    return script;
}

void loadScriptDynamicParse(ScriptHost& host, const QList<QByteArray>& oscAddressVector, MyScript* myScript,
                            const MyScriptAction& action)
{
    MyScript* child = loadScriptDynamic(host, QString::fromUtf8(action.arguments[0]), myScript,
                                        QString::fromUtf8(action.commandName));
    // Both states are set before addScript, which may already run the child on this thread.
    if (myScript) {
        myScript->state = MyScript::waitingForChild;
        child->state = MyScript::running;
        child->printing = myScript->printing;
    }
    // Argument 0 was the file name, so "f.txt a b" gives arg1 = a, arg2 = b and nbArgs = 2.
    for (int k = 1; k < action.argumentCount; ++k)
        child->setArgument(k, QString::fromUtf8(action.arguments[size_t(k)]));
    child->setVariable(QStringLiteral("nbArgs"), QString::number(std::max(action.argumentCount - 1, 0)));
    QStringList levels;
    // The levels "", "x", "y" give oscLevel1 = x, oscLevel2 = y, oscNbLevels = 2 and
    // oscFullAddress = /x/y; an empty list gives 0 and "/".
    for (qsizetype i = 1; i < oscAddressVector.size(); ++i) {
        levels.append(QString::fromUtf8(oscAddressVector[i]));
        child->setVariable(QStringLiteral("oscLevel") + QString::number(i), levels.last());
    }
    child->setVariable(QStringLiteral("oscNbLevels"), QString::number(levels.size()));
    child->setVariable(QStringLiteral("oscFullAddress"), u'/' + levels.join(u'/'));
    scriptEngine.addScript(child, true, false);
}

MyScript::ScriptID loadDefaultScript(ScriptHost& host)
{
    const QStringList folders = host.getScriptFolders(1);
    return loadScriptFile(folders.value(0), folders.value(1), QStringLiteral("defaultScript.txt"), QString(), true,
                          false, QStringLiteral("Load default script"));
}

bool executeCommandScript(const QString& command, const QString& parameters, bool printNewVariablesInConsole)
{
    int dropped = 0;
    MyScriptAction action = MyScriptAction::fromCommandLine(command, parameters, &dropped);
    if (dropped > 0) {
        logMessage(QStringLiteral("Too many arguments: %1. Maximum allowed is %2")
                       .arg(quotedForMessage(parameters))
                       .arg(MyScriptAction::maxArguments),
                   true);
    }
    if (!action.parseCommandName(command.toUtf8(), QStringLiteral("Command script"), 1, true)) {
        qInfo("This command could not be processed: [%s]", qUtf8Printable(command));
        return false;
    }
    auto script = std::make_unique<MyScript>();
    script->actions = std::make_shared<const ScriptActions>(ScriptActions{action});
    script->printNewVariablesInConsole = printNewVariablesInConsole;
    // The permission is read now, while the caller is still active, because the script itself runs
    // in a later pass.
    script->privilegedAllowed = callerMayRunPrivileged();
    scriptEngine.startScript(script.release());
    return true;
}

bool isScriptCommand(const QString& text)
{
    // The word is only parsed into a throwaway action; nothing runs.
    MyScriptAction action;
    action.parseCommandName(text.toUtf8(), QString(), 0, false);
    return action.code > 0;
}
