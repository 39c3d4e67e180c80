#pragma once

#include "script/scriptfiles.h"

#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class MyScript;
class ScriptHost;
class ShortcutEntry;

// The folder context in which marker and loop scripts are looked for.
constexpr int linkedScriptFolderContext = 1;

// How deep scripts started and run at once from scripts may nest (a function calling
// itself, a script loading or spawning itself, a default script whose command loads it
// again). Each level runs on the C stack of the thread that steps its starter; a script
// one level deeper is not run, and the error names it.
constexpr int maximumScriptNesting = 64;

// The two locks of the script runtime, in the program's one lock order:
//
//     scriptSteppingMutex -> engineMutex -> loopBufferMutex -> scriptEngineMutex
//
// scriptSteppingMutex is held by a stepping pass, by every synchronous run of a script
// and by whatever changes or deletes a listed script beyond its state and request flags
// (the flags pass, reloads). Script commands take engineMutex under it. It is never taken
// by the audio thread (the block hands its scripts to the script thread), nor by a thread
// that holds one of the locks after it.
//
// scriptEngineMutex guards the engine's list and its watched scripts, and the request
// flags and the few fields that requests read; it is held briefly and never while a
// script command runs, so code holding engineMutex may raise requests (stop, remove).
extern QRecursiveMutex scriptSteppingMutex;
extern QRecursiveMutex scriptEngineMutex;

// Keeps every loaded script and is the only place where scripts are started, stopped,
// run by id and deleted. The GUI thread's script timer steps the running scripts and
// then carries out the requests left in their flags; the script thread runs the marker
// and loop scripts the engine block hands over; markers and loops keep their resident
// scripts here under the script's id, and have them reloaded when their file is set.
//
// The QObject is the context of the watched scripts' single-shot polls (GUI thread).
class MyScriptEngine : public QObject {
public:
    MyScriptEngine();
    ~MyScriptEngine() override;

    // The program around the scripts; null leaves synchronous runs at their start (they
    // are stepped once a host is set). Set by the main window while it lives.
    void setHost(ScriptHost* host);
    ScriptHost* host() const;

    // Lists the script (the engine owns it from now on) unless it is listed, marks it
    // resident with keepAfterStop, and with runNow starts it and runs it at once on this
    // thread until it waits; otherwise leaves it stopped. A null script: nothing.
    void addScript(MyScript* script, bool runNow, bool keepAfterStop);
    // Rewinds the script, lists it when it is not listed, and sets it running.
    void startScript(MyScript* script);
    // Stops the script and asks for its start (flag 1); with now starts it at once and
    // runs it on this thread until it waits.
    void runScriptNow(MyScript* script, bool now);
    // Runs the script of the id as its concurrency mode says when it is running; a stopped
    // one forgets its last run's variables, takes its argument line and starts (at once
    // with now, else at the next flags pass). True only when a stopped script started or
    // was asked to.
    bool runScriptById(const QString& id, bool now);

    // Requests (any thread, also under engineMutex). Every script with the id is asked to
    // stop and be removed, resident ones too; true when one was found.
    bool stopScript(const QString& id);
    // The first script with the id is asked to stop, and to be removed unless resident.
    bool requestStopScript(const QString& id);
    // Every script loaded from the file (names compared by scriptFileKey) is asked to stop
    // and be removed; false for an empty path or when none matched.
    bool stopScriptsByFile(const QString& path);
    // Asks every song-specific script (songSpecificOnly), or every script except those in
    // manual stop mode when respectManualStopMode, to stop, resident ones to stay. True when
    // one of them was not stopped.
    bool stopAllScripts(bool songSpecificOnly, bool respectManualStopMode);

    // The flags pass, after each stepping pass (GUI thread): starts, stops and removes
    // what the requests ask, in list order.
    void processScriptFlags();

    // The first script with the id, or null; an empty id finds nothing. The script stays
    // valid while the caller holds scriptSteppingMutex.
    MyScript* findScript(const QString& id) const;
    // The first script loaded from the file (names compared by scriptFileKey); null for an
    // empty path. Valid as findScript's.
    MyScript* findScriptByFileName(const QString& path) const;
    // The state of the first script with the id; 0 when there is none.
    int32_t isScriptRunning(const QString& id) const;
    // The ids of the scripts not stopped, in list order; with topLevelOnly children and
    // function instances are left out.
    QStringList runningScriptIds(bool topLevelOnly) const;
    // The name the first script with the id shows (its name, else its file); empty when none.
    QString scriptDisplayName(const QString& id) const;
    // Whether the first script with the id is spared when all scripts are stopped.
    bool isManualStopMode(const QString& id) const;
    // The scripts listed now, in order (a stepping pass's round). Under scriptSteppingMutex.
    void listedScripts(std::vector<MyScript*>& into) const;
    // Whether any script is listed (running, stopped or resident).
    bool hasListedScripts() const;

    // Loads a resident script of a script link or a marker from the folders of the
    // context, and only from inside them (or, by its path, from the origin's song folder);
    // its id, or empty (with a warning) when it could not be loaded.
    QString loadLinkedScript(const QString& fileName, const QString& arguments, bool useMidiEventAsArguments,
                             int folderContext, const ScriptLoadOrigin& origin, ShortcutEntry* entry = nullptr);
    // Makes the resident script of id hold the file's current content, with the
    // arguments: a listed one is stopped and reloaded once it has stopped; for an id that
    // names none a script is made, loaded at once, and its id written into id. The file is
    // looked for in the user folder's "Scripts" (or, by its path, in the origin's song
    // folder) only; a refused name leaves the script empty. True.
    bool reloadScriptFromFile(QString& id, const QString& fileName, const QString& arguments,
                              const ScriptLoadOrigin& origin);
    // One poll of a watched script: reloads it once it stopped, else polls again after
    // 1 ms, 10 000 times at most. GUI thread.
    void pollWatchedScript(const QString& id);
    // Takes the watched record of the id out and reloads its script. GUI thread.
    void reloadWatchedScript(const QString& id);
    // Rewinds and reloads every resident script from its file, in list order; transient
    // ones stay as they are. GUI thread.
    void reloadResidentScripts();

    // While false, marker and loop scripts are not loaded (the song they come from is not
    // trusted); loadLinkedScript and reloadScriptFromFile then make nothing.
    void setLinkedScriptsAllowed(bool allowed);
    bool linkedScriptsAllowed() const;

    // Deletes every script (the main window's teardown, once nothing steps them).
    void deleteAllScripts();

private:
    struct WatchedScript {
        QString id;
        QString fileName;
        QString arguments;
        ScriptLoadOrigin origin;
        MyScript* script = nullptr; // listed; not owned
        int32_t pollsLeft = 10000;
    };

    // Steps the script on this thread while it asks to be stepped again at once (each step
    // within its budget), unless it would nest deeper than maximumScriptNesting.
    void runSynchronously(MyScript* script);
    // Loads the watched record's file into the script (emptied first) with its arguments;
    // warns when it cannot. The caller keeps other threads away from the script.
    void loadWatchedScript(MyScript& script, const WatchedScript& watched);
    // Unlinks and deletes a listed script. Under both locks.
    void removeScript(std::list<std::unique_ptr<MyScript>>::iterator entry);
    bool isListed(const MyScript* script) const;
    // Lists the script unless it is listed. Under scriptEngineMutex.
    void list(MyScript* script);
    void tellHostScriptListed();
    void schedulePoll(const QString& id);

    std::list<std::unique_ptr<MyScript>> scripts;
    QHash<QString, WatchedScript> watchedScripts;
    std::atomic<ScriptHost*> scriptHost{nullptr};
    std::atomic<bool> linkedAllowed{true};
};

// Stops the chain of children below the script (not the script itself); with removeFirst
// the first child is also asked to be removed.
void stopChildScripts(MyScript* script, bool removeFirst);

extern MyScriptEngine scriptEngine;
