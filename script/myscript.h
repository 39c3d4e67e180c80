#pragma once

#include "script/myscriptaction.h"
#include "script/scriptfiles.h"
#include "script/scripttree.h"
#include "script/scriptvariables.h"
#include "script/variablestore.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MyScript;
class ShortcutEntry;
struct ScriptPendingWork;

// One line kept by the reader for the compiler: the text after trimming and alias
// replacement, the file it came from and its 1-based line number there.
struct SourceLine {
    std::string text;
    QString sourceFileName;
    int32_t lineNumber = 0;
};

// The largest script file that is read (a larger one is refused, naming both sizes): no
// hand-written script comes near it, and one this size loads in well under a second
// (bench_scriptloading), on whichever thread asked for it.
constexpr qint64 largestScriptFileBytes = qint64(256) << 10;
// What one load reads in all, the file and those it includes (again and again, for a file
// that includes itself several times a line): the load stops there and fails whole.
constexpr int filesPerLoad = 256;
constexpr qint64 bytesPerLoad = qint64(4) << 20;

// A compiled program. Scripts and their instances share one; it never changes once
// compiled, so a reload of the script makes a new one and running instances keep theirs.
using ScriptActions = std::vector<MyScriptAction>;

// One open if or ifNot block: its depth (1 for the outermost), 1 in the first branch or
// 2 after else, and the condition as taken.
struct IfRecord {
    int32_t depth = 0;
    int32_t kind = 1;
    bool value = false;
};

// One open while loop.
struct WhileLoopRecord {
    QByteArray conditionText; // argument 0 when the loop was entered
    int32_t actionIndex = 0;  // of the while
    float entryBar = 0.0f;    // scriptBar when the loop was entered
    int32_t depth = 0;        // size of the stack after the push
};

// One open for or forEach loop. The counter is counted in double precision: a float
// stops growing at 16 777 216, and a loop past it would never end.
struct ForLoopRecord {
    QByteArray variableName;
    int32_t actionIndex = 0;
    float entryBar = 0.0f;
    int32_t depth = 0;
    double start = 0.0;
    double end = 0.0;
    double step = 1.0;
    double current = 0.0;
    std::vector<QByteArray> items; // forEach only
};

// A function a script defines: its name as written, its body (a script of its own whose
// parent is the defining script; each call runs a copy of it) and the namespace it was
// defined in.
struct FunctionEntry {
    QString name;
    std::unique_ptr<MyScript> body;
    QString namespaceString;
};

// One script of the command language in memory: the compiled program, the state of its
// run, its own variables and aliases, its argument line, the settings it changes about
// itself, and its links to a parent or child. Serves top-level and resident scripts,
// one-command scripts, children, function bodies and instances (copies that run beside
// their source).
//
// The program (actions) is shared and immutable; everything else, the run state included,
// belongs to each script and instance. Loading and compiling read files and never change
// the process's current folder: paths are made absolute against the folders given.
//
// Threads: once the engine lists a script, it is stepped and changed only under
// scriptSteppingMutex (myscriptengine.h); its state and request flags are atomic, since
// requests come from any thread under scriptEngineMutex alone, and so do the few fields
// those requests read (stopMode, fileName, keepAfterStop), which are written under
// scriptEngineMutex as well.
class MyScript {
public:
    using ScriptID = QString;

    enum State { stopped = 0, running = 1, waitingForChild = 2 };
    // Requests carried out by the engine's flags pass.
    enum Flag { startRequest = 1, stopRequest = 2, removeRequest = 4 };

    MyScript();
    // An instance of the script: the same program, a copy of the run position and of the
    // settings listed in the .cpp, new copies of the function bodies and a new id.
    MyScript(const MyScript& source);
    MyScript& operator=(const MyScript&) = delete;
    ~MyScript();

    // --- Reading a file (myscriptload.cpp) ---

    // Reads the file into this script. With compileAfterLoad the script is emptied first
    // (program, aliases) and compiled afterwards, and the result is the compilation's;
    // without it (an included file) the lines join this script as they are. The file is
    // looked up relative to currentDir, then to defaultDir, and only inside them
    // (resolveScriptFile: a refused name is logged naming the origin's caller and is not
    // read). False when it is refused or cannot be opened, with a message when
    // warnIfUnableToLoad.
    bool loadScript(const QString& defaultDir, const QString& currentDir, const QString& filename,
                    bool compileAfterLoad, bool warnIfUnableToLoad, const ScriptLoadOrigin& origin);
    // One trimmed line that is neither empty nor a comment: renews the aliases
    // "$scriptFileName" and "$scriptLineNumber", handles an alias line, replaces aliases
    // and hands the line to the directive handler. endOfScript is set by "endScript".
    // False when the line was refused.
    bool parseLine(const std::string& line, bool& endOfScript);
    // An "alias name words..." line: sets the alias and answers true.
    bool defineAlias(const std::vector<std::string>& tokens);
    // Replaces every token that names an alias, again over the result, 21 passes at most
    // (from pass on); true when a token was replaced.
    bool substituteAliases(std::string& line, std::vector<std::string>& tokens, int pass);
    // Sets the alias of the name in the current namespace (appending it when new); true
    // when it existed.
    bool setAlias(const QString& name, const QString& replacement);
    // Acts on a directive (loadScript, skipIfAlreadyLoaded, namespace, endNamespace,
    // function, endFunction) or stores the line; false when the line was refused. tokens
    // holds at least the command word.
    bool parseDirective(const std::string& line, const std::vector<std::string>& tokens, bool& endOfScript);
    void pushNamespace(const QString& name);
    void popNamespace();
    void rebuildNamespaceString();
    void appendSourceLine(const std::string& text, const QString& sourceFileName, int32_t lineNumber);

    // --- Compiling (myscriptcompile.cpp) ---

    // Compiles sourceLines (consumed from the front, up to an endScript) into actions,
    // appended to the program there is. True when the blocks are balanced and no loop is
    // empty; otherwise the script has no program afterwards and the fault is logged. A
    // line without a word stops the compilation with false, keeping what compiled before.
    bool compile();

    // --- Variables and the run (myscript.cpp) ---

    // The variable "arg" followed by n.
    void setArgument(int n, const QString& value);
    // The line's white-space separated pieces (quotes removed) as arg1, arg2 ... and their
    // number as "nbArgs"; the line is kept in arguments.
    void setArguments(const QString& line);
    // A variable of this script in its current namespace (or a global one); true when it
    // existed.
    bool setVariable(const QString& name, const QString& value, bool isGlobal = false, bool persistent = false,
                     float quantization = 0.0f);
    // The replacement of an alias named name: looked up in the namespaces of the stack
    // from depth outward, in this script and then up its parents. Not found: the name
    // (stripped of a leading "::" where that applies) and found false.
    QString resolveAlias(const QString& name, const QStringList& stack, int depth, bool* found = nullptr) const;
    // The value of a variable, in this script's variables and the global ones, through the
    // namespaces and parents as resolveAlias. With builtins, that store (the main
    // window's) and this script's own getters answer first.
    QString resolveVariable(const QString& name, const QStringList& stack, int depth, const VariableStore* builtins,
                            bool* found = nullptr) const;
    // Empties what a run or a load left: source lines, opened files, aliases, variables,
    // namespaces; the function bodies too when deleteFunctions. The program stays.
    void clear(bool deleteFunctions);
    // Rewinds the run: stopped at the first action, clock restarted (baseBar kept), no
    // requests, waits, loops or blocks pending; work it waited for is abandoned.
    void resetRunState();

    // The compiled program.
    const ScriptActions& program() const { return *actions; }
    int32_t actionCount() const { return int32_t(actions->size()); }

    ScriptID id;

    // The run state, per instance.
    float scriptBar = 0.0f;                       // the script's own bar clock
    float waitUntilBar = 0.0f;                    // script bar at which a pending wait ends; 0 none
    float baseBar = 0.0f;                         // script bar at baseTimeMs
    int32_t baseTimeMs = 0;                       // engine clock when the bar clock was last based
    std::shared_ptr<const ScriptActions> actions; // the program, never null
    bool printing = true;
    bool stopMode = false; // spared when all scripts are stopped
    int32_t actionIndex = 0;
    VariableStore variableStore; // getters "scriptBar", "scriptName", "scriptID"
    bool stepping = false;
    std::atomic<int32_t> state{stopped};
    bool keepAfterStop = false; // resident: stays listed when it ends or is stopped
    bool songSpecific = false;
    bool printNewVariablesInConsole = false;
    // Whether the caller that started it may run privileged commands: the commands it runs
    // are judged by that, as they run, with their variables read (a script button clicked
    // by an OSC peer without the permission). Children and copies keep it.
    bool privilegedAllowed = true;
    std::vector<ForLoopRecord> forLoops;
    std::vector<WhileLoopRecord> whileLoops;
    std::vector<IfRecord> ifStack;
    // Targets of the waits for the next bar or beat that name none, by action index:
    // computed when the wait is first reached and kept while it is retried.
    QHash<int32_t, float> waitTargets;
    std::vector<FunctionEntry> functions;
    QString namespaceString;       // the entries of namespaceStack joined ("a::b::")
    QStringList namespaceStack;    // one entry per open namespace: its name and "::"
    int32_t concurrencyMode = 0;   // a trigger while running: 0 another instance, 1 ignored, 2 rewind
    std::atomic<int32_t> flags{0}; // Flag bits
    // How many scripts this one runs under: 0 for one started from outside any script, one
    // more than the script whose step started it and ran it at once (its caller, parent or
    // spawner, or the script whose command loaded it). Bounded by maximumScriptNesting.
    int32_t nesting = 0;
    // The tree the script runs in (scripttree.h): its own until it starts, then its
    // starter's, or a new one when it starts outside any script. countedInTree while the
    // tree counts it among its listed scripts (from its start until it ends or goes).
    std::shared_ptr<ScriptTree> tree;
    bool countedInTree = false;
    bool listed = false;        // in the engine's list; under scriptEngineMutex
    MyScript* parent = nullptr; // the caller a child runs for; a function body's defining script
    MyScript* child = nullptr;  // the child this script waits for
    QStringList loadedFiles;    // files read to their end by the load in progress
    QString fileName;           // the name as passed to the loader
    QString sourceFileName;     // the file being read, for messages and "$scriptFileName"
    QString scriptName;         // display name
    QString arguments;          // the argument line of the last run or of a link
    QString defaultDir;
    QString currentDir; // absolute folder of the loaded file; children's names resolve against it
    bool useMidiEventAsArguments = true;
    ShortcutEntry* shortcutEntry = nullptr;
    int32_t whileSkipDepth = -1; // while level whose body is skipped; -1 none
    int32_t forSkipDepth = -1;   // for level whose body is skipped; -1 none
    bool collectingFunction = false;
    bool isFunction = false;
    bool stopReading = false; // skipIfAlreadyLoaded: the rest of the current file is skipped
    int32_t lineNumber = 0;   // the line being read
    std::vector<SourceLine> sourceLines;
    QStringList openedFiles;
    ScriptVariableList aliases;
    ScriptVariableList variables;
    int32_t loadNesting = 0; // depth of loadScript directives in the load in progress
    // What the load in progress read, and whether it passed filesPerLoad or bytesPerLoad
    // (the rest of it is not read, and it fails).
    int32_t filesReadInLoad = 0;
    qint64 bytesReadInLoad = 0;
    bool loadRefused = false;
    bool includeDepthReported = false; // the load told of an include beyond includeLimit
    // A dialog or a program the current action waits for, away from the stepping (see
    // scriptawait.h); null when none.
    std::shared_ptr<ScriptPendingWork> pendingWork;

    // The program of a script that has none.
    static std::shared_ptr<const ScriptActions> emptyProgram();

private:
    void registerGetters();
    void readLines(const QByteArray& content);
    void reportUnreadableFile(const QString& path, const QStringList& tried) const;
    bool admitRead(const QString& path, qint64 size);
    void releaseVariables();
    void includeFile(const std::string& line);
    bool beginFunction(const std::vector<std::string>& tokens);
};
