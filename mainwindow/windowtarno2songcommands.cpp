// The transport, tempo, song settings, metronome and view commands of scripts, OSC and
// QML, with the commands that open and save songs and recall presets.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "commands/commandcall.h"
#include "commands/commandpaths.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "preferences/dialogpreferences.h"
#include "script/scriptkeywords.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <array>

namespace {

// The metronome makes one loop per tick: a count stays within what a song may hold, as
// when a song document is read.
int32_t tickCount(const CommandCall& call, int32_t largest)
{
    // A negative argument becomes 0 and one above the limit becomes the limit, so a script is
    // never refused here: with a limit of 16, -3 gives 0 and 40 gives 16.
    return std::clamp(call.integer(0), 0, largest);
}

} // namespace

// Returns true for every code it knows, even when the argument was out of range and nothing
// changed. False therefore means only that neither this switch nor the metronome and grid switches
// behind it know the code.
bool WindowTarno2::runSongCommand(CommandCall& call)
{
    Song& song = songInfo;
    switch (call.code()) {
    case scriptCode("armRecord"): {
        const QMutexLocker locker(&engineMutex);
        // Only an explicit 0 disarms, and only outside looper mode 2. A call without arguments
        // arms, and in mode 2 even a 0 arms.
        song.recordArmed = !(call.count() > 0 && call.number(0) == 0.0f && looperMode != 2);
        return true;
    }
    case scriptCode("setBar"):
        // Bars count from 1 and ticks from 0, so with a numerator of 4, bar 3 becomes (3 - 1) * 4
        // = tick 8. The subtraction is done in double to keep fractional bars precise.
        setTick((double(call.number(0)) - 1.0) * song.numerator, true);
        {
            // The lock covers only the update of the position in the bar: setTick has already
            // returned when it is taken, and the inner block releases it before the command ends.
            const QMutexLocker locker(&engineMutex);
            song.updatePositionInBar();
        }
        return true;
    case scriptCode("setStartBar"): {
        const QMutexLocker locker(&engineMutex);
        // Uses the same conversion as setBar, but only stores the start position and leaves the
        // current tick where it is.
        song.startTick = (double(call.number(0)) - 1.0) * song.numerator;
        return true;
    }
    // The song keeps its signature. The change can still be refused further down, for its memory
    // needs for example, and the command returns true all the same.
    case scriptCode("setTempo"):
        setTempo(call.number(0), true, true);
        return true;
    case scriptCode("getTempo"):
        call.storeTempo(0, song.tempo);
        return true;
    case scriptCode("setMainVolume"):
        setMainVolume(call.number(0));
        return true;
    case scriptCode("getMainVolume"):
        call.storeNumber(0, float(song.mainVolume));
        return true;
    case scriptCode("getVolumeSliderMaxValue"):
        // The result goes into the first argument, so a call without arguments stores nothing.
        if (call.count() != 0)
            call.storeNumber(0, MyVolumeSlider::maxGain());
        return true;
    case scriptCode("setFreeTempoMode"):
        // Only exactly 1 turns the mode on. Any other number, 2 included, turns it off.
        song.computeTempoFromFirstRecordLoop = call.number(0) == 1.0f;
        return true;
    case scriptCode("setFreeTempoLowerLimit"):
        song.freeTempoLowerLimit = call.number(0);
        return true;
    case scriptCode("setClearAllLoopsAtStartRecordBar1"):
        clearAllLoopsAtStartRecordBar1 = call.flag(0);
        return true;
    case scriptCode("setMasterTapeContinousRecording"):
        masterTapeContinuousRecording = call.flag(0);
        return true;
    case scriptCode("setMidiPreRecordBar"):
        // Accepts 0 to 1 bar, both ends included. A value outside leaves the earlier setting in
        // place, without a message.
        if (call.number(0) >= 0.0f && call.number(0) <= 1.0f) {
            const QMutexLocker locker(&engineMutex);
            song.setMidiPreRecordBars(call.number(0));
        }
        return true;
    case scriptCode("setAutoSavePeriod"):
        setAutoSavePeriodCommand(call);
        return true;
    case scriptCode("setBufferTransitionWidth"):
        // A negative width is stored as 0.
        bufferTransitionWidth = std::max(call.number(0), 0.0f);
        return true;
    case scriptCode("loadSong"):
        loadSongCommand(call);
        return true;
    case scriptCode("saveSong"):
        // Without a name nothing is saved. An empty path from fileInsideFolder also ends the
        // command without saving.
        if (call.count() > 0) {
            const QString path =
                fileInsideFolder(dataFolder, QStringLiteral("Songs"), call.text(0), QStringLiteral("saveSong"));
            if (!path.isEmpty())
                saveSong(path, true, true, true);
        }
        return true;
    case scriptCode("loadPreset"):
        loadPreset(call.text(0));
        return true;
    case scriptCode("setLooperMode"):
        setLooperMode(call.integer(0), call.integer(1) != 0);
        return true;
    case scriptCode("resetLooperMode"):
        resetLooperMode();
        return true;
    default:
        // The grid commands are tried only when the metronome switch has returned false, so a code
        // handled there is not run twice.
        return runMetronomeCommand(call) || runGridCommand(call);
    }
}

// Volumes go through their setters, while flags, counts and file names are written straight into
// the song. False lets runSongCommand try the grid commands next.
bool WindowTarno2::runMetronomeCommand(CommandCall& call)
{
    Song& song = songInfo;
    switch (call.code()) {
    case scriptCode("setMetronomeVolume"):
        setMetronomeVolume(call.number(0), true);
        return true;
    case scriptCode("setMetronomeAllSongsVolume"):
        setMetronomeAllSongsVolume(call.number(0), true);
        return true;
    case scriptCode("setMetronomeAlwaysOnPlay"):
        // As with the free tempo mode, only exactly 1 counts as on.
        song.playMetronomeAlwaysOn = call.number(0) == 1.0f;
        return true;
    case scriptCode("setMetronomeAlwaysOnRecord"):
        song.recordMetronomeAlwaysOn = call.number(0) == 1.0f;
        return true;
    case scriptCode("setMetronomeNbTickBeforePlay"):
        // The two counts before the start also refresh the count-in display. The counts after the
        // start, below, only change the song.
        song.nbMetronomeTickBeforeStartPlaying = tickCount(call, Song::maxMetronomeTicksBefore);
        updateCountInDisplay();
        return true;
    case scriptCode("setMetronomeNbTickBeforeRecord"):
        song.nbMetronomeTickBeforeStartRecording = tickCount(call, Song::maxMetronomeTicksBefore);
        updateCountInDisplay();
        return true;
    case scriptCode("setMetronomeNbTickAfterPlay"):
        song.nbMetronomeTickAfterStartPlaying = tickCount(call, Song::maxMetronomeTicksAfter);
        return true;
    case scriptCode("setMetronomeNbTickAfterRecord"):
        song.nbMetronomeTickAfterStartRecording = tickCount(call, Song::maxMetronomeTicksAfter);
        return true;
    case scriptCode("setMetronomeFirstTickFile"):
        song.firstTickFile = call.text(0);
        return true;
    case scriptCode("setMetronomeOtherTicksFile"):
        song.otherTicksFile = call.text(0);
        return true;
    default:
        return false;
    }
}

// Without a looper view these commands are still recognised and return true, but do nothing.
bool WindowTarno2::runGridCommand(CommandCall& call)
{
    switch (call.code()) {
    case scriptCode("addCustomGridLine"):
        // A line needs a bar of at least 1 and a second argument above 0. Otherwise the call is
        // ignored.
        if (looperView && call.number(0) >= 1.0f && call.integer(1) > 0)
            looperView->customGridLines.push_back({call.number(0), call.integer(1), QColor::fromString(call.text(2))});
        return true;
    case scriptCode("removeCustomGridLine"):
        // Bars are floats, so they are matched within 0.001: bar 5 removes every line from about
        // 4.999 to 5.001, duplicates included.
        if (looperView)
            std::erase_if(looperView->customGridLines,
                          [bar = call.number(0)](const MyQOpenGLWidget::CustomGridLine& line) {
                              return line.bar >= bar - 0.001f && line.bar <= bar + 0.001f;
                          });
        return true;
    case scriptCode("removeAllCustomGridLines"):
        if (looperView)
            looperView->customGridLines.clear();
        return true;
    case scriptCode("setGridLinesVisibility"):
        if (looperView) {
            // The flags are stored first, so that the update which follows already finds the new
            // ones.
            looperView->gridFlags = call.integer(0);
            looperView->updateGridVisibility();
        }
        return true;
    default:
        return false;
    }
}

void WindowTarno2::setAutoSavePeriodCommand(CommandCall& call)
{
    const float period = call.number(0);
    // Plain equality is enough here: the values listed in the message, 0.25 and 0.5 included, are
    // exact as floats, so no rounding can make a valid one miss.
    if (std::find(autoSavePeriods.begin(), autoSavePeriods.end(), period) == autoSavePeriods.end()) {
        // The message quotes the argument as text, and the period in use stays as it was.
        logMessage(QStringLiteral("setAutoSavePeriod: invalid value (%1). Valid value: -1, 0.25, 0.5, 1, 5, 10, 15, "
                                  "30, 60")
                       .arg(call.text(0)),
                   true);
        return;
    }
    autoSavePeriod = period;
    // The dialog reads the settings again after the new period is stored. If no dialog exists
    // there is nothing to refresh.
    if (preferencesDialog)
        preferencesDialog->loadGeneralSettings();
}

// Songs are plain names inside "Songs"; a missing one is reported unless quiet.
void WindowTarno2::loadSongCommand(CommandCall& call)
{
    const QString path =
        fileInsideFolder(dataFolder, QStringLiteral("Songs"), call.text(0), QStringLiteral("loadSong"));
    if (path.isEmpty())
        return;
    // A folder of that name fails this test too. The check comes before newSong, so that a wrong
    // name leaves the current song open.
    if (!QFileInfo(path).isFile()) {
        // A fourth argument other than 0 is the quiet request. It drops only the message; the load
        // is given up either way.
        if (call.integer(3) == 0) {
            const QString line = QStringLiteral("ERROR! loadSong command. File does not exist: ") + call.text(0);
            // The line is passed as an argument to "%s", because a percent sign in a song name
            // would otherwise be read as a format.
            qDebug("%s", qUtf8Printable(line));
            logMessage(line);
        }
        return;
    }
    refreshBrowsers();
    // The song is opened only if newSong returns true. The last argument of openSong is true only
    // when the third and fourth arguments of the command are both 0.
    if (newSong(call.integer(1) != 0))
        openSong(path, true, call.number(2) == 0.0f && call.number(3) == 0.0f);
}
