#include "dialogs/dialogexportaudio.h"

#include "app/custommessagebox.h"
#include "app/desktophelpers.h"
#include "app/formbuilding.h"
#include "app/timebase.h"
#include "app/windowstacking.h"
#include "engine/asiodriverstate.h"
#include "engine/audioexport.h"
#include "engine/liverecorderfeed.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/song.h"
#include "widgets/formselectoutputsource.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int mp3BitRate = 192;
constexpr int rangeButtonWidth = 110;

const QString warningTitle = QStringLiteral("Warning");

// A field's bar; what does not read as a number counts as 0.
double barOf(const QLineEdit* field)
{
    return field->text().toDouble();
}

QString barText(double bar)
{
    return QString::number(float(bar), 'g', 6);
}

QPushButton* rangeButton(const char* name, const QString& text, const QString& tip)
{
    auto* button = named<QPushButton>(name, text);
    button->setToolTip(tip);
    button->setMinimumWidth(rangeButtonWidth);
    return button;
}

QLabel* rangeLabel(const char* name, const QString& text)
{
    auto* label = named<QLabel>(name, text);
    label->setMinimumWidth(200);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Whether intervalMs have passed from last to now (at once when there was no last); by
// unsigned subtraction, defined across the clock's 32-bit wrap.
bool hasPassed(const std::optional<int32_t>& last, int32_t now, int32_t intervalMs)
{
    return !last || int32_t(uint32_t(now) - uint32_t(*last)) >= intervalMs;
}

// Whether object is the main window's native window or one inside it.
bool isInsideMainWindow(const QObject* object)
{
    if (!object->isWindowType())
        return false;
    const auto* window = static_cast<const QWindow*>(object);
    while (window->parent())
        window = window->parent();
    return window == mainWindow->windowHandle();
}

} // namespace

ASIOError (*DialogExportAudio::restartDriver)() = &ASIOStart;
int32_t (*DialogExportAudio::wallClockMs)() = &realTimeClockNowMs;

DialogExportAudio::DialogExportAudio(QWidget* parent)
    : MyQDialog(parent)
    , widgetSourceOutput(new FormSelectOutputSource(nullptr))
    , lineEditStart(named<QLineEdit>("lineEditStart"))
    , lineEditEnd(named<QLineEdit>("lineEditEnd"))
    , progressBar(named<QProgressBar>("progressBar"))
    , labelShowTime(named<QLabel>("labelShowTime", tr("Saved in 0 sec")))
    , pushButtonShowFolder(named<QPushButton>("pushButtonShowFolder", tr("Show in Folder...")))
    , pushButtonExportAudio(named<QPushButton>("pushButtonExportAudio", tr("Export Audio...")))
    , pushButtonCancel(named<QPushButton>("pushButtonCancel", tr("Cancel")))
{
    setObjectName(QStringLiteral("DialogExportAudio"));
    setWindowTitle(tr("Export Audio to file"));
    resize(739, 428);
    buildForm();
    QMetaObject::connectSlotsByName(this);
    setAlwaysOnTop(true);
    if (mainWindow) {
        exportBuffer = std::make_unique<Loop>(&mainWindow->songInfo, nullptr);
        exportBuffer->loopType = Loop::recordLoop;
        exportBuffer->loopName = QStringLiteral("Export Audio");
    }
    resetRange();
}

DialogExportAudio::~DialogExportAudio() = default;

void DialogExportAudio::buildForm()
{
    widgetSourceOutput->setObjectName(QStringLiteral("widgetSourceOutput"));
    lineEditStart->setToolTip(tr("Start of Export in Bars"));
    lineEditEnd->setToolTip(tr("End of Export in Bars"));
    progressBar->setToolTip(tr("Show the audio exporting progress"));
    progressBar->setRange(0, 100);
    labelShowTime->setMinimumWidth(150);
    labelShowTime->setMaximumWidth(500);
    labelShowTime->setAlignment(Qt::AlignCenter);
    pushButtonShowFolder->setMinimumWidth(125);
    pushButtonExportAudio->setToolTip(tr("Starts the audio exporting process"));
    pushButtonExportAudio->setMinimumWidth(180);
    pushButtonExportAudio->setDefault(true);
    pushButtonCancel->setToolTip(tr("Cancel the Audio exporting process"));
    pushButtonCancel->setMinimumWidth(90);
    auto* close = named<QPushButton>("pushButtonClose", tr("Close"));
    close->setToolTip(tr("Close the window, the audio exporting process will continue if in progress"));
    close->setMinimumWidth(90);

    auto* group = named<QGroupBox>("groupBox");
    QFont font = group->font();
    font.setPointSize(10);
    group->setFont(font);
    auto* range = new QGridLayout;
    range->addWidget(rangeLabel("label", tr("Start of exported audio (in bars): ")), 0, 0);
    range->addWidget(lineEditStart, 0, 1);
    range->addWidget(rangeButton("pushButtonBar1", tr("Bar 1"), tr("Set Start of Export to Bar 1")), 0, 2);
    range->addWidget(rangeButton("pushButtonFirstLoop", tr("First Loop"),
                                 tr("Set Start of Export to beginning of first loop")),
                     0, 3);
    range->addWidget(rangeButton("pushButtonFirstMarker", tr("First Marker"),
                                 tr("Set Start of Export to position of first marker")),
                     0, 4);
    range->addWidget(rangeLabel("label_2", tr("End of exported audio (in bars): ")), 1, 0);
    range->addWidget(lineEditEnd, 1, 1);
    range->addWidget(rangeButton("pushButtonLastLoop", tr("Last Loop"), tr("Set End of Export to end of last loop")),
                     1, 2);
    range->addWidget(rangeButton("pushButtonLastMarker", tr("Last Marker"),
                                 tr("Set End of Export to position of last marker")),
                     1, 3);
    range->addWidget(rangeButton("pushButtonLastPlus1", tr("Last + 1 bar"),
                                 tr("<html><head/><body><p>Set End of Export to 1 bar after the end of the last "
                                    "loop or the position of the last marker (whichever is later).</p></body></html>")),
                     1, 4);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(widgetSourceOutput);
    inGroup->addLayout(range);
    inGroup->addWidget(progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(labelShowTime);
    buttons->addWidget(pushButtonShowFolder);
    buttons->addStretch();
    buttons->addWidget(pushButtonExportAudio);
    buttons->addWidget(pushButtonCancel);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

// ---- Range ----

void DialogExportAudio::resetRange()
{
    lineEditStart->setText(QStringLiteral("1"));
    lineEditEnd->setText(barText(lastPlusOneBar()));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    labelShowTime->clear();
}

void DialogExportAudio::refresh()
{
    applyRange();
    updateButtons();
}

// The tape is no part of the song: sizing it leaves the song's length and its modified
// flag alone. Ranges an export may not render are left out, and refused at the export.
void DialogExportAudio::applyRange()
{
    const double start = barOf(lineEditStart);
    const double end = barOf(lineEditEnd);
    if (exportBuffer && refusal(start, end).isEmpty() && (start != exportBuffer->loopStart || end != exportBuffer->loopEnd
                                                          || !tapeHoldsItsRange()))
        exportBuffer->setStartEnd(start, end, {.resize = true, .outsideSong = true});
    showRangeInView();
}

void DialogExportAudio::updateButtons()
{
    pushButtonCancel->setEnabled(exporting);
    pushButtonExportAudio->setEnabled(!exporting);
    if (exporting)
        labelShowTime->setText(tr("Exporting..."));
    pushButtonShowFolder->setEnabled(lastExportComplete && !exporting);
}

float DialogExportAudio::startBar() const
{
    const auto start = float(barOf(lineEditStart));
    return start == 0.0f ? 1.0f : std::max(start, 1.0f);
}

float DialogExportAudio::endBar() const
{
    const auto end = float(barOf(lineEditEnd));
    if (end == 0.0f)
        return 2.0f;
    const float start = std::max(float(barOf(lineEditStart)), 1.0f);
    return end > start ? end : start + 1.0f;
}

double DialogExportAudio::lastPlusOneBar() const
{
    if (!mainWindow)
        return 2.0;
    const Loop* lastLoop = mainWindow->findLastLoop(true);
    const EventMarker* lastMarker = mainWindow->findLastActiveMarker();
    double last = lastLoop ? lastLoop->loopEnd : 1.0;
    if (lastMarker)
        last = std::max(last, lastMarker->markerBar);
    return last + 1.0;
}

void DialogExportAudio::showRangeInView()
{
    if (!mainWindow || !mainWindow->looperView)
        return;
    MyQOpenGLWidget* view = mainWindow->looperView;
    view->exportRangeShown = isVisible();
    view->exportStartBar = startBar();
    view->exportEndBar = endBar();
    mainWindow->requestViewRepaint();
}

void DialogExportAudio::on_pushButtonBar1_clicked()
{
    lineEditStart->setText(QStringLiteral("1"));
}

void DialogExportAudio::on_pushButtonFirstLoop_clicked()
{
    if (const Loop* loop = mainWindow ? mainWindow->findFirstLoop(true) : nullptr)
        lineEditStart->setText(barText(loop->loopStart));
}

void DialogExportAudio::on_pushButtonFirstMarker_clicked()
{
    if (const EventMarker* marker = mainWindow ? mainWindow->findFirstActiveMarker() : nullptr)
        lineEditStart->setText(barText(marker->markerBar));
}

void DialogExportAudio::on_pushButtonLastLoop_clicked()
{
    if (const Loop* loop = mainWindow ? mainWindow->findLastLoop(true) : nullptr)
        lineEditEnd->setText(barText(loop->loopEnd));
}

void DialogExportAudio::on_pushButtonLastMarker_clicked()
{
    if (const EventMarker* marker = mainWindow ? mainWindow->findLastActiveMarker() : nullptr)
        lineEditEnd->setText(barText(marker->markerBar));
}

void DialogExportAudio::on_pushButtonLastPlus1_clicked()
{
    lineEditEnd->setText(barText(lastPlusOneBar()));
}

void DialogExportAudio::on_lineEditStart_textChanged(const QString&)
{
    applyRange();
}

void DialogExportAudio::on_lineEditEnd_textChanged(const QString&)
{
    applyRange();
}

// ---- The export ----

void DialogExportAudio::on_pushButtonExportAudio_clicked()
{
    if (!driverOutputBuffers[0] || !exportBuffer || !mainWindow || exporting)
        return;
    const QString refused = refusal(barOf(lineEditStart), barOf(lineEditEnd));
    if (!refused.isEmpty()) {
        warn(refused);
        return;
    }
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    exportFilePath = path;
    lastExportComplete = false;
    applyRange();
    if (!tapeHoldsItsRange()) {
        warn(tr("Not enough memory!"));
        return;
    }
    const int32_t startMs = clockNowMs();
    const bool complete = render();
    const int32_t renderMs = clockNowMs() - startMs;
    finishExport(complete, complete && writeFile(), renderMs);
}

QString DialogExportAudio::refusal(double start, double end) const
{
    if (start >= end)
        return tr("End of export must be greater than Start of export!");
    if (start < 1.0)
        return tr("Start of export must be at bar 1 or later!");
    if (end - start > maximumBars)
        return tr("At most %1 bars can be exported at once!").arg(maximumBars);
    if (const LiveRecorderFeed* recorder = mainWindow->liveRecorder; recorder && (recorder->recording || recorder->playing))
        return tr("Live audio recorder must be stopped first!");
    const Song& song = mainWindow->songInfo;
    if (song.running || song.paused)
        return tr("Song must be stopped first!");
    const OutputSourceSelection& sources = widgetSourceOutput->selection;
    if (sources.mode == OutputSourceSelection::trackOutputs)
        return sources.trackNames.isEmpty() ? tr("At least 1 track must be selected") : QString();
    const bool none = sources.mode == OutputSourceSelection::mappedOutputs
                          ? sources.mappedLeft.isEmpty() && sources.mappedRight.isEmpty()
                          : sources.physicalLeft.empty() && sources.physicalRight.empty();
    return none ? tr("At least 1 output must be selected") : QString();
}

QString DialogExportAudio::chooseFile()
{
    const QString folder = mainWindow->makeSongFolder();
    const QString base = QFileInfo(mainWindow->songInfo.songFilename).completeBaseName();
    const QString proposed = folder.isEmpty() ? mainWindow->songsFolder() + QStringLiteral("/Export.wav")
                                              : folder + QLatin1Char('/') + base + QStringLiteral(".wav");
    suspendAlwaysOnTop();
    const QString path = WindowTarno2::saveFileChooser(this, tr("Export Audio"), proposed,
                                                       tr("Wave Audio (*.wav);;MP3 Audio (*.mp3)"));
    restoreAlwaysOnTop();
    return path;
}

bool DialogExportAudio::tapeHoldsItsRange() const
{
    const Song& song = mainWindow->songInfo;
    const Loop& tape = *exportBuffer;
    return tape.bufs.channels
           && tape.totalBufferSize
                  == framesOfBounds(tape.loopStart, tape.loopEnd, song.numerator, song.beatsPerSample)
           && tape.bufs.numSamples >= tape.totalBufferSize;
}

bool DialogExportAudio::render()
{
    ASIOStop();
    exporting = true;
    updateButtons();
    progressBar->setValue(0);
    lastEventPassMs.reset();
    const AudioExportObserver observer{.progressChanged = [this](int percent) { afterRenderedBlock(percent); }};
    bool complete = false;
    {
        holdWindowViews(true);
        // Whatever ends the render (its end, Cancel, a throw), the views draw again.
        const auto letGo = qScopeGuard([this] { holdWindowViews(false); });
        complete = renderAudioExport(*mainWindow, *exportBuffer, widgetSourceOutput->selection, exporting, observer);
    }
    if (complete)
        progressBar->setValue(100);
    return complete;
}

// A pass of the event loop costs as much as dozens of blocks (every timer of the program
// that is due fires in it), and the bar's repaint, at once for every percent it moves,
// much more: both follow the wall clock, not the blocks, and no more often than Cancel
// needs, so the render runs as fast through the dialog as without it. The first block's
// pass makes Cancel answer from the start; the interval counts from a pass's end, so a
// slow pass cannot crowd out the render; 100 % waits for the render's end.
void DialogExportAudio::afterRenderedBlock(int percent)
{
    if (!hasPassed(lastEventPassMs, wallClockMs(), eventIntervalMs))
        return;
    progressBar->setValue(std::min(percent, 99));
    QApplication::processEvents();
    lastEventPassMs = wallClockMs();
}

// The song runs many times faster than real time: the window's views could show nothing
// of it a listener follows, and a frame of the looper view costs as much as dozens of
// the render's blocks. So until the render ends the main window's widgets do not repaint,
// its refresh timer rests, and the looper view's frame clock stands (a tick reads the song
// under the engine's lock) and it draws neither frames nor what an exposure
// uncovered (the file chooser closed over it just before the render: the first event pass
// would draw the whole view); then they draw once. The widgets are held at their window's
// paint requests, not by disabling their updates: that walks every widget of the window
// twice in each render, and repaints all of them afterwards instead of what changed.
void DialogExportAudio::holdWindowViews(bool hold)
{
    mainWindow->myTimer.hold(hold);
    // The application's filter sees the exposures of every native window inside the main
    // window too (the looper view's container and its ancestors), which paint at once.
    if (hold)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    if (MyQOpenGLWidget* view = mainWindow->looperView) {
        view->holdFrameClock(hold);
        if (!hold)
            view->requestUpdate();
    }
    if (!hold)
        letMainWindowPaint();
}

bool DialogExportAudio::eventFilter(QObject* watched, QEvent* event)
{
    if (mainWindow && drawsInHeldView(watched, event))
        return true;
    return MyQDialog::eventFilter(watched, event);
}

bool DialogExportAudio::drawsInHeldView(QObject* watched, const QEvent* event)
{
    // The widgets' paint requests all come to their window as an UpdateRequest; the
    // looper view asks for its frames with one of its own.
    const QEvent::Type type = event->type();
    if (type == QEvent::UpdateRequest)
        return watched == mainWindow || watched == mainWindow->looperView;
    if ((type == QEvent::Expose || type == QEvent::Paint) && isInsideMainWindow(watched)) {
        exposuresWhileHeld.emplace_back(static_cast<QWindow*>(watched), event->clone());
        return true;
    }
    return false;
}

void DialogExportAudio::letMainWindowPaint()
{
    // Each exposure comes again as it was, so a window draws what was uncovered, no more:
    // the widgets the render left alone and nothing uncovered paint no more than they
    // would have without the render.
    for (auto& [window, exposure] : std::exchange(exposuresWhileHeld, {})) {
        if (window)
            QCoreApplication::postEvent(window, exposure.release());
    }
    // The window asks for no paint while one it asked for is pending: the ones dropped
    // during the render would leave it waiting for good, so this one paints what they
    // would have painted.
    QCoreApplication::postEvent(mainWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

// The tape's range only: a tape sized for a longer range before keeps its room.
bool DialogExportAudio::writeFile()
{
    AudioBuffer range = exportBuffer->bufs;
    range.numSamples = exportBuffer->totalBufferSize;
    WaveIO tape(range);
    const std::string path = exportFilePath.toStdString();
    const auto rate = int(asioDriverState.sampleRate);
    if (QFileInfo(exportFilePath).suffix().toLower() == QLatin1String("mp3"))
        return writeMp3File(tape, path, rate, mp3BitRate);
    return tape.saveWave(path, rate, 32, WaveIO::formatFloat);
}

void DialogExportAudio::finishExport(bool complete, bool written, int32_t renderMs)
{
    lastExportComplete = written;
    if (!complete)
        labelShowTime->setText(tr("Export Interrupted"));
    else if (written)
        labelShowTime->setText(tr("Saved in ") + QString::number(renderMs / 1000.0, 'f', 0) + tr(" secs"));
    else
        labelShowTime->setText(tr("Not saved"));
    updateButtons();
    if (complete && !written)
        warn(tr("The exported audio could not be written to ") + exportFilePath);
    // A reset the driver asked for during the render stopped it: the reset restarts it.
    if (driverResetPending) {
        mainWindow->handleDriverReset();
        return;
    }
    if (restartDriver() != ASE_OK)
        warn(tr("The audio driver did not start again after the export. Restart it with the Reset ASIO button."));
    // The window closes from the event loop, once this click's handling has returned.
    if (std::exchange(closeWindowAfterExport, false))
        QMetaObject::invokeMethod(mainWindow, [] { mainWindow->close(); }, Qt::QueuedConnection);
}

void DialogExportAudio::warn(const QString& text)
{
    showNonModalWarningBox(this, warningTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogExportAudio::on_pushButtonCancel_clicked()
{
    exporting = false;
}

void DialogExportAudio::on_pushButtonClose_clicked()
{
    hide();
}

void DialogExportAudio::on_pushButtonShowFolder_clicked()
{
    showFileInExplorer(exportFilePath);
}

void DialogExportAudio::showEvent(QShowEvent* event)
{
    MyQDialog::showEvent(event);
    refresh();
}

void DialogExportAudio::hideEvent(QHideEvent* event)
{
    MyQDialog::hideEvent(event);
    showRangeInView();
}
