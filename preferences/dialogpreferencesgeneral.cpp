// The General tab: loading the program-wide settings into its widgets and writing them
// back on apply, with the conversions between what the widgets show and what is stored.
#include "preferences/dialogpreferences.h"

#include "app/myvolumeslider.h"
#include "looperview/timelinegeometry.h"
#include "mainwindow/windowtarno2.h"
#include "model/song.h"
#include "preferences/dialogpreferencesform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The loop amplitude choices, in dB, in the order of the combo box.
constexpr std::array<float, 8> amplitudeChoices{12.0f, 6.0f, 3.0f, 0.0f, -3.0f, -6.0f, -12.0f, -18.0f};
// The volume-slider maxima, as gains, in the order of the combo box (0 to 24 dB).
constexpr std::array<float, 5> volumeScaleChoices{1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
constexpr float defaultVolumeScale = 2.0f;
// The four mouse-wheel actions, by their stored value.
constexpr std::array<const char*, 4> wheelActions{QT_TRANSLATE_NOOP("DialogPreferences", "Pan left/right"),
                                                  QT_TRANSLATE_NOOP("DialogPreferences", "Pan up/down"),
                                                  QT_TRANSLATE_NOOP("DialogPreferences", "Zoom horizontally"),
                                                  QT_TRANSLATE_NOOP("DialogPreferences", "Zoom vertically")};
// The refresh slider's positions 1..4 stand for swap intervals 4..1.
constexpr int lowestRefreshPosition = 1;
constexpr int highestRefreshPosition = 4;
constexpr double fallbackScreenRate = 60.0;

QString hertzText(double rate)
{
    return QString::number(int(rate + 0.5)) + QStringLiteral(" Hz");
}

// The auto-save choice of a period: "Never" for a negative one, else the nearest period
// (only a hand-edited file holds a period the list lacks).
int autoSaveIndex(float period)
{
    if (period < 0.0f)
        return 0;
    int nearest = 1;
    for (int index = 1; index < int(autoSavePeriods.size()); ++index) {
        if (std::abs(autoSavePeriods[size_t(index)] - period) < std::abs(autoSavePeriods[size_t(nearest)] - period))
            nearest = index;
    }
    return nearest;
}

int volumeScaleIndex(float scale)
{
    if (scale < 1.5f)
        return 0;
    if (scale < 3.0f)
        return 1;
    if (scale < 6.0f)
        return 2;
    if (scale < 12.0f)
        return 3;
    return 4;
}

// A zoom field's pixels per bar; text that is no positive number keeps the current value,
// as a zoom of 0 would leave the looper view nothing to show.
int zoomOfField(const QLineEdit* field, int current)
{
    bool read = false;
    const int value = field->text().trimmed().toInt(&read);
    return read && value > 0 ? value : current;
}

} // namespace

double DialogPreferences::screenRate() const
{
    return song && song->screenRefreshRate >= 1.0 ? song->screenRefreshRate : fallbackScreenRate;
}

double DialogPreferences::frameRateOfSlider(int position) const
{
    return screenRate() / double(5 - position);
}

void DialogPreferences::loadGeneralSettings()
{
    if (!mainWindow)
        return;
    const WindowTarno2& window = *mainWindow;
    ui->pluginProgressBar->setValue(0);
    // A wanted rate of 0 or less (a hand-edited file) stands for the screen's own rate.
    const double wanted = song && song->refreshRate > 0.0 ? song->refreshRate : screenRate();
    const double position =
        std::clamp(5.0 - screenRate() / wanted, double(lowestRefreshPosition), double(highestRefreshPosition));
    ui->refreshRateSlider->setValue(int(position));
    ui->refreshRateLabel->setText(hertzText(frameRateOfSlider(ui->refreshRateSlider->value())));
    ui->displaySubSamplingSlider->setValue(window.gfxSubSampling);
    ui->subSamplingLabel->setText(QStringLiteral("1/") + QString::number(window.gfxSubSampling));
    displaySettingsChanged = true;
    ui->lineEditDefaultZoom->setText(QString::number(window.defaultZoomPixelsPerBar));
    ui->lineEditMaxZoom->setText(QString::number(window.maxZoomPixelsPerBar));
    ui->lineEditLyricsZoom->setText(QString::number(window.lyricsZoomPixelsPerBar));
    ui->checkBoxShowInAlphabeticOrder->setChecked(window.asioDeviceManager.audioIOShownInAlphabeticOrder);
    ui->checkBoxTrackSharing->setChecked(window.trackSharingIsEnabled);
    ui->checkBoxEnableConsoleCommandInput->setChecked(window.consoleCommandIsEnabled);
    const auto amplitude = std::find(amplitudeChoices.begin(), amplitudeChoices.end(), window.maxAmpValueDisplay);
    ui->maxAmpComboBox->setCurrentIndex(
        amplitude == amplitudeChoices.end() ? 0 : int(amplitude - amplitudeChoices.begin()));
    // Stored 1, 2, 3; a 0 (and anything else a hand-edited file holds) shows "Left only".
    const int inputDisplay = window.audioInputDisplay;
    ui->audioInputDisplayComboBox->setCurrentIndex(inputDisplay == 2 || inputDisplay == 3 ? inputDisplay - 1 : 0);
    ui->autoSaveComboBox->setCurrentIndex(autoSaveIndex(window.autoSavePeriod));
    ui->autoSaveSnapshotCheckBox->setChecked(window.autoSaveSnapshotAtEndOfSong);
    ui->checkBoxClearAllLoopsAtStartRecordBar1->setChecked(window.clearAllLoopsAtStartRecordBar1);
    ui->checkBoxClearJamLoopsWhenStartAtOrBefore->setChecked(window.clearJamLoopsWhenStartAtOrBefore);
    ui->checkBoxActivateAllGotoMarkersAtStartRecordBar1->setChecked(window.activateGotoMarkersAtStartRecordBar1);
    ui->checkBoxIncludeResume->setChecked(window.includeResumeInJameModeCycle);
    ui->checkBoxShowNameInsideLoop->setChecked(window.showLoopNameInsideLoop);
    ui->comboBoxLoopNameChoice->setCurrentIndex(window.loopNameBackground);
    ui->checkBoxForceTrackColorForLinkedLoopToOtherTrack->setChecked(window.forceTrackColorForLinkedLoopToOtherTrack);
    ui->useRecycleBinCheckBox->setChecked(window.useRecycleBin);
    ui->manageRecycleBinPushButton->hide();
    ui->checkBoxDisableScreenSaver->setChecked(window.disableScreenSaver);
    ui->midiTransparencyCheckBox->setChecked(window.midiNoteTransparency);
    pendingVolumeSliderMaxScale = window.volumeSliderMaxScale;
    {
        // Selecting the scale's choice must not round the pending scale to that choice.
        const QSignalBlocker keepScale(ui->comboBoxVolumeSliderMaxScale);
        ui->comboBoxVolumeSliderMaxScale->setCurrentIndex(volumeScaleIndex(window.volumeSliderMaxScale));
    }
    fillMouseComboBoxes();
}

void DialogPreferences::fillMouseComboBoxes()
{
    const WindowTarno2& window = *mainWindow;
    const std::pair<QComboBox*, int> boxes[] = {{ui->comboBoxScroll, window.scrollOption},
                                                {ui->comboBoxShiftScroll, window.shiftScrollOption},
                                                {ui->comboBoxCtrlScroll, window.ctrlScrollOption},
                                                {ui->comboBoxAltScroll, window.altScrollOption}};
    for (const auto& [box, option] : boxes) {
        if (box->count() == 0) {
            for (const char* action : wheelActions)
                box->addItem(tr(action));
        }
        box->setCurrentIndex(option);
    }
}

// Steps 6 to 18 of the apply sequence.
void DialogPreferences::applyGeneralSettings()
{
    WindowTarno2& window = *mainWindow;
    const int amplitudeIndex = ui->maxAmpComboBox->currentIndex();
    const float amplitude = amplitudeIndex < 0 ? 0.0f : amplitudeChoices[size_t(amplitudeIndex)];
    const int inputDisplayIndex = ui->audioInputDisplayComboBox->currentIndex();
    const int inputDisplay = inputDisplayIndex < 0 ? 1 : inputDisplayIndex + 1;
    if (displaySettingsChanged) {
        window.applyDisplayPreferences(frameRateOfSlider(ui->refreshRateSlider->value()),
                                       ui->displaySubSamplingSlider->value(), amplitude, inputDisplay);
    }
    if (const int index = ui->autoSaveComboBox->currentIndex(); index >= 0)
        window.autoSavePeriod = autoSavePeriods[size_t(index)];
    applyZoomSettings();
    window.asioDeviceManager.audioIOShownInAlphabeticOrder = ui->checkBoxShowInAlphabeticOrder->isChecked();
    window.trackSharingIsEnabled = ui->checkBoxTrackSharing->isChecked();
    window.consoleCommandIsEnabled = ui->checkBoxEnableConsoleCommandInput->isChecked();
    window.errorConsole.setCommandInputVisible(window.consoleCommandIsEnabled);
    window.applyDefaultZoomPreference();
    window.clearAllLoopsAtStartRecordBar1 = ui->checkBoxClearAllLoopsAtStartRecordBar1->isChecked();
    window.autoSaveSnapshotAtEndOfSong = ui->autoSaveSnapshotCheckBox->isChecked();
    window.clearJamLoopsWhenStartAtOrBefore = ui->checkBoxClearJamLoopsWhenStartAtOrBefore->isChecked();
    window.activateGotoMarkersAtStartRecordBar1 = ui->checkBoxActivateAllGotoMarkersAtStartRecordBar1->isChecked();
    window.includeResumeInJameModeCycle = ui->checkBoxIncludeResume->isChecked();
    window.showLoopNameInsideLoop = ui->checkBoxShowNameInsideLoop->isChecked();
    window.loopNameBackground = ui->comboBoxLoopNameChoice->currentIndex();
    window.forceTrackColorForLinkedLoopToOtherTrack = ui->checkBoxForceTrackColorForLinkedLoopToOtherTrack->isChecked();
    window.midiNoteTransparency = ui->midiTransparencyCheckBox->isChecked();
    window.useRecycleBin = ui->useRecycleBinCheckBox->isChecked();
    window.setKeepSystemAwake(ui->checkBoxDisableScreenSaver->isChecked());
    window.showResetASIOInUI = ui->checkBoxShowResetASIOInUI->isChecked();
    applyTrackBanks();
    window.selectTrackBank(window.currentTrackBank);
    MyVolumeSlider::setMaxGain(pendingVolumeSliderMaxScale);
    window.volumeSliderMaxScale = pendingVolumeSliderMaxScale;
    window.scrollOption = ui->comboBoxScroll->currentIndex();
    window.shiftScrollOption = ui->comboBoxShiftScroll->currentIndex();
    window.ctrlScrollOption = ui->comboBoxCtrlScroll->currentIndex();
    window.altScrollOption = ui->comboBoxAltScroll->currentIndex();
}

// The three zooms, held within what the looper view can show; the fields then show what
// was stored.
void DialogPreferences::applyZoomSettings()
{
    WindowTarno2& window = *mainWindow;
    window.defaultZoomPixelsPerBar = zoomOfField(ui->lineEditDefaultZoom, window.defaultZoomPixelsPerBar);
    window.maxZoomPixelsPerBar = zoomOfField(ui->lineEditMaxZoom, window.maxZoomPixelsPerBar);
    window.lyricsZoomPixelsPerBar = zoomOfField(ui->lineEditLyricsZoom, window.lyricsZoomPixelsPerBar);
    limitZoomSettings(window.defaultZoomPixelsPerBar, window.maxZoomPixelsPerBar, window.lyricsZoomPixelsPerBar);
    ui->lineEditDefaultZoom->setText(QString::number(window.defaultZoomPixelsPerBar));
    ui->lineEditMaxZoom->setText(QString::number(window.maxZoomPixelsPerBar));
    ui->lineEditLyricsZoom->setText(QString::number(window.lyricsZoomPixelsPerBar));
}

// Tracks per bank only within 1..128 (then the per-track commands follow); the number
// of banks as the combo box shows it.
void DialogPreferences::applyTrackBanks()
{
    WindowTarno2& window = *mainWindow;
    if (const int tracksPerBank = tracksPerBankField()) {
        window.nbOfTrackInBank = tracksPerBank;
        window.createTrackShortcuts();
    }
    bool read = false;
    const int banks = ui->comboBoxNbOfTrackBanks->currentText().toInt(&read);
    if (read && banks > 0)
        window.maxNbOfTrackBanks = banks;
}

// --- The page's controls ---

void DialogPreferences::on_refreshRateSlider_valueChanged(int value)
{
    ui->refreshRateLabel->setText(hertzText(frameRateOfSlider(value)));
    displaySettingsChanged = true;
}

void DialogPreferences::on_refreshRateSlider_sliderMoved(int)
{
    displaySettingsChanged = true;
}

void DialogPreferences::on_displaySubSamplingSlider_valueChanged(int value)
{
    ui->subSamplingLabel->setText(QStringLiteral("1/") + QString::number(value));
    displaySettingsChanged = true;
}

void DialogPreferences::on_displaySubSamplingSlider_rangeChanged(int, int)
{
    displaySettingsChanged = true;
}

void DialogPreferences::on_maxAmpComboBox_currentIndexChanged(int)
{
    displaySettingsChanged = true;
}

void DialogPreferences::on_audioInputDisplayComboBox_currentIndexChanged(int)
{
    displaySettingsChanged = true;
}

void DialogPreferences::on_comboBoxVolumeSliderMaxScale_currentIndexChanged(int index)
{
    pendingVolumeSliderMaxScale =
        index >= 0 && index < int(volumeScaleChoices.size()) ? volumeScaleChoices[size_t(index)] : defaultVolumeScale;
}

// The four wheel actions back to one each, in their own order; stored on apply.
void DialogPreferences::on_pushButtonResetMouse_clicked()
{
    ui->comboBoxScroll->setCurrentIndex(0);
    ui->comboBoxShiftScroll->setCurrentIndex(1);
    ui->comboBoxCtrlScroll->setCurrentIndex(2);
    ui->comboBoxAltScroll->setCurrentIndex(3);
}
