#pragma once

#include "app/myqdialog.h"

class QAbstractButton;
class Track;

namespace Ui {
class DialogTrackProperties;
}

// The MIDI quantize and humanize settings of one track, and whether it records controller
// and pitch-wheel states; its chain's name on a button in the chain's colours. Created
// once per track (showTrackPropertiesDialog) and kept, non-modal: Cancel and OK only
// hide it, and it shows what it last held. Always on top. GUI thread.
class DialogTrackProperties : public MyQDialog {
    Q_OBJECT

public:
    DialogTrackProperties(QWidget* parent, Track* track);
    ~DialogTrackProperties() override;

    // The grid in bars the form chooses: a preset's value, the custom text's number or
    // fraction, 0 for none (or a fraction with a zero denominator).
    float quantizeValue() const;

public Q_SLOTS:
    // The track goes: the dialog hides and forgets it. True when the dialog may be deleted
    // now; false while its warning is open, after which it tells the user and deletes itself.
    bool releaseTrack();
    // Repaints the chain's button from the chain (its colour changed).
    void updateColorButton();
    // Applies, then closes when the settings were valid. The one path of OK.
    void accept() override;
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_pushButtonColor_clicked();
    void on_strengthHorizontalSlider_sliderMoved(int position);
    void on_velocityHorizontalSlider_sliderMoved(int position);
    void on_rangeHorizontalSlider_sliderMoved(int position);
    void on_biasHorizontalSlider_sliderMoved(int position);
    void on_strengthHorizontalSlider_customContextMenuRequested(const QPoint& pos);
    void on_velocityHorizontalSlider_customContextMenuRequested(const QPoint& pos);
    void on_rangeHorizontalSlider_customContextMenuRequested(const QPoint& pos);
    void on_biasHorizontalSlider_customContextMenuRequested(const QPoint& pos);

private:
    // Checks the custom text (a warning when it is no number or fraction) and writes the
    // settings into the track; true when written. Not named after the button box's
    // accepted signal: OK reaches it through accept() alone, so it runs once.
    bool applyToTrack();
    void fillFromTrack();
    void fillQuantizeChoice();
    // The warning runs an event loop of its own, in which the track may go: the dialog
    // then tells so and deletes itself once it is answered.
    void warnAboutCustomGrid();

    Ui::DialogTrackProperties* ui;
    Track* track; // null once the track is gone
    bool runningNestedLoop = false;
    bool trackWentMeanwhile = false;
};

// The track's properties dialog, created on first use (the main window its parent) and
// kept until the track goes; shown non-modal and activated. GUI thread.
void showTrackPropertiesDialog(Track* track);
