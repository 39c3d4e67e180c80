#pragma once

#include "model/song.h"
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

class CommandCall;
class CommandHost;

// Where a command runs. The dispatcher sees to it for every caller (scripts, OSC, QML,
// MIDI, keys), so a handler never asks which thread it is on.
enum class CommandThread : uint8_t {
    // The GUI thread: widgets, dialogs, the looper view, undo records, QML, sockets the
    // GUI thread owns. From another thread the command is queued there and answers
    // nothing to its caller.
    gui,
    // Any thread but the audio thread, with engineMutex held for the whole command: it
    // reads or writes what the audio block reads (loops, markers, chains, the song's
    // settings), so its look-ups and its writes are one step the block cannot split.
    engine,
    // Any thread, no lock: the command touches nothing the block or the GUI owns (text
    // functions, the caller's variables, objects guarded by a lock of their own).
    any,
    // A worker thread: the command waits for a program. From the GUI thread it is handed
    // to a worker and answers nothing to its caller; a script waits for it on a worker.
    aside,
};

// Privileged commands run programs, load or name scripts, QML, songs or chains, write
// files or settings, send raw bytes to devices or restart the driver: an OSC peer may
// send them only over a connection that allows it.
enum class CommandAccess : uint8_t { open, privileged };

// What one argument may hold. Numbers arrive as the action carries them (a text that is
// no number reads as 0); texts are checked as they are, before any command or loop sees
// them.
struct ArgumentRule {
    enum class Kind : uint8_t {
        text,       // free text (messages, variable values): any characters, bounded length
        name,       // a name or id (loop, chain, marker, device, key, colour): one short line
        number,     // a finite number within [low, high]
        flag,       // a finite number; true when not 0
        plainFile,  // a plain file name inside the folder of the user folder named by folder
        scriptFile, // a script file name inside the Scripts folders (and the song's folder)
    };

    Kind kind = Kind::text;
    double low = 0.0;
    double high = 0.0;
    const char* folder = nullptr;

    static constexpr ArgumentRule text() { return {Kind::text}; }
    static constexpr ArgumentRule name() { return {Kind::name}; }
    static constexpr ArgumentRule number(double low, double high) { return {Kind::number, low, high}; }
    static constexpr ArgumentRule flag() { return {Kind::flag}; }
    static constexpr ArgumentRule fileIn(const char* folder) { return {Kind::plainFile, 0.0, 0.0, folder}; }
    static constexpr ArgumentRule scriptFile() { return {Kind::scriptFile}; }
};

// The rules of a command's arguments by position. The form applies to an action with
// exactly forCount arguments, or to any count when forCount is -1; arguments past the
// listed rules follow rest.
struct ArgumentForm {
    int forCount = -1;
    std::array<ArgumentRule, MyScriptAction::maxArguments> rules{};
    int ruleCount = 0;
    ArgumentRule rest = ArgumentRule::text();
};

// What a command that runs other commands reaches (a registered command by key or id,
// a learned MIDI assignment, a script): the dispatcher judges the caller's permission
// and the thread by it rather than by the command itself.
struct ReachedCommand {
    bool found = false; // false: it reaches nothing and runs as declared
    CommandAccess access = CommandAccess::open;
    bool guiThread = false;
    QString name; // for messages
};

using CommandHandler = void (*)(CommandHost& host, CommandCall& call);
using CommandReach = ReachedCommand (*)(const CommandHost& host, const MyScriptAction& action);

// One command of the dispatcher: its code, where it runs, whether it is privileged, the
// rules of its arguments and its handler. Each family of commands lists its own beside
// their handlers (commands/*commands.cpp).
struct CommandDeclaration {
    int32_t code = 0;
    CommandThread thread = CommandThread::gui;
    CommandAccess access = CommandAccess::open;
    std::array<ArgumentForm, 2> forms{};
    CommandHandler run = nullptr;
    CommandReach reach = nullptr;
    // A running script's step gives way after it (it takes long or changes what other
    // scripts see).
    bool endsStep = false;

    constexpr CommandDeclaration endingStep() const
    {
        CommandDeclaration declaration = *this;
        declaration.endsStep = true;
        return declaration;
    }
    constexpr CommandDeclaration reaching(CommandReach what) const
    {
        CommandDeclaration declaration = *this;
        declaration.reach = what;
        return declaration;
    }
};

// --- Building declarations ---

// The rules of one form, by position: a form for any argument count.
template <typename... Rules>
constexpr ArgumentForm arguments(Rules... rules)
{
    ArgumentForm form;
    ((form.rules[size_t(form.ruleCount++)] = rules), ...);
    return form;
}

// The same for exactly count arguments.
template <typename... Rules>
constexpr ArgumentForm argumentsWhenCount(int count, Rules... rules)
{
    ArgumentForm form = arguments(rules...);
    form.forCount = count;
    return form;
}

// The form for any count whose arguments past the listed ones follow rest.
constexpr ArgumentForm withRest(ArgumentForm form, ArgumentRule rest)
{
    form.rest = rest;
    return form;
}

consteval CommandDeclaration command(std::string_view word, CommandThread thread, CommandAccess access,
                                     ArgumentForm form, CommandHandler run)
{
    return {scriptCode(word), thread, access, {form, ArgumentForm{}}, run};
}

// A command whose arguments take two forms, told apart by their count.
consteval CommandDeclaration command(std::string_view word, CommandThread thread, CommandAccess access,
                                     ArgumentForm first, ArgumentForm second, CommandHandler run)
{
    return {scriptCode(word), thread, access, {first, second}, run};
}

// --- Common ranges ---

// A bar of the song, either way from bar 1 no further than the song reaches.
constexpr ArgumentRule barArgument()
{
    return ArgumentRule::number(-Song::maximumBar, Song::maximumBar);
}

// A gain as the volume commands take it (1 = 0 dB); beyond +40 dB is no mixing level.
constexpr ArgumentRule gainArgument()
{
    return ArgumentRule::number(0.0, 100.0);
}

// A tempo in beats a minute; above the song's maximum it is taken as the maximum.
constexpr ArgumentRule tempoArgument()
{
    return ArgumentRule::number(0.0, 100000.0);
}

// A count or index a command takes as a whole number (the command bounds it further).
constexpr ArgumentRule countArgument(double high = 1.0e9)
{
    return ArgumentRule::number(-1.0e9, high);
}

// A value of 0 to 1 (fades, ratios, normalized parameters).
constexpr ArgumentRule unitArgument()
{
    return ArgumentRule::number(0.0, 1.0);
}

// --- Looking declarations up ---

// Every family's declarations, in code order within a family.
std::span<const CommandDeclaration> loopCommandDeclarations();
std::span<const CommandDeclaration> automationCommandDeclarations();
std::span<const CommandDeclaration> markerCommandDeclarations();
std::span<const CommandDeclaration> chainCommandDeclarations();
std::span<const CommandDeclaration> songCommandDeclarations();
std::span<const CommandDeclaration> midiCommandDeclarations();
std::span<const CommandDeclaration> interfaceCommandDeclarations();
std::span<const CommandDeclaration> systemCommandDeclarations();

// The declaration of a code, or null for a code the dispatcher does not handle (script-
// only codes, codes no word produces, codes out of 1 ... 274). Any thread.
const CommandDeclaration* findCommandDeclaration(int32_t code);

// Why the action's arguments break the declaration's rules ("argument 2 is no finite
// number"), or empty when they keep them. A script file name must lie in one of the
// folders scriptFolders gives (as every load of a script checks it); it is asked only for
// a command that names a script.
QString argumentFault(const CommandDeclaration& declaration, const MyScriptAction& action,
                      const std::function<QStringList()>& scriptFolders);
