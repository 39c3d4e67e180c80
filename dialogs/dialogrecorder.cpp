/*
 * Records live audio into a loop of its own, plays it back, and hands the take out as a wave file
 * by saving or dragging. Buttons and script commands do not move audio: they set flags and
 * positions that the audio block acts on, and a timer shows the result in the progress bar and
 * labels. A take is either linear, from frame 0 to recordedLength, or wrapped, filling the buffer
 * with its oldest frame at cycleStart; display, seeking and file writing share that rule. The
 * buffer's length follows the duration box and stays fixed during a run.
 */
#include "dialogs/dialogrecorder.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/filehelpers.h"
#include "app/formbuilding.h"
#include "app/messagelog.h"
#include "app/windowstacking.h"
#include "dialogs/showrecorddatawidget.h"
#include "dialogs/tickprogressbar.h"
#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "files/waveio.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "widgets/formselectoutputsource.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace {

// The smallest side a script or peer may give the compact view.
constexpr int minimumCompactSide = 16;


constexpr int refreshIntervalMs = 30;
// The progress bar counts in these ticks, not in percent or frames: tick 250 is the middle.
constexpr int progressMaximum = 500;
constexpr double defaultMinutes = 5.0;
constexpr int nearEndSeconds = 15;
const QSize compactSize(275, 180);
const QString recorderTitle = QStringLiteral("Live Audio Recorder");
const QString dimLabelStyle = QStringLiteral("color: #AAAAAA;");

// A checkable button shows the second picture while it is checked.
QIcon checkableIcon(const QString& off, const QString& on)
{
    QIcon icon;
    icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

// The icon turned by the angle: its largest pixmap, rotated, on a transparent ground;
// empty for an icon without sizes or pixmap.
QIcon rotatedIcon(const QIcon& icon, qreal degrees)
{
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        return {};
    const QPixmap pixmap = icon.pixmap(sizes.last(), QIcon::Normal, QIcon::Off);
    if (pixmap.isNull())
        return {};
    // A quarter turn swaps width and height, so the canvas takes its size from the turned pixmap.
    const QPixmap turned = pixmap.transformed(QTransform().rotate(degrees, Qt::ZAxis), Qt::FastTransformation);
    QPixmap canvas(turned.size());
    canvas.fill(Qt::transparent);
    // The painter is a temporary and ends with this statement, so the canvas is no longer being
    // painted on when the icon is made from it.
    QPainter(&canvas).drawPixmap(0, 0, turned);
    return QIcon(canvas);
}

// A widget instead of a layout stretch, because a widget can be hidden along with the others in
// fullViewOnly.
QWidget* spacer(const char* name)
{
    auto* widget = named<QWidget>(name);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return widget;
}

QPushButton* squareButton(const char* name, int side)
{
    auto* button = named<QPushButton>(name);
    button->setFixedSize(side, side);
    return button;
}

// "mm:ss" of whole seconds (rounded, halves away from zero).
QString minutesAndSeconds(float seconds)
{
    // 89.5 seconds round to 90 and show as "01:30". The format has no hours, which suits a buffer
    // of at most 20 minutes.
    return QTime(0, 0).addSecs(std::lround(seconds)).toString(QStringLiteral("mm:ss"));
}

int32_t nonNegativeModulo(int64_t value, int32_t modulus)
{
    // The remainder takes the sign of the value: -3 % 10 is -3, and adding the modulus gives 7.
    // The modulus must be positive.
    const int64_t rest = value % modulus;
    return int32_t(rest < 0 ? rest + modulus : rest);
}

} // namespace

DialogRecorder::DialogRecorder(QWidget* parent)
    : MyQDialog(parent)
    , context(EngineContext::current())
    , recordBuffer(std::make_unique<Loop>(context ? &context->songInfo : nullptr, nullptr))
{
    setObjectName(QStringLiteral("DialogRecorder"));
    setWindowTitle(recorderTitle);
    buildForm();
    setAlwaysOnTop(true);
    buildCompactIcons();
    recordBuffer->loopType = Loop::recordLoop;
    recordBuffer->loopName = QStringLiteral("Export Audio");
    bufferLoop = recordBuffer.get();
    selection = &widgetSourceOutput->selection;
    // This is a real change of value, since setRange has already lifted the box to 0.02. The slot
    // connected at the end of buildForm therefore runs and gives the buffer its first size.
    doubleSpinBoxDuration->setValue(defaultMinutes);
    populateWidgets();
    pushButtonDrag->installEventFilter(this);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        updateProgress();
        // The flag is taken and cleared in one step before the refresh, so a request raised while
        // populateWidgets runs is kept for the next tick.
        if (needsRefresh.exchange(false))
            populateWidgets();
    });
    timer->start(refreshIntervalMs);
    connect(progressBar, &TickProgressBar::playheadTickChanged, this, &DialogRecorder::onPlayheadTickChanged);
    // Done last, and under the lock the audio block works with, so the engine finds a recorder
    // whose form and buffer are complete.
    if (context) {
        const QMutexLocker locker(&engineMutex);
        context->liveRecorder = this;
    }
}

DialogRecorder::~DialogRecorder()
{
    // Taken back before any member goes: waiting for the lock lets a block in progress finish with
    // the buffer and the widgets.
    if (context) {
        const QMutexLocker locker(&engineMutex);
        context->liveRecorder = nullptr;
    }
    forgetDragFile();
}

// ---- The form ----

void DialogRecorder::buildForm()
{
    resize(511, 410);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->setSpacing(5);
    auto* group = named<QGroupBox>("groupBox");
    outer->addWidget(group, 0, 0);
    auto* layout = new QVBoxLayout(group);

    widgetShowRecordData = named<ShowRecordDataWidget>("widgetShowRecordData");
    widgetShowRecordData->setToolTip(tr("Audio Data Preview"));
    widgetShowRecordData->setMinimumSize(150, 40);
    widgetShowRecordData->setMaximumHeight(60);
    layout->addWidget(widgetShowRecordData);

    pushButtonLoop = squareButton("pushButtonLoop", 30);
    pushButtonLoop->setCheckable(true);
    pushButtonLoop->setIcon(
        QIcon::fromTheme(QStringLiteral("media-playlist-repeat"), style()->standardIcon(QStyle::SP_BrowserReload)));
    pushButtonLoop->setToolTip(
        tr("<b style=\"font-weight:700\">Continuous Loop Recording and Playback</b><br>When enabled, recording "
           "restarts from the beginning when the end is reached, replacing earlier audio.<br>During playback, the "
           "loop restarts automatically when the end is reached."));
    labelPos = named<QLabel>("labelPos", QStringLiteral("00:00"));
    labelPos->setToolTip(tr("Record and Playback Time"));
    QFont big = labelPos->font();
    big.setPointSize(20);
    labelPos->setFont(big);
    labelPos->setAlignment(Qt::AlignCenter);
    labelRecorded = named<QLabel>("labelRecorded", QStringLiteral("REC: 00:00"));
    labelRecorded->setFont(QFont(QStringLiteral("Tahoma"), 10));
    labelRecorded->setStyleSheet(dimLabelStyle);
    labelAvailable = named<QLabel>("labelAvailable", QStringLiteral("LIM: 00:02"));
    QFont small = labelAvailable->font();
    small.setPointSize(10);
    labelAvailable->setFont(small);
    labelAvailable->setStyleSheet(dimLabelStyle);
    auto* lengths = new QVBoxLayout;
    lengths->addWidget(labelRecorded);
    lengths->addWidget(labelAvailable);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(pushButtonLoop);
    timeRow->addWidget(labelPos, 1);
    timeRow->addLayout(lengths);
    layout->addLayout(timeRow);

    progressBar = named<TickProgressBar>("progressBar");
    progressBar->setRange(0, progressMaximum);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setTextVisible(true);
    progressBar->setFixedHeight(14);
    QFont barFont = progressBar->font();
    barFont.setPointSize(9);
    progressBar->setFont(barFont);
    progressBar->setContextMenuPolicy(Qt::CustomContextMenu);
    progressBar->setToolTip(
        tr("<b>Recording and Playback Progress</b><br>Displays the current position during recording or "
           "playback.<br>When recording is <b>stopped or paused</b>, you can click or drag to move the playhead, or "
           "right-click to return it to the start."));
    layout->addWidget(progressBar);

    // Made without a parent; adding it to the group's layout gives it one, and with that an owner.
    widgetSourceOutput = new FormSelectOutputSource(nullptr);
    widgetSourceOutput->setObjectName(QStringLiteral("widgetSourceOutput"));
    widgetSourceOutput->setToolTip(
        tr("<html><head/><body><p>Source output selection</p><p>Used to select which output will be recorded and on "
           "which ourput the recorded data will be played</p></body></html>"));
    layout->addWidget(widgetSourceOutput, 1);
    layout->addLayout(buildTransportRow());
    // Wires the on_<name>_<signal> slots by object name, so renaming a widget silently cuts its
    // slot off. It must come after the transport row is in the layout, since it looks among the
    // dialog's children.
    QMetaObject::connectSlotsByName(this);
}

QLayout* DialogRecorder::buildTransportRow()
{
    pushButtonDrag = named<QPushButton>("pushButtonDrag");
    pushButtonDrag->setFlat(true);
    pushButtonDrag->setFixedSize(33, 29);
    pushButtonDrag->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-stop")));
    pushButtonDrag->setIconSize(QSize(21, 21));
    pushButtonDrag->setToolTip(tr("Drag Port: use to drag and drop the recorded file/data on to the Looper View"));
    auto* labelDragPort = named<QLabel>("labelDragPort", tr("Drag Port"));
    QFont tiny = labelDragPort->font();
    tiny.setPointSize(7);
    labelDragPort->setFont(tiny);
    auto* dragPort = new QVBoxLayout;
    dragPort->addWidget(pushButtonDrag);
    dragPort->addWidget(labelDragPort);

    labelMaxDuration = named<QLabel>("labelMaxDuration", tr("Max: "));
    doubleSpinBoxDuration = named<QDoubleSpinBox>("doubleSpinBoxDuration");
    doubleSpinBoxDuration->setToolTip(tr("<html><head/><body><p>Maximal Duration of the recording</p></body></html>"));
    doubleSpinBoxDuration->setSuffix(QStringLiteral(" min"));
    // The lower end, 0.02 minutes or 1.2 seconds, is above zero, which the seek command relies on
    // when it divides by the value.
    doubleSpinBoxDuration->setRange(0.02, 20.0);

    pushButtonPlay = squareButton("pushButtonPlay", 40);
    pushButtonPlay->setCheckable(true);
    pushButtonPlay->setToolTip(tr("Play/Pause"));
    pushButtonPlay->setProperty("oscAddress", QStringLiteral("larPlay"));
    pushButtonPlay->setIcon(
        checkableIcon(QStringLiteral(":/Graphics/play.png"), QStringLiteral(":/Graphics/playOn.png")));
    pushButtonPlay->setContextMenuPolicy(Qt::CustomContextMenu);
    pushButtonRecord = squareButton("pushButtonRecord", 40);
    pushButtonRecord->setCheckable(true);
    pushButtonRecord->setToolTip(tr("Record/Pause"));
    pushButtonRecord->setProperty("oscAddress", QStringLiteral("larRecord"));
    pushButtonRecord->setIcon(
        checkableIcon(QStringLiteral(":/Graphics/record.png"), QStringLiteral(":/Graphics/recordOn.png")));
    pushButtonSaveFile = named<QPushButton>("pushButtonSaveFile", tr("Save..."));
    pushButtonSaveFile->setToolTip(tr("Save the recording to a file"));
    pushButtonShowFolder = named<QPushButton>("pushButtonShowFolder", tr("Show Folder..."));
    pushButtonShowFolder->setToolTip(tr("Show the recorded file in a Windows Explorer"));
    pushButtonCompactView = squareButton("pushButtonCompactView", 24);
    pushButtonCompactView->setToolTip(tr("Toggle between the Compact and full mode"));
    pushButtonCompactView->setIcon(
        QIcon::fromTheme(QStringLiteral("go-up"), style()->standardIcon(QStyle::SP_ArrowUp)));
    pushButtonCompactView->setIconSize(QSize(12, 12));

    QWidget* spacer1 = spacer("horizontalSpacer1");
    QWidget* spacer2 = spacer("horizontalSpacer2");
    QWidget* spacer3 = spacer("horizontalSpacer3");
    // What the compact view hides. The fourth spacer is left out, so it goes on pushing the
    // compact button to the right edge in both views.
    fullViewOnly = {widgetSourceOutput,
                    labelMaxDuration,
                    doubleSpinBoxDuration,
                    pushButtonSaveFile,
                    pushButtonShowFolder,
                    spacer1,
                    spacer2,
                    spacer3};
    auto* row = new QHBoxLayout;
    row->addLayout(dragPort);
    row->addWidget(spacer1);
    row->addWidget(labelMaxDuration);
    row->addWidget(doubleSpinBoxDuration);
    row->addWidget(spacer2);
    row->addWidget(pushButtonPlay);
    row->addWidget(pushButtonRecord);
    row->addWidget(spacer3);
    row->addWidget(pushButtonSaveFile);
    row->addWidget(pushButtonShowFolder);
    row->addWidget(spacer("horizontalSpacer4"));
    row->addWidget(pushButtonCompactView, 0, Qt::AlignBottom);
    return row;
}

void DialogRecorder::buildCompactIcons()
{
    // The button's arrow points up. Turned by 90 degrees it points right, for the full view, and
    // another 180 degrees make it point left, for the compact view. Built once, as both views only
    // swap the two.
    fullViewIcon = rotatedIcon(pushButtonCompactView->icon(), 90.0);
    compactViewIcon = rotatedIcon(fullViewIcon, 180.0);
    pushButtonCompactView->setIcon(fullViewIcon);
}

void DialogRecorder::showEvent(QShowEvent* event)
{
    MyQDialog::showEvent(event);
    populateWidgets();
}

void DialogRecorder::populateWidgets()
{
    // A click has already toggled the checkable button, whether or not the command took effect;
    // this puts it back to the true state. setChecked does not emit clicked, so no transport
    // command runs again.
    pushButtonRecord->setChecked(recording);
    pushButtonPlay->setChecked(playing);
    pushButtonShowFolder->setEnabled(!filePath.isEmpty());
    const bool hasTake = recordedLength != 0;
    pushButtonDrag->setEnabled(hasTake);
    pushButtonSaveFile->setEnabled(hasTake);
    // The buffer must not change size under a run.
    doubleSpinBoxDuration->setEnabled(!isRunning());
}

// ---- Commands ----

bool DialogRecorder::executeCommand(const QString& word, float value)
{
    if (word == QLatin1String("record")) {
        // Same path as the button, so "record" is a toggle: sent during a recording it ends it,
        // and during a playback it pauses it.
        on_pushButtonRecord_clicked();
    } else if (word == QLatin1String("play")) {
        on_pushButtonPlay_clicked();
    } else if (word == QLatin1String("stop")) {
        // Record's click ends whichever run is in progress. The test is needed because, with none,
        // the same click would start a recording.
        if (isRunning())
            on_pushButtonRecord_clicked();
    } else if (word == QLatin1String("enableCycling") || word == QLatin1String("disableCycling")) {
        const bool on = word == QLatin1String("enableCycling");
        if (cycling != on) {
            pushButtonLoop->setChecked(on);
            // Checking the button from code emits no clicked signal, so on_pushButtonLoop_clicked
            // does not run and the flag is set here.
            cycling = pushButtonLoop->isChecked();
        }
    } else if (word == QLatin1String("seek")) {
        // The value is in minutes: with a duration of 5, a seek to 1.25 gives a quarter of the
        // buffer's frames. seekTo limits what lies outside the buffer.
        if (hasBuffer())
            seekTo(int64_t(double(recordBuffer->totalBufferSize) * (double(value) / doubleSpinBoxDuration->value())));
    } else {
        return false;
    }
    return true;
}

void DialogRecorder::setDuration(double minutes)
{
    doubleSpinBoxDuration->setValue(minutes);
}

void DialogRecorder::setOutputSourceMode(int mode)
{
    widgetSourceOutput->setMode(mode);
}

bool DialogRecorder::selectOutputs(int mode, const QStringList& arguments)
{
    return widgetSourceOutput->fillFromCommand(mode, arguments);
}

// ---- Transport ----

bool DialogRecorder::mayStartRun() const
{
    // A running audio export holds back the recorder, as does a buffer without frames.
    return hasBuffer() && !(context && context->audioExportRunning());
}

void DialogRecorder::on_pushButtonRecord_clicked()
{
    transportClicked(&DialogRecorder::startRecording);
}

void DialogRecorder::on_pushButtonPlay_clicked()
{
    transportClicked(&DialogRecorder::startPlaying);
}

// Record and Play act alike on a run in progress: a recording ends, a playback pauses.
void DialogRecorder::transportClicked(void (DialogRecorder::*start)())
{
    // When refused, the click changes no state, and populateWidgets below lifts the button the
    // click has pressed.
    if (mayStartRun()) {
        if (recording)
            stopRequested = true;
        else if (playing)
            doPause();
        else
            (this->*start)();
    }
    populateWidgets();
}

void DialogRecorder::startRecording()
{
    // Removes the temporary file of the previous take. A file the user saved stays on disk, since
    // dragFilePath does not name it; clearing filePath next makes the new take need a file of its
    // own.
    forgetDragFile();
    filePath.clear();
    setHead(0);
    recordedEnd = 0;
    recordPosition = 0;
    cycleStart = 0;
    wrapped = false;
    playing = false;
    stopRequested = false;
    startPending = true;
    paused = false;
    widgetShowRecordData->clearPeaks();
    recording = true; // last: the block acts on it
}

void DialogRecorder::startPlaying()
{
    // After a pause or a seek the head stays where it was put. Otherwise playback begins at the
    // oldest frame, which is frame 0 for a linear take.
    if (!paused)
        setHead(cycleStart);
    // A linear take has nothing to play at or behind recordedEnd, so the head goes back to the
    // start. In a wrapped take the whole buffer holds audio and the test does not apply.
    if (!wrapped && recordBuffer->readPosition >= recordedEnd)
        setHead(0);
    recording = false;
    stopRequested = false;
    startPending = true;
    paused = false;
    if (recordBuffer->readPosition == 0)
        widgetShowRecordData->clearPeaks();
    playing = true; // last: the block acts on it
}

void DialogRecorder::doPause()
{
    // The flag asks for the end of the run; paused makes the next startPlaying go on from the head
    // instead of from cycleStart.
    stopRequested = true;
    paused = true;
}

void DialogRecorder::doStop()
{
    // During a run this just asks for the end and leaves the head alone. A call with no run in
    // progress clears the peaks and rewinds.
    if (isRunning()) {
        stopRequested = true;
        return;
    }
    widgetShowRecordData->clearPeaks();
    if (hasBuffer())
        setHead(cycleStart);
    populateWidgets();
    updateProgress();
}

void DialogRecorder::on_pushButtonLoop_clicked()
{
    cycling = pushButtonLoop->isChecked();
}

// Only while no run is in progress (the block then leaves the loop alone) or under
// engineMutex.
void DialogRecorder::setHead(int32_t frame)
{
    // The position is kept twice: readPosition in the loop, which startPlaying looks at, and
    // headPosition, which the display reads. Setting both here keeps them equal.
    recordBuffer->readPosition = frame;
    headPosition = frame;
}

void DialogRecorder::seekTo(int64_t frame)
{
    // A recording owns the head, so a seek during one is ignored; during a playback it is allowed.
    if (!hasBuffer() || recording)
        return;
    const int32_t size = recordBuffer->totalBufferSize;
    auto target = int32_t(std::clamp<int64_t>(frame, 0, size - 1));
    // In a wrapped take the frame counts from the oldest one, not from the buffer's start: with
    // 1000 frames and cycleStart 300, frame 800 lies at 1100 modulo 1000, which is 100.
    if (wrapped)
        target = nonNegativeModulo(int64_t(cycleStart) + target, size);
    {
        // A playback moves the head in every block: it changes between two of them.
        const QMutexLocker locker(&engineMutex);
        setHead(target);
    }
    // Makes the next startPlaying begin at this position rather than at cycleStart.
    paused = true;
}

void DialogRecorder::returnToStart()
{
    if (isRunning() || !hasBuffer())
        return;
    // Without this the next Play would count as going on from a pause.
    paused = false;
    setHead(wrapped ? cycleStart.load() : 0);
}

void DialogRecorder::onPlayheadTickChanged(int tick)
{
    if (isRunning() || !hasBuffer())
        return;
    // The bar shows the recorded part stretched over its full width: with 100000 recorded frames,
    // tick 250 of 500 gives frame 50000. A wrapped take spans the whole buffer.
    const int32_t span = wrapped ? recordBuffer->totalBufferSize : recordedLength.load();
    seekTo(int64_t(float(span) * float(tick) / float(progressBar->maximum())));
}

void DialogRecorder::on_progressBar_customContextMenuRequested(const QPoint&)
{
    returnToStart();
}

void DialogRecorder::on_pushButtonPlay_customContextMenuRequested(const QPoint&)
{
    returnToStart();
}

// ---- Buffer ----

void DialogRecorder::on_doubleSpinBoxDuration_valueChanged(double minutes)
{
    if (resizeBuffer(minutes))
        return;
    // Shows the last accepted duration again. With signals on, setting it would call this slot
    // once more and try another resize.
    const QSignalBlocker blocker(doubleSpinBoxDuration);
    doubleSpinBoxDuration->setValue(bufferMinutes);
}

bool DialogRecorder::resizeBuffer(double minutes)
{
    // Without a song there is no tempo to turn minutes into bars.
    if (!recordBuffer->song)
        return false;
    if (isRunning()) {
        logMessage(
            QStringLiteral("Live Audio Recorder: the maximal duration cannot change while recording or playing"));
        return false;
    }
    const Song& song = *recordBuffer->song;
    // Minutes times beats per minute, divided by beats per bar, gives the bars; 1 is added because
    // bars count from 1. At tempo 120 in 4, five minutes are 150 bars and the end is bar 151.
    const double endBar = song.tempo * minutes / double(song.numerator) + 1.0;
    // Written as a negation so that a NaN, for which each comparison is false, is refused as well.
    // An infinite result fails the limit below.
    if (!(endBar > 1.0))
        return false;
    if (endBar - 1.0 > Loop::maximumSpanBars) {
        logMessage(QStringLiteral("Live Audio Recorder: %1 minutes at this tempo span more than %2 bars; the duration "
                                  "stays at %3 minutes")
                       .arg(minutes)
                       .arg(Loop::maximumSpanBars)
                       .arg(bufferMinutes));
        return false;
    }
    recordBuffer->setStartEnd(1.0, endBar, {.resize = true, .lockEngine = true, .outsideSong = true});
    // Stored once the size is taken, as it is the value the duration box falls back to when a
    // later change is refused.
    bufferMinutes = minutes;
    fitTakeToBuffer();
    updateProgress();
    return true;
}

void DialogRecorder::fitTakeToBuffer()
{
    const int32_t size = hasBuffer() ? recordBuffer->totalBufferSize : 0;
    // The wrap point belongs to the old size, so a wrapped take becomes linear again. A take too
    // long for the new size is cut: with 800 frames recorded and a size of 600, recordedLength
    // becomes 599 and recordedEnd 600.
    if (wrapped || recordedLength >= size) {
        wrapped = false;
        cycleStart = 0;
        // The outer max matters for a size of 0, where size - 1 would give a length of -1.
        recordedLength = std::max(0, std::min(int32_t(recordedLength), size - 1));
        recordedEnd = std::min(int32_t(recordedEnd), size);
    }
    // The head may lie beyond the end of a shortened buffer.
    if (recordBuffer->readPosition >= size)
        setHead(0);
    populateWidgets();
}

// ---- Display ----

void DialogRecorder::updateProgress()
{
    // The playhead can be dragged with the mouse while no run is in progress;
    // onPlayheadTickChanged makes the same test.
    progressBar->setInteractionLocked(isRunning());
    const int32_t size = hasBuffer() ? recordBuffer->totalBufferSize : 0;
    const int maximum = progressBar->maximum();
    // Copied once, as the audio block may move them meanwhile: the playhead mark and the time
    // label of one pass then come from the same head.
    const int32_t head = headPosition;
    const int32_t length = recordedLength;
    const int32_t start = cycleStart;
    // Leaves early because the code below divides by the size. The marks go to -1, outside the
    // bar's range from 0 to maximum.
    if (size <= 0) {
        progressBar->setValue(0);
        progressBar->setNearEnd(false);
        progressBar->setRecordingWrapped(false);
        progressBar->setRecordingColours(false);
        progressBar->setPlayheadTick(-1);
        progressBar->setRecordEndTick(-1);
        progressBar->update();
        updateTimeLabels(0);
        return;
    }
    const auto sampleRate = int32_t(asioDriverState.sampleRate);
    if (wrapped) {
        progressBar->setValue(maximum);
        progressBar->setNearEnd(false);
        progressBar->setRecordingWrapped(recording);
    } else {
        const int32_t recordHead = recordPosition;
        // The product is made in 64 bits: five minutes at 48000 Hz are 14400000 frames, and times
        // 500 that is 7200000000, beyond 32 bits. Outside a recording the bar is full as soon as
        // there is a take.
        progressBar->setValue(recording ? int(int64_t(recordHead) * maximum / size) : (length > 0 ? maximum : 0));
        // The max keeps a sample rate of 0 from dividing by zero.
        const int32_t secondsLeft = (size - recordHead) / std::max(sampleRate, 1);
        progressBar->setNearEnd(recording && secondsLeft < nearEndSeconds);
        progressBar->setRecordingWrapped(false);
    }
    progressBar->setRecordingColours(recording);
    // The reverse of the step in seekTo: the head becomes a distance from the oldest frame. With
    // 1000 frames, cycleStart 300 and the head at 100, -200 becomes 800. A recording shows the raw
    // buffer position.
    const int32_t shownHead = recording ? head : nonNegativeModulo(int64_t(head) - start, size);
    if (recording) {
        // Once a recording has wrapped, the playhead mark rests at the right end, while the record
        // end mark keeps moving with the head.
        progressBar->setPlayheadTick(int(float(maximum) * float(wrapped ? size : head) / float(size)));
        progressBar->setRecordEndTick(int(float(maximum) * float(head) / float(size)));
    } else {
        const int32_t span = wrapped ? size : length;
        // The span is 0 before anything is recorded; the mark then stays at the left end.
        progressBar->setPlayheadTick(span > 0 ? int(float(maximum) * float(shownHead) / float(span)) : 0);
        progressBar->setRecordEndTick(maximum);
    }
    progressBar->update();
    // Asks for a repaint of the preview when a new peak has arrived, not on each timer tick.
    if (widgetShowRecordData->takePendingPeak())
        widgetShowRecordData->update();
    updateTimeLabels(shownHead);
}

void DialogRecorder::updateTimeLabels(int32_t head)
{
    const float rate = float(int32_t(asioDriverState.sampleRate));
    const bool known = rate != 0.0f && hasBuffer();
    // The head is an index from 0, so one is added to count frames: at 48000 Hz, head 47999 is one
    // second. An unknown rate or an absent buffer shows zeros.
    const float position = known ? float(head + 1) / rate : 0.0f;
    const float recorded = known ? float(recordedLength + 1) / rate : 0.0f;
    const float limit = known ? float(recordBuffer->totalBufferSize) / rate : 0.0f;
    labelPos->setText(minutesAndSeconds(position));
    labelRecorded->setText(QStringLiteral("REC: ") + minutesAndSeconds(recorded));
    labelAvailable->setText(QStringLiteral("LIM: ") + minutesAndSeconds(limit));
}

void DialogRecorder::handBlockPeaksRt(const float* left, const float* right, int32_t frames)
{
    widgetShowRecordData->setBlockPeaksRt(left, right, frames);
}

// ---- Files ----

bool DialogRecorder::writeTake()
{
    if (!hasBuffer() || filePath.isEmpty())
        return false;
    const bool whole = wrapped;
    // A wrapped take is the whole buffer, written from its oldest frame so that the file begins
    // with the earliest audio. A linear one runs from frame 0 for recordedLength frames.
    const uint64_t frames = whole ? uint64_t(recordBuffer->totalBufferSize) : uint64_t(recordedLength.load());
    const uint64_t first = whole ? uint64_t(cycleStart.load()) : 0;
    WaveIO writer(recordBuffer->bufs);
    return writer.saveWave(filePath.toStdString(), int(asioDriverState.sampleRate), 32, WaveIO::formatFloat, frames,
                           first);
}

void DialogRecorder::on_pushButtonSaveFile_clicked()
{
    if (!hasBuffer() || !recordBuffer->song)
        return;
    QString folder = recordBuffer->song->makeSongFolder();
    if (folder.isEmpty())
        folder = dataFolderPath(); // an unsaved song has no folder yet
    const QString proposed = folder + QStringLiteral("/liveAudio")
                             + QDateTime::currentDateTime().toString(QStringLiteral("_yyyy_MM_dd_HH_mm"))
                             + QStringLiteral(".wav");
    // A window kept on top could cover the file dialog. It is restored before the test for an
    // empty choice, so a cancel gets it back too.
    suspendAlwaysOnTop();
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Export Audio"), proposed, tr("Audio Files (*.wav)"));
    restoreAlwaysOnTop();
    if (chosen.isEmpty())
        return;
    // writeTake takes its target from filePath, so the path is set first and cleared again on
    // failure; otherwise Show Folder and the drag would use a file that was not written.
    filePath = chosen;
    if (!writeTake()) {
        filePath.clear();
        showNonModalWarningBox(this, recorderTitle,
                               tr("The recording could not be saved to %1.").arg(QDir::toNativeSeparators(chosen)));
    }
    populateWidgets();
}

void DialogRecorder::on_pushButtonShowFolder_clicked()
{
    showFileInExplorer(filePath);
}

QString DialogRecorder::dragFile()
{
    // A saved file, or the one from an earlier drag of this take, is used again, so repeated drags
    // do not write again.
    if (!filePath.isEmpty())
        return filePath;
    const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (temporary.isEmpty() || !hasBuffer())
        return {};
    // A folder only the user may enter: the take is nobody else's to read.
    if (!dragFolder) {
        // Kept in a member because QTemporaryDir removes its folder when it is destroyed, while
        // the drop target may still read the file. The X's are replaced by random characters.
        dragFolder = std::make_unique<QTemporaryDir>(temporary + QStringLiteral("/Cadenzio_Record_XXXXXX"));
        if (!dragFolder->isValid()) {
            dragFolder.reset();
            return {};
        }
    }
    // A fresh name for each file written here, so one take's file does not overwrite another's in
    // the shared folder.
    filePath = dragFolder->path() + QStringLiteral("/Cadenzio_Record_")
               + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
    if (!writeTake()) {
        filePath.clear();
        return {};
    }
    QFile::setPermissions(filePath, QFile::ReadOwner | QFile::WriteOwner);
    // Marks the file as the dialog's own to delete; a path chosen in the save dialog does not come
    // here.
    dragFilePath = filePath;
    populateWidgets();
    return filePath;
}

void DialogRecorder::forgetDragFile()
{
    if (dragFilePath.isEmpty())
        return;
    QFile::remove(dragFilePath);
    dragFilePath.clear();
}

bool DialogRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != pushButtonDrag || event->type() != QEvent::MouseButtonPress || recordedLength <= 0)
        return MyQDialog::eventFilter(watched, event);
    // Written at the press, before the drag begins, since a drag hands over a path and the target
    // expects a file there. The first press after a recording therefore takes as long as the
    // writing.
    const QString path = dragFile();
    // False lets the press go on to the button as an ordinary one.
    if (path.isEmpty() || !startFileDrag(pushButtonDrag, path))
        return false;
    return MyQDialog::eventFilter(watched, event);
}

// ---- Compact view ----

void DialogRecorder::on_pushButtonCompactView_clicked()
{
    const QPoint corner = frameGeometry().bottomRight();
    compact = !compact;
    if (compact)
        enterCompactView();
    else
        leaveCompactView();
    // Keeps the bottom right corner in place, and with it the button just clicked: if the corner
    // was at 800, 600 and is now at 575, 380, the window moves by 225 and 220.
    move(pos() + corner - frameGeometry().bottomRight());
}

void DialogRecorder::enterCompactView()
{
    pushButtonCompactView->setIcon(compactViewIcon);
    // Remembered before anything is hidden or resized, as leaveCompactView returns to it.
    fullViewSize = size();
    for (QWidget* widget : fullViewOnly)
        widget->hide();
    updateGeometry();
    setFixedSize(compactSize);
    // Changing a window flag hides the window in Qt, so show() must follow.
    setWindowFlag(Qt::FramelessWindowHint, true);
    show();
}

void DialogRecorder::leaveCompactView()
{
    pushButtonCompactView->setIcon(fullViewIcon);
    for (QWidget* widget : fullViewOnly)
        widget->show();
    // setFixedSize set the minimum and the maximum to the compact size; both limits must be lifted
    // before the window can grow.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::FramelessWindowHint, false);
    show();
    updateGeometry();
    // With the widgets shown again, the layout's own size becomes the new minimum, and then the
    // remembered size is restored on top of it.
    adjustSize();
    setMinimumSize(size());
    resize(fullViewSize);
}

void DialogRecorder::setCompactView(int mode)
{
    // Mode 1 asks for the full view and mode 2 for the compact one. The click handler toggles, so
    // it is called just when the present view is the other one; other modes change nothing.
    if ((mode == 1 && compact) || (mode == 2 && !compact))
        on_pushButtonCompactView_clicked();
}

// Within the screen the dialog is on: a size from a script or a peer is no reason for a
// window larger than any display.
void DialogRecorder::setCompactSize(int width, int height)
{
    if (!compact)
        return;
    const QSize largest = screen() ? screen()->availableGeometry().size() : QSize(4096, 4096);
    // The upper bound is raised to at least 16, because std::clamp is undefined when its lower
    // bound exceeds the upper one.
    setFixedSize(std::clamp(width, minimumCompactSide, std::max(largest.width(), minimumCompactSide)),
                 std::clamp(height, minimumCompactSide, std::max(largest.height(), minimumCompactSide)));
}

void DialogRecorder::mousePressEvent(QMouseEvent* event)
{
    // The frameless window has no title bar to hold, so a left press on its surface starts a move.
    // In the full view the press is left to the base class.
    if (!(windowFlags() & Qt::FramelessWindowHint) || event->button() != Qt::LeftButton)
        return MyQDialog::mousePressEvent(event);
    // The distance from the window's corner to the pointer; subtracting it during the move keeps
    // the same spot under the pointer.
    dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void DialogRecorder::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports no single button, so the held ones are read from buttons().
    if (!(windowFlags() & Qt::FramelessWindowHint) || !(event->buttons() & Qt::LeftButton))
        return MyQDialog::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - dragOffset);
    event->accept();
}
