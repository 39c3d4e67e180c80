// The transport, tempo, song settings, metronome and view commands of scripts, OSC and
// QML, with the commands that open and save songs and recall presets.
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "commands/commandcall.h"
#include "commands/commanddeclaration.h"
#include "commands/commandhost.h"
#include "commands/commandpaths.h"
#include "engine/enginecontext.h"
#include "engine/metronomefiles.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "model/song.h"
#include "model/songpaths.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace {

using enum CommandThread;
using enum CommandAccess;
using Rule = ArgumentRule;

// The metronome makes one loop per tick: a count stays within what a song may hold, as
// when a song document is read.
int32_t tickCount(const CommandCall& call, int32_t largest)
{
    // With a largest count of 16, for example, -3 becomes 0, 5 stays 5 and 40 becomes 16. The
    // bound must not be negative, as std::clamp needs its limits in order.
    return std::clamp(call.integer(0), 0, largest);
}

Song& songOf(CommandHost& host)
{
    // The reference comes without a lock; setTicksBefore, which writes a count from the GUI
    // thread, takes engineMutex around its own access.
    return host.commandEngine().songInfo;
}

// A grid line's pen width in pixels: no wider than a screen shows.
constexpr Rule penWidthArgument()
{
    // The range starts at zero, but addCustomGridLine adds no line for a width that comes out as
    // zero.
    return Rule::number(0.0, 64.0);
}

// Custom grid lines mark a song's places; more than this is no marking but a flood.
constexpr size_t maxCustomGridLines = 4096;

// A click file named by a plain name is one of the program's sounds, which any caller may
// choose; a path names a file anywhere on the machine, which the song then stores: only a
// privileged caller may.
ReachedCommand namesClickPath(const CommandHost&, const MyScriptAction& action)
{
    // This must stay the same test as in clickFileNamed, so that the access asked for fits the
    // file that is then chosen. The empty result asks for nothing beyond the command's own access.
    if (isPlainFileName(QString::fromUtf8(action.arguments[0])))
        return {};
    return {true, CommandAccess::privileged, false, QStringLiteral("a click file outside the program's sounds")};
}

QString clickFileNamed(CommandHost& host, const CommandCall& call)
{
    const QString name = call.text(0);
    // A plain name is looked up in the factory folder; anything else is taken as a path and passed
    // on unchanged.
    return isPlainFileName(name) ? programSoundFile(host.commandEngine().factoryFolder, name) : name;
}

// A song is an ".xml" document with its side folder named after it: a name typed without
// the suffix gets it.
QString songFileInSongs(CommandHost& host, CommandCall& call, const QString& command)
{
    const QString path = fileInsideFolder(host.userFolder(), QStringLiteral("Songs"), call.text(0), command);
    // "demo" becomes "demo.xml" and "demo.xml" stays as it is. An empty path must stay empty: with
    // the suffix added it would get past the isEmpty tests of loadSong and saveSong.
    return path.isEmpty() || hasXmlSuffix(path) ? path : path + QStringLiteral(".xml");
}

// Songs are plain names inside "Songs"; a missing one is reported unless quiet.
void loadSong(CommandHost& host, CommandCall& call)
{
    const QString path = songFileInSongs(host, call, QStringLiteral("loadSong"));
    if (path.isEmpty())
        return;
    // The check comes before newSong, so a mistyped name leaves the current song open. A folder of
    // that name counts as missing too.
    if (!QFileInfo(path).isFile()) {
        // A fourth argument other than 0 silences the report; the command still ends without
        // loading anything.
        if (call.integer(3) == 0) {
            const QString line = QStringLiteral("ERROR! loadSong command. File does not exist: ") + call.text(0);
            qDebug("%s", qUtf8Printable(line));
            logMessage(line);
        }
        return;
    }
    host.refreshBrowsers();
    // The new song comes first and its answer decides: when newSong returns false, the file is not
    // opened. The last argument of openSong is true only when the third and fourth arguments of
    // the command are both 0, so either one alone turns it off.
    if (host.newSong(call.integer(1) != 0))
        host.openSong(path, true, call.number(2) == 0.0f && call.number(3) == 0.0f);
}

void saveSong(CommandHost& host, CommandCall& call)
{
    // A call without a name saves nothing; it does not fall back to the current song's file.
    if (call.count() == 0)
        return;
    const QString path = songFileInSongs(host, call, QStringLiteral("saveSong"));
    if (!path.isEmpty())
        host.saveSong(path, true, true, true);
}

void setAutoSavePeriod(CommandHost& host, CommandCall& call)
{
    // The declared range of -1 to 60 only bounds the number. Which periods count is the host's
    // decision, so a value such as 7 lies within the range and is left for the host to turn down,
    // which brings the message.
    if (!host.setAutoSavePeriod(call.number(0))) {
        logMessage(QStringLiteral("setAutoSavePeriod: invalid value (%1). Valid value: -1, 0.25, 0.5, 1, 5, 10, 15, "
                                  "30, 60")
                       .arg(call.text(0)),
                   true);
    }
}

void setBar(CommandHost& host, CommandCall& call)
{
    EngineContext& engine = host.commandEngine();
    // Bars count from 1 and ticks from 0: with a numerator of 4, bar 3 gives (3 - 1) * 4 = tick 8,
    // and bar 2.5 gives tick 6. The sum is done in double, so the fraction of a bar is kept.
    engine.setTick((double(call.number(0)) - 1.0) * engine.songInfo.numerator, true);
    // The position in the bar is worked out after the tick has moved. Only this update runs under
    // the lock; setTick is called before it is taken.
    const QMutexLocker locker(&engineMutex);
    engine.songInfo.updatePositionInBar();
}

// The count-in display follows the count.
void setTicksBefore(CommandHost& host, int32_t Song::*count, int32_t value)
{
    {
        // The inner block releases the mutex before the display is updated, so the host's display
        // code does not run while engineMutex is held.
        const QMutexLocker locker(&engineMutex);
        // The member pointer chooses the count, so the commands for playing and for recording
        // share this function.
        songOf(host).*count = value;
    }
    host.updateCountInDisplay();
}

// Each row gives a command's name, the thread its body runs on, who may call it, the rules for its
// arguments and the body itself. The engine rows read and write song and engine fields without a
// lock of their own, so moving one to the GUI thread means taking engineMutex as setTicksBefore
// does. The getters hand back their result by storing it in argument 0.
const CommandDeclaration songCommands[] = {
    command("armRecord", engine, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                // Recording is disarmed only by an explicit 0 while looperMode is not 2. A call
                // without an argument arms it, and so does a 0 in mode 2.
                songOf(host).recordArmed =
                    !(call.count() > 0 && call.number(0) == 0.0f && host.commandEngine().looperMode != 2);
            }),
    command("getMainVolume", engine, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { call.storeNumber(0, float(songOf(host).mainVolume)); }),
    command("getTempo", engine, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { call.storeTempo(0, songOf(host).tempo); }),
    command("getVolumeSliderMaxValue", any, open, arguments(Rule::name()),
            [](CommandHost&, CommandCall& call) {
                // Without an argument there is no place for the result, so nothing is stored.
                if (call.count() != 0)
                    call.storeNumber(0, MyVolumeSlider::maxGain());
            }),
    command("loadPreset", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { host.loadPreset(call.text(0)); }),
    command("loadSong", gui, privileged, arguments(Rule::fileIn("Songs"), Rule::flag(), Rule::flag(), Rule::flag()),
            loadSong),
    command("resetLooperMode", gui, open, arguments(), [](CommandHost& host, CommandCall&) { host.resetLooperMode(); }),
    command("saveSong", gui, privileged, arguments(Rule::fileIn("Songs")), saveSong),
    command("setAutoSavePeriod", gui, privileged, arguments(Rule::number(-1.0, 60.0)), setAutoSavePeriod),
    // The position moves the looper view and the displays with it.
    command("setBar", gui, open, arguments(barArgument()), setBar),
    command("setBufferTransitionWidth", engine, privileged, arguments(Rule::number(-1.0e6, 1.0)),
            [](CommandHost& host, CommandCall& call) {
                // The rule lets negative numbers through and they count as no transition: -5 gives
                // 0, while 0.5 stays 0.5.
                host.commandEngine().bufferTransitionWidth = std::max(call.number(0), 0.0f);
            }),
    command("setClearAllLoopsAtStartRecordBar1", engine, privileged, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                host.commandEngine().clearAllLoopsAtStartRecordBar1 = call.flag(0);
            }),
    command("setFreeTempoLowerLimit", engine, open, arguments(tempoArgument()),
            [](CommandHost& host, CommandCall& call) { songOf(host).freeTempoLowerLimit = call.number(0); }),
    command("setFreeTempoMode", engine, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                // Only exactly 1 turns the mode on; any other number turns it off.
                songOf(host).computeTempoFromFirstRecordLoop = call.number(0) == 1.0f;
            }),
    command("setLooperMode", gui, open, arguments(Rule::number(0.0, 2.0), Rule::flag()),
            [](CommandHost& host, CommandCall& call) { host.setLooperMode(call.integer(0), call.integer(1) != 0); }),
    // The main volume's slider and label follow.
    command("setMainVolume", gui, open, arguments(gainArgument()),
            [](CommandHost& host, CommandCall& call) { host.setMainVolume(call.number(0)); }),
    command("setMasterTapeContinousRecording", engine, privileged, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) {
                // This changes a setting of the engine and not of the song, which is why it goes
                // through commandEngine and not songOf.
                host.commandEngine().masterTapeContinuousRecording = call.flag(0);
            }),
    command("setMidiPreRecordBar", engine, open, arguments(unitArgument()),
            [](CommandHost& host, CommandCall& call) { songOf(host).setMidiPreRecordBars(call.number(0)); }),
    command("setStartBar", engine, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) {
                Song& song = songOf(host);
                // Same counting as in setBar: bar 1 is tick 0, and bar 5 with a numerator of 3 is
                // tick 12. The tick is worked out once, with the numerator in force at the call.
                song.startTick = (double(call.number(0)) - 1.0) * song.numerator;
            }),
    // The tempo display follows.
    command("setTempo", gui, open, arguments(tempoArgument()),
            [](CommandHost& host, CommandCall& call) {
                // A number that tempoFromOutside turns down gives no value, and the tempo then
                // stays as it was. The command's name is passed along to say where the number came
                // from.
                if (const std::optional<double> tempo = Song::tempoFromOutside(call.number(0), QStringLiteral("setTempo")))
                    host.setTempo(*tempo, true, true);
            }),

    // --- The metronome ---

    // The song settings dialog's sliders follow.
    command("setMetronomeVolume", gui, open, arguments(gainArgument()),
            [](CommandHost& host, CommandCall& call) { host.setMetronomeVolume(call.number(0), true); }),
    // A level of the mix, as the metronome's slider and soft mute set it from any
    // controller: open.
    command("setMetronomeAllSongsVolume", gui, open, arguments(gainArgument()),
            [](CommandHost& host, CommandCall& call) { host.setMetronomeAllSongsVolume(call.number(0), true); }),
    command("setMetronomeAlwaysOnPlay", engine, open, arguments(Rule::flag()),
            [](CommandHost& host, CommandCall& call) { songOf(host).playMetronomeAlwaysOn = call.number(0) == 1.0f; }),
    command(
        "setMetronomeAlwaysOnRecord", engine, open, arguments(Rule::flag()),
        [](CommandHost& host, CommandCall& call) { songOf(host).recordMetronomeAlwaysOn = call.number(0) == 1.0f; }),
    // The count-in display follows.
    command("setMetronomeNbTickBeforePlay", gui, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The count is limited before setTicksBefore takes the lock, so engineMutex is
                // held for the assignment alone.
                setTicksBefore(host, &Song::nbMetronomeTickBeforeStartPlaying,
                               tickCount(call, Song::maxMetronomeTicksBefore));
            }),
    command("setMetronomeNbTickBeforeRecord", gui, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                setTicksBefore(host, &Song::nbMetronomeTickBeforeStartRecording,
                               tickCount(call, Song::maxMetronomeTicksBefore));
            }),
    command("setMetronomeNbTickAfterPlay", engine, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                // The counts after the start are written directly: the row runs on the engine's
                // thread, and unlike the counts before the start it asks for no display update.
                // They also have a limit of their own, maxMetronomeTicksAfter.
                songOf(host).nbMetronomeTickAfterStartPlaying = tickCount(call, Song::maxMetronomeTicksAfter);
            }),
    command("setMetronomeNbTickAfterRecord", engine, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                songOf(host).nbMetronomeTickAfterStartRecording = tickCount(call, Song::maxMetronomeTicksAfter);
            }),
    // The tick files are the GUI thread's: it builds the metronome's loops from them.
    command("setMetronomeFirstTickFile", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { songOf(host).firstTickFile = clickFileNamed(host, call); })
        .reaching(namesClickPath),
    command("setMetronomeOtherTicksFile", gui, open, arguments(Rule::name()),
            [](CommandHost& host, CommandCall& call) { songOf(host).otherTicksFile = clickFileNamed(host, call); })
        .reaching(namesClickPath),

    // --- The looper view's grid ---

    command(
        "addCustomGridLine", gui, open, arguments(barArgument(), penWidthArgument(), Rule::name()),
        [](CommandHost& host, CommandCall& call) {
            MyQOpenGLWidget* view = host.commandLooperView();
            // There may be no looper view, and then the call does nothing. A bar before the first
            // or a width that is not positive is dropped without a message, unlike a full list,
            // which is logged.
            if (!view || call.number(0) < 1.0f || call.integer(1) <= 0)
                return;
            // The size is tested before the line is added, so the list can reach 4096 lines and
            // the next call is refused. Removing lines makes room again.
            if (view->customGridLines.size() >= maxCustomGridLines) {
                logMessage(QStringLiteral("addCustomGridLine: the view holds %1 custom grid lines already")
                               .arg(maxCustomGridLines),
                           true);
                return;
            }
            // The bar keeps its fraction, so a line may stand inside a bar, while the width is a
            // whole number. Text that QColor cannot read gives an invalid colour and the line is
            // added all the same. A bar that already has a line gets a second one.
            view->customGridLines.push_back({call.number(0), call.integer(1), QColor::fromString(call.text(2))});
        }),
    command("removeCustomGridLine", gui, open, arguments(barArgument()),
            [](CommandHost& host, CommandCall& call) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    std::erase_if(view->customGridLines,
                                  [bar = call.number(0)](const MyQOpenGLWidget::CustomGridLine& line) {
                                      // Bars are floats, so they are compared with a margin of
                                      // 0.001 on either side: asking for 2.5 removes a line at
                                      // 2.5005 but leaves one at 2.502. Each line within the
                                      // margin goes, duplicates included, and no match leaves the
                                      // list as it was.
                                      return line.bar >= bar - 0.001f && line.bar <= bar + 0.001f;
                                  });
            }),
    command("removeAllCustomGridLines", gui, open, arguments(),
            [](CommandHost& host, CommandCall&) {
                if (MyQOpenGLWidget* view = host.commandLooperView())
                    view->customGridLines.clear();
            }),
    command("setGridLinesVisibility", gui, open, arguments(countArgument()),
            [](CommandHost& host, CommandCall& call) {
                if (MyQOpenGLWidget* view = host.commandLooperView()) {
                    view->gridFlags = call.integer(0);
                    // The update follows the assignment so that it works from the new flags.
                    view->updateGridVisibility();
                }
            }),
};

} // namespace

std::span<const CommandDeclaration> songCommandDeclarations()
{
    // The span refers to the static table and copies nothing; the table lasts until the program
    // ends, so a caller may keep pointers to its declarations.
    return songCommands;
}
