#include "engine/plugincatalogue.h"
#include "engine/pluginscanner.h"
#include "mainwindow/windowtarno2.h"
#include "platform/vst3/module.h"
#include "platform/vst3/uidtext.h"

#include "testmain.h"
#include "windowloglines.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

QList<int> progress;

void recordProgress(int value)
{
    progress << value;
}

QString bundle(const char* name)
{
    return QStringLiteral(CADENZIO_TEST_PLUGINS "/") + name + ".vst3";
}

// Stands in for the label of the preferences dialog: every text it is given.
class TextRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    QString text() const { return texts.isEmpty() ? QString() : texts.last(); }
    void setText(const QString& text) { texts << text; }
    QStringList texts;
};

// A tree of plug-in folders around the test bundles:
//   Plugins/CadenzioGain.vst3       link to the gain bundle
//   Plugins/sub/CadenzioTone.vst3   link to the tone bundle
//   Plugins/Echo.vst3/              a folder named like a bundle, holding a link to the thrower
//   Plugins/Caps.VST3               a file with the extension in other letter case
//   Plugins/back                    link to Plugins itself (a loop)
//   Plugins/Outside.lnk             shortcut to a folder outside the plug-in folders (not
//                                   followed unless that folder is named too)
//   Plugins/Broken.vst3             a file that is no module
//   Plugins/Loose.so                the tone's shared object as a loose file
//   Outside/CadenzioEmptyState.vst3 link to the empty-state bundle
class PluginTree {
public:
    PluginTree()
    {
        QDir root(folder.path());
        root.mkpath("Plugins/sub");
        root.mkpath("Plugins/Echo.vst3");
        root.mkpath("Outside");
        link(bundle("CadenzioGain"), "Plugins/CadenzioGain.vst3");
        link(bundle("CadenzioTone"), "Plugins/sub/CadenzioTone.vst3");
        link(bundle("CadenzioThrower"), "Plugins/Echo.vst3/CadenzioThrower.vst3");
        QFile caps(path("Plugins/Caps.VST3"));
        caps.open(QIODevice::WriteOnly);
        link(path("Plugins"), "Plugins/back");
        link(path("Outside"), "Plugins/Outside.lnk");
        link(bundle("CadenzioEmptyState"), "Outside/CadenzioEmptyState.vst3");
        QFile broken(path("Plugins/Broken.vst3"));
        broken.open(QIODevice::WriteOnly);
        broken.write("not a module");
        QFile::copy(QString::fromStdString(VST3::Hosting::bundleModulePath(bundle("CadenzioTone").toStdString())),
                    path("Plugins/Loose.so"));
    }
    QString path(const QString& relative) const { return folder.filePath(relative); }
    void link(const QString& target, const QString& name) const { QFile::link(target, path(name)); }
    // The plug-in folders to name: Plugins, and Outside, which its shortcut leads to.
    QStringList folders() const { return {path("Plugins"), path("Outside")}; }

    QTemporaryDir folder;
};

QStringList names(const PluginCatalogue& catalogue)
{
    QStringList list;
    for (const PluginRecord* record : catalogue.records)
        list << record->name;
    return list;
}

} // namespace

class TestPluginScanner : public QObject {
    Q_OBJECT

private:
    // What work logged: the window's log drain runs while modules are scanned and hands
    // lines on to its console, and what it has not taken yet waits in the log.
    QStringList logDuring(const std::function<void()>& work)
    {
        WindowLogLines lines(window.get());
        work();
        return lines.take();
    }

private Q_SLOTS:
    void init()
    {
        progress.clear();
        scanProgress = recordProgress;
        window = std::make_unique<WindowTarno2>(qApp, workFolder.path() + "/");
        window->startEngine();
    }
    void cleanup()
    {
        window.reset();
        scanProgress = nullptr;
    }

    void walksFoldersLinksAndShortcuts()
    {
        PluginTree tree;
        QStringList found;
        PluginWalk walk({tree.path("Plugins")}, QDeadlineTimer::Forever);
        const QStringList log =
            logDuring([&] { walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", found, true, walk); });
        QCOMPARE(found, QStringList({tree.path("Plugins/Broken.vst3"), tree.path("Plugins/CadenzioGain.vst3"),
                                     tree.path("Plugins/Echo.vst3/CadenzioThrower.vst3"),
                                     tree.path("Plugins/sub/CadenzioTone.vst3")}));
        QVERIFY(progress.count(10) == progress.size() && !progress.isEmpty());
        QCOMPARE(log.filter("does not search").size(), 1);
        QVERIFY2(log.filter("does not search")[0].contains("\"" + tree.path("Outside") + "\""),
                 qPrintable(log.join('\n')));

        // Named among the plug-in folders, the shortcut's folder is searched.
        QStringList withOutside;
        PluginWalk walkWithOutside({tree.path("Plugins"), tree.path("Outside")}, QDeadlineTimer::Forever);
        walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", withOutside, true, walkWithOutside);
        QVERIFY(withOutside.contains(tree.path("Outside/CadenzioEmptyState.vst3")));

        QStringList withoutShortcuts;
        PluginWalk walkWithoutShortcuts({tree.path("Plugins")}, QDeadlineTimer::Forever);
        walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", withoutShortcuts, false, walkWithoutShortcuts);
        QCOMPARE(withoutShortcuts,
                 QStringList({tree.path("Plugins/Broken.vst3"), tree.path("Plugins/CadenzioGain.vst3"),
                              tree.path("Plugins/Echo.vst3/CadenzioThrower.vst3")}));

        QStringList loose;
        PluginWalk looseWalk({tree.path("Plugins")}, QDeadlineTimer::Forever);
        walkPluginFolder(1, 0, tree.path("Plugins"), ".so", loose, true, looseWalk);
        QCOMPARE(loose, QStringList{tree.path("Plugins/Loose.so")});
    }

    // A link in a plug-in folder that leads out of the named folders is not searched,
    // whatever it leads to (the whole disk, other programs' files, the kernel's view of
    // the running processes); each such link is named once, and a linked bundle still
    // counts. A folder reached by several ways, or named twice, is searched once.
    void theWalkStaysInsideTheNamedFolders_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<QString>("named"); // the folder the line names: the link, or a shortcut's target
        QTest::newRow("a link to the root") << "/"
                                            << "Root"
                                            << "{plugins}/Root";
        QTest::newRow("a shortcut to the root") << "/"
                                                << "Root.lnk"
                                                << "/";
        QTest::newRow("a link to /usr") << "/usr"
                                        << "usr"
                                        << "{plugins}/usr";
        QTest::newRow("a link to this process's folder in /proc") << "/proc/self/cwd"
                                                                  << "cwd"
                                                                  << "{plugins}/cwd";
        QTest::newRow("a link to /proc") << "/proc"
                                         << "proc"
                                         << "{plugins}/proc";
        QTest::newRow("a link to /sys") << "/sys"
                                        << "sys"
                                        << "{plugins}/sys";
    }
    void theWalkStaysInsideTheNamedFolders()
    {
        QFETCH(QString, target);
        QFETCH(QString, linkName);
        QFETCH(QString, named);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Plugins/sub");
        QVERIFY(QFile::link(bundle("CadenzioGain"), folder.filePath("Plugins/sub/CadenzioGain.vst3")));
        QVERIFY(QFile::link(folder.filePath("Plugins/sub"), folder.filePath("Plugins/again")));
        QVERIFY(QFile::link(target, folder.filePath("Plugins/" + linkName)));
        const QString plugins = folder.filePath("Plugins");
        QStringList found;
        QElapsedTimer elapsed;
        elapsed.start();
        PluginWalk walk({plugins, plugins + "/sub"}, QDeadlineTimer(slowMachineTimeoutMs));
        const QStringList log = logDuring([&] {
            walkPluginFolder(2, 0, plugins, ".vst3", found, true, walk);
            walkPluginFolder(2, 1, plugins + "/sub", ".vst3", found, true, walk);
        });
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!walk.ranOutOfTime());
        QCOMPARE(found, QStringList{plugins + "/again/CadenzioGain.vst3"});
        const QStringList refused = log.filter("does not search");
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].contains("search \"" + named.replace("{plugins}", plugins) + "\""), qPrintable(refused[0]));
    }

    // A walk stops at its deadline, with one line naming where.
    void theWalkEndsAtItsDeadline()
    {
        PluginTree tree;
        QStringList found;
        PluginWalk walk({tree.path("Plugins")}, QDeadlineTimer(0));
        const QStringList log =
            logDuring([&] { walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", found, true, walk); });
        QVERIFY(found.isEmpty());
        QVERIFY(walk.ranOutOfTime());
        QCOMPARE(log.filter("stopped searching the plug-in folders").size(), 1);
    }

    // A scan that runs out of its time keeps the modules it scanned and leaves the rest
    // unknown, for a scan of new plug-ins; the module cut short is not blamed.
    void aScanEndsAtItsTimeLimit()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("Plugins");
        for (const char* name : {"CadenzioGain", "CadenzioHostile_hang", "CadenzioTone"})
            QVERIFY(QFile::link(bundle(name), folder.filePath(QString("Plugins/%1.vst3").arg(name))));
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders = {folder.filePath("Plugins")};
        catalogue.scanTimeLimitMs = 6000;
        QElapsedTimer elapsed;
        elapsed.start();
        int added = 0;
        const QStringList log = logDuring([&] { added = catalogue.scan(false, false, nullptr); });
        QVERIFY2(elapsed.elapsed() < catalogue.scanTimeLimitMs + slowMachineTimeoutMs,
                 qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY2(added == 3, qPrintable(log.join('\n'))); // the gain's three audio classes
        QVERIFY(catalogue.lastScanComplete);
        QCOMPARE(catalogue.knownPluginFiles, QStringList{folder.filePath("Plugins/CadenzioGain.vst3")});
        QVERIFY(!catalogue.isModuleBlacklisted(folder.filePath("Plugins/CadenzioHostile_hang.vst3")));
        const QStringList stopped = log.filter("The plug-in scan stopped before");
        QCOMPARE(stopped.size(), 1);
        QVERIFY2(stopped[0].contains("2 of 3 plug-in files were not scanned"), qPrintable(stopped[0]));
    }

    void knowsBundlesAndLinks()
    {
        PluginTree tree;
        QVERIFY(isPluginBundle(bundle("CadenzioGain")));
        QVERIFY(isPluginBundle(tree.path("Plugins/CadenzioGain.vst3")));
        QVERIFY(!isPluginBundle(tree.path("Plugins/Echo.vst3")));
        QVERIFY(isUnopenableReparsePoint(tree.path("Plugins/back")));
        QVERIFY(!isUnopenableReparsePoint(tree.path("Plugins/sub")));
        bool ok = false;
        QCOMPARE(resolveShortcut(tree.path("Plugins/Outside.lnk"), ok), tree.path("Outside"));
        QVERIFY(ok);
        tree.link(tree.path("nowhere"), "Plugins/Dangling.lnk");
        QVERIFY(resolveShortcut(tree.path("Plugins/Dangling.lnk"), ok).isEmpty());
        QVERIFY(!ok);
    }

    void fullScanRebuildsTheCatalogue()
    {
        PluginTree tree;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        // The shortcut's folder is named too: the walk reaches it through the shortcut
        // first, and once only.
        catalogue.pluginFolders = {tree.path("Plugins"), tree.path("Missing"), tree.path("Outside")};
        TextRecorder label;
        const QString current = QDir::currentPath();
        // The date is written to the minute, and a scan may cross one.
        const QString dateBefore = currentDateText();
        const QStringList log = logDuring([&] { QCOMPARE(catalogue.scan(false, false, &label), 6); });
        const QString dateAfter = currentDateText();
        QCOMPARE(QDir::currentPath(), current);
        QCOMPARE(names(catalogue), QStringList({"Test Gain", "Test Gain Aux", "Test Gain Plain", "Test Thrower",
                                                "Test Empty State", "Test Tone"}));
        QCOMPARE(catalogue.knownPluginFiles.size(), 5);
        QCOMPARE(catalogue.loadedModuleNames, QStringList({"CadenzioGain.vst3", "CadenzioThrower.vst3",
                                                           "CadenzioEmptyState.vst3", "CadenzioTone.vst3"}));
        QCOMPARE(catalogue.factoryVendors.at(2), QString("Cadenzio Tests after PreSonus"));

        // One module, three audio classes (its controller class makes no record).
        const PluginRecord& gain = *catalogue.records[0];
        const PluginRecord& aux = *catalogue.records[1];
        QCOMPARE(aux.path, gain.path);
        QCOMPARE(aux.moduleName, QString("CadenzioGain.vst3"));
        QVERIFY(aux.lastLoadingTime >= gain.lastLoadingTime);
        QVERIFY(gain.lastLoadingTime < 100000.0);
        QCOMPARE(gain.path, tree.path("Plugins/CadenzioGain.vst3"));
        QCOMPARE(gain.category, QString("Audio Module Class"));
        QCOMPARE(gain.vendor, QString("Cadenzio Test Plug-ins"));
        QCOMPARE(gain.subCategories, QStringList({"Fx", "Dynamics"}));
        QCOMPARE(gain.version, QString("1.2.3"));
        QCOMPARE(gain.cid, QString("C4D20001111122223333444455556666"));
        QCOMPARE(gain.cid, QString::fromStdString(VST3::classIdText(gain.classID.bytes)));
        QCOMPARE(gain.Sidechain, 0);
        QVERIFY(gain.active);
        QVERIFY2(gain.dateAdded == dateBefore || gain.dateAdded == dateAfter, qPrintable(gain.dateAdded));

        // A file that is no module is remembered and reported, and makes no record.
        QVERIFY(catalogue.knownPluginFiles.contains(tree.path("Plugins/Broken.vst3")));
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().startsWith("Could not create Module for file:" + tree.path("Plugins/Broken.vst3")
                                       + "\nError: "));

        QCOMPARE(label.texts.size(), 6);
        QCOMPARE(label.texts.first(), tree.path("Plugins/Broken.vst3"));
        QCOMPARE(label.texts.last(), QString());
        QCOMPARE(progress.mid(0, 2), QList<int>({0, 5}));
        QCOMPARE(progress.last(), 100);
        QVERIFY(progress.contains(50));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QVERIFY(!progress.contains(30)); // the second plug-in folder is missing: no report for it
    }

    void looseModulesOnlyWhenAsked()
    {
        PluginTree tree;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders = tree.folders();
        QCOMPARE(catalogue.scan(false, true, nullptr), 7);
        QCOMPARE(catalogue.records.back()->path, tree.path("Plugins/Loose.so"));
        QCOMPARE(catalogue.records.back()->name, QString("Test Tone"));
    }

    void scanOfNewFilesLoadsOnlyNewPaths()
    {
        PluginTree tree;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders = {tree.path("Plugins/sub")};
        QCOMPARE(catalogue.scan(true, false, nullptr), 1);
        catalogue.pluginFolders = tree.folders();
        QCOMPARE(catalogue.scan(true, false, nullptr), 5);
        QCOMPARE(catalogue.records.size(), size_t(6));
        const QStringList log = logDuring([&] { QCOMPARE(catalogue.scan(true, false, nullptr), 0); });
        QCOMPARE(catalogue.records.size(), size_t(6));
        QVERIFY(log.isEmpty()); // the broken file is not tried again
    }

    // A full scan brings deactivated records back; user categories stay with the records of
    // the same name and version.
    void fullScanKeepsUserCategoriesByNameAndVersion()
    {
        PluginTree tree;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders = tree.folders();
        QCOMPARE(catalogue.scan(false, false, nullptr), 6);
        catalogue.findByName("Test Gain", 0)->userSubCategories = "Drums";
        catalogue.findByName("Test Gain", 0)->active = false;
        catalogue.findByName("Test Tone", 0)->userSubCategories = "Synths";
        catalogue.findByName("Test Tone", 0)->version = "0.9";
        QCOMPARE(catalogue.scan(false, false, nullptr), 6);
        QCOMPARE(catalogue.findByName("Test Gain", 0)->userSubCategories, QString("Drums"));
        QVERIFY(catalogue.findByName("Test Gain", 0)->active);
        QVERIFY(catalogue.findByName("Test Tone", 0)->userSubCategories.isEmpty());
    }

    void withoutFoldersNothingHappens()
    {
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders.clear();
        auto* record = new PluginRecord;
        record->name = "Kept";
        catalogue.records.push_back(record);
        QCOMPARE(catalogue.scan(false, true, nullptr), 0);
        QCOMPARE(catalogue.records.size(), size_t(1));
        QVERIFY(progress.isEmpty());
    }

    void fullScanWithAMissingFolderUsesTheOther()
    {
        PluginTree tree;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        catalogue.pluginFolders = {tree.path("Missing"), tree.path("Plugins/sub")};
        QCOMPARE(catalogue.scan(false, false, nullptr), 1);
        QCOMPARE(catalogue.knownPluginFiles, QStringList{tree.path("Plugins/sub/CadenzioTone.vst3")});
        QCOMPARE(progress.count(10) + progress.count(30), 1); // only the existing folder reported
        QVERIFY(progress.contains(30));
    }

private:
    QTemporaryDir workFolder;
    std::unique_ptr<WindowTarno2> window;
};

CADENZIO_TEST_MAIN(TestPluginScanner)
#include "tst_pluginscanner.moc"
