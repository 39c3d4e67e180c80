#pragma once

#include "app/myqdialog.h"
#include "platform/asio/asio.h"

#include <QEvent>
#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FormSelectOutputSource;
class Loop;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWindow;

// Export Audio to file: renders a bar range of the song faster than real time through the
// offline renderer and writes it as a 32-bit float WAV or a 192 kbit/s MP3 file. The
// range is typed in bars (1-based, fractions allowed) or taken from the first or last
// loop or marker; the output-source form chooses what is captured. While the dialog is
// shown the looper view draws the range. One per main window, made on first use and
// kept; Close only hides it, and an export goes on meanwhile. GUI thread.
class DialogExportAudio : public MyQDialog {
    Q_OBJECT

public:
    // The longest range an export renders, in bars.
    static constexpr double maximumBars = 1024.0;

    explicit DialogExportAudio(QWidget* parent);
    ~DialogExportAudio() override;

    // Start at bar 1, end one bar after the later of the last loop's end (1 without
    // loops) and the last active marker; progress 0, no status. After a song is opened or
    // made.
    void resetRange();
    // applyRange, then updateButtons.
    void refresh();
    // The fields' range into the tape when it is one an export may render (1 <= start <
    // end, at most 1024 bars): the tape is sized for it and keeps the last range otherwise.
    void applyRange();
    // Cancel only while exporting; Export otherwise; Show in Folder after a complete export.
    void updateButtons();
    // The range the looper view draws: the start field (at least bar 1), and the end
    // field (2 when it reads 0; start + 1 when not beyond the start).
    float startBar() const;
    float endBar() const;

    // Restarts the audio driver after the render; tests make it fail. ASIOStart.
    static ASIOError (*restartDriver)();
    // The wall clock the render's event passes are paced by, in ms; tests replace it.
    // realTimeClockNowMs (the program's clock follows the render's simulated time then).
    static int32_t (*wallClockMs)();
    // The render runs pending GUI events, and moves its progress, after its first block
    // and then at most this often, in ms of wall time from the end of the last pass: often
    // enough for Cancel to answer within a moment.
    static constexpr int32_t eventIntervalMs = 250;

    QString exportFilePath;                // the file chosen for the last export
    bool lastExportComplete = false;       // it ran to its end and its file was written
    std::unique_ptr<Loop> exportBuffer;    // the tape: the range's stereo float render
    std::atomic<bool> exporting{false};    // a render runs; Cancel clears it. Any thread.
    bool closeWindowAfterExport = false;   // a close without questions came during the render
    FormSelectOutputSource* widgetSourceOutput;

public Q_SLOTS:
    void on_pushButtonBar1_clicked();
    void on_pushButtonFirstLoop_clicked();
    void on_pushButtonFirstMarker_clicked();
    void on_pushButtonLastLoop_clicked();
    void on_pushButtonLastMarker_clicked();
    void on_pushButtonLastPlus1_clicked();
    void on_pushButtonExportAudio_clicked();
    void on_lineEditStart_textChanged(const QString& text);
    void on_lineEditEnd_textChanged(const QString& text);
    void on_pushButtonCancel_clicked();
    void on_pushButtonClose_clicked();
    void on_pushButtonShowFolder_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Drops the main window's paint requests, the looper view's frame requests and the
    // exposures of both while the window's views are held (it watches the application).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    // The warning that refuses the export, or empty when it may run.
    QString refusal(double start, double end) const;
    // The file the user chose (empty: cancelled); the current folder stays as it is.
    QString chooseFile();
    // Whether the tape holds a buffer of its whole range.
    bool tapeHoldsItsRange() const;
    // The render, from the driver's stop to its restart; whether it ran to its end.
    bool render();
    // After each block of the render: pending events run and the progress moves, when due.
    void afterRenderedBlock(int percent);
    // Holds the main window's views (no repaint, no refresh timer, no looper view frame or
    // exposure) during the render, or lets them draw again.
    void holdWindowViews(bool hold);
    // Whether event to watched would draw in a held view (keeping a copy of an exposure,
    // replayed once the views are let go).
    bool drawsInHeldView(QObject* watched, const QEvent* event);
    // The main window paints what changed while it was held, and its windows draw again
    // what was exposed meanwhile.
    void letMainWindowPaint();
    // Writes the tape into exportFilePath; false (logged by the writer) when it failed.
    bool writeFile();
    // renderMs: from the driver's stop to the render's end, the file's writing left out.
    void finishExport(bool complete, bool written, int32_t renderMs);
    void warn(const QString& text);
    // The later of the last loop's end (1 without loops) and the last marker's bar, + 1.
    double lastPlusOneBar() const;
    void showRangeInView();

    QLineEdit* lineEditStart;
    QLineEdit* lineEditEnd;
    QProgressBar* progressBar;
    QLabel* labelShowTime;
    QPushButton* pushButtonShowFolder;
    QPushButton* pushButtonExportAudio;
    QPushButton* pushButtonCancel;
    std::optional<int32_t> lastEventPassMs; // the end of the running render's last event pass
    // The exposures of the main window's windows during the render, in their order.
    std::vector<std::pair<QPointer<QWindow>, std::unique_ptr<QEvent>>> exposuresWhileHeld;
};
