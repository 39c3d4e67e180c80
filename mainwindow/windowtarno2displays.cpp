// What the refresh timer shows on the transport bar and in the title: the bar, beat and
// clock displays, the transport buttons' states, the count-in displays, the window title,
// and the small display services scripts call.
#include "mainwindow/windowtarno2.h"

#include "app/callerpermission.h"
#include "app/messagelog.h"
#include "app/modalloops.h"
#include "app/myqdialog.h"
#include "dialogs/dialogrecorder.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/displaytexts.h"
#include "mainwindow/windowtarno2form.h"

#include <QFileInfo>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

enum TransportButtonCache {
    playCache,
    recordCache,
    stopCache,
    alwaysOnCache,
    muteCache,
    playIconCache,
    recordIconCache
};

constexpr int maxCountInShown = 99;

// setChecked only on a change, so that a button the user is pressing is not fought.
void setCheckedCached(QPushButton* button, bool checked, bool& cached)
{
    if (!button || cached == checked)
        return;
    cached = checked;
    button->setChecked(checked);
}

void showCountCached(QLCDNumber* display, int count)
{
    if (display && display->intValue() != count)
        display->display(count);
}

} // namespace

void WindowTarno2::updateTimeDisplay(double beats, bool countInShown)
{
    const Song& song = songInfo;
    const bool countIn = countInShown && song.running;
    const int countInLength =
        song.recording ? song.nbMetronomeTickBeforeStartRecording : song.nbMetronomeTickBeforeStartPlaying;
    const BarAndBeat shown = barAndBeat(beats, song.numerator, countIn, song.countInStartTick, countInLength);
    // The refresh timer asks many times for the same time while the song stands: the texts
    // are made only when what they show changed.
    const double seconds = song.tempo > 0.0 ? beats * 60.0 / song.tempo : shownTime.seconds;
    if (shown.bar == shownTime.bar && shown.beat == shownTime.beat && seconds == shownTime.seconds)
        return;
    // The clock's hundredths change faster than a screen shows them: while the song plays
    // (its time running as fast as the wall clock's, or slower), the displays change when
    // its time moved by a frame of the looper view's display or the bar or beat changed.
    // Standing, they show each change.
    const bool sameBeat = shown.bar == shownTime.bar && shown.beat == shownTime.beat;
    if (song.running && sameBeat && looperView
        && std::fabs(seconds - shownTime.seconds) * 1000.0 < looperView->framePeriodMs())
        return;
    shownTime = {shown.bar, shown.beat, seconds};
    if (ui->barLcdNumber)
        ui->barLcdNumber->display(shown.bar);
    if (ui->beatLcdNumber)
        ui->beatLcdNumber->display(shown.beat);
    if (ui->labelStandardTime && song.tempo > 0.0)
        ui->labelStandardTime->setText(clockText(seconds));
}

// Besides the buttons, the engine's faults are told, the master tape grows and the
// message log's lines move on to the console. (The scripts the engine block starts run on
// the script thread.)
void WindowTarno2::updateTransportButtons()
{
    reportEngineFaults();
    forwardParameterChangesToControllers();
    serveWindowTransportRequests();
    prepareMasterTapeRoom();
    showTransportButtonStates();
    drainMessageQueue();
    if (looperView && looperView->totalRowsHeight != lastTotalRowsHeight) {
        lastTotalRowsHeight = looperView->totalRowsHeight;
        adjustLooperSliders();
    }
}

void WindowTarno2::showTransportButtonStates()
{
    const Song& song = songInfo;
    std::array<bool, 8>& cache = transportButtonStates;
    setCheckedCached(ui->playPauseButton,
                     (song.running && !song.recording) || (song.paused && !song.pausedWhileRecording),
                     cache[playCache]);
    setCheckedCached(ui->recordButton, song.recording || (song.paused && song.pausedWhileRecording),
                     cache[recordCache]);
    setCheckedCached(ui->stopButton, song.paused, cache[stopCache]);
    if (!transportIconsShown || cache[playIconCache] != song.running) {
        cache[playIconCache] = song.running;
        if (ui->playPauseButton)
            ui->playPauseButton->setIcon(song.running ? pauseIcon : playIcon);
    }
    if (!transportIconsShown || cache[recordIconCache] != song.recording) {
        cache[recordIconCache] = song.recording;
        if (ui->recordButton)
            ui->recordButton->setIcon(song.recording ? recordOnIcon : recordIcon);
    }
    transportIconsShown = true;
    for (QPushButton* button : {ui->rewindButton, ui->rewindAllButton}) {
        if (button)
            button->setChecked(false);
    }
    setCheckedCached(ui->metronomeAlwasyOnButton, song.recordMetronomeAlwaysOn, cache[alwaysOnCache]);
    if (metronomeRecordChain)
        setCheckedCached(ui->metronomeMuteButton, metronomeAllSongsVolume == 0.0f, cache[muteCache]);
    updateCountInDisplay();
}

// The refresh timer calls this too, so that every way the counts change (a song opened,
// a new song, scripts, OSC) shows; only a changed count repaints.
void WindowTarno2::updateCountInDisplay()
{
    const Song& song = songInfo;
    showCountCached(ui->lcdMetronomePreRecord, std::min(song.nbMetronomeTickBeforeStartRecording, maxCountInShown));
    showCountCached(ui->lcdMetronomePrePlay, std::min(song.nbMetronomeTickBeforeStartPlaying, maxCountInShown));
}

// --- The title ---

void WindowTarno2::updateWindowTitle()
{
    const QString& path = songInfo.songFilename;
    const QString dataPrefix = dataFolder + QLatin1Char('/');
    setMainWindowTitle(path.startsWith(dataPrefix) ? QStringLiteral("./") + path.mid(dataPrefix.size()) : path);
    QString title = QFileInfo(path).completeBaseName();
    if (chordsViewer && !chordsViewer->songTitle.isEmpty() && chordsViewer->songTitle != QStringLiteral("New")) {
        title = chordsViewer->songTitle;
        if (!chordsViewer->songAuthor.isEmpty())
            title += QStringLiteral(" - ") + chordsViewer->songAuthor;
    }
    if (ui->tabWidgetMain) {
        ui->tabWidgetMain->title = title;
        ui->tabWidgetMain->update();
    }
}

void WindowTarno2::setMainWindowTitle(const QString& path)
{
    setWindowTitle(windowTitleText(path, songInfo.modified, songInfo.modifiedSinceAutosave));
}

// --- Services for scripts ---

void WindowTarno2::toggleDebugMode()
{
    debugMode = !debugMode;
    logMessage(QStringLiteral("Debug mode = %1").arg(int(debugMode)), false);
    if (ui->labelInformation)
        ui->labelInformation->setText(debugMode ? QStringLiteral("Debug mode On") : QStringLiteral("Debug mode Off"));
}

// A message box an OSC peer asks for counts against its connection's share: one blocking
// box at a time per connection, a bounded number of other message windows in all.
void WindowTarno2::showMessageDialog(const QString& text, bool blocking)
{
    const QObject* source = servedOscConnection;
    if (blocking ? !messageBoxBudget.mayOpenBlocking(source) : !messageBoxBudget.mayOpenWindow()) {
        logMessage(blocking ? QStringLiteral("A blocking message box is refused: its OSC connection has one open already")
                            : QStringLiteral("A message window is refused: %1 are open already")
                                  .arg(MessageBoxBudget::maxOpenWindows),
                   true);
        return;
    }
    auto* dialog = new MyQDialog(this);
    dialog->setWindowTitle(QStringLiteral("Message"));
    dialog->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(15, 15, 15, 15);
    auto* label = new QLabel(text, dialog);
    label->setWordWrap(true);
    label->setContentsMargins(5, 5, 5, 10);
    layout->addWidget(label);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    if (blocking) {
        messageBoxBudget.blockingOpened(source);
        {
            // The box's loop serves other callers, each judged on its own.
            const EventLoopPermissionScope permission;
            runModal(*dialog);
        }
        messageBoxBudget.blockingClosed(source);
        delete dialog;
        return;
    }
    messageBoxBudget.windowOpened();
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        messageBoxBudget.windowClosed();
        dialog->deleteLater();
    });
    dialog->show();
}

void WindowTarno2::showLiveAudioRecorder(int mode, int x, int y, int width, int height)
{
    if (!liveRecorderDialog)
        liveRecorderDialog = new DialogRecorder(this);
    liveRecorderDialog->raise();
    liveRecorderDialog->show();
    if (mode > 0)
        liveRecorderDialog->setCompactView(mode);
    if (x != 0 || y != 0)
        liveRecorderDialog->move(x, y);
    if (width != 0 && height != 0)
        liveRecorderDialog->setCompactSize(width, height);
}
