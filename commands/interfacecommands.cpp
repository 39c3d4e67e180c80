// The interface, lyrics and chords, playlist and live-recorder commands of scripts, OSC
// and QML: texts and messages, widgets shown and hidden, QML surfaces, the log console,
// the chords viewer, the shown playlist and the live recorder. They all show or read
// widgets, so they run on the GUI thread.
#include "app/messagelog.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "dialogs/dialogrecorder.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "remote/interfacefolders.h"

#include <QDir>

#include <algorithm>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

const QString commandReferenceAddress = QStringLiteral("https://cadenzio.org/scripting");

// A size or scale factor of a text.
constexpr Rule scaleArgument()
{
    return Rule::number(0.0, 100.0);
}

// A line of print shows only where someone reads it; errors follow the error switch.
void print(CommandHost& host, CommandCall& call)
{
    const QString text = call.joinedTexts();
    // The test is case-sensitive and finds the word anywhere: "ERROR: no loop" follows the error
    // switch, "error: no loop" follows isScriptOutputShown.
    const bool shown =
        text.contains(QStringLiteral("ERROR")) ? messageLog().printingError.load() : host.isScriptOutputShown();
    if (!shown)
        return;
    // The text is passed as an argument, not as the format, so a percent sign written by a script
    // is printed as it stands.
    qInfo("%s", qUtf8Printable(text));
    logMessage(text);
}

// Serves both message box commands: the flag handed to the host is true for
// printInBlockingMessageBox and false for printInMessageBox. A call whose joined text is empty
// opens no box.
void showMessage(CommandHost& host, CommandCall& call)
{
    if (const QString text = call.joinedTexts(); !text.isEmpty())
        host.showMessageDialog(text, call.code() == scriptCode("printInBlockingMessageBox"));
}

// An OSC peer may open only the interfaces of the two Interfaces folders: a path of its
// choosing could load any QML file, and QML runs code.
void launchQmlInterface(CommandHost& host, CommandCall& call)
{
    if (call.count() == 0)
        return;
    // The command's name only chooses which folder a relative path is joined to: "a.qml" becomes
    // that folder, a slash and "a.qml". An absolute path is used unchanged by both commands.
    const bool factory = call.code() == scriptCode("launchFactoryQmlInterface");
    const InterfaceFolders folders = host.interfaceFolders();
    QString path = call.text(0);
    if (!QDir::isAbsolutePath(path))
        path = interfacesFolderPath(folders, factory) + QLatin1Char('/') + path;
    // OSC addresses on the call mark it as coming from a peer; other calls skip this test. It runs
    // on the joined path, so a relative name holding ".." is judged in its final form. Either
    // folder will do, whichever of the two commands was sent.
    if (!call.oscAddresses().isEmpty() && !isInsideInterfacesFolders(folders, path)) {
        logMessage(QStringLiteral("OSC: %1 is refused: %2 is not inside an Interfaces folder")
                       .arg(QString::fromUtf8(call.action().commandName), path),
                   true);
        return;
    }
    // Missing arguments get defaults: a call with only "a.qml" runs with mode 1, factor 1.0 and
    // the name "a.qml".
    const int mode = call.count() >= 2 ? call.integer(1) : 1;
    const float factor = call.count() >= 3 ? call.number(2) : 1.0f;
    // The fallback for the fourth argument is a0 as the caller wrote it, not the joined path.
    host.launchQmlInterface(path, call.count() >= 4 ? call.text(3) : call.text(0), mode, factor);
}

// Arguments a0 to a3 are the variables that receive the answers, a4 is the bar asked about and a5
// an optional number that defaults to 0.
void getKaraokeInfo(CommandHost& host, CommandCall& call)
{
    // Five arguments are the least that include the bar; with fewer nothing is stored.
    if (call.count() <= 4)
        return;
    QString section, chordsLine, lyricsLine;
    int position = 0;
    host.getKaraokeInfo(section, chordsLine, lyricsLine, position, call.number(4),
                        call.count() > 5 ? call.integer(5) : 0);
    // All four variables are written on each call that gets this far; whatever the host leaves
    // untouched arrives as an empty text or 0.
    call.storeText(0, section);
    call.storeText(1, chordsLine);
    call.storeText(2, lyricsLine);
    call.storeInteger(3, position);
}

// Runs use on the chord sheet; without one these commands do nothing.
template <typename Use>
void withChordSheet(CommandHost& host, Use use)
{
    // A query that finds no sheet stores nothing, so a script gets no sign other than its variable
    // not being written.
    if (ChordsViewer* sheet = host.commandChordsViewer())
        use(*sheet);
}

// The index of the symbol comes last, as a3, after the three variables for text, duration and
// visibility.
void getSongSymbol(CommandHost& host, CommandCall& call)
{
    withChordSheet(host, [&](ChordsViewer& sheet) {
        // The sheet fills plain locals first because the call stores other types: the double is
        // narrowed to float and the bool becomes 1 or 0.
        QString text;
        double duration = 0.0;
        bool visible = false;
        sheet.getSongSymbol(call.integer(3), text, duration, visible);
        call.storeText(0, text);
        call.storeNumber(1, float(duration));
        call.storeInteger(2, visible ? 1 : 0);
    });
}

// Runs use on the live recorder's dialog once it has been shown.
template <typename Use>
void withLiveRecorder(CommandHost& host, Use use)
{
    if (DialogRecorder* recorder = host.commandLiveRecorder())
        use(*recorder);
}

// Each row gives a command's name, the thread it runs on, its access, the rules for its arguments
// and its handler; withRest lets the last rule cover a list of open length. Rows marked any touch
// only the message log and its time stamps, while the gui rows work through the host. Handlers
// index arguments from 0 and test count() where a missing one matters. Playlist positions start at
// 1 for scripts: getSongFromPlaylist passes a1 - 1 to the host, so 1 asks for index 0.
const CommandDeclaration interfaceCommands[] = {
    command("help", any, open, arguments(),
            [](CommandHost&, CommandCall&) {
                logMessage(QStringLiteral("See \n") + commandReferenceAddress
                           + QStringLiteral("\nfor a list of script commands"));
            }),
    command("hideWidget", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // A call without a name does nothing; showWidget follows the same rule.
                if (call.count() > 0)
                    host.hideWidgetByName(call.text(0));
            }),
    command("launchFactoryQmlInterface", gui, privileged,
            arguments(Rule::name(), countArgument(), scaleArgument(), Rule::name()), launchQmlInterface),
    command("launchQmlInterface", gui, privileged,
            arguments(Rule::name(), countArgument(), scaleArgument(), Rule::name()), launchQmlInterface),
    command("print", gui, open, withRest(arguments(), Rule::text()), print),
    command("printInBlockingMessageBox", gui, open, withRest(arguments(), Rule::text()), showMessage),
    command("printInInformationLabel", gui, open, withRest(arguments(), Rule::text()),
            [](CommandHost& host, CommandCall& call) { host.setStatusText(call.joinedTexts()); }),
    command("printInMessageBox", gui, open, withRest(arguments(), Rule::text()), showMessage),
    command("printTemporaryMessage", gui, open, arguments(Rule::text(), Rule::number(0.0, 3600.0), scaleArgument()),
            [](CommandHost& host, CommandCall& call) {
                // Seconds become milliseconds: 3 gives 3000. The clamp must come before the
                // conversion to unsigned, where -1 would turn into 4294967295. The largest value
                // the rule names, 3600, gives 3600000, which fits.
                host.showTemporaryMessage(call.text(0), uint32_t(std::max(call.integer(1), 0)) * 1000u,
                                          call.count() >= 3 ? call.number(2) : 1.0f, 1.0f);
            }),
    command("setLogConsoleFont", gui, open, arguments(Rule::name(), Rule::number(0.0, 200.0)),
            [](CommandHost& host, CommandCall& call) {
                // A size below 2 is handed over as 0: 12 stays 12, 1.5 becomes 0.
                host.setLogConsoleFont(call.text(0), call.number(1) >= 2.0f ? call.integer(1) : 0);
            }),
    command("setTimeStampOff", any, open, arguments(), [](CommandHost&, CommandCall&) { logTimeStamps = false; }),
    command("setTimeStampOn", any, open, arguments(), [](CommandHost&, CommandCall&) { logTimeStamps = true; }),
    command("setUserArgs", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // Without a looper view the text is dropped.
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->setTypedText(call.text(0));
            }),
    command("showErrorAndLogConsole", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) { host.showErrorConsole(true); }),
    command("showWidget", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                if (call.count() > 0)
                    host.showWidgetByName(call.text(0));
            }),

    // --- Lyrics and chords, playlists ---

    command("addSongLine", gui, open, arguments(Rule::text(), countArgument()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { sheet.addSongLine(call.text(0), call.integer(1)); });
            }),
    command("getChordNameAtBar", gui, open, arguments(Rule::name(), barArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The engine is asked directly, not through withChordSheet, so a0 is stored on
                // every call.
                call.storeText(0, host.commandEngine().chordAtBar(call.number(1)));
            }),
    command("getKaraokeInfo", gui, open,
            arguments(Rule::name(), Rule::name(), Rule::name(), Rule::name(), barArgument(), countArgument()),
            getKaraokeInfo),
    command("getNbOfSongsInPlaylist", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { call.storeInteger(0, host.playlistSongCount()); }),
    command("getSongBarBetweenChords", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                // Read straight from the sheet's field, whereas the matching command writes
                // through a setter that may refuse; reading back after a write shows whether the
                // value was taken.
                withChordSheet(host, [&](ChordsViewer& sheet) { call.storeNumber(0, float(sheet.barBetweenChords)); });
            }),
    command("getSongFirstChordPosition", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { call.storeNumber(0, float(sheet.firstChordBar)); });
            }),
    command(
        "getSongFromPlaylist", gui, open, arguments(Rule::name(), countArgument()),
        [](CommandHost& host, CommandCall& call) { call.storeText(0, host.getSongFromPlaylist(call.integer(1) - 1)); }),
    command("getSongSymbol", gui, open, arguments(Rule::name(), Rule::name(), Rule::name(), countArgument()),
            getSongSymbol),
    command("getSongTextScaleFactor", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { call.storeNumber(0, float(sheet.textScale)); });
            }),
    // The sheet refuses values that are no usable bar, duration or scale.
    command("setSongBarBetweenChords", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { sheet.setBarBetweenChords(call.number(0)); });
            }),
    command("setSongFirstChordPosition", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { sheet.setFirstChordBar(call.number(0)); });
            }),
    command("setSongSymbol", gui, open, arguments(countArgument(), Rule::text(), barArgument(), Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                // Here the index comes first, unlike getSongSymbol, which takes it last.
                withChordSheet(host, [&](ChordsViewer& sheet) {
                    sheet.setSongSymbol(call.integer(0), call.text(1), call.number(2), call.flag(3));
                });
            }),
    command("setSongTextScaleFactor", gui, open, arguments(scaleArgument()),
            [](CommandHost& host, CommandCall& call) {
                withChordSheet(host, [&](ChordsViewer& sheet) { sheet.setTextScale(call.number(0)); });
            }),

    // --- The live recorder ---

    command("controlLiveAudioRecorder", gui, open, arguments(Rule::name(), Rule::number(-1.0e6, 1.0e6)),
            [](CommandHost& host, CommandCall& call) {
                withLiveRecorder(host, [&](DialogRecorder& recorder) {
                    // A false result means that the recorder does not know the action; the message
                    // names it so that a misspelt script can be found.
                    if (!recorder.executeCommand(call.text(0), call.number(1)))
                        logMessage(QStringLiteral("controlLiveAudioRecorder: action not supported - ") + call.text(0),
                                   true);
                });
            }),
    command("selectLiveAudioRecorderOutputs", gui, open, withRest(arguments(countArgument()), Rule::name()),
            [](CommandHost& host, CommandCall& call) {
                withLiveRecorder(host, [&](DialogRecorder& recorder) {
                    // a0 is a number and each further argument is one output name, so the list may
                    // have any length.
                    recorder.selectOutputs(call.integer(0), call.textsFrom(1));
                });
            }),
    command("setLiveAudioRecorderDuration", gui, open, arguments(Rule::number(0.0, 1.0e6)),
            [](CommandHost& host, CommandCall& call) {
                withLiveRecorder(host, [&](DialogRecorder& recorder) { recorder.setDuration(call.number(0)); });
            }),
    command("showLiveAudioRecorder", gui, open,
            arguments(countArgument(), countArgument(), countArgument(), countArgument(), countArgument()),
            [](CommandHost& host, CommandCall& call) {
                host.showLiveAudioRecorder(call.integer(0), call.integer(1), call.integer(2), call.integer(3),
                                           call.integer(4));
            }),
};

} // namespace

std::span<const CommandDeclaration> interfaceCommandDeclarations()
{
    // The span points into the static table and copies nothing; the table lives as long as the
    // program.
    return interfaceCommands;
}
