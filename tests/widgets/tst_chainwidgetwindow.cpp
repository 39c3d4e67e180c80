#include "widgets/chainwidget.h"

#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "engine/pluginfixtures.h"
#include "engine/pluginfx.h"
#include "messageboxes.h"
#include "testmain.h"

#include "app/myvolumeslider.h"
#include "app/timebase.h"
#include "commands/controllerevent.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "platform/asio/nullasiodriver.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"
#include "widgets/pluginwidget.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <thread>

#include <memory>

namespace {

std::atomic<int32_t> fakeNowMs{0};

int32_t fakeClock()
{
    return fakeNowMs.load();
}

} // namespace

// Chain strips in the main window, which serves their solo, selection and drags.
class TestChainWidgetWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    QWidget rack;

    ChainWidget* addStrip()
    {
        return new ChainWidget(window, &rack, &window->pluginCatalogue, &window->songChains, &window->songInfo, false,
                               false);
    }

    ChainWidget* addSongRackStrip()
    {
        return new ChainWidget(window, window->getChainRackWidget(), &window->pluginCatalogue, &window->songChains,
                               &window->songInfo, false, false);
    }

private Q_SLOTS:
    void init()
    {
        withoutJackServer();
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        QVERIFY(window->asioDeviceManager.selectDriver("Null"));
        window->updateAllChainsAudioSetup(false);
    }
    void cleanup()
    {
        while (!window->songChains.empty())
            delete window->songChains.front()->chainWidget;
        fixture.reset();
        clockNowMsFunction = realTimeClockNowMs;
        takeMessageBoxes();
    }

    // Soloing one chain silences the others; taking the solo away gives each chain its
    // activity back, an inactive one staying inactive.
    void soloSilencesTheOthers()
    {
        ChainWidget* a = addStrip();
        ChainWidget* b = addStrip();
        ChainWidget* c = addStrip();
        c->chain->setActive(false, true);
        QTest::mouseClick(a->findChild<QPushButton*>("soloButton"), Qt::LeftButton);
        QVERIFY(a->chain->isActive());
        QVERIFY(!b->chain->isActive());
        QVERIFY(!c->chain->isActive());
        QVERIFY(b->refreshRequested);
        QTest::mouseClick(a->findChild<QPushButton*>("soloButton"), Qt::LeftButton);
        QVERIFY(a->chain->isActive());
        QVERIFY(b->chain->isActive());
        QVERIFY(!c->chain->isActive());
    }

    // A quick click on the strip selects its chain in the looper view; a slow one does not.
    void aQuickClickSelectsTheChain_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("selected");
        QTest::newRow("quick") << 199 << true;
        QTest::newRow("slow") << 200 << false;
    }
    void aQuickClickSelectsTheChain()
    {
        QFETCH(int, heldMs);
        QFETCH(bool, selected);
        ChainWidget* strip = addStrip();
        clockNowMsFunction = fakeClock;
        fakeNowMs = 1000;
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(5, 5));
        fakeNowMs = 1000 + heldMs;
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(window->looperView->getSelectedChain() == strip->chain, selected);
        QCOMPARE(strip->chain->selected, selected);
    }

    // A slot's name button starts a plug-in drag in the window; its other buttons end it.
    void aSlotDragRaisesTheWindowsFlag()
    {
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        ChainWidget* strip = addStrip();
        PluginWidget* slot = strip->addPlugin("Test Gain", -1, true, false, false);
        QTest::mousePress(slot->findChild<QPushButton*>("pushButtonPluginName"), Qt::LeftButton);
        QVERIFY(window->pluginDragActive);
        QCOMPARE(window->draggedPlugin, slot->plugin);
        QCOMPARE(window->dragIndicatorText, QString("Test Gain"));
        QTest::mouseRelease(slot->findChild<QPushButton*>("pushButtonPluginName"), Qt::LeftButton);
        QTest::mouseClick(slot->findChild<QPushButton*>("activeButton"), Qt::LeftButton);
        QVERIFY(!window->pluginDragActive);
        QVERIFY(window->dragIndicatorText.isEmpty());
    }

    // A strip of the window's song rack gets its mixer strip in the window's mixer area; a
    // strip elsewhere gets none.
    void aSongRackStripGetsItsMixerStrip()
    {
        ChainWidget* strip = addSongRackStrip();
        QVERIFY(strip->consoleWidget);
        QCOMPARE(strip->consoleWidget->parentWidget(), window->getConsoleAreaWidget());
        QCOMPARE(strip->consoleWidget->fxConsole->parentWidget(), window->getConsoleAreaWidget());
        QCOMPARE(strip->consoleWidget->findChild<QLabel*>("labelChainName")->text(), QString("New"));
        QVERIFY(!addStrip()->consoleWidget);
    }

    // Ctrl-click on one mixer strip's "Fx" shows the plug-in list of every mixer strip;
    // another hides them all.
    void ctrlFxTogglesEveryList()
    {
        ChainWidget* a = addSongRackStrip();
        ChainWidget* b = addSongRackStrip();
        auto* fx = a->consoleWidget->findChild<QPushButton*>("fxPushButton");
        QTest::mouseClick(fx, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(a->consoleWidget->fxListVisible);
        QVERIFY(b->consoleWidget->fxListVisible);
        QVERIFY(!b->consoleWidget->fxConsole->isHidden());
        QTest::mouseClick(fx, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(!a->consoleWidget->fxListVisible);
        QVERIFY(!b->consoleWidget->fxListVisible);
        QVERIFY(b->consoleWidget->fxConsole->isHidden());
    }

    // Solo on a mixer strip silences the other song chains.
    void mixerSoloSilencesTheOthers()
    {
        ChainWidget* a = addSongRackStrip();
        ChainWidget* b = addSongRackStrip();
        window->songInfo.setModified(false);
        QTest::mouseClick(a->consoleWidget->findChild<QPushButton*>("soloButton"), Qt::LeftButton);
        QVERIFY(a->chain->isActive());
        QVERIFY(!b->chain->isActive());
        QVERIFY(window->songInfo.modified);
    }

    // A controller's volume for the selected chain, queued from another thread, reaches
    // the chain; both of its strips show it from their next tick.
    void aControllersVolumeShowsOnBothStrips()
    {
        ChainWidget* strip = addSongRackStrip();
        window->selectChainInView(strip->chain);
        std::thread controller([this] {
            ControllerEvent event;
            event.id = 1067;
            event.value = 127.0f;
            window->queueControllerEvent(event);
        });
        controller.join();
        window->dispatchControllerEvents(0);
        window->dispatchControllerEvents(1);
        QCOMPARE(strip->chain->Volume, MyVolumeSlider::maxGain());
        strip->updateMeterAndVolumeAndDraw();
        QCOMPARE(strip->findChild<MyVolumeSlider*>("gainSlider")->gain(), MyVolumeSlider::maxGain());
        QCOMPARE(strip->consoleWidget->findChild<MyVolumeSlider*>("gainSlider")->gain(), MyVolumeSlider::maxGain());
        QCOMPARE(strip->consoleWidget->findChild<QLabel*>("gainValue")->text(), QString("6.0"));
    }

    // The meters are for the eye: their clock runs while the strip or its mixer strip is
    // on screen, whichever page or panel the user shows.
    void theMetersRunWhileAStripIsShown()
    {
        ChainWidget* strip = addSongRackStrip();
        QVERIFY(!strip->meterTimer->isActive()); // the window is not shown yet
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const Ui::WindowTarno2& ui = *window->ui;
        ui.tabWidgetMain->setCurrentWidget(ui.tabLooper2);
        QVERIFY(!strip->isVisible() && strip->consoleWidget->isVisible());
        QVERIFY(strip->meterTimer->isActive());
        ui.consoleAera->hide();
        QVERIFY(!strip->meterTimer->isActive());
        ui.tabWidgetMain->setCurrentWidget(ui.tabChainEditor);
        QVERIFY(strip->isVisible());
        QVERIFY(strip->meterTimer->isActive());
        window->hide();
        QVERIFY(!strip->meterTimer->isActive());
    }

    // The refresh timer serves every strip's learn events, shown or not: a learned pedal
    // opens a plug-in's editor whichever page the user looks at.
    void theRefreshTimerServesTheStripsLearnEvents()
    {
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        ChainWidget* strip = addSongRackStrip();
        QVERIFY(strip->addPlugin("Test Gain", -1, true, false, false));
        PluginFx* plugin = strip->chain->plugins[0];
        MidiAssignment taken; // neither an editor toggle nor a parameter: only taken off
        taken.scope = MidiAssignment::chainScope;
        plugin->pendingLearnEvents.push(taken);
        plugin->pendingLearnEvents.push(taken);
        QVERIFY(!strip->isVisible() && !strip->meterTimer->isActive());
        window->myTimer.stop();
        window->myTimer.timerTickCount = 2; // an even tick
        window->myTimer.myTimerFunc();
        QCOMPARE(int(plugin->pendingLearnEvents.size()), 1);
        window->myTimer.myTimerFunc(); // odd
        QCOMPARE(int(plugin->pendingLearnEvents.size()), 1);
        window->myTimer.myTimerFunc();
        QVERIFY(plugin->pendingLearnEvents.empty());
    }

    // Closing a strip takes its chain out of the song and the view's selection.
    void closingTheStripLetsTheChainGo()
    {
        ChainWidget* strip = addStrip();
        window->selectChainInView(strip->chain);
        window->songInfo.setModified(false);
        strip->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window->songChains.empty());
        QVERIFY(!window->looperView->getSelectedChain());
        QVERIFY(window->songInfo.modified);
    }
};

CADENZIO_TEST_MAIN(TestChainWidgetWindow)
#include "tst_chainwidgetwindow.moc"
