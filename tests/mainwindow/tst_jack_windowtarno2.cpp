#include "engine/asiodriverstate.h"
#include "mainwindow/windowtarno2.h"

#include "testmain.h"
#include "windowsteps.h"

#include <QTemporaryDir>

// The window built against the JACK dummy server that the test run starts: the same
// construction, with the JACK driver open at its end.
class TestJackWindowTarno2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructsWithTheJackDriver()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        QFile ports(folder.filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::WriteOnly));
        ports.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<Cadenzio type=\"AsioDriverList\" CurrentDriverName=\"JACK\"/>\n");
        ports.close();
        WindowSteps steps;
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        QCOMPARE(steps.of("construction"), constructionSteps);
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        QCOMPARE(window->chainsBlockSize.load(), asioDriverState.blockSize);
        window.reset();
        QCOMPARE(steps.of("teardown"), teardownSteps(false));
        QCOMPARE(asioDriverState.sampleRate, 0.0);
    }

    // A fresh machine with a JACK server running takes JACK; the choice and its ports
    // are saved at exit and opened again by the next window.
    void aFreshMachineTakesJackAndKeepsIt()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        auto window = std::make_unique<WindowTarno2>(qApp, folder.path());
        QVERIFY(!window->asioDeviceManager.isDriverLoaded());
        window->chooseFirstAudioDriver();
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        QCOMPARE(asioDriverState.sampleRate, 48000.0);
        window.reset();
        QFile ports(folder.filePath("MyAsioList.xml"));
        QVERIFY(ports.open(QIODevice::ReadOnly));
        const QByteArray saved = ports.readAll();
        QVERIFY2(saved.contains("CurrentDriverName=\"JACK\""), saved.constData());
        QVERIFY(saved.contains("<IOMapping DriverName=\"JACK\""));

        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("JACK"));
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
    }
};

CADENZIO_TEST_MAIN(TestJackWindowTarno2)
#include "tst_jack_windowtarno2.moc"
