#pragma once

#include "script/scriptvariables.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class MyScriptAction;
class Song;
class VariableStore;

// The song's timing and transport as a script step reads them, taken at one moment.
struct SongTiming {
    double tempo = 120.0;  // beats per minute
    int32_t numerator = 4; // beats per bar
    double beats = 0.0;    // song position in beats from bar 1
    bool running = false;  // playing or recording
    bool paused = false;
    float pendingSectionBar = 0.0f; // bar of a section jump not yet carried out; 0 none

    // The song position as a 1-based bar; 0 without a positive numerator.
    double currentBar() const { return numerator > 0 ? beats / numerator + 1.0 : 0.0; }
};

// What the script runtime needs of the program around it: the main window in the
// program, a small stand-in in tests. The script engine holds one (MyScriptEngine::setHost).
//
// The first group is called on whatever thread steps a script (the GUI thread, the script
// thread); the second on the GUI thread only.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // --- Any thread that steps scripts ---

    // Taken without holding scriptEngineMutex (it may take engineMutex).
    virtual SongTiming songTiming() const = 0;
    // The built-in variables, read before a script's own.
    virtual const VariableStore* builtInVariables() const = 0;
    // The command dispatcher shared with OSC and QML: carries out an action of another
    // subsystem's codes, storing results among variablesVector. False when it does not
    // know the code.
    virtual bool executeActionForScriptAndOSC(ScriptVariableList& variablesVector,
                                              const QList<QByteArray>& oscAddressVector, MyScriptAction* action,
                                              const QString& namespaceString) = 0;
    // Where the dispatcher's command of the action runs, as its declaration says (judged
    // by the command it reaches): only on the GUI thread, on a worker while the script
    // waits for a program, and whether the script's step gives way after it.
    virtual bool commandNeedsGuiThread(const MyScriptAction& action) const { return false; }
    virtual bool commandWaitsForProgram(const MyScriptAction& action) const { return false; }
    virtual bool commandEndsStep(const MyScriptAction& action) const { return false; }
    // Engine blocks run since the offline render started (printed before script lines offline).
    virtual int64_t offlineTickCount() const { return 0; }
    // The error console or the script manager shows, so that print has a reader.
    virtual bool isScriptOutputShown() const { return false; }
    // The song the marker commands of scripts edit; null when none.
    virtual Song* scriptSong() { return nullptr; }
    // The user folder; scripts without a folder of their own are found in its "Scripts".
    virtual QString scriptDataFolder() const { return {}; }
    // The default script folder and the interface folder of a folder context (the context
    // flags of a script link); the loaders take them as default and current folder.
    virtual QStringList getScriptFolders(int contextFlags) const;
    // Runs work on the GUI thread, from its event loop, soon; work is dropped when the
    // host goes first.
    virtual void runOnGuiThreadLater(std::function<void()> work) = 0;
    // Runs work on a worker thread; the host waits for it before it goes.
    virtual void runAside(std::function<void()> work) = 0;

    // --- GUI thread ---

    // A script's message box; blocking runs it modally.
    virtual void showMessageDialog(const QString& text, bool blocking) {}
    // Asks for a text under the label; false when cancelled.
    virtual bool askForScriptInput(const QString& label, QString& text) { return false; }
    // The looper view keeps the play head in sight while the song plays.
    virtual void setAutoTrackBar(bool on) {}
    // The stop-script button shows (and is checked) while a top-level script runs.
    virtual void showStopScriptButton(bool anyRunning) {}
    // The warning that a linked or watched script could not be loaded.
    virtual void warnUnableToLoadScript(const QString& fileName) {}
    // Renders one offline engine block; false outside offline rendering.
    virtual bool renderOfflineBlock() { return false; }
    // A script was listed: the clock that steps scripts must run. Any thread but the
    // audio thread.
    virtual void scriptListed() {}
};
