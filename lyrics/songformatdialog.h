#pragma once

#include "app/myqdialog.h"
#include "lyrics/songformat.h"

#include <array>

class ChordsViewer;
class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTimer;

// "Song Chords configuration": the song format settings of the chords viewer, applied to
// it with Apply and saved as the default of new sheets. The fields are read as they
// stand; a field whose text is no number counts as 0, which the viewer refuses for bars
// and durations. Created once by its viewer, hidden by Cancel. GUI thread.
class SongFormatDialog : public MyQDialog {
    Q_OBJECT

public:
    explicit SongFormatDialog(ChordsViewer* viewer);

    // The controls' contents as settings (reals through single precision), and back.
    SongFormatSettings settings() const;
    void setSettings(const SongFormatSettings& settings);
    // Writes the default song format file from the controls; false when it could not be
    // written, which the user is told.
    bool saveDefaultSongFormat(const QString& path);

    QLineEdit* firstChordBar = nullptr;
    QLineEdit* textScale = nullptr;
    QLineEdit* betweenChords = nullptr;
    QCheckBox* checkBoxShowSongSection = nullptr;
    std::array<QCheckBox*, SongFormatSettings::symbolCount> checkBoxShowSymbol{};
    std::array<QLineEdit*, SongFormatSettings::symbolCount> symbol{};
    std::array<QLineEdit*, SongFormatSettings::symbolCount> variation{};
    QPushButton* pushButtonFindTightestSpacing = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

public Q_SLOTS:
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_pushButtonShowAllSymbols_clicked() { checkAllSymbols(true); }
    void on_pushButtonHideAllSymbols_clicked() { checkAllSymbols(false); }
    void on_pushButtonSaveDefaultConfiguration_clicked();
    void on_pushButtonFindTightestSpacing_clicked();
    void updateFindButtonState();

private:
    void buildForm();
    void checkAllSymbols(bool checked);

    ChordsViewer* viewer;
    QTimer* timer;
};

// Whether the song is neither playing nor paused, so the play head may be moved to look.
bool transportIsIdle();
