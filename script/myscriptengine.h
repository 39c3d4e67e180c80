#pragma once

#include <QRecursiveMutex>
#include <QString>

#include <list>
#include <memory>

class MyScript;

// The folder context in which marker and loop scripts are looked for.
constexpr int linkedScriptFolderContext = 1;

// Keeps every loaded script and is the only place where scripts are started and stopped.
// Markers and loops keep their resident scripts here under a key (the script's id).
// Every operation takes scriptEngineMutex, which callers holding engineMutex take after it.
class MyScriptEngine {
public:
    MyScriptEngine();
    ~MyScriptEngine();

    // Makes the script of the key hold the file and arguments: an existing one is
    // reloaded, otherwise a new script is made and started and its id written into key.
    // True when a new script was made.
    bool restartScriptFromFile(QString& key, const QString& fileName, const QString& arguments);
    // Registers a script of a marker or a loop and returns its id, empty for an empty file
    // name. The script is kept, not started: its owner starts it when the play head gets
    // there. useMidiEventAsArguments and folderContext are for the loader.
    QString loadLinkedScript(const QString& fileName, const QString& arguments, bool useMidiEventAsArguments,
                             int folderContext);
    // Lists the script (the engine owns it from now on) unless it is listed, marks it
    // resident with keepAfterStop, and starts it with runNow, else leaves it stopped. A
    // null script: nothing.
    void addScript(MyScript* script, bool runNow, bool keepAfterStop);
    // Stops and removes every script with the id; true when one was found.
    bool stopScript(const QString& id);
    // The first script with the id, or null; an empty id finds nothing.
    MyScript* findScript(const QString& id) const;
    // Marks the script for a start; with run starts it at once.
    void runScriptNow(MyScript* script, bool run);
    // Deletes every script (the main window's teardown).
    void deleteAllScripts();

private:
    std::list<std::unique_ptr<MyScript>> scripts;
};

extern QRecursiveMutex scriptEngineMutex;
extern MyScriptEngine scriptEngine;
