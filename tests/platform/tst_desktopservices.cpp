/*
 * Tests the desktop helpers against a private D-Bus daemon, so no real file manager or screen
 * saver is touched. initTestCase starts the daemon and points the process's session bus at it; a
 * second connection named "desktop" plays the other side, registering the fake services whose
 * recorded calls the tests compare. File URLs opened through QDesktopServices land in a recorder
 * instead of an application. The order of the tests matters: the first needs a bus where no file
 * manager is registered yet, and the second registers one that stays.
 */
#include "app/desktophelpers.h"
#include "platform/desktopservices.h"

#include "testmain.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

// The desktop's file manager and screen saver as seen on the session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
public Q_SLOTS:
    // Appends instead of replacing, so a repeated call shows up as a longer list than the one
    // expected.
    void ShowItems(const QStringList& uris, const QString&) { shownUris += uris; }
};

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList requests;
public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason)
    {
        requests << application + ": " + reason;
        return 7;
    }
};

class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

class TestDesktopServices : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    QProcess bus;
    FakeFileManager fileManager;
    FakeScreenSaver screenSaver;
    OpenedUrls opened;

    // Looks up by name the connection that initTestCase opened, so it is usable only between that
    // and cleanupTestCase.
    QDBusConnection fakeConnection() { return QDBusConnection(QStringLiteral("desktop")); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QFile fixture(CADENZIO_TEST_DATA "/desktopservices/bus.conf");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QFile configuration(folder.filePath("bus.conf"));
        QVERIFY(configuration.open(QIODevice::WriteOnly));
        // The fixture's %1 becomes the temporary folder's path.
        configuration.write(QString::fromUtf8(fixture.readAll()).arg(folder.path()).toUtf8());
        // Closing flushes the text to disk before the daemon reads it.
        configuration.close();
        // Without forking, the daemon stays this QProcess's child, which terminate() can reach;
        // its printed address is the first line read below.
        bus.start(daemon, {"--config-file=" + configuration.fileName(), "--nofork", "--print-address"});
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Must precede the first sessionBus() call, since Qt connects once and keeps that
        // connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::connectToBus(QString::fromUtf8(address), "desktop").isConnected());
        QDesktopServices::setUrlHandler("file", &opened, "open");
    }
    void cleanupTestCase()
    {
        // Qt holds a pointer to the recorder until the handler is unset.
        QDesktopServices::unsetUrlHandler("file");
        QDBusConnection::disconnectFromBus("desktop");
        bus.terminate();
        bus.waitForFinished(5000);
    }

    void noFileManagerOnTheBus()
    {
        bool answered = false;
        // Starts as true, so only the callback can make the check below pass.
        bool wasShown = true;
        QString why;
        showItemInFileManager("/tmp/x.wav", this, [&](bool shown, const QString& error) {
            answered = true;
            wasShown = shown;
            why = error;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, slowMachineTimeoutMs);
        QVERIFY(!wasShown);
        QVERIFY(!why.isEmpty());
    }

    void theFileManagerShowsTheFile()
    {
        QVERIFY(fakeConnection().registerService("org.freedesktop.FileManager1"));
        QVERIFY(fakeConnection().registerObject("/org/freedesktop/FileManager1", &fileManager,
                                                QDBusConnection::ExportAllSlots));
        QFile file(folder.filePath("take 1.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        opened.urls.clear();
        showFileInExplorer(file.fileName());
        QTRY_COMPARE_WITH_TIMEOUT(fileManager.shownUris, QStringList{QUrl::fromLocalFile(file.fileName()).toString()},
                                  slowMachineTimeoutMs);
        // Leaves time for a late fallback that would open a URL as well.
        QTest::qWait(50);
        QVERIFY(opened.urls.isEmpty());
    }

    void theScreenSaverIsKeptAway()
    {
        QVERIFY(fakeConnection().registerService("org.freedesktop.ScreenSaver"));
        QVERIFY(fakeConnection().registerObject("/org/freedesktop/ScreenSaver", &screenSaver,
                                                QDBusConnection::ExportAllSlots));
        QVERIFY(inhibitScreenSaver("Cadenzio", "Live performance"));
        QTRY_COMPARE_WITH_TIMEOUT(screenSaver.requests, QStringList{"Cadenzio: Live performance"},
                                  slowMachineTimeoutMs);
    }
};

CADENZIO_TEST_MAIN(TestDesktopServices)
#include "tst_desktopservices.moc"
