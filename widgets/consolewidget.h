#pragma once

#include <QPalette>
#include <QWidget>

#include <cstdint>
#include <memory>

class ChainWidget;
class FxChain;
class FxConsole;
class QMenu;
class QProgressBar;
class QPushButton;
struct MonitorMode;
namespace Ui {
class ConsoleWidget;
}

// The mixer strip of one song chain: a narrow column in the main window's mixer area that
// mirrors the chain strip of the same chain (name, number and colour, pan, fader with its
// dB value, stereo peak meter with a peak-hold value, MIDI lights, mute and solo, the two
// input-monitoring modes, the input/output dialog and the toggle of the plug-in list
// beside it). The strip owns no mixing state: every control reads or writes the chain
// through its chain strip, and the buttons the chain strip also has run the chain strip's
// own slots, so both strips act alike. The chain strip's refresh pushes the chain's state
// in. Without a chain strip every control does nothing. GUI thread.
class ConsoleWidget : public QWidget {
    Q_OBJECT

public:
    // With a chain strip: the plug-in list (a sibling in parentArea), drops accepted, and
    // the chain strip asked for a full refresh at its next tick.
    ConsoleWidget(QWidget* parentArea, ChainWidget* chainWidget);
    // Deletes the plug-in list too.
    ~ConsoleWidget() override;

    // The fader and its dB text show the gain; the chain is left alone.
    void setVolume(float gain);
    // The pan slider at 100 x pan, truncated and bounded to -100..100; apply: the chain
    // takes the slider's value / 100.
    void setPan(float pan, bool apply);
    // Restyles the strip from its chain and places the plug-in list beside it.
    void refreshFromChain();
    // Meters in whole dB (down to the floor), the peak-hold value in tenths and its colour
    // zone, the MIDI lights; widgets change only when what they show changes. Nothing
    // while the strip is hidden.
    void updateMeters(float leftPeak, float rightPeak, int heldNoteMask);
    // A chain with fewer than two outputs: one meter, one MIDI light.
    void setMonoOutput(bool mono);
    // The name and the tooltips that tell about sharing; the pan groove tells it too.
    void setChainName(const QString& name);
    void setMuteChecked(bool checked);
    void setSoloChecked(bool checked);
    void setInputsOutputsChecked(bool checked);
    QPushButton* inputsOutputsButton() const;
    // Buses have no solo and no monitoring buttons.
    void updateButtonsForChainKind();
    // The dB text in the highlight colour while the chain volume is learned.
    void setVolumeMidiAssigned(bool assigned);
    // The chain's bank number, none for 0 or less.
    void updateTrackNumber();

    // The four monitoring modes' menus, built without running them (the slots run them at
    // the clicked point); choosing an entry stores its mode in the chain.
    std::unique_ptr<QMenu> createMonitorPlayMenu();
    std::unique_ptr<QMenu> createMonitorPauseMenu();
    // The pan menu: reset, a typed value, and learning the pan from MIDI.
    std::unique_ptr<QMenu> createPanMenu();

public Q_SLOTS:
    void on_inputsOutputsButton_clicked();
    void on_soloButton_clicked();
    void on_muteButton_clicked();
    void on_gainSlider_actionTriggered(int action);
    void on_gainSlider_customContextMenuRequested(const QPoint& position);
    void on_volumeValue_customContextMenuRequested(const QPoint& position);
    void on_monitorModePlayButton_clicked();
    void on_monitorModePauseButton_clicked();
    void on_trackVisibleCheckBox_stateChanged(int state);
    void on_fxPushButton_clicked();
    void on_panSlider_customContextMenuRequested(const QPoint& position);
    void on_panSlider_actionTriggered(int action);
    void on_ConsoleWidget_customContextMenuRequested(const QPoint& position);
    void on_monitorModePlayButton_customContextMenuRequested(const QPoint& position);
    void on_monitorModePauseButton_customContextMenuRequested(const QPoint& position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // The name-and-colour dialog over the mixer strip (a click on its name opens it): OK
    // renames and recolours the chain.
    void showNameAndColorDialog();

    ChainWidget* chainWidget = nullptr; // may be null
    QWidget* parentArea = nullptr;      // the mixer area, also the plug-in list's parent
    FxConsole* fxConsole = nullptr;     // owned; only with a chain strip
    bool fxListVisible = false;
    std::unique_ptr<Ui::ConsoleWidget> ui;
    bool monoOutput = false;
    bool midiLit = false;
    bool midiPaletteApplied = false;
    int levelZone = -1;          // 0 green, 1 yellow, 2 orange, 3 red
    int shownMaxTenths = -99999; // peak-hold value shown, in tenths of a dB
    int meterFloor = -40;        // the meters' minimum in dB
    int shownLeftDb = -99999;    // meter values set, in whole dB
    int shownRightDb = -99999;
    QPalette midiOnPalette;
    QPalette midiOffPalette;
    QPalette levelPalettes[4];

private:
    using ModeField = int32_t FxChain::*; // monitorModePlayRec or monitorModePause

    bool hasChain() const;
    // The next mode of the field, after the last the first.
    void cycleMonitorMode(ModeField field, int count);
    // One entry per mode, in value order; an entry stores its mode.
    std::unique_ptr<QMenu> createMonitorMenu(const MonitorMode* modes, int count, ModeField field);
    // Shows or hides this list, then the rack is laid out again; with Ctrl, every list.
    void toggleFxList();
    void selectChain();
    // Both monitoring buttons' icons from the chain; a mode outside its range becomes 0.
    void showMonitorModes();
    QString frameStyle() const;
    void setMeter(QProgressBar* bar, int& shown, float peak);
    void fitToDbTexts();
    void askPanValue();
    // The pan the user set (at 100 x pan) goes to the chain, and the song is modified.
    void applyPan(int sliderPosition);
};

// The peak-hold colour zone of a level in dB: 3 above 0, 2 above -12, 1 above -18, else 0.
int levelZoneOf(float db);
