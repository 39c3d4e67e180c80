#pragma once

#include "app/myqdialog.h"
#include "dialogs/editedobject.h"

#include <array>

class Loop;
class QButtonGroup;
class QLabel;
class QRadioButton;

// Shows the tempo detected in a record loop's audio with six related tempos, and brings
// loop and song together: the song takes the chosen tempo while the loop keeps its audio,
// or the loop's audio, taken to be at the chosen tempo, is stretched to the song's tempo.
// The dialog keeps the loop's identity: a loop deleted while it is open is told of and
// left alone. Run modally by the looper view. GUI thread.
class DialogShowBPM : public MyQDialog {
    Q_OBJECT

public:
    // loop may be null: only the song tempo action then works.
    DialogShowBPM(QWidget* parent, Loop* loop);

    // Shows the seven tempos derived from bpm and selects the detected one.
    void setBpm(float bpm);
    // The shown value of the selected row (two decimals), 0 when none is selected.
    float selectedBpm() const;

private Q_SLOTS:
    void on_pushButtonSetBPM_clicked();
    void on_pushButtonSetLoopBPM_clicked();

private:
    bool confirm(const QString& text);
    // The loop again after a question; null (and told) once it is gone.
    Loop* findLoop();

    EditedLoop edited;
    float detectedBpm = 120.0f;
    std::array<QRadioButton*, 7> radioButtons{};
    std::array<QLabel*, 7> valueLabels{};
    QButtonGroup* buttonGroup;
};
