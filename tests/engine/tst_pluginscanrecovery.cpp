#include "engine/plugincatalogue.h"
#include "engine/pluginscanrecovery.h"

#include "logreader.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Modules that end the program while a scan loads them (abort, a crash, exit) or never
// let it go on (a hang): the scan runs in a helper program, as the program's own scan
// would run in the program, and what it leaves behind is recovered at the next start.

namespace {

QString testBundle(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_PLUGINS "/") + name + ".vst3";
}

// A configuration folder and a plug-in folder holding a good module and, after it in
// the scan's order, a hostile one (links to the test bundles).
struct ScanFolders {
    explicit ScanFolders(const QString& way)
        : hostileModule(root.filePath("Plugins/CadenzioHostile_" + way + ".vst3"))
    {
        QDir(root.path()).mkpath("Config");
        QDir(root.path()).mkpath("Plugins");
        QFile::link(testBundle("CadenzioGain"), root.filePath("Plugins/CadenzioGain.vst3"));
        QFile::link(testBundle("CadenzioHostile_" + way), hostileModule);
    }
    QString configuration() const { return root.filePath("Config"); }
    QString journal() const { return root.filePath("Config/PluginScanInProgress.txt"); }
    QString journalText() const
    {
        QFile file(journal());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir root;
    QString hostileModule;
};

// The scan helper on the folders, started; it dies with the test.
struct ScanHelper {
    explicit ScanHelper(const ScanFolders& folders)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.start(CADENZIO_BUILD_DIR "/tests/helper_pluginscan",
                      {folders.configuration(), folders.root.filePath("Plugins")});
    }
    ~ScanHelper()
    {
        process.kill();
        process.waitForFinished();
    }
    // Waits for the end of a scan that does end; true when the helper finished it.
    bool completes()
    {
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }
    QStringList classesFound()
    {
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QProcess process;
};

QString recoveryText(const QString& module, const QString& configurationFolder)
{
    return "The plug-in scan did not finish: the program ended or stopped while it loaded the module \"" + module
           + "\". The module is blacklisted and will not be loaded again; delete \"" + configurationFolder
           + "/MyPluginBlacklist.xml\" to clear the blacklist.";
}

} // namespace

class TestPluginScanRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aModuleThatEndsTheScanIsBlacklistedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("abort") << "abort";
        QTest::newRow("crash") << "crash";
        QTest::newRow("exit") << "exit";
    }
    void aModuleThatEndsTheScanIsBlacklistedAtTheNextStart()
    {
        QFETCH(QString, way);
        ScanFolders folders(way);
        {
            ScanHelper scan(folders);
            QVERIFY(!scan.completes());
        }
        QCOMPARE(folders.journalText(), folders.hostileModule);

        // The next start: the module goes on the blacklist, the user hears of it, and the
        // catalogue's records of it go inactive.
        PluginCatalogue catalogue;
        catalogue.configurationFolder = folders.configuration();
        auto* record = new PluginRecord;
        record->name = "Hostile";
        record->path = folders.hostileModule;
        record->active = true;
        catalogue.records.push_back(record);
        ScopedLogReader log;
        QCOMPARE(recoverInterruptedPluginScan(catalogue, nullptr), folders.hostileModule);
        QCOMPARE(log.take(), QStringList("ERROR: " + recoveryText(folders.hostileModule, folders.configuration())));
        QCOMPARE(takeMessageBoxes(), QStringList(recoveryText(folders.hostileModule, folders.configuration())));
        QCOMPARE(catalogue.blacklistedModules, QStringList(folders.hostileModule));
        QVERIFY(!record->active);
        QVERIFY(!QFile::exists(folders.journal()));

        // Scans leave it alone from now on, and end.
        for (int run = 0; run < 2; ++run) {
            ScanHelper scan(folders);
            QVERIFY(scan.completes());
            QCOMPARE(scan.classesFound(), QStringList({"Test Gain", "Test Gain Aux", "Test Gain Plain"}));
            QVERIFY(!QFile::exists(folders.journal()));
        }
        QVERIFY(log.take().isEmpty());

        // Until the user clears the list.
        QVERIFY(catalogue.clearModuleBlacklist());
        ScanHelper scan(folders);
        QVERIFY(!scan.completes());
        QCOMPARE(folders.journalText(), folders.hostileModule);
    }

    // A module that never returns: the user ends the program; the next start finds the
    // journal naming it.
    void aModuleThatHangsIsBlacklistedAtTheNextStart()
    {
        ScanFolders folders("hang");
        {
            ScanHelper scan(folders);
            QTRY_COMPARE_WITH_TIMEOUT(folders.journalText(), folders.hostileModule, 60000);
            QVERIFY(scan.process.state() == QProcess::Running);
        }
        ScanHelper nextStart(folders);
        QVERIFY(nextStart.completes());
        QCOMPARE(nextStart.classesFound().size(), 3);
        PluginCatalogue catalogue;
        catalogue.configurationFolder = folders.configuration();
        QVERIFY(recoverInterruptedPluginScan(catalogue, nullptr).isEmpty());
        QCOMPARE(catalogue.blacklistedModules, QStringList(folders.hostileModule));
    }

    // A module whose entry point throws is reported and blacklisted at once, and the scan
    // goes on to the modules after it (once the module loader hung for good here).
    void aModuleThatThrowsWhileItLoadsIsBlacklistedAndTheScanGoesOn_data()
    {
        QTest::addColumn<QString>("entryPoint");
        QTest::newRow("ModuleEntry") << "ModuleEntry";
        QTest::newRow("GetPluginFactory") << "GetPluginFactory";
    }
    void aModuleThatThrowsWhileItLoadsIsBlacklistedAndTheScanGoesOn()
    {
        QFETCH(QString, entryPoint);
        ScanFolders folders("throwing" + entryPoint);
        // After the throwing module in the scan's order.
        QVERIFY(QFile::link(testBundle("CadenzioTone"), folders.root.filePath("Plugins/CadenzioTone.vst3")));
        for (int run = 0; run < 2; ++run) {
            ScanHelper scan(folders);
            QVERIFY(scan.completes());
            QCOMPARE(scan.classesFound(), QStringList({"Test Gain", "Test Gain Aux", "Test Gain Plain", "Test Tone"}));
            QVERIFY(!QFile::exists(folders.journal()));
            const QString errors = QString::fromUtf8(scan.process.readAllStandardError());
            // Reported at the first scan; skipped as blacklisted at the second.
            QCOMPARE(errors.contains(entryPoint + " refused"), run == 0);
        }
        PluginCatalogue catalogue;
        catalogue.configurationFolder = folders.configuration();
        QVERIFY(catalogue.readModuleBlacklist(folders.configuration() + "/MyPluginBlacklist.xml"));
        QCOMPARE(catalogue.blacklistedModules, QStringList(folders.hostileModule));
    }

    // A scan that ended leaves no journal, and the next start has nothing to recover.
    void aCompleteScanLeavesNothingToRecover()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Plugins");
        QFile::link(testBundle("CadenzioTone"), folder.filePath("Plugins/CadenzioTone.vst3"));
        PluginCatalogue catalogue;
        catalogue.configurationFolder = folder.path();
        catalogue.pluginFolders = {folder.filePath("Plugins")};
        ScopedLogReader log;
        QCOMPARE(catalogue.scan(false, false, nullptr), 1);
        QVERIFY(!QFile::exists(folder.filePath("PluginScanInProgress.txt")));
        QVERIFY(recoverInterruptedPluginScan(catalogue, nullptr).isEmpty());
        QVERIFY(catalogue.blacklistedModules.isEmpty());
        QVERIFY(log.take().isEmpty());
        QVERIFY(takeMessageBoxes().isEmpty());
    }
};

CADENZIO_TEST_MAIN(TestPluginScanRecovery)
#include "tst_pluginscanrecovery.moc"
