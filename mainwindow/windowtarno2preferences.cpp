// The window's side of the Preferences dialog: opening it, and putting into effect the
// display, zoom, power and colour settings that the dialog and the configuration set.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "model/eventmarker.h"
#include "platform/desktopservices.h"
#include "preferences/colorpalette.h"
#include "preferences/dialogpreferences.h"
#include "preferences/widgetstyles.h"

#include <QPushButton>

namespace {

// The colour each mode button's arrow has in the form's image.
const QColor recordArrowColor(212, 85, 0);
const QColor playArrowColor(0, 128, 0);
const QColor automationArrowColor(0, 0, 0);

} // namespace

// The one dialog, built on first use and kept: a later opening shows the tab and the
// values it had.
void WindowTarno2::on_actionPreferences_triggered()
{
    if (!preferencesDialog)
        preferencesDialog = new DialogPreferences(this, &songInfo);
    preferencesDialog->setWindowTitle(tr("Preferences"));
    preferencesDialog->show();
    preferencesDialog->raise();
    preferencesDialog->activateWindow();
}

void WindowTarno2::applyDisplayPreferences(double frameRate, int subSampling, float amplitudeDb, int inputDisplay)
{
    if (frameRate > 0.0)
        songInfo.refreshRate = looperView->setFrameRateDivider(frameRate);
    if (subSampling > 0) {
        gfxSubSampling = subSampling;
        looperView->setGfxSubSampling(subSampling);
    }
    audioInputDisplay = inputDisplay;
    maxAmpValueDisplay = amplitudeDb;
    looperView->setAmplitudeFullScale(2.0f * float(dbToGain(amplitudeDb)));
}

// The second saved view is the one the default-zoom key shows.
void WindowTarno2::applyDefaultZoomPreference()
{
    if (savedViews.size() > 1)
        savedViews[1].pixelsPerBar = double(defaultZoomPixelsPerBar);
}

void WindowTarno2::setKeepSystemAwake(bool keepAwake)
{
    disableScreenSaver = keepAwake;
    if (!keepAwake) {
        releaseScreenSaver();
        return;
    }
    if (!inhibitScreenSaver(QStringLiteral("Cadenzio"), QStringLiteral("Live performance")))
        logMessage(QStringLiteral("No desktop session bus: the screen saver and screen sleep cannot be held off"));
}

void WindowTarno2::updateFontSizePreferencesDialog()
{
    if (!preferencesDialog)
        return;
    preferencesDialog->fillFontSizeTable(false);
    preferencesDialog->fontTableReady = true;
}

void WindowTarno2::updateColorsFromPalette()
{
    QPushButton* const buttons[] = {ui->recordModeButton, ui->playModeButton, ui->automationModeButton};
    if (modeButtonImages.empty()) {
        for (QPushButton* button : buttons)
            modeButtonImages.push_back(button->icon().pixmap(button->size()));
    }
    const std::pair<QColor, int> arrows[] = {{recordArrowColor, recordLoopColorId},
                                             {playArrowColor, playLoopColorId},
                                             {automationArrowColor, automationLoopActiveColorId}};
    for (size_t index = 0; index < std::size(buttons); ++index) {
        const auto& [formColor, paletteId] = arrows[index];
        buttons[index]->setIcon(
            QIcon(recolorPixmap(modeButtonImages[index], formColor, colorPalette.color(paletteId))));
    }
    looperView->applyPaletteColors();
    for (EventMarker* marker : songInfo.markers)
        marker->setColorMarker();
}
