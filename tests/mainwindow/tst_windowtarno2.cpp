#include "mainwindow/windowtarno2.h"

#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>

class TestWindowTarno2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsItsWindow()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        WindowTarno2 window(qApp, folder.path() + "/");
        QCOMPARE(mainWindow, &window);
        QCOMPARE(window.startFolder, QDir::currentPath());
        QCOMPARE(window.dataFolder, folder.path() + "/");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString("Cadenzio"));
        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.size(), window.size());
    }

    // The song is written in the working folder, whatever folder is current meanwhile.
    void savesTheSongInTheWorkingFolder()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        WindowTarno2 window(qApp, folder.path() + "/");
        window.songInfo.tempo = 133.5;
        window.songInfo.numerator = 7;
        QDir::setCurrent(QDir::tempPath());
        QVERIFY(window.saveSong(QString::fromUtf8("Chanson été.xml"), true, true, false));
        QCOMPARE(window.projectFilePath, QString::fromUtf8("Chanson été.xml"));

        QFile file(folder.filePath(QString::fromUtf8("Chanson été.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QXmlStreamReader xml(text);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("Cadenzio"));
        QCOMPARE(xml.attributes().value("version"), QLatin1String(CADENZIO_VERSION_TEXT));
        QCOMPARE(xml.attributes().value("type"), QLatin1String("Project"));
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QLatin1String("ProjectInfo"));
        QCOMPARE(xml.attributes().value("Name").toString(), QString::fromUtf8("Chanson été.xml"));
        QCOMPARE(xml.attributes().value("tempo"), QLatin1String("133.500000"));
        QCOMPARE(xml.attributes().value("numerator"), QLatin1String("7"));
    }

    void failedSaveIsReportedAndKeepsThePath()
    {
        QTemporaryDir folder;
        QDir::setCurrent(folder.path());
        WindowTarno2 window(qApp, folder.path() + "/");
        QSignalSpy lines(&window, &WindowTarno2::logLineReady);
        QVERIFY(!window.saveSong("missing folder/song.xml", true, true, false));
        QVERIFY(window.projectFilePath.isEmpty());
        window.updateTransportButtons();
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().at(0).toString().startsWith("ERROR: Unable to save \"missing folder/song.xml\""));
    }
};

CADENZIO_TEST_MAIN(TestWindowTarno2)
#include "tst_windowtarno2.moc"
