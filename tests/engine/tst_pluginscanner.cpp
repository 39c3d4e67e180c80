#include "engine/plugincatalogue.h"
#include "engine/pluginscanner.h"
#include "mainwindow/windowtarno2.h"
#include "platform/vst3/module.h"
#include "platform/vst3/uidtext.h"

#include "testmain.h"
#include "windowloglines.h"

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
//   Plugins/Outside.lnk             shortcut to a folder outside the plug-in folders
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
        QSet<QString> visited;
        walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", found, true, visited);
        QCOMPARE(found, QStringList({tree.path("Plugins/Broken.vst3"), tree.path("Plugins/CadenzioGain.vst3"),
                                     tree.path("Plugins/Echo.vst3/CadenzioThrower.vst3"),
                                     tree.path("Outside/CadenzioEmptyState.vst3"),
                                     tree.path("Plugins/sub/CadenzioTone.vst3")}));
        QVERIFY(progress.count(10) == progress.size() && !progress.isEmpty());

        QStringList withoutShortcuts;
        visited.clear();
        walkPluginFolder(1, 0, tree.path("Plugins"), ".vst3", withoutShortcuts, false, visited);
        QCOMPARE(withoutShortcuts,
                 QStringList({tree.path("Plugins/Broken.vst3"), tree.path("Plugins/CadenzioGain.vst3"),
                              tree.path("Plugins/Echo.vst3/CadenzioThrower.vst3")}));

        QStringList loose;
        visited.clear();
        walkPluginFolder(1, 0, tree.path("Plugins"), ".so", loose, true, visited);
        QCOMPARE(loose, QStringList{tree.path("Plugins/Loose.so")});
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
        catalogue.pluginFolders = {tree.path("Plugins"), tree.path("Missing")};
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
        catalogue.pluginFolders = {tree.path("Plugins")};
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
        catalogue.pluginFolders = {tree.path("Plugins")};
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
        catalogue.pluginFolders = {tree.path("Plugins")};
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
