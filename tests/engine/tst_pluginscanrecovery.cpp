#include "engine/plugincatalogue.h"
#include "engine/pluginscanrecovery.h"

#include "app/processguards.h"
#include "platform/terminationsignals.h"

#include "logreader.h"
#include "messageboxes.h"
#include "testmain.h"
#include "watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

// Modules that end their process while a scan loads them (abort, a crash, exit), never
// let it go on (a hang), throw or are no files at all: the scan runs in a helper program,
// as the program's own scan runs in the program, and must end with the good modules found
// and the bad ones blacklisted; what a program killed during a scan leaves behind is
// recovered at the next start.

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

// Short enough for the hanging modules not to hold the tests up, long enough for a good
// module to load on a machine whose every core is busy.
constexpr int shortModuleTimeLimitMs = 5000;
// Longer than any test waits: the scan is still on its module when the test acts.
constexpr int longModuleTimeLimitMs = 600000;

// The program's scan on the folders in a helper program, started; it dies with the test,
// and the scan's own helper processes die with it.
struct ScanHelper {
    explicit ScanHelper(const ScanFolders& folders, int moduleTimeLimitMs = shortModuleTimeLimitMs)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A sanitizer build would catch the crashing module's fault itself and end the
        // scan helper with an exit code: the crash must reach the scan as a crash.
        for (const char* sanitizer : {"ASAN_OPTIONS", "TSAN_OPTIONS"})
            environment.insert(sanitizer, environment.value(sanitizer) + ":handle_segv=0");
        process.setProcessEnvironment(environment);
        process.start(CADENZIO_BUILD_DIR "/tests/helper_pluginscan",
                      {folders.configuration(), folders.root.filePath("Plugins"), QString::number(moduleTimeLimitMs)});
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
    // The scan's log, and what the modules printed.
    QString errors() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
};

const QStringList gainClasses{"Test Gain", "Test Gain Aux", "Test Gain Plain"};

QStringList blacklistIn(const ScanFolders& folders)
{
    PluginCatalogue catalogue;
    catalogue.readModuleBlacklist(folders.configuration() + "/MyPluginBlacklist.xml");
    return catalogue.blacklistedModules;
}

QString blacklistedText(const QString& module, const QString& what)
{
    return "ERROR: The plug-in module \"" + module + "\" " + what + "; it is blacklisted and will not be loaded again";
}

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
    // The helper that scans the module dies or never comes back; the scan blacklists the
    // module, tells why and goes on (once the first module of this kind ended the program,
    // or hung it for good).
    void aModuleThatEndsOrStopsItsScanIsBlacklistedAndTheScanGoesOn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("what");
        QTest::newRow("abort") << "abort" << "crashed its scan helper";
        QTest::newRow("crash") << "crash" << "crashed its scan helper";
        QTest::newRow("exit") << "exit" << "ended its scan helper with exit code 3";
        const QString late = QString("did not finish loading within %1 ms").arg(shortModuleTimeLimitMs);
        QTest::newRow("hang while it loads") << "hang" << late;
        QTest::newRow("hang in its factory") << "hangingFactory" << late;
    }
    void aModuleThatEndsOrStopsItsScanIsBlacklistedAndTheScanGoesOn()
    {
        QFETCH(QString, way);
        QFETCH(QString, what);
        ScanFolders folders(way);
        {
            ScanHelper scan(folders);
            QVERIFY(scan.completes());
            QCOMPARE(scan.classesFound(), gainClasses);
            const QString errors = scan.errors();
            QVERIFY2(errors.contains(blacklistedText(folders.hostileModule, what)), qPrintable(errors));
        }
        QCOMPARE(blacklistIn(folders), QStringList(folders.hostileModule));
        QVERIFY(!QFile::exists(folders.journal()));

        // The next scan leaves it alone.
        ScanHelper again(folders);
        QVERIFY(again.completes());
        QCOMPARE(again.classesFound(), gainClasses);
        QVERIFY(again.errors().contains("Skipping blacklisted plug-in module: " + folders.hostileModule));
    }

    // The program itself ends (killed) while its scan waits for a module that does not
    // come back: the next start finds the journal naming it and blacklists it.
    void aModuleTheProgramEndedOnIsBlacklistedAtTheNextStart()
    {
        ScanFolders folders("hang");
        {
            ScanHelper scan(folders, longModuleTimeLimitMs);
            QTRY_COMPARE_WITH_TIMEOUT(folders.journalText(), folders.hostileModule, 60000);
            QVERIFY(scan.process.state() == QProcess::Running);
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
            ScanHelper scan(folders, longModuleTimeLimitMs);
            QVERIFY(scan.completes());
            QCOMPARE(scan.classesFound(), gainClasses);
            QVERIFY(!QFile::exists(folders.journal()));
        }
        QVERIFY(log.take().isEmpty());

        // Until the user clears the list: then its time limit blacklists it again.
        QVERIFY(catalogue.clearModuleBlacklist());
        ScanHelper scan(folders);
        QVERIFY(scan.completes());
        QCOMPARE(blacklistIn(folders), QStringList(folders.hostileModule));
    }

    // A module whose entry point throws, whatever it throws, is reported and blacklisted
    // at once, and the scan goes on to the modules after it (once the module loader hung
    // for good here, and an exception of the module's own type crashed the scan).
    void aModuleThatThrowsWhileItLoadsIsBlacklistedAndTheScanGoesOn_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("description");
        QTest::newRow("ModuleEntry") << "throwingModuleEntry"
                                     << "ModuleEntry threw std::runtime_error: ModuleEntry refused";
        QTest::newRow("GetPluginFactory") << "throwingGetPluginFactory"
                                          << "GetPluginFactory threw std::runtime_error: GetPluginFactory refused";
        QTest::newRow("ModuleEntry, its own type")
            << "throwingOwnModuleEntry" << "ModuleEntry threw an exception of a type of its own";
        QTest::newRow("GetPluginFactory, its own type")
            << "throwingOwnGetPluginFactory" << "GetPluginFactory threw an exception of a type of its own";
    }
    void aModuleThatThrowsWhileItLoadsIsBlacklistedAndTheScanGoesOn()
    {
        QFETCH(QString, module);
        QFETCH(QString, description);
        ScanFolders folders(module);
        // After the throwing module in the scan's order.
        QVERIFY(QFile::link(testBundle("CadenzioTone"), folders.root.filePath("Plugins/CadenzioTone.vst3")));
        for (int run = 0; run < 2; ++run) {
            ScanHelper scan(folders);
            QVERIFY(scan.completes());
            QCOMPARE(scan.classesFound(), gainClasses + QStringList("Test Tone"));
            QVERIFY(!QFile::exists(folders.journal()));
            // Reported at the first scan; skipped as blacklisted at the second.
            const QString reported = blacklistedText(
                folders.hostileModule, "threw an exception while it was loaded (" + description + ")");
            QCOMPARE(scan.errors().contains(reported), run == 0);
        }
        QCOMPARE(blacklistIn(folders), QStringList(folders.hostileModule));
    }

    // One scan of a folder holding every kind of bad module and a FIFO where a module's
    // shared object belongs ends, with each bad module reported, those that would do it
    // again blacklisted, the FIFO never opened, and the good module found.
    void aScanOfBadModulesEndsAndFindsTheGoodOne()
    {
        ScanFolders folders("throwingOwnModuleEntry");
        const QString plugins = folders.root.filePath("Plugins");
        const QString ownFactory = plugins + "/CadenzioHostile_throwingOwnGetPluginFactory.vst3";
        const QString hanging = plugins + "/CadenzioHostile_hangingFactory.vst3";
        QVERIFY(QFile::link(testBundle("CadenzioHostile_throwingOwnGetPluginFactory"), ownFactory));
        QVERIFY(QFile::link(testBundle("CadenzioHostile_hangingFactory"), hanging));
        const QString fifo = plugins + "/x.vst3/Contents/x86_64-linux/x.so";
        QVERIFY(QDir().mkpath(QFileInfo(fifo).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        ScanHelper scan(folders);
        QVERIFY(scan.completes());
        QCOMPARE(scan.classesFound(), gainClasses);
        const QString errors = scan.errors();
        const QString threw = "threw an exception while it was loaded (%1 threw an exception of a type of its own)";
        for (const QString& line :
             {blacklistedText(folders.hostileModule, threw.arg("ModuleEntry")),
              blacklistedText(ownFactory, threw.arg("GetPluginFactory")),
              blacklistedText(hanging, QString("did not finish loading within %1 ms").arg(shortModuleTimeLimitMs)),
              "Could not create Module for file:" + fifo + "\nError: " + fifo
                  + " is not a regular file (a FIFO, a device or a socket); it is not opened"})
            QVERIFY2(errors.contains(line), qPrintable(line + "\n---\n" + errors));
        QCOMPARE(blacklistIn(folders), QStringList({hanging, ownFactory, folders.hostileModule}));
    }

    // The scan waits for its helper with the GUI thread's events served: timers run, and
    // SIGTERM closes the program at once. The stopped scan leaves the catalogue as it was
    // and blacklists nothing (once a module that never came back held the window and
    // the signal for good).
    void terminationStopsAScanAndKeepsTheCatalogue()
    {
        const Watchdog watchdog(std::chrono::seconds(60));
        ScanFolders folders("hangingFactory");
        PluginCatalogue catalogue;
        catalogue.configurationFolder = folders.configuration();
        catalogue.pluginFolders = {folders.root.filePath("Plugins")};
        catalogue.moduleScanTimeLimitMs = longModuleTimeLimitMs;
        auto* kept = new PluginRecord;
        kept->name = "Kept";
        catalogue.records.push_back(kept);
        catalogue.knownPluginFiles = {"/kept.vst3"};
        installTerminationRequestHandler(qApp, &requestProgramClose);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks > 1 && folders.journalText() == folders.hostileModule)
                ::raise(SIGTERM);
        });
        ticker.start(10);
        int found = -1;
        ScopedLogReader log;
        QTimer::singleShot(0, [&] { found = catalogue.scan(false, false, nullptr); });
        qApp->exec();
        std::signal(SIGTERM, SIG_DFL);
        QCOMPARE(found, 0);
        QVERIFY(!catalogue.lastScanComplete);
        QVERIFY(ticks > 1);
        QCOMPARE(catalogue.records.size(), size_t(1));
        QCOMPARE(catalogue.records.front()->name, QString("Kept"));
        QCOMPARE(catalogue.knownPluginFiles, QStringList("/kept.vst3"));
        QCOMPARE(log.take(), QStringList("The plug-in scan was stopped; the plug-in list stays as it was"));
        QVERIFY(blacklistIn(folders).isEmpty());
        QVERIFY(!QFile::exists(folders.journal()));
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
