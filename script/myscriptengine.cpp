/*
 * Owns the loaded scripts in one list and takes each from listing through starting and stopping to
 * deletion. A start goes through startScript, which rewinds the script, puts it in a script tree
 * and sets it running; an immediate start goes on into runSynchronously, which steps it on the
 * calling thread. The stop calls set bits in a script's flags, and processScriptFlags later turns
 * those bits into state changes and deletions. Reloading a listed script from its file is spread
 * over timer polls: ask it to stop, poll until it has, then load. Code that needs both mutexes
 * takes scriptSteppingMutex first.
 */
#include "script/myscriptengine.h"

#include "model/enginemode.h"
#include "script/myscript.h"
#include "script/scriptfiles.h"
#include "script/scripthost.h"
#include "script/scriptmessages.h"
#include "script/scriptstepper.h"
#include "script/scripttree.h"

#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <utility>

// Both are recursive because the methods nest: runScriptNow holds scriptSteppingMutex while
// startScript and runSynchronously lock it again, and many callers of findScript already hold
// scriptEngineMutex.
QRecursiveMutex scriptSteppingMutex;
QRecursiveMutex scriptEngineMutex;
MyScriptEngine scriptEngine;

namespace {

constexpr int32_t stopAndRemove = MyScript::stopRequest | MyScript::removeRequest;

// A resident script is only stopped, so that its marker or loop can still find it by id; other
// scripts are stopped and removed in the same flags pass.
int32_t stopRequestOf(const MyScript& script)
{
    return script.keepAfterStop ? int32_t(MyScript::stopRequest) : stopAndRemove;
}

void reportUnloadable(ScriptHost* host, const QString& fileName)
{
    logScriptMessage(QStringLiteral("Unable to load the following script: ") + fileName, true);
    if (host)
        host->warnUnableToLoadScript(fileName);
}

QString nameOf(const MyScript& script)
{
    return script.scriptName.isEmpty() ? script.fileName : script.scriptName;
}

// A script started while another is stepped joins that one's tree; one started outside any
// script begins a tree of its own. A tree full of scripts stops whole: the script still
// starts, and stops with the others at its first step.
void joinTree(MyScript& script)
{
    const MyScript* starter = scriptSteppedOnThisThread();
    std::shared_ptr<ScriptTree> tree =
        starter ? starter->tree : std::make_shared<ScriptTree>(u'"' + nameOf(script) + u'"');
    // A restarted script gives back its place in the old tree before the pointer to that tree is
    // replaced; otherwise each restart would leave one more script counted there. The exchange
    // also clears the mark, so a script turned away below is not subtracted at its next start.
    if (std::exchange(script.countedInTree, false))
        --script.tree->listedScripts;
    script.tree = std::move(tree);
    // The count does not include this script yet, so with a limit of N the script that finds N - 1
    // listed is the last one counted. The one that finds N stops the tree and stays uncounted.
    if (script.tree->listedScripts >= maximumScriptsPerTree) {
        script.tree->stop(QStringLiteral("ran more than %1 scripts at once").arg(maximumScriptsPerTree));
        return;
    }
    ++script.tree->listedScripts;
    script.countedInTree = true;
}

// A script started while another is stepped on this thread runs one level under it. One
// too deep is refused as if it had ended at once, and its tree stops with it (the line
// names why): a script that starts itself would go on starting itself from every level
// above, a spawn at a time.
bool admitNesting(MyScript& script)
{
    const MyScript* starter = scriptSteppedOnThisThread();
    // A script started outside any script is at level 0. With the limit of 64, a starter at level
    // 63 gives 64, which still runs, and a starter at level 64 gives 65, which is refused. A
    // refusal therefore implies a starter, which is why the message below can dereference it.
    script.nesting = starter ? starter->nesting + 1 : 0;
    if (script.nesting <= maximumScriptNesting)
        return true;
    logScriptMessage(QStringLiteral("Script %1 not run: scripts started from scripts nest %2 deep at most (started "
                                    "from %3)")
                         .arg(nameOf(script))
                         .arg(maximumScriptNesting)
                         .arg(nameOf(*starter)),
                     true);
    script.tree->stopped = true;
    endScriptRun(script);
    return false;
}

} // namespace

MyScriptEngine::MyScriptEngine() = default;
MyScriptEngine::~MyScriptEngine() = default;

void MyScriptEngine::setHost(ScriptHost* host)
{
    scriptHost = host;
}

ScriptHost* MyScriptEngine::host() const
{
    return scriptHost;
}

bool MyScriptEngine::isListed(const MyScript* script) const
{
    // The script's own mark answers without a search of the list. It holds only as long as list()
    // sets it and removeScript() clears it together with the list entry.
    return script->listed;
}

void MyScriptEngine::list(MyScript* script)
{
    if (isListed(script))
        return;
    // The list entry is a unique_ptr, so from here on the engine deletes the script, and a caller
    // must not.
    scripts.emplace_back(script);
    script->listed = true;
}

// --- Starting ---

// Listing alone takes only the engine's lock: markers and loops list their scripts while
// their owner holds engineMutex, which comes after scriptSteppingMutex.
void MyScriptEngine::addScript(MyScript* script, bool runNow, bool keepAfterStop)
{
    if (!script)
        return;
    {
        QMutexLocker lock(&scriptEngineMutex);
        list(script);
        script->keepAfterStop = keepAfterStop;
        if (!runNow)
            script->state = MyScript::stopped;
    }
    tellHostScriptListed();
    if (!runNow)
        return;
    // The engine's lock was released at the end of the block above. Taking this mutex while still
    // holding it would reverse the lock order and could deadlock with a thread that holds them the
    // right way round.
    QMutexLocker stepping(&scriptSteppingMutex);
    startScript(script);
    runSynchronously(script);
}

void MyScriptEngine::startScript(MyScript* script)
{
    if (!script)
        return;
    QMutexLocker stepping(&scriptSteppingMutex);
    script->resetRunState();
    // Level 0 is for a script that will be stepped by a later pass and so does not sit on its
    // starter's stack. If it is run at once instead, admitNesting works out the real level.
    script->nesting = 0;
    joinTree(*script);
    {
        QMutexLocker lock(&scriptEngineMutex);
        list(script);
    }
    script->state = MyScript::running;
    tellHostScriptListed();
}

void MyScriptEngine::tellHostScriptListed()
{
    // The atomic pointer is read once into a local, so that a host unset by another thread between
    // the test and the call cannot turn the call into one through null.
    if (ScriptHost* programHost = host())
        programHost->scriptListed();
}

bool MyScriptEngine::hasListedScripts() const
{
    QMutexLocker lock(&scriptEngineMutex);
    return !scripts.empty();
}

void MyScriptEngine::runScriptNow(MyScript* script, bool now)
{
    if (!script)
        return;
    QMutexLocker stepping(&scriptSteppingMutex);
    script->state = MyScript::stopped;
    script->flags |= MyScript::startRequest;
    if (!now)
        return;
    startScript(script);
    runSynchronously(script);
}

bool MyScriptEngine::runScriptById(const QString& id, bool now)
{
    if (id.isEmpty())
        return false;
    QMutexLocker stepping(&scriptSteppingMutex);
    MyScript* script = findScript(id);
    if (!script) {
        qInfo("Script not found! scriptID = %s", qUtf8Printable(id));
        return false;
    }
    // For a script that is not stopped, mode 0 starts a copy beside it, mode 2 rewinds the one
    // that is there, and other modes leave it alone. All of them answer false, since no stopped
    // script was started.
    if (script->state != MyScript::stopped) {
        if (script->concurrencyMode == 0) {
            auto* instance = new MyScript(*script);
            instance->state = MyScript::running;
            addScript(instance, true, false);
        } else if (script->concurrencyMode == 2) {
            script->resetRunState();
        }
        return false;
    }
    script->clear(false);
    script->setArguments(script->arguments);
    if (now) {
        startScript(script);
        runSynchronously(script);
    } else {
        script->state = MyScript::stopped;
        script->flags |= MyScript::startRequest;
    }
    return true;
}

// Between two steps the thread gives way, except offline, where it also renders the engine.
void MyScriptEngine::runSynchronously(MyScript* script)
{
    ScriptHost* stepper = host();
    if (!stepper)
        return;
    QMutexLocker stepping(&scriptSteppingMutex);
    // A refused script has already been ended by admitNesting, so there is nothing left to step or
    // undo here.
    if (!admitNesting(*script))
        return;
    // One pass for all its steps: a script that asks again at every step (it starts
    // others) spends its tree's budget and then waits for the timer's passes.
    const ScriptPassScope pass;
    while (executeOneScript(*stepper, script)) {
        if (!offlineEngineMode())
            std::this_thread::yield();
    }
}

// --- Requests ---

bool MyScriptEngine::stopScript(const QString& id)
{
    // Only flags are touched, so the engine's lock is enough and no wait for a running step is
    // needed. The loop does not end at the first match because several scripts may carry the same
    // id.
    QMutexLocker lock(&scriptEngineMutex);
    bool found = false;
    for (const auto& script : scripts) {
        if (!id.isEmpty() && script->id == id) {
            script->flags |= stopAndRemove;
            found = true;
        }
    }
    return found;
}

bool MyScriptEngine::requestStopScript(const QString& id)
{
    // Held across both the search and the flag, so that a flags pass on another thread cannot
    // delete the script in between.
    QMutexLocker lock(&scriptEngineMutex);
    MyScript* script = findScript(id);
    if (script)
        script->flags |= stopRequestOf(*script);
    return script != nullptr;
}

bool MyScriptEngine::stopScriptsByFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString key = scriptFileKey(path);
    QMutexLocker lock(&scriptEngineMutex);
    bool found = false;
    for (const auto& script : scripts) {
        if (scriptFileKey(script->fileName) == key) {
            script->flags |= stopAndRemove;
            found = true;
        }
    }
    return found;
}

// A song's scripts stop with it whatever their stop mode.
bool MyScriptEngine::stopAllScripts(bool songSpecificOnly, bool respectManualStopMode)
{
    QMutexLocker lock(&scriptEngineMutex);
    bool anyRunning = false;
    for (const auto& script : scripts) {
        // The first argument chooses which test applies. With songSpecificOnly, a song's script in
        // manual stop mode is still asked to stop; without it, such a script is skipped only when
        // respectManualStopMode is set.
        if (songSpecificOnly ? !script->songSpecific : respectManualStopMode && script->stopMode)
            continue;
        script->flags |= stopRequestOf(*script);
        // The request changes flags and not the state, so this still sees whether the script was
        // running. Stopped scripts are flagged too, which lets the next pass remove the ones that
        // are not resident.
        anyRunning = anyRunning || script->state != MyScript::stopped;
    }
    return anyRunning;
}

void stopChildScripts(MyScript* script, bool removeFirst)
{
    if (!script)
        return;
    bool first = true;
    // Each script links to one child, so the children form a chain. For A -> B -> C, called on A
    // with removeFirst, B and C are stopped but only B is asked to go; when B is deleted,
    // removeScript passes the request on to C.
    for (MyScript* child = script->child; child; child = child->child) {
        child->state = MyScript::stopped;
        if (first && removeFirst)
            child->flags |= MyScript::removeRequest;
        first = false;
    }
}

// --- The flags pass ---

// No script keeps a link to the deleted one: links may point at it from scripts other
// than its own parent and child (instances copied while it ran).
void MyScriptEngine::removeScript(std::list<std::unique_ptr<MyScript>>::iterator entry)
{
    MyScript* script = entry->get();
    if (MyScript* child = script->child) {
        child->state = MyScript::stopped;
        // Removal moves down the chain one script at a time. A child listed after its parent is
        // reached later in the same flags pass, one listed before it in the next pass.
        child->flags |= MyScript::removeRequest;
        child->parent = nullptr;
        stopChildScripts(child, false);
    }
    for (const auto& other : scripts) {
        if (other->parent == script)
            other->parent = nullptr;
        if (other->child == script)
            other->child = nullptr;
    }
    // The watched record itself stays, with a null script; the pending poll finds it so and drops
    // it.
    for (WatchedScript& watched : watchedScripts) {
        if (watched.script == script)
            watched.script = nullptr;
    }
    script->listed = false;
    scripts.erase(entry);
}

// A script that is being stepped further up this thread's stack (a pass started from a
// command) keeps its requests for a later pass.
void MyScriptEngine::processScriptFlags()
{
    QMutexLocker stepping(&scriptSteppingMutex);
    QMutexLocker lock(&scriptEngineMutex);
    for (auto entry = scripts.begin(); entry != scripts.end();) {
        MyScript* script = entry->get();
        if (script->stepping) {
            ++entry;
            continue;
        }
        // A start request takes precedence: the stop branch is not looked at in the same turn.
        // Removal is tested apart from both, so a script flagged to stop and be removed is first
        // stopped, its children with it, and then deleted.
        if (script->flags & MyScript::startRequest) {
            startScript(script);
        } else if (script->flags & MyScript::stopRequest) {
            script->state = MyScript::stopped;
            for (MyScript* child = script->child; child; child = child->child)
                child->state = MyScript::stopped;
            script->flags &= ~MyScript::stopRequest;
        }
        if (script->flags & MyScript::removeRequest) {
            // Taken before the removal because erasing invalidates this entry's iterator; in a
            // std::list the other iterators stay valid.
            auto next = std::next(entry);
            removeScript(entry);
            entry = next;
            continue;
        }
        ++entry;
    }
}

// --- Queries ---

MyScript* MyScriptEngine::findScript(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    QMutexLocker lock(&scriptEngineMutex);
    for (const auto& script : scripts) {
        if (script->id == id)
            return script.get();
    }
    return nullptr;
}

MyScript* MyScriptEngine::findScriptByFileName(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString key = scriptFileKey(path);
    QMutexLocker lock(&scriptEngineMutex);
    for (const auto& script : scripts) {
        if (scriptFileKey(script->fileName) == key)
            return script.get();
    }
    return nullptr;
}

int32_t MyScriptEngine::isScriptRunning(const QString& id) const
{
    // The lock is taken here although findScript takes it too: it has to last until the state is
    // read, or the script could be deleted after it was found. scriptDisplayName and
    // isManualStopMode do the same.
    QMutexLocker lock(&scriptEngineMutex);
    const MyScript* script = findScript(id);
    return script ? script->state.load() : 0;
}

QStringList MyScriptEngine::runningScriptIds(bool topLevelOnly) const
{
    QMutexLocker stepping(&scriptSteppingMutex);
    QMutexLocker lock(&scriptEngineMutex);
    QStringList ids;
    for (const auto& script : scripts) {
        // When a parent is deleted its scripts' parent links become null, so one that is still
        // running then counts as top level.
        if (script->state != MyScript::stopped && !(topLevelOnly && script->parent))
            ids.append(script->id);
    }
    return ids;
}

QString MyScriptEngine::scriptDisplayName(const QString& id) const
{
    QMutexLocker lock(&scriptEngineMutex);
    const MyScript* script = findScript(id);
    return script ? nameOf(*script) : QString();
}

bool MyScriptEngine::isManualStopMode(const QString& id) const
{
    QMutexLocker lock(&scriptEngineMutex);
    const MyScript* script = findScript(id);
    return script && script->stopMode;
}

void MyScriptEngine::listedScripts(std::vector<MyScript*>& into) const
{
    QMutexLocker lock(&scriptEngineMutex);
    // The caller gets a snapshot, so scripts listed during its round do not disturb its loop. The
    // pointers do not own anything and last only while scriptSteppingMutex keeps deletions out.
    into.clear();
    for (const auto& script : scripts)
        into.push_back(script.get());
}

// --- Resident scripts of links, markers and loops ---

void MyScriptEngine::setLinkedScriptsAllowed(bool allowed)
{
    linkedAllowed = allowed;
}

bool MyScriptEngine::linkedScriptsAllowed() const
{
    return linkedAllowed;
}

QString MyScriptEngine::loadLinkedScript(const QString& fileName, const QString& arguments,
                                         bool useMidiEventAsArguments, int folderContext,
                                         const ScriptLoadOrigin& origin, ShortcutEntry* entry)
{
    if (fileName.isEmpty())
        return {};
    if (!linkedScriptsAllowed()) {
        logScriptMessage(QStringLiteral("Script not loaded, the song's scripts are not trusted: ") + fileName, false);
        return {};
    }
    ScriptHost* owner = host();
    const QStringList folders = owner ? owner->getScriptFolders(folderContext) : QStringList();
    // Held by a unique_ptr until the load has succeeded, so a failed load deletes the script and
    // nothing is listed.
    auto script = std::make_unique<MyScript>();
    if (!script->loadScript(folders.value(0), folders.value(1), fileName, true, true, origin)) {
        reportUnloadable(owner, fileName);
        return {};
    }
    script->shortcutEntry = entry;
    script->arguments = arguments;
    script->useMidiEventAsArguments = useMidiEventAsArguments;
    // Copied before the script is handed over: once it is listed, another thread can ask for its
    // removal, and it is no longer this function's to read.
    const QString id = script->id;
    addScript(script.release(), false, true);
    return id;
}

bool MyScriptEngine::reloadScriptFromFile(QString& id, const QString& fileName, const QString& arguments,
                                          const ScriptLoadOrigin& origin)
{
    if (!linkedScriptsAllowed()) {
        logScriptMessage(QStringLiteral("Script not loaded, the song's scripts are not trusted: ") + fileName, false);
        return true;
    }
    bool listed = false;
    {
        QMutexLocker lock(&scriptEngineMutex);
        if (MyScript* script = findScript(id)) {
            script->flags |= stopRequestOf(*script);
            // Inserting replaces a record already there for the id, so when a file is set twice
            // before the first reload, the later file and arguments win and the polls start again
            // from 10000.
            watchedScripts.insert(id, {id, fileName, arguments, origin, script, 10000});
            listed = true;
        }
    }
    if (listed) {
        schedulePoll(id);
        return true;
    }
    // A new script is loaded before it is listed: no other thread can see it meanwhile,
    // so no lock is needed (the caller may hold engineMutex).
    auto* script = new MyScript;
    id = script->id;
    // This record is a temporary that never enters watchedScripts, so no poll follows. The script
    // is listed below even when the load fails, and id then names an empty script.
    loadWatchedScript(*script, {id, fileName, arguments, origin, script, 0});
    addScript(script, false, true);
    return true;
}

void MyScriptEngine::schedulePoll(const QString& id)
{
    // The poll carries the id and not a pointer, since the script may be deleted before the timer
    // fires. With this as its context, the poll is dropped if the engine is destroyed first.
    QTimer::singleShot(1, this, [this, id] { pollWatchedScript(id); });
}

void MyScriptEngine::pollWatchedScript(const QString& id)
{
    {
        QMutexLocker lock(&scriptEngineMutex);
        const auto watched = watchedScripts.find(id);
        // No record is left when an earlier poll for the same id has already done the reload, as
        // happens after two requests in a row.
        if (watched == watchedScripts.end())
            return;
        if (!watched->script) {
            watchedScripts.erase(watched);
            return;
        }
        // The counter is tested before it is lowered: at 1 the poll is scheduled once more and
        // leaves 0, and the next one finds 0 and goes on to the reload even if the script has not
        // stopped.
        if (watched->script->state != MyScript::stopped && watched->pollsLeft-- > 0) {
            schedulePoll(id);
            return;
        }
    }
    // Called after the block has released scriptEngineMutex, because the reload takes
    // scriptSteppingMutex, which comes before it in the lock order.
    reloadWatchedScript(id);
}

void MyScriptEngine::reloadWatchedScript(const QString& id)
{
    QMutexLocker stepping(&scriptSteppingMutex);
    WatchedScript watched;
    {
        QMutexLocker lock(&scriptEngineMutex);
        watched = watchedScripts.take(id);
    }
    // take() gives a default record when the id is gone, so this one test covers both a record
    // already used and a script deleted meanwhile.
    if (!watched.script)
        return;
    // Loading rewrites fields such as fileName, which stopScriptsByFile compares under this lock
    // from other threads.
    QMutexLocker lock(&scriptEngineMutex);
    loadWatchedScript(*watched.script, watched);
}

// It stays stopped either way, empty when the file could not be loaded; its marker or
// loop runs it.
void MyScriptEngine::loadWatchedScript(MyScript& script, const WatchedScript& watched)
{
    script.clear(true);
    const QString currentDir = script.parent ? script.parent->currentDir : QString();
    ScriptHost* owner = host();
    const QString defaultDir = owner ? owner->getScriptFolders(0).value(0) : QString();
    if (script.loadScript(defaultDir, currentDir, watched.fileName, true, true, watched.origin))
        script.setArguments(watched.arguments);
    else
        reportUnloadable(owner, watched.fileName);
}

void MyScriptEngine::reloadResidentScripts()
{
    QMutexLocker stepping(&scriptSteppingMutex);
    std::vector<MyScript*> listed;
    // The pointers stay valid although the engine's lock is released between scripts, since
    // deleting a script needs scriptSteppingMutex, held here to the end.
    listedScripts(listed);
    for (MyScript* script : listed) {
        if (!script->keepAfterStop)
            continue;
        script->resetRunState();
        script->clear(true);
        bool loaded = false;
        {
            QMutexLocker lock(&scriptEngineMutex);
            // The script's own fields go in by reference and are overwritten by the load. This
            // works because loadScript resolves them to a path first and uses only the result
            // afterwards; a change there must keep that order.
            loaded = script->loadScript(script->defaultDir, script->currentDir, script->fileName, true, true,
                                        {QStringLiteral("Reload all scripts")});
        }
        if (!loaded)
            reportUnloadable(host(), script->fileName);
    }
}

void MyScriptEngine::deleteAllScripts()
{
    QMutexLocker stepping(&scriptSteppingMutex);
    QMutexLocker lock(&scriptEngineMutex);
    // The records point at scripts without owning them, so they go first. Polls still waiting then
    // find no record and end.
    watchedScripts.clear();
    scripts.clear();
}
