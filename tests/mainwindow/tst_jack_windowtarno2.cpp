#include "engine/asiodriverstate.h"
#include "mainwindow/windowtarno2.h"

#include "formfields.h"
#include "messageboxes.h"
#include "nulldriverwindow.h"
#include "testmain.h"
#include "windowsteps.h"

#include "model/enginelocks.h"

#include "preferences/dialogpreferences.h"

#include <QDialogButtonBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>

// The window built against the JACK dummy server that the test run starts: the same
// construction, with the JACK driver open at its end.
class TestJackWindowTarno2 : public QObject {
    Q_OBJECT

private:
private Q_SLOTS:
    void constructsWithTheJackDriver()
    {
        QTemporaryDir folder;
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        WindowSteps steps;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QCOMPARE(steps.of("construction"), constructionSteps);
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        QCOMPARE(window->chainsBlockSize.load(), asioDriverState.blockSize);
        window.reset();
        QCOMPARE(steps.of("teardown"), teardownSteps(false));
        QCOMPARE(asioDriverState.sampleRate, 0.0);
    }

    // A fresh machine with a JACK server running takes JACK; its ports are saved at exit,
    // the driver as none chosen (the program took it), and the next window takes JACK again.
    void aFreshMachineTakesJackAndKeepsIt()
    {
        QTemporaryDir folder;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY(!window->asioDeviceManager.isDriverLoaded());
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        window.reset();
        QFile ports(folder.filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QByteArray saved = ports.readAll();
        QVERIFY2(saved.contains("CurrentDriverName=\"\""), saved.constData());
        QVERIFY(saved.contains("<IOMapping DriverName=\"JACK\""));

        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        window->chooseFirstAudioDriver(); // as every start does
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
    }

    // "Null", taken at a first start while no JACK server answered, gives way to JACK at
    // a later start with a server; "Null" chosen by the user in the preferences (a click
    // in the driver table, then closing them) while JACK ran stays.
    void aLaterStartPrefersJackUnlessTheUserChose_data()
    {
        QTest::addColumn<bool>("userChoseNull");
        QTest::addColumn<QString>("firstDriver");
        QTest::newRow("taken for want of a server") << false << "Null";
        QTest::newRow("chosen by the user") << true << "JACK";
    }
    void aLaterStartPrefersJackUnlessTheUserChose()
    {
        QFETCH(bool, userChoseNull);
        QFETCH(QString, firstDriver);
        QTemporaryDir folder;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        if (!userChoseNull) {
            window->asioDeviceManager.jackProbe = [] { return false; };
            window->asioDeviceManager.refreshDriverList();
        }
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, firstDriver);
        if (userChoseNull) {
            window->on_actionPreferences_triggered();
            auto* drivers = window->preferencesDialog->findChild<QTableWidget*>("ASIOTable");
            QVERIFY(drivers);
            const QList<QTableWidgetItem*> rows = drivers->findItems("Null", Qt::MatchExactly);
            QCOMPARE(rows.size(), 1);
            // Null has no ports yet: how to make them is asked first.
            whenModalDialogShows("DialogChooseMappingsCreation", [](QWidget* choose) {
                field<QDialogButtonBox>(*choose, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            emit drivers->cellClicked(rows.front()->row(), 0);
            QCOMPARE(window->asioDeviceManager.currentDriverName, QString("Null"));
            window->preferencesDialog->close(); // which saves the configuration
        }
        window.reset();

        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString(userChoseNull ? "Null" : "JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
    }

    // The stop button only asks; the engine, run by JACK, carries the stop out at the end
    // of the next block it runs.
    void aStopOnTheGuiIsHonouredWithinOneBlock()
    {
        QTemporaryDir folder;
        QVERIFY(makeDriverPortFile(folder.path(), "JACK"));
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        const std::atomic<int64_t>& blocks = window->asioDeviceManager.engineBlocksRun;
        window->on_playPauseButton_clicked();
        QVERIFY(window->songInfo.running);
        const int64_t started = blocks.load();
        QTRY_VERIFY_WITH_TIMEOUT(blocks.load() > started + 2, 30000); // the engine runs
        int64_t pressedAt = 0;
        {
            // The request is written while no block runs, so the next block is the one
            // that must carry it out.
            const QMutexLocker locker(&engineMutex);
            window->on_stopButton_clicked();
            pressedAt = window->songInfo.samplePosition;
            QVERIFY(window->songInfo.stopRequested);
        }
        // The block writes the flag; it is read between blocks.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const QMutexLocker locker(&engineMutex);
                                     return !window->songInfo.running;
                                 }()),
                                 30000);
        const QMutexLocker locker(&engineMutex);
        QVERIFY(!window->songInfo.paused && !window->songInfo.stopRequested);
        // That block still played, then stopped the song: one block further, no more.
        QCOMPARE(window->songInfo.samplePosition, pressedAt + asioDriverState.blockSize);
    }
};

CADENZIO_TEST_MAIN(TestJackWindowTarno2)
#include "tst_jack_windowtarno2.moc"
