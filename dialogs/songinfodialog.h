#pragma once

#include "app/channelselectiongrid.h"
#include "app/myqdialog.h"

#include <QList>
#include <QTimer>

class MyVolumeSlider;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class Song;
class WindowTarno2;

// The song's timing and metronome settings: signature, tempo (typed or tapped), free
// tempo, the MIDI pre-record time, the metronome's ticks, sounds, volumes and outputs,
// and which MIDI outputs get clock. Deferred settings reach the song on OK or Apply; the
// volumes, the clock table, the grids' order and tapping act at once. Non-modal, kept by
// the main window and filled again at each opening. GUI thread.
class SongInfoDialog : public MyQDialog {
    Q_OBJECT

public:
    SongInfoDialog(Song* song, WindowTarno2* mainWindow);

    // Every control from the song; edits neither applied nor cancelled are dropped.
    void fillFromSong();
    // Stores the merged metronome gain in the song; updateWidgets also shows it.
    void setMergedAudioVolume(float gain, bool updateWidgets);
    // Show a gain the main window gave the metronome chains (the song is not touched).
    void setMetronomePlayVolume(double gain, bool moveSlider);
    void setMetronomeRecordVolume(double gain, bool moveSlider);
    // The deferred settings into the song; false when it stopped early (nothing stored).
    bool applyDeferredSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void on_buttonBox_accepted();
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_pushButtonTapTempo_pressed();
    void updateTapTempoValue();
    void on_pushButtonUseTapTempo_clicked();
    void on_pushButtonTapTempo_customContextMenuRequested(const QPoint& position);
    void on_browseFirstTickButton_clicked();
    void on_browseOtherTicksButton_clicked();
    void on_nbTicksAfterRecording_textChanged(const QString& text);
    void on_nbTicksAfterPlaying_textChanged(const QString& text);
    void on_metronomePlayAudioVolumeHorizontalSlider_valueChanged(int value);
    void on_metronomeRecordAudioVolumeHorizontalSlider_valueChanged(int value);
    void on_mergedAudioVolumeHorizontalSlider_actionTriggered(int action);
    void on_metronomeRecordAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position);
    void on_metronomePlayAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position);
    void on_mergedAudioVolumeHorizontalSlider_customContextMenuRequested(const QPoint& position);
    void on_audioOutScrollAeraParent_customContextMenuRequested(const QPoint& position);
    void on_mergedAudioOutScrollAeraParent_customContextMenuRequested(const QPoint& position);
    void on_midiClockTableWidget_cellClicked(int row, int column);

private:
    void buildForm();
    QWidget* buildMetronomeTab();
    QWidget* buildMidiClockTab();
    void fillOutputGrids();
    void fillMidiClockTable();
    // The numerator and the denominator the buttons choose.
    int chosenNumerator() const;
    int chosenDenominator() const;
    // Whether applying would retime recorded audio (and may go on).
    bool mayRetimeAudio(double tempo, int numerator, float lowerLimit, bool freeTempo);
    void applyTempoAndSignature(double tempo, int numerator, int denominator);
    void applyOutputs();
    void applyPreRecordTime();
    void chooseTickFile(QLineEdit* field);
    void volumeMenu(MyVolumeSlider* slider, QLabel* label, float& songGain, int learnId, const QString& learnName,
                    const QPoint& position);
    void askOrderAndRebuildGrids();

    Song* song;
    WindowTarno2* window;
    QTimer tapTimer;
    QList<ChannelSelectionEntry> metronomeEntries;
    QList<ChannelSelectionEntry> mergedEntries;

    // The form.
    QButtonGroup* buttonGroupNum = nullptr;
    QButtonGroup* buttonGroupDen = nullptr;
    QRadioButton* numOther = nullptr;
    QSpinBox* numOtherValue = nullptr;
    QComboBox* preRecordBarForMidi = nullptr;
    QLineEdit* tempoValue = nullptr;
    QLabel* labelTempoFromTap = nullptr;
    QCheckBox* freeTempoModeCheckBox = nullptr;
    QLineEdit* freeTempoLowerLimitLineEdit = nullptr;
    QLineEdit* nbTicksBeforeRecording = nullptr;
    QLineEdit* nbTicksAfterRecording = nullptr;
    QLineEdit* nbTicksBeforePlaying = nullptr;
    QLineEdit* nbTicksAfterPlaying = nullptr;
    QCheckBox* checkBoxRecordMetronomeAlwaysOn = nullptr;
    QCheckBox* checkBoxPlayMetronomeAlwaysOn = nullptr;
    QLineEdit* firstTickSoundFile = nullptr;
    QLineEdit* otherTickSoundFile = nullptr;
    MyVolumeSlider* playSlider = nullptr;
    QLabel* playLabel = nullptr;
    MyVolumeSlider* recordSlider = nullptr;
    QLabel* recordLabel = nullptr;
    MyVolumeSlider* mergedSlider = nullptr;
    QLabel* mergedLabel = nullptr;
    QWidget* audioOutScrollAera = nullptr;
    QWidget* mergedAudioOutScrollAera = nullptr;
    QTableWidget* midiClockTableWidget = nullptr;
    QPushButton* applyButton = nullptr;
};
