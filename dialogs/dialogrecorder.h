#pragma once

#include "app/myqdialog.h"
#include "engine/liverecorderfeed.h"

#include <QIcon>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <memory>

class EngineContext;
class FormSelectOutputSource;
class Loop;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTemporaryDir;
class ShowRecordDataWidget;
class TickProgressBar;

// The live audio recorder: records the outputs the user chose into a stereo float buffer
// of its own while the engine runs, plays the take back into chosen outputs, shows the
// position, the recorded length and the room left with a growing peak preview, saves the
// take as a 32-bit float WAV file and lets it be dragged out as a file. It can shrink to
// a small frameless compact view for live use.
//
// The GUI starts runs and asks for their end through the shared state of LiveRecorderFeed;
// the engine block records or plays one block at a time and alone ends runs. The dialog
// polls that state every 30 ms. One per main window, which creates it on first demand and
// keeps it; closing only hides it, runs go on. GUI thread, except the feed's engine side.
class DialogRecorder : public MyQDialog, public LiveRecorderFeed {
    Q_OBJECT

public:
    explicit DialogRecorder(QWidget* parent);
    ~DialogRecorder() override;

    // Scripts and OSC: "record", "play", "stop" (ends a recording, pauses a playback),
    // "enableCycling", "disableCycling", "seek" (value in minutes, as the duration). False
    // for any other word.
    bool executeCommand(const QString& word, float value);
    // The maximal duration in minutes (the buffer follows; refused while a run is in
    // progress or when the buffer would span more than 1024 bars).
    void setDuration(double minutes);
    // 1 leaves the compact view, 2 enters it, only when the state differs; others do nothing.
    void setCompactView(int mode);
    // In the compact view only: fixes the window's size, held within the screen.
    void setCompactSize(int width, int height);
    // What is recorded: 0 physical outputs, 1 tracks, 2 mapped outputs.
    void setOutputSourceMode(int mode);
    // The "selectLiveAudioRecorderOutputs" command: the mode's lists from the arguments,
    // then that mode; false, nothing changed, for a mode outside 0..2 or no arguments.
    bool selectOutputs(int mode, const QStringList& arguments);

    // Places the head at a frame of the take (limited to the buffer; counted from the
    // take's start when it wrapped); the next Play starts there. Ignored while recording;
    // while playing it lands between two blocks.
    void seekTo(int64_t frame);
    // Idle only: the head back to the take's start, the next Play from there.
    void returnToStart();
    // The 30 ms display update: progress bar, ticks, colours, peaks and time labels.
    void updateProgress();
    // Writes the take to filePath (oldest frame first); false when there is no take file
    // or the write failed (logged).
    bool writeTake();
    // The drag-out file of the take: filePath when the take was saved, else a temporary
    // file only the user can read, written once per take; empty when none can be made.
    QString dragFile();

    bool isCompactView() const { return compact; }
    bool isPaused() const { return paused; }
    const QString& takeFilePath() const { return filePath; }
    Loop* takeBuffer() const { return recordBuffer.get(); }

public Q_SLOTS:
    void populateWidgets();
    void on_pushButtonRecord_clicked();
    void on_pushButtonPlay_clicked();
    void doPause();
    void doStop();
    void on_doubleSpinBoxDuration_valueChanged(double minutes);
    void on_pushButtonSaveFile_clicked();
    void on_pushButtonShowFolder_clicked();
    void on_pushButtonCompactView_clicked();
    void on_pushButtonLoop_clicked();
    void on_progressBar_customContextMenuRequested(const QPoint& point);
    void on_pushButtonPlay_customContextMenuRequested(const QPoint& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void handBlockPeaksRt(const float* left, const float* right, int32_t frames) override;

private:
    void buildForm();
    QLayout* buildTransportRow();
    void buildCompactIcons();
    bool isRunning() const { return recording || playing; }
    // Record and Play start nothing without a buffer or while an audio export runs.
    bool mayStartRun() const;
    void transportClicked(void (DialogRecorder::*start)());
    void startRecording();
    void startPlaying();
    // Sizes the buffer for the duration at the song's tempo; false when refused.
    bool resizeBuffer(double minutes);
    // A take that no longer fits the resized buffer keeps what does, from its start.
    void fitTakeToBuffer();
    void setHead(int32_t frame);
    void onPlayheadTickChanged(int tick);
    void updateTimeLabels(int32_t head);
    void forgetDragFile();
    void enterCompactView();
    void leaveCompactView();

    EngineContext* context;
    std::unique_ptr<Loop> recordBuffer;
    QString filePath;                          // the file of the current take; empty when it has none
    QString dragFilePath;                      // the temporary file made for dragging this take out
    std::unique_ptr<QTemporaryDir> dragFolder; // private folder of the temporary files
    double bufferMinutes = 0.0;                // the duration the buffer was last sized for
    bool paused = false;
    bool compact = false;
    QSize fullViewSize;
    QPoint dragOffset;
    QIcon fullViewIcon;    // the compact-view button in full view (rotated by 90 degrees)
    QIcon compactViewIcon; // and in the compact view (by 270 degrees)

    ShowRecordDataWidget* widgetShowRecordData = nullptr;
    QPushButton* pushButtonLoop = nullptr;
    QLabel* labelPos = nullptr;
    QLabel* labelRecorded = nullptr;
    QLabel* labelAvailable = nullptr;
    TickProgressBar* progressBar = nullptr;
    FormSelectOutputSource* widgetSourceOutput = nullptr;
    QPushButton* pushButtonDrag = nullptr;
    QLabel* labelMaxDuration = nullptr;
    QDoubleSpinBox* doubleSpinBoxDuration = nullptr;
    QPushButton* pushButtonPlay = nullptr;
    QPushButton* pushButtonRecord = nullptr;
    QPushButton* pushButtonSaveFile = nullptr;
    QPushButton* pushButtonShowFolder = nullptr;
    QPushButton* pushButtonCompactView = nullptr;
    QList<QWidget*> fullViewOnly; // hidden in the compact view
};
