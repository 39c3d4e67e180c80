/*
 * Takes a command request from its caller to its handler. The declaration is looked up by code,
 * the arguments are checked, then the caller's permission, and only then is the thread chosen: the
 * command runs at once, is queued to the GUI thread or is handed to a worker. Commands that leave
 * the calling thread travel as a copy without the caller's variables. The small queries at the end
 * answer from the same declarations without running anything.
 */
#include "commands/commanddispatcher.h"

#include "app/messagelog.h"
#include "app/callerpermission.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "model/enginelocks.h"
#include "script/scriptthread.h"

#include <QMutexLocker>

namespace {

QString commandName(const MyScriptAction& action)
{
    return action.commandName.isEmpty() ? QString::number(action.code) : QString::fromUtf8(action.commandName);
}

// A declaration without a reach function gives the default result, whose found is false, so the
// command is judged by itself alone.
ReachedCommand reachedBy(const CommandHost& host, const CommandDeclaration& declaration, const MyScriptAction& action)
{
    return declaration.reach ? declaration.reach(host, action) : ReachedCommand{};
}

bool isPrivileged(const CommandDeclaration& declaration, const ReachedCommand& reached)
{
    return declaration.access == CommandAccess::privileged
           || (reached.found && reached.access == CommandAccess::privileged);
}

void refuse(const MyScriptAction& action, const QString& why)
{
    logMessage(QStringLiteral("The command %1 is refused: %2").arg(commandName(action), why), true);
}

// What a command queued to another thread keeps of its request: the caller's variables
// stay behind, so its answers go nowhere.
struct DetachedCommand {
    // Owned copies, because the request holds only references, which may be gone by the time the
    // queued work runs.
    MyScriptAction action;
    QList<QByteArray> oscAddresses;
    QString namespaceString;
    bool privilegedAllowed = true;

    void run(CommandHost& host, const CommandDeclaration& declaration)
    {
        // Takes the answers the handler stores and is discarded with them when the handler
        // returns.
        ScriptVariableList dropped;
        CommandCall call(action, dropped, namespaceString, oscAddresses);
        // Opened here rather than when queueing, so the caller's permission is in force on the
        // thread that runs the handler, for as long as it runs.
        const CallerPermissionScope permission(privilegedAllowed, PermissionSource::caller);
        declaration.run(host, call);
    }
};

// Runs the command on the calling thread with the caller's own variables, so answers are there
// when it returns. The engine lock is held until the handler has finished; the other kinds run
// without it.
void runHere(CommandHost& host, const CommandDeclaration& declaration, const CommandRequest& request)
{
    CommandCall call(request.action, request.variables, request.namespaceString, request.oscAddresses);
    const CallerPermissionScope permission(request.privilegedAllowed, PermissionSource::caller);
    if (declaration.thread == CommandThread::engine) {
        const QMutexLocker locker(&engineMutex);
        declaration.run(host, call);
    } else {
        declaration.run(host, call);
    }
}

} // namespace

bool dispatchCommand(CommandHost& host, const CommandRequest& request)
{
    const MyScriptAction& action = request.action;
    const CommandDeclaration* declaration = findCommandDeclaration(action.code);
    if (!declaration)
        return false;
    // Wrapped in a function so that the host is asked for its folders only when a rule for a
    // script file needs them.
    const auto scriptFolders = [&host] { return host.commandScriptFolders(); };
    if (const QString fault = argumentFault(*declaration, action, scriptFolders); !fault.isEmpty()) {
        refuse(action, fault);
        return true;
    }
    // Comes after the argument check, so here a reach function sees only arguments that keep the
    // rules.
    const ReachedCommand reached = reachedBy(host, *declaration, action);
    // Judged before any queueing: a refused command never gets to another thread.
    if (!request.privilegedAllowed && isPrivileged(*declaration, reached)) {
        const QString what = reached.found && !reached.name.isEmpty()
                                 ? QStringLiteral("it reaches \"%1\", and its caller").arg(reached.name)
                                 : QStringLiteral("its caller");
        refuse(action, what
                           + QStringLiteral(" may not run programs, load or name scripts, songs or chains, write "
                                            "files or change settings"));
        return true;
    }
    const bool onGui = isGuiThread();
    const bool forGui = declaration->thread == CommandThread::gui || (reached.found && reached.guiThread);
    if (forGui && !onGui) {
        // The lambda holds the host by reference, so the host must outlive the queued work. The
        // declaration pointer stays valid because it comes from the static table. The lambda is
        // mutable because run is not const.
        host.runOnGuiThreadLater(
            [&host, declaration,
             detached = DetachedCommand{action, request.oscAddresses, request.namespaceString,
                                        request.privilegedAllowed}]() mutable { detached.run(host, *declaration); });
        return true;
    }
    // Only the GUI thread hands the command over. A script on a worker falls through to runHere,
    // waits there and gets its answers.
    if (declaration->thread == CommandThread::aside && onGui) {
        host.runAside(
            [&host, declaration,
             detached = DetachedCommand{action, request.oscAddresses, request.namespaceString,
                                        request.privilegedAllowed}]() mutable { detached.run(host, *declaration); });
        return true;
    }
    runHere(host, *declaration, request);
    return true;
}

// Uses the same test as dispatchCommand's forGui; the two must change together, or a caller would
// expect a command on another thread than the one it gets. A code without a declaration gives
// false.
bool commandNeedsGuiThread(const CommandHost& host, const MyScriptAction& action)
{
    const CommandDeclaration* declaration = findCommandDeclaration(action.code);
    if (!declaration)
        return false;
    const ReachedCommand reached = reachedBy(host, *declaration, action);
    return declaration->thread == CommandThread::gui || (reached.found && reached.guiThread);
}

bool commandIsPrivileged(const CommandHost& host, const MyScriptAction& action)
{
    const CommandDeclaration* declaration = findCommandDeclaration(action.code);
    return declaration && isPrivileged(*declaration, reachedBy(host, *declaration, action));
}

// Looks at the command's own declaration only, not at what it reaches, and so needs no host.
bool commandWaitsForProgram(const MyScriptAction& action)
{
    const CommandDeclaration* declaration = findCommandDeclaration(action.code);
    return declaration && declaration->thread == CommandThread::aside;
}

bool commandEndsStep(const MyScriptAction& action)
{
    const CommandDeclaration* declaration = findCommandDeclaration(action.code);
    return declaration && declaration->endsStep;
}
