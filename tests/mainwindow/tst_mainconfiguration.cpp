#include "app/myvolumeslider.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "logdrain.h"
#include "testmain.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMainConfiguration : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;

    QString conf() const { return folder.filePath("MyConf.xml"); }

private Q_SLOTS:
    void init() { window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/"); }
    void cleanup()
    {
        window.reset();
        QFile::remove(conf());
        MyVolumeSlider::setMaxGain(2.0f);
    }

    void readsTheSettingsOfAStart()
    {
        QVERIFY(window->readConf(CADENZIO_TEST_DATA "/startup/MyConf.xml"));
        QCOMPARE(window->confFileVersion, QString("3.9.0"));
        QCOMPARE(window->firstVersion, QString("3.9.0"));
        QVERIFY(!window->checkForNewerVersionAtStartup);
        QVERIFY(window->showTutorialAtStartup);
        QCOMPARE(window->volumeSliderMaxScale, 4.0f);
        QCOMPARE(MyVolumeSlider::maxGain(), 4.0f);
        QCOMPARE(window->maxNbOfTracks, 12);
        QCOMPARE(window->nbOfExecutions, 5);
        QCOMPARE(window->nbOfInterfaceExecutions, 2);
        QVERIFY(window->consoleCommandIsEnabled);
        QVERIFY(!window->errorConsole.findChild<QCheckBox*>()->isHidden());
        QCOMPARE(window->treeWidgetItemFontSize, 11.0f);
    }

    void theCommandInputIsHiddenByDefault()
    {
        writeFile(conf(), "<Cadenzio version=\"3.10.2\"/>");
        QVERIFY(window->readConf(conf()));
        QVERIFY(window->errorConsole.findChild<QCheckBox*>()->isHidden());
        QCOMPARE(window->nbOfExecutions, 1);
    }

    void whatIsSavedIsReadBack()
    {
        window->firstVersion = "3.1.0";
        window->checkForNewerVersionAtStartup = false;
        window->showTutorialAtStartup = false;
        window->volumeSliderMaxScale = 2.5f;
        window->maxNbOfLoops = 44;
        window->nbOfScripts = 3;
        window->nbOfInterfaces = 2;
        window->nbOfExecutions = 9;
        window->consoleCommandIsEnabled = true;
        window->treeWidgetItemFontSize = 13.5f;
        window->useRecycleBin = false;
        window->showResetASIOInUI = true;
        window->asioDeviceManager.audioIOShownInAlphabeticOrder = false;
        QVERIFY(window->saveConf(conf()));
        const QByteArray saved = fileContent(conf());
        QVERIFY(saved.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(saved.contains("type=\"ConfigurationFile\""));
        QVERIFY(saved.contains("volumeSliderMaxScale=\"2.500000\""));

        WindowTarno2 next(qApp, folder.path() + "/");
        QVERIFY(next.readConf(conf()));
        QCOMPARE(next.firstVersion, QString("3.1.0"));
        QVERIFY(!next.checkForNewerVersionAtStartup);
        QVERIFY(!next.showTutorialAtStartup);
        QCOMPARE(next.volumeSliderMaxScale, 2.5f);
        QCOMPARE(next.maxNbOfLoops, 44);
        QCOMPARE(next.nbOfScripts, 3);
        QCOMPARE(next.nbOfInterfaces, 2);
        QCOMPARE(next.nbOfExecutions, 10);
        QVERIFY(next.consoleCommandIsEnabled);
        QCOMPARE(next.treeWidgetItemFontSize, 13.5f);
        QVERIFY(!next.useRecycleBin);
        QVERIFY(next.showResetASIOInUI);
        QVERIFY(!next.asioDeviceManager.audioIOShownInAlphabeticOrder);
        QVERIFY(!next.ui->pushButtonResetAsioDriver->isHidden());
        QCOMPARE(next.confFileVersion, QString(CADENZIO_VERSION_TEXT));
    }

    void aMissingFileKeepsTheDefaults()
    {
        QVERIFY(!window->readConf(folder.filePath("none.xml")));
        QCOMPARE(window->nbOfExecutions, 0);
        QVERIFY(window->checkForNewerVersionAtStartup);
        QCOMPARE(drainLogLines(window.get()), QStringList{"No configuration in " + folder.filePath("none.xml")
                                                          + ": every setting keeps its default."});
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("executions");
        QTest::addColumn<bool>("tutorial");
        QTest::addColumn<bool>("logged");
        QTest::newRow("leading number") << QByteArray("nbOfExecutions=\" 12abc\"") << 13 << true << false;
        QTest::newRow("any non-zero flag") << QByteArray("showTutorialAtStartup=\"2\"") << 1 << true << false;
        QTest::newRow("zero flag") << QByteArray("showTutorialAtStartup=\"0\"") << 1 << false << false;
        QTest::newRow("no number") << QByteArray("nbOfExecutions=\"many\" showTutorialAtStartup=\"0\"") << 1 << false
                                   << true;
        QTest::newRow("too large") << QByteArray("nbOfExecutions=\"99999999999\"") << 1 << true << true;
    }
    void numbers()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(int, executions);
        QFETCH(bool, tutorial);
        QFETCH(bool, logged);
        writeFile(conf(), "<Cadenzio version=\"3.10.2\" " + attributes + "/>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->nbOfExecutions, executions);
        QCOMPARE(window->showTutorialAtStartup, tutorial);
        const QStringList lines = drainLogLines(window.get());
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(lines.first().startsWith("ERROR: " + conf() + ": attribute nbOfExecutions=\""));
    }

    void aDamagedFileIsLoggedAndKept()
    {
        const QByteArray damaged = "<Cadenzio nbOfExecutions=\"3\"";
        writeFile(conf(), damaged);
        QVERIFY(!window->readConf(conf()));
        QVERIFY(window->confFileDamaged);
        QCOMPARE(window->nbOfExecutions, 0);
        QVERIFY(drainLogLines(window.get()).first().startsWith("ERROR: Cannot read XML file "));
        window.reset();
        QCOMPARE(fileContent(conf()), damaged);
    }

    void theDestructorSavesIntoTheConfigurationFolder()
    {
        window->nbOfExecutions = 42;
        QDir::setCurrent(QDir::tempPath());
        window.reset();
        QVERIFY(fileContent(conf()).contains("nbOfExecutions=\"42\""));
    }
};

CADENZIO_TEST_MAIN(TestMainConfiguration)
#include "tst_mainconfiguration.moc"
