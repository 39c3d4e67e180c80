#pragma once

#include "app/myqdialog.h"
#include "dialogs/editedobject.h"
#include "dialogs/looppropertyselection.h"

#include <QString>

class Loop;
class QAbstractButton;
class Song;

namespace Ui {
class DialogLoopProperties;
}

// Edits the properties of one record, play or automation loop. The form edits working
// copies; Apply writes what differs from the loop at once, and after OK the looper view
// writes it (and passes a chosen part on to the other selected loops, see
// MyQOpenGLWidget::editLoopProperties). The dialog keeps the loop's identity, not the
// loop: one deleted while the dialog is open is told of and left alone. Bounds stay
// within bar 1 and the song's last bar. Always on top; opened modally. GUI thread.
class DialogLoopProperties : public MyQDialog {
    Q_OBJECT

public:
    // song: for the delay's units. A null loop leaves the form at its defaults.
    DialogLoopProperties(Song* song, QWidget* parent, Loop* loop);

    // The edited loop again, for writing into it at once; null (and told, see
    // EditedObject::findForEdit) when it was deleted, or for a dialog without a loop.
    Loop* findEditedLoop();
    ~DialogLoopProperties() override;

    // The properties whose working value differs from the loop; none for a null loop.
    LoopPropertySelection changedProperties(const Loop* loop) const;
    // Writes the selected properties into the loop (which need not be the edited one):
    // with useEditedBounds the edited start and end, otherwise (with the length flag) the
    // edited length from the loop's own start. Play-loop properties reach play loops only,
    // the overdub ratio every other loop. Takes engineMutex itself (a record loop's new
    // buffer is built before it), so the caller must not hold it.
    void applyToLoop(Loop* loop, const LoopPropertySelection& selection, bool useEditedBounds);
    // The name field, for the looper view's rename after OK.
    QString loopNameText() const;

public Q_SLOTS:
    // Takes the working values of every button (OK and Cancel too); Apply writes.
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_offsetBarLineEdit_returnPressed();
    void on_offsetUnityComboBox_currentIndexChanged(int index);
    void on_speedLineEdit_returnPressed();
    void on_lineEditLoopStart_editingFinished();
    void on_lineEditLoopEnd_editingFinished();
    void on_lineEditLoopLength_editingFinished();
    void on_volumeSlider_actionTriggered(int action);
    void on_overDubRatioSlider_actionTriggered(int action);
    void on_volumeSlider_customContextMenuRequested(const QPoint& pos);
    void on_resetVolumePushButton_clicked();
    void on_overDubRatioSlider_customContextMenuRequested(const QPoint& pos);
    void on_resetOverdubRatioPushButton_clicked();
    void on_resetDelayPushButton_clicked();
    void on_resetSpeedPushButton_clicked();
    void on_resetTranspAndPitchShiftPushButton_clicked();
    void on_pushButtonResetFadeValues_clicked();
    void on_pushButton_clicked();
    void on_pushButtonEnterBrowse_clicked();
    void on_pushButtonleaveBrowse_clicked();

private:
    void fillFromLoop(const Loop* loop);
    void fillDelay(const Loop* loop);
    void showKind(const Loop* loop);
    void hideAutomationRows();
    void resetVolume();
    void resetOverdubRatio();
    void showOverdubRatio();
    void showBounds();
    void takeTextValues();
    // The bounds a bound field's edit gives, or the working bounds shown again.
    void takeBounds(bool endField);
    float fadeValue(int property) const;
    float signedSpeed() const;
    void writeBounds(Loop* target, bool useEditedBounds, bool lengthSelected) const;
    void writePlayLoopProperties(Loop* target, const LoopPropertySelection& selection) const;

    Ui::DialogLoopProperties* ui;
    EditedLoop edited;
    float volume = 1.0f;
    float overdubRatio = 1.0f;
    float offsetBars = 0.0f;
    float speed = 1.0f; // always positive: the sign is the Reverse box
    bool changeMidiPitchWithSpeed = false;
    double editedStart = -1.0;
    double editedEnd = -1.0;
    double editedLength = -1.0;
    int midiTranspose = 0;
    QString delayUnit = QStringLiteral("Bars");
    QString enterScript;
    QString enterScriptArguments;
    QString leaveScript;
    QString leaveScriptArguments;
    bool enterApplyToLinked = false;
    bool leaveApplyToLinked = false;
    Song* song = nullptr;
};
