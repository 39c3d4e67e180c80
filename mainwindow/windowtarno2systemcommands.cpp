// The window's parts the system commands reach: the engine's real-time and offline modes,
// the built-in variables' listing and the regression tests' thresholds.
#include "mainwindow/windowtarno2.h"

#include "app/numberfunctions.h"
#include "midi/midiinputlog.h"
#include "model/enginemode.h"

#include <QTimer>

#include <cmath>

namespace {

constexpr std::array<float, 5> defaultTestThresholds{0.0002f, 0.01f, 0.05f, 0.15f, 400.0f};
// Offline, the engine renders without a driver for as long as scripts step it.
constexpr double offlineRenderBars = 1.0e9;
constexpr int realTimeScriptTimerMs = 5;
constexpr int offlineScriptTimerMs = 1;

} // namespace

void WindowTarno2::setTestThresholds(const std::array<float, 5>& given)
{
    std::array<float*, 5> thresholds{&testsSizeThreshold, &testsNbSamplesThreshold, &testsIntegralThreshold,
                                     &testsMinMaxThreshold, &testsSumErrorThreshold};
    for (size_t k = 0; k < thresholds.size(); ++k)
        *thresholds[k] = offlineEngineMode() ? 0.0f : (given[k] != 0.0f ? given[k] : defaultTestThresholds[k]);
}

QString WindowTarno2::listVariables(bool namesOnly)
{
    return variableStore.listVariables(namesOnly, true);
}

// Real time (1) lets the driver run the engine; offline (2) steps it from the script timer
// with ids and random values that repeat from run to run.
void WindowTarno2::switchAudioEngineMode(int mode)
{
    const int current = int(audioEngineMode());
    if (mode == current) {
        if (mode == int(AudioEngineMode::offline))
            resetOfflineTime();
        return;
    }
    if (mode == int(AudioEngineMode::realTime)) {
        asioDeviceManager.endOfflineRender();
        setAllPluginsOfflineProcessing(false);
        asioDeviceManager.openCurrentDriver();
        setAudioEngineMode(AudioEngineMode::realTime);
    } else if (mode == int(AudioEngineMode::offline)) {
        qInfo("Audio Engine mode set to Offline");
        asioDeviceManager.stopDriver();
        makeUniqueId();
        seedRand15(2);
        asioDeviceManager.startOfflineRender(offlineRenderBars);
        setAllPluginsOfflineProcessing(true);
        setAudioEngineMode(AudioEngineMode::offline);
    }
    if (mode == int(AudioEngineMode::realTime) || mode == int(AudioEngineMode::offline)) {
        scriptTimer->setInterval(mode == int(AudioEngineMode::offline) ? offlineScriptTimerMs : realTimeScriptTimerMs);
        if (scriptTimer->isActive())
            scriptTimer->start();
    }
    resetMidiInputLog();
}
