// The main volume and the metronome controls of the transport bar. The engine block reads
// the song's main volume and the metronome factor, so they change under engineMutex,
// held only for the store.
#include "mainwindow/windowtarno2.h"

#include "app/myvolumeslider.h"
#include "dialogs/songinfodialog.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMenu>
#include <QMutexLocker>

namespace {

const QString resetEntry = QStringLiteral("Reset to 0 db");
const QString setVolumeEntry = QStringLiteral("Set volume...");

} // namespace

MyVolumeSlider* WindowTarno2::mainVolumeSlider() const
{
    return findChild<MyVolumeSlider*>(QStringLiteral("mainVolumeSlider"));
}

MyVolumeSlider* WindowTarno2::metronomeVolumeSlider() const
{
    return findChild<MyVolumeSlider*>(QStringLiteral("metronomeVolumeSlider"));
}

void WindowTarno2::storeMainVolume(double gain)
{
    const QMutexLocker locker(&engineMutex);
    songInfo.mainVolume = gain;
}

// The song takes the gain exactly: the handle's integer position may round it.
void WindowTarno2::setMainVolume(double gain)
{
    if (MyVolumeSlider* slider = mainVolumeSlider()) {
        const QSignalBlocker blocker(slider);
        slider->setGain(float(gain));
        setDbLabel(ui->labelMainVolume, slider->gain());
    } else {
        setDbLabel(ui->labelMainVolume, gain);
    }
    storeMainVolume(gain);
    shownMainVolume = gain;
}

void WindowTarno2::on_mainVolumeSlider_valueChanged(int)
{
    const MyVolumeSlider* slider = mainVolumeSlider();
    if (!slider)
        return;
    storeMainVolume(slider->gain());
    shownMainVolume = slider->gain();
    setDbLabel(ui->labelMainVolume, slider->gain());
}

// Automation sets the song's gain on the engine block; the slider and its label follow
// here, on the refresh timer, without sending the rounded gain back to the song.
void WindowTarno2::followMainVolume()
{
    const double gain = songInfo.mainVolume;
    if (gain == shownMainVolume)
        return;
    shownMainVolume = gain;
    if (MyVolumeSlider* slider = mainVolumeSlider()) {
        const QSignalBlocker blocker(slider);
        slider->setGain(float(gain));
    }
    setDbLabel(ui->labelMainVolume, gain);
}

void WindowTarno2::on_mainVolumeSlider_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    menu.addAction(tr("Reset to 0 db"));
    menu.addAction(tr("Set volume..."));
    const QAction* chosen = execLearnContextMenu(menu, 5, QStringLiteral("Main Volume"), QCursor::pos());
    if (!chosen)
        return;
    if (chosen->text() == resetEntry) {
        setMainVolume(1.0);
    } else if (chosen->text() == setVolumeEntry && mainVolumeSlider()) {
        askVolumeInDb(mainVolumeSlider());
        setMainVolume(mainVolumeSlider()->gain());
    }
}

void WindowTarno2::setMetronomeAllSongsVolume(float factor, bool widgetsFollow)
{
    {
        const QMutexLocker locker(&engineMutex);
        metronomeAllSongsVolume = factor;
        if (!songInfo.running)
            applyMetronomeOutputGains();
    }
    if (!widgetsFollow)
        return;
    if (MyVolumeSlider* slider = metronomeVolumeSlider()) {
        const QSignalBlocker blocker(slider);
        slider->setGain(factor);
    }
    if (auto* mute = findChild<QAbstractButton*>(QStringLiteral("metronomeMuteButton")))
        mute->setChecked(factor == 0.0f);
}

// Stopped, the metronome chains take their gains at once; while the song runs the engine
// ramps them towards the new factor.
void WindowTarno2::applyMetronomeOutputGains()
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (FxChain* chain : {metronomeRecordChain, metronomePlayChain}) {
        if (chain) {
            const float gain = chain->Volume * metronomeAllSongsVolume;
            chain->volumeSmoothed = {gain, gain};
        }
    }
}

void WindowTarno2::on_metronomeVolumeSlider_sliderMoved(int)
{
    if (const MyVolumeSlider* slider = metronomeVolumeSlider())
        setMetronomeAllSongsVolume(slider->gain(), false);
}

void WindowTarno2::on_metronomeVolumeSlider_valueChanged(int)
{
}

void WindowTarno2::on_metronomeVolumeSlider_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    menu.addAction(tr("Reset to 0 db"));
    menu.addAction(tr("Set volume..."));
    const QAction* chosen =
        execLearnContextMenu(menu, 1107, QStringLiteral("Metronome All Songs Volume"), QCursor::pos());
    if (!chosen)
        return;
    if (chosen->text() == resetEntry) {
        setMetronomeAllSongsVolume(1.0f, true);
    } else if (chosen->text() == setVolumeEntry && metronomeVolumeSlider()) {
        askVolumeInDb(metronomeVolumeSlider());
        setMetronomeAllSongsVolume(metronomeVolumeSlider()->gain(), false);
    }
}

void WindowTarno2::on_metronomeMuteButton_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    execLearnContextMenu(menu, 1048, QStringLiteral("Toggle Soft Mute Metronome"), QCursor::pos());
}

void WindowTarno2::on_metronomeAlwasyOnButton_customContextMenuRequested(const QPoint&)
{
    QMenu menu(this);
    execLearnContextMenu(menu, 1061, QStringLiteral("Toggle AlwaysOn Metronome"), QCursor::pos());
}

// The play flag follows the record flag, whatever it was; the button follows on the
// refresh timer.
void WindowTarno2::toggleAlwaysOnMetronome()
{
    const QMutexLocker locker(&engineMutex);
    const bool on = !songInfo.recordMetronomeAlwaysOn;
    songInfo.recordMetronomeAlwaysOn = on;
    songInfo.playMetronomeAlwaysOn = on;
    songInfo.setModified(true);
}

void WindowTarno2::on_metronomeAlwasyOnButton_clicked()
{
    toggleAlwaysOnMetronome();
}

// A soft mute is the factor 0; unmuting restores the factor of the last mute.
void WindowTarno2::toggleMuteMetronome()
{
    const float factor = metronomeAllSongsVolume;
    if (factor == 0.0f) {
        setMetronomeAllSongsVolume(metronomeAllSongsVolumeBeforeMute, true);
    } else {
        metronomeAllSongsVolumeBeforeMute = factor;
        setMetronomeAllSongsVolume(0.0f, true);
    }
}

void WindowTarno2::on_metronomeMuteButton_clicked()
{
    toggleMuteMetronome();
}

void WindowTarno2::on_tempoLcdNumber_customContextMenuRequested(const QPoint&)
{
    on_actionSet_tempo_triggered();
}

// Any thread: the chain and the song change under engineMutex; the dialog's widgets only
// on the GUI thread (the caller queues those).
void WindowTarno2::setMetronomeChainVolume(FxChain* chain, float& songGain, float gain)
{
    const QMutexLocker locker(&engineMutex);
    if (!chain)
        return;
    chain->Volume = gain;
    songGain = gain;
    songInfo.setModified(true);
    if (!songInfo.running) {
        const float current = gain * metronomeAllSongsVolume;
        chain->volumeSmoothed = {current, current};
    }
}

void WindowTarno2::setMetronomePlayVolume(float gain, bool moveSlider)
{
    setMetronomeChainVolume(metronomePlayChain, songInfo.metronomePlayVolume, gain);
    if (songInfoDialog)
        songInfoDialog->setMetronomePlayVolume(gain, moveSlider);
}

void WindowTarno2::setMetronomeRecordVolume(float gain, bool moveSlider)
{
    setMetronomeChainVolume(metronomeRecordChain, songInfo.metronomeRecordVolume, gain);
    if (songInfoDialog)
        songInfoDialog->setMetronomeRecordVolume(gain, moveSlider);
}

// The metronome chains were rebuilt: the merged gain is 1.0 again, and the slider says so.
void WindowTarno2::metronomeMergedVolumeReset()
{
    if (songInfoDialog)
        songInfoDialog->setMergedAudioVolume(1.0f, true);
}

void WindowTarno2::setMetronomeVolume(float gain, bool update)
{
    const QMutexLocker locker(&engineMutex);
    songInfo.metronomeRecordVolume = songInfo.metronomePlayVolume = gain;
    for (FxChain* chain : {metronomeRecordChain, metronomePlayChain}) {
        if (chain)
            chain->Volume = gain;
    }
    if (update && !songInfo.running)
        applyMetronomeOutputGains();
}
