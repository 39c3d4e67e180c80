/*
 * Runs a private D-Bus daemon and plays the desktop's screen saver on it, so that the window's
 * sleep switch can be checked by the calls that arrive. The setup starts the daemon, points the
 * process at it and registers the fake; the test then switches the setting on and off and compares
 * the fake's list of calls after each step.
 */
#include "mainwindow/windowtarno2.h"

#include "testfiles.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// The desktop's screen saver as seen on a private session bus.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls << "Inhibit " + application + ": " + reason;
        // Handed back by UnInhibit: the later "UnInhibit 42" shows that the window released the
        // very hold it was given.
        return 42;
    }
    void UnInhibit(uint cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

// "Disable screen sleep and screensaver" holds the screen saver off over the session bus
// and lets it go when unticked.
class TestKeepSystemAwake : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    QProcess bus;
    FakeScreenSaver screenSaver;

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        const QString configuration = folder.filePath("bus.conf");
        writeFile(
            configuration,
            QString::fromUtf8(fileContent(CADENZIO_TEST_DATA "/desktopservices/bus.conf")).arg(folder.path()).toUtf8());
        // With --nofork the daemon stays this QProcess's own child, so terminate() reaches it;
        // --print-address puts the address on its output, read below as one line.
        bus.start(daemon, {"--config-file=" + configuration, "--nofork", "--print-address"});
        QVERIFY(bus.waitForReadyRead(slowMachineTimeoutMs));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Must precede the window: a session bus connection opened from here on goes to the
        // private daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A named connection of its own keeps the fake apart from the process's shared session bus
        // connection.
        QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromUtf8(address), "desktop");
        QVERIFY(desktop.registerService("org.freedesktop.ScreenSaver"));
        QVERIFY(desktop.registerObject("/org/freedesktop/ScreenSaver", &screenSaver, QDBusConnection::ExportAllSlots));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("desktop");
        bus.terminate();
        bus.waitForFinished(slowMachineTimeoutMs);
    }

    void takenAndReleased()
    {
        writeFile(folder.filePath("MyAsioList.xml"), "<Cadenzio type=\"AsioDriverList\" CurrentDriverName=\"Null\"/>");
        WindowTarno2 window(qApp, folder.path() + "/");
        WindowLogLines logLines(&window);
        window.setKeepSystemAwake(true);
        QVERIFY(window.disableScreenSaver);
        // The call arrives through the event loop, hence the wait. The list is never cleared, so
        // the second comparison also proves that Inhibit came just once.
        QTRY_COMPARE_WITH_TIMEOUT(screenSaver.calls, QStringList{"Inhibit Cadenzio: Live performance"},
                                  slowMachineTimeoutMs);
        window.setKeepSystemAwake(false);
        QVERIFY(!window.disableScreenSaver);
        QTRY_COMPARE_WITH_TIMEOUT(screenSaver.calls,
                                  (QStringList{"Inhibit Cadenzio: Live performance", "UnInhibit 42"}),
                                  slowMachineTimeoutMs);
        QVERIFY(!logLines.take().join('\n').contains("session bus"));
    }
};

CADENZIO_TEST_MAIN(TestKeepSystemAwake)
#include "tst_keepsystemawake.moc"
