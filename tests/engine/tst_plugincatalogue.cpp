/*
 * Exercises the plug-in catalogue: finding, grouping and deactivating records, and reading and
 * writing the XML files for plug-ins, folders and state exceptions. The simpler tests fill a local
 * catalogue by hand or from a fixture file; those that check the log or write files open a Session
 * first, whose folder receives the relative "./" paths. The first-launch and later-launch tests
 * start the program's window, because the start-up itself reads the files or asks the question.
 * Fixtures are only read or copied. The two launch tests change environment variables that the
 * whole process shares, so they put them back before their checks on the result.
 */
#include "engine/plugincatalogue.h"
#include "mainwindow/windowtarno2.h"

#include "messageboxes.h"
#include "pluginfixtures.h"
#include "testmain.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Ends in a slash, so a file name can be appended to it directly.
const QString fixtures = QStringLiteral(CADENZIO_TEST_DATA "/plugincatalogue/");

// A file that cannot be opened gives an empty array, so a check on its contents fails instead of
// needing an error path of its own.
QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs
// once per row. Every run builds its own catalogue or window, so no records carry over from one
// test to the next.
class TestPluginCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The index of findByName counts the records of that name from 0, active or not, and the name
    // must match in case. findActivePath instead passes over the inactive first record and takes
    // the second.
    void findsRecordsByNameAndPath()
    {
        PluginCatalogue catalogue;
        PluginRecord* first = addRecord(catalogue, "Echo", false, "/a/Echo.vst3");
        PluginRecord* second = addRecord(catalogue, "Echo", true, "/b/Echo.vst3");
        // Set on the active record alone, so the 2 read below can only have come from that one.
        second->Sidechain = 2;
        QCOMPARE(catalogue.findByName("Echo", 0), first);
        QCOMPARE(catalogue.findByName("Echo", 1), second);
        QCOMPARE(catalogue.findByName("Echo", 2), nullptr);
        QCOMPARE(catalogue.findByName("echo", 0), nullptr);
        QCOMPARE(catalogue.findByPath("/b/Echo.vst3"), second);
        QCOMPARE(catalogue.findByPath("/c/Echo.vst3"), nullptr);
        int32_t sidechain = -1;
        QCOMPARE(catalogue.findActivePath("Echo", sidechain), QString("/b/Echo.vst3"));
        QCOMPARE(sidechain, 2);
        // Back to the marker value: a search that finds nothing must leave the output argument
        // alone, and the 2 from the search before would hide a write.
        sidechain = -1;
        QVERIFY(catalogue.findActivePath("Missing", sidechain).isEmpty());
        QCOMPARE(sidechain, -1);
    }

    // The first active record of a name stays active, not the first record: the inactive one at
    // the front neither counts nor gets switched on. Of the three active ones a stays and b and c
    // go off, while a different name is untouched.
    void deactivatesDuplicatesKeepingTheFirstActive()
    {
        PluginCatalogue catalogue;
        PluginRecord* inactive = addRecord(catalogue, "Echo", false);
        PluginRecord* a = addRecord(catalogue, "Echo", true);
        PluginRecord* b = addRecord(catalogue, "Echo", true);
        PluginRecord* c = addRecord(catalogue, "Echo", true);
        PluginRecord* other = addRecord(catalogue, "Reverb", true);
        catalogue.deactivateDuplicates();
        QCOMPARE(QList<bool>({inactive->active, a->active, b->active, c->active, other->active}),
                 QList<bool>({false, true, false, false, true}));
    }

    // Mode 1 groups by vendor and mode 2 by category; any other mode, such as 3, collects nothing.
    // A record with user categories is matched by a substring of that text; one without is matched
    // by a whole class category.
    void groupsByVendorAndCategory_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("names");
        // The order ignores case: "beat box" comes before "Echo" although it was added later, and
        // a plain character comparison would put the capital E first.
        QTest::newRow("vendor") << 1 << "Acme" << QStringList{"beat box", "Echo"};
        QTest::newRow("user category by substring") << 2 << "Fav" << QStringList{"beat box"};
        // The empty text is a substring of every text, so the record with user categories matches.
        // "Echo" has none, and no class category of it is equal to the empty key.
        QTest::newRow("empty key matches user categories") << 2 << "" << QStringList{"beat box"};
        QTest::newRow("class category exactly") << 2 << "Delay" << QStringList{"Echo"};
        QTest::newRow("class category not by substring") << 2 << "Del" << QStringList{};
        // "Synth" is a class category of "beat box", but its user categories "Drums|Favourites"
        // hide the class's own.
        QTest::newRow("user categories replace the class's") << 2 << "Synth" << QStringList{};
        QTest::newRow("inactive records left out") << 2 << "Reverb" << QStringList{};
        QTest::newRow("other modes") << 3 << "Acme" << QStringList{};
    }
    void groupsByVendorAndCategory()
    {
        QFETCH(int, mode);
        QFETCH(QString, key);
        QFETCH(QStringList, names);
        PluginCatalogue catalogue;
        addRecord(catalogue, "Echo", true, {}, "Acme", {"Fx", "Delay"});
        addRecord(catalogue, "beat box", true, {}, "Acme", {"Instrument", "Synth"}, "Drums|Favourites");
        addRecord(catalogue, "Hall", false, {}, "Other", {"Reverb"});
        QStringList out;
        catalogue.collectNamesBy(mode, key, out);
        QCOMPARE(out, names);
    }

    // The modes are numbered as in grouping, with 0 for names. Values are listed once and sorted
    // without regard to case.
    void collectsDistinctValues_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("names") << 0 << QStringList{"alpha", "beat box", "Echo"};
        QTest::newRow("vendors") << 1 << QStringList{"Acme", "zeta"};
        // "Instrument" and "Synth" are missing because the user categories of "beat box" stand in
        // for them, and "Secret" because its record is inactive. "Fx" and "Delay" occur in several
        // records but appear once.
        QTest::newRow("categories") << 2 << QStringList{"Delay", "Drums", "Favourites", "Fx"};
    }
    void collectsDistinctValues()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, values);
        PluginCatalogue catalogue;
        addRecord(catalogue, "Echo", true, {}, "Acme", {"Fx", "Delay"});
        addRecord(catalogue, "beat box", true, {}, "zeta", {"Instrument", "Synth"}, "Drums|Favourites");
        addRecord(catalogue, "alpha", true, {}, "Acme", {"Fx"});
        // A second active "Echo", which must not add a second name, vendor or category to the
        // results.
        addRecord(catalogue, "Echo", true, {}, "Acme", {"Fx", "Delay"});
        addRecord(catalogue, "Hidden", false, {}, "Hidden Inc", {"Secret"});
        QStringList out;
        catalogue.collectDistinct(mode, out);
        QCOMPARE(out, values);
    }

    // The first entry for a name wins, so "Twice" gives 2 and not 1. The next name gives 2
    // although its entry says 1, so the list does not decide for it; with a trailing space it is
    // another name and gets 1, the answer for names not listed.
    void knowsStateModes()
    {
        PluginCatalogue catalogue;
        catalogue.stateExceptions = {{"Twice", 2}, {"Twice", 1}, {"Graillon 2", 1}};
        QCOMPARE(catalogue.stateModeOf("Twice"), 2);
        QCOMPARE(catalogue.stateModeOf("Graillon 2"), 2);
        QCOMPARE(catalogue.stateModeOf("Graillon 2 "), 1);
        QCOMPARE(catalogue.stateModeOf("Other"), 1);
    }

    // appendUnique returns true when the text was there already, not when it was added, so a false
    // return means the list has grown.
    void textHelpers()
    {
        QStringList list{"a"};
        QVERIFY(!appendUnique(list, "b"));
        QVERIFY(appendUnique(list, "a"));
        QCOMPARE(list, QStringList({"a", "b"}));
        QCOMPARE(joinWithBar({"Fx", "Delay"}), QString("Fx|Delay"));
        QCOMPARE(joinWithBar({}), QString());
        // The empty part between two bars is kept, but a bar at the end adds none; an empty text
        // gives an empty list, not a list with one empty text.
        QCOMPARE(splitAtBar("Fx||Delay|"), QStringList({"Fx", "", "Delay"}));
        QCOMPARE(splitAtBar(""), QStringList());
        QVERIFY(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d - \\d\\d:\\d\\d$").match(currentDateText()).hasMatch());
        QCOMPARE(forwardSlashPath("C:\\Program Files\\VST3"), QString("C:/Program Files/VST3"));
    }

    // Reading replaces what the catalogue held: neither the record "Old" nor its known file
    // survives.
    void readsThePluginList()
    {
        PluginCatalogue catalogue;
        addRecord(catalogue, "Old", true);
        catalogue.knownPluginFiles = {"/old/Old.vst3"};
        // The undated record gets the time of reading, to the minute. The clock is taken before
        // and after, as the minute may turn in between, and either text is accepted.
        const QString before = currentDateText();
        QVERIFY(catalogue.readPluginList(fixtures + "MyPluginList.xml"));
        const QString after = currentDateText();
        QCOMPARE(catalogue.records.size(), size_t(3));
        const PluginRecord& echo = *catalogue.records[0];
        QCOMPARE(echo.name, QString("Echo"));
        QVERIFY(echo.active);
        QCOMPARE(echo.vendor, QString("Acme"));
        QCOMPARE(echo.path, QString("/plugins/Echo.vst3"));
        QCOMPARE(echo.dateAdded, QString("2024/01/02 - 03:04"));
        QCOMPARE(echo.category, QString("Audio Module Class"));
        QCOMPARE(echo.subCategories, QStringList({"Fx", "Delay"}));
        QCOMPARE(echo.userSubCategories, QString("Drums|Favourites"));
        QCOMPARE(echo.version, QString("1.0.0"));
        QCOMPARE(echo.sdkVersion, QString("VST 3.7.9"));
        QCOMPARE(echo.cid, QString("0123456789ABCDEF0123456789ABCDEF"));
        // Only the text form of the class ID is filled by reading the list; the binary one stays
        // at its default.
        QCOMPARE(echo.classID, VST3::Uid{});
        QCOMPARE(echo.Sidechain, 2);
        QCOMPARE(echo.lastLoadingTime, 12.346);
        QCOMPARE(catalogue.records[1]->name, QString::fromUtf8("Échantillonneur"));
        QVERIFY(!catalogue.records[1]->active);
        QVERIFY(catalogue.records[1]->subCategories.isEmpty());
        const PluginRecord& undated = *catalogue.records[2];
        QVERIFY(undated.active); // any non-zero value
        QVERIFY(undated.dateAdded == before || undated.dateAdded == after);
        QCOMPARE(undated.lastLoadingTime, 100000.0);
        // The known files are rebuilt from the paths in the list, in file order, including that of
        // the inactive record.
        QCOMPARE(catalogue.knownPluginFiles,
                 QStringList({"/plugins/Echo.vst3", QString::fromUtf8("/plugins/Échantillonneur.vst3"),
                              "/plugins/Undated.vst3"}));
    }

    // What was read is written back unchanged, attribute for attribute and in order.
    void pluginListRoundTrips()
    {
        // Opened before anything is written, since the "./" path below must end up in the
        // session's folder.
        Session session;
        PluginCatalogue catalogue;
        QVERIFY(catalogue.readPluginList(fixtures + "MyPluginList.xml"));
        delete catalogue.records.back(); // the undated record gets today's date
        // The vector holds plain pointers, so removing the entry does not free the record; it was
        // deleted first, and the dangling pointer must leave before the catalogue is used again.
        catalogue.records.pop_back();
        // Loading times are written with three decimals: 12.3456 becomes "12.346" in the file, and
        // 12.346 is what reading it back gives.
        catalogue.records[0]->lastLoadingTime = 12.3456;
        QVERIFY(catalogue.writePluginList("./MyPluginList.xml"));
        const QByteArray written = fileText(session.path("MyPluginList.xml"));
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(written.contains("<Cadenzio version=\"" CADENZIO_VERSION_TEXT "\" type=\"PluginVector\">"));
        QVERIFY(written.contains(
            "<VST3_plugin name=\"Echo\" active=\"1\" vendor=\"Acme\" path=\"/plugins/Echo.vst3\" "
            "dateAdded=\"2024/01/02 - 03:04\" category=\"Audio Module Class\" subCategories=\"Fx|Delay\" "
            "userSubCategories=\"Drums|Favourites\" version=\"1.0.0\" sdkVersion=\"VST 3.7.9\" "
            "CID=\"0123456789ABCDEF0123456789ABCDEF\" Sidechain=\"2\" lastLoadingTime=\"12.346\"/>"));
        // Empty class categories are still written as subCategories="", but empty user categories
        // leave out their attribute altogether. The accented name must come through as UTF-8.
        QVERIFY(written.contains(QString::fromUtf8("<VST3_plugin name=\"Échantillonneur\" active=\"0\" vendor=\"Acme\" "
                                                   "path=\"/plugins/Échantillonneur.vst3\" dateAdded=\"2024/01/02 - "
                                                   "03:05\" category=\"Audio Module Class\" subCategories=\"\" "
                                                   "version=\"2.0\" sdkVersion=\"VST 3.7.9\" "
                                                   "CID=\"FEDCBA9876543210FEDCBA9876543210\" Sidechain=\"1\" "
                                                   "lastLoadingTime=\"100000.000\"/>")
                                     .toUtf8()));

        PluginCatalogue readBack;
        QVERIFY(readBack.readPluginList("./MyPluginList.xml"));
        QCOMPARE(readBack.records.size(), size_t(2));
        QCOMPARE(readBack.records[0]->lastLoadingTime, 12.346);
        // The attribute left out by the writer reads back as empty user categories.
        QVERIFY(readBack.records[1]->userSubCategories.isEmpty());
    }

    // Both files make the read return false, but only the damaged one is worth a log line; a
    // missing list is an ordinary case.
    void damagedOrMissingPluginListKeepsTheCatalogue_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("logged");
        QTest::newRow("damaged") << fixtures + "damaged.xml" << true;
        QTest::newRow("missing") << fixtures + "missing.xml" << false;
    }
    // A failed read changes nothing: the same record pointer and the same known file are still
    // there afterwards, so the old contents may not be cleared before the file has proved
    // readable.
    void damagedOrMissingPluginListKeepsTheCatalogue()
    {
        QFETCH(QString, file);
        QFETCH(bool, logged);
        Session session;
        PluginCatalogue catalogue;
        PluginRecord* kept = addRecord(catalogue, "Kept", true, "/kept/Kept.vst3");
        catalogue.knownPluginFiles = {"/kept/Kept.vst3"};
        QVERIFY(!catalogue.readPluginList(file));
        QCOMPARE(catalogue.records, std::vector<PluginRecord*>{kept});
        QCOMPARE(catalogue.knownPluginFiles, QStringList{"/kept/Kept.vst3"});
        const QStringList log = session.log();
        QCOMPARE(log.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(log.first().startsWith("ERROR: Cannot read XML file") && log.first().contains("damaged.xml"));
    }

    // A value that is no number is reported and skipped; the record and the rest of the
    // file are still read.
    void skipsNumbersThatAreNoNumbers()
    {
        Session session;
        PluginCatalogue catalogue;
        QVERIFY(catalogue.readPluginList(fixtures + "badnumbers.xml"));
        QCOMPARE(catalogue.records.size(), size_t(3));
        const PluginRecord& garbled = *catalogue.records[1];
        QCOMPARE(garbled.name, QString("Garbled"));
        QVERIFY(!garbled.active);
        // The attribute is passed over, so the number stays at 0, and the loading time below at
        // 100000.0.
        QCOMPARE(garbled.Sidechain, 0);
        QCOMPARE(garbled.lastLoadingTime, 100000.0);
        // The records before and after the garbled one show that reading went on normally around
        // it.
        QCOMPARE(catalogue.records[0]->lastLoadingTime, 3.5);
        QCOMPARE(catalogue.records[2]->Sidechain, 2);
        const QStringList log = session.log();
        // One line per bad value, in the order active, Sidechain, lastLoadingTime.
        QCOMPARE(log.size(), 3);
        QVERIFY(log[0].contains("attribute active=\"yes\" of element VST3_plugin is not a number"));
        QVERIFY(log[1].contains("Sidechain=\"two\""));
        QVERIFY(log[2].contains("lastLoadingTime=\"fast\""));
    }

    // The writers do not create the folder that is missing; each returns false and logs one line
    // of its own.
    void pluginListWriteFailureIsReported()
    {
        Session session;
        PluginCatalogue catalogue;
        addRecord(catalogue, "Echo", true);
        QVERIFY(!catalogue.writePluginList("./missing folder/MyPluginList.xml"));
        QVERIFY(!catalogue.writePathList("./missing folder/MyPathList.xml"));
        QCOMPARE(session.log().size(), 2);
    }

    // The folders read replace "/old". The file written is compared byte for byte, so the tabs,
    // the order and the blank line at the end are all part of the expected format.
    void readsAndWritesThePathList()
    {
        Session session;
        PluginCatalogue catalogue;
        catalogue.pluginFolders = {"/old"};
        QVERIFY(catalogue.readPathList(fixtures + "MyPathList.xml"));
        QCOMPARE(catalogue.pluginFolders, QStringList({"/opt/vst3", "/home/musician/.vst3"}));
        QVERIFY(catalogue.writePathList("./MyPathList.xml"));
        QCOMPARE(fileText(session.path("MyPathList.xml")),
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"" CADENZIO_VERSION_TEXT
                            "\" type=\"PathList\">\n\t<Path name=\"/opt/vst3\"/>\n\t<Path "
                            "name=\"/home/musician/.vst3\"/>\n</Cadenzio>\n\n"));
    }

    // A list that exists but names no folder counts as read: the result is true, the folders
    // become empty and no defaults are filled in. A scan then has nowhere to look and finds 0.
    void pathListWithoutFoldersIsNoFirstLaunch()
    {
        PluginCatalogue catalogue;
        catalogue.pluginFolders = {"/old"};
        QVERIFY(catalogue.readPathList(fixtures + "nofolders.xml"));
        QVERIFY(catalogue.pluginFolders.isEmpty());
        QCOMPARE(catalogue.scan(false, true, nullptr), 0);
    }

    // The return value is false here as for a damaged file, but only the missing file puts the
    // default folders in place. The first is built from the home directory, which the first-launch
    // test relies on.
    void missingPathListGivesTheDefaultFolders()
    {
        PluginCatalogue catalogue;
        QVERIFY(!catalogue.readPathList(fixtures + "missing.xml"));
        QCOMPARE(catalogue.pluginFolders,
                 QStringList({QDir::homePath() + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3"}));
    }

    // False again, yet the folders stay as they were and one line is logged, which sets this apart
    // from a missing file.
    void damagedPathListChangesNothing()
    {
        Session session;
        PluginCatalogue catalogue;
        catalogue.pluginFolders = {"/kept"};
        QVERIFY(!catalogue.readPathList(fixtures + "damaged.xml"));
        QCOMPARE(catalogue.pluginFolders, QStringList{"/kept"});
        QCOMPARE(session.log().size(), 1);
    }

    // Unlike the other two lists, exceptions are added to those already present, so "Earlier"
    // stays in front. Duplicates are kept too, and the first "Twice" decides.
    void readsStateExceptions()
    {
        Session session;
        PluginCatalogue catalogue;
        catalogue.stateExceptions = {{"Earlier", 2}};
        QVERIFY(catalogue.readStateExceptions(fixtures + "MyPluginStateException.xml"));
        QStringList names;
        for (const auto& exception : catalogue.stateExceptions)
            names << exception.pluginName + "=" + QString::number(exception.stateMode);
        QCOMPARE(names, QStringList({"Earlier=2", "Twice=2", "Twice=1", "Parameters only=2"}));
        QCOMPARE(catalogue.stateModeOf("Twice"), 2);
        QCOMPARE(catalogue.stateModeOf("Second list"), 1);
        // Taken before the two failing reads below, so the count covers only the entry with the
        // bad mode.
        const QStringList log = session.log();
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains("stateMode=\"two\""));
        QVERIFY(!catalogue.readStateExceptions(fixtures + "missing.xml"));
        QVERIFY(!catalogue.readStateExceptions(fixtures + "damaged.xml"));
    }

    // A change goes to every record of the name, the inactive one included, and saves both the
    // plug-in list and the folder list.
    void sidechainStateIsSavedOnlyWhenItChanges()
    {
        Session session;
        PluginCatalogue& catalogue = session.window->pluginCatalogue;
        addRecord(catalogue, "Echo", true)->Sidechain = 0;
        addRecord(catalogue, "Echo", false)->Sidechain = 0;
        session.window->setPluginSidechainState("Echo", 1);
        QCOMPARE(catalogue.records[0]->Sidechain, 1);
        QCOMPARE(catalogue.records[1]->Sidechain, 1);
        QVERIFY(fileText(session.path("MyPluginList.xml")).contains("Sidechain=\"1\""));
        QVERIFY(QFile::exists(session.path("MyPathList.xml")));
        // With the file gone, its reappearance would betray a save. Neither repeating the value 1
        // nor naming an unknown plug-in may cause one.
        QFile::remove(session.path("MyPluginList.xml"));
        session.window->setPluginSidechainState("Echo", 1);
        session.window->setPluginSidechainState("Missing", 2);
        QVERIFY(!QFile::exists(session.path("MyPluginList.xml")));
    }

    // The first launch: no folder list yet. Yes scans the default folders and writes both
    // files; No leaves the catalogue empty and writes nothing.
    void firstLaunchOffersAScan_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void firstLaunchOffersAScan()
    {
        QFETCH(bool, yes);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".vst3"));
        // The default folders start with .vst3 in the home directory, so pointing HOME at a
        // temporary one lets the scan find just this linked bundle there.
        QVERIFY(QFile::link(CADENZIO_TEST_PLUGINS "/CadenzioGain.vst3", home.path() + "/.vst3/CadenzioGain.vst3"));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION");
        QString title;
        // Arranged before the session is made, because the question comes up while its window
        // starts, and the code below runs only once it has been answered.
        answerNextBox(yes ? QMessageBox::Yes : QMessageBox::No, &title);
        Session session;
        // Both variables are restored ahead of the checks: a failing check leaves the function at
        // once, and later tests would otherwise run with the temporary home and meet the question.
        qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
        qputenv("HOME", oldHome);

        QCOMPARE(title, QString("First launch!"));
        const PluginCatalogue& catalogue = session.window->pluginCatalogue;
        // Holds for both answers: the default folders are in memory even after No, though no file
        // is written.
        QCOMPARE(catalogue.pluginFolders.first(), home.path() + "/.vst3");
        // The bundle yields three records, so the other default folders must contribute none for
        // this count to hold.
        QCOMPARE(catalogue.records.size(), size_t(yes ? 3 : 0));
        QCOMPARE(QFile::exists(session.path("MyPluginList.xml")), yes);
        QCOMPARE(QFile::exists(session.path("MyPathList.xml")), yes);
        if (yes)
            QVERIFY(fileText(session.path("MyPluginList.xml")).contains("name=\"Test Gain Aux\""));
    }

    // Later launches read the catalogue; a damaged folder list is no first launch and
    // keeps the catalogue file as it is.
    void laterLaunchesReadTheCatalogue_data()
    {
        QTest::addColumn<QString>("pathList");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("folder list") << "MyPathList.xml" << QStringList({"/opt/vst3", "/home/musician/.vst3"});
        // No folders at all, neither read nor default: a damaged list keeps the list as it was,
        // and in a new window that is empty.
        QTest::newRow("damaged folder list") << "damaged.xml" << QStringList();
    }
    void laterLaunchesReadTheCatalogue()
    {
        QFETCH(QString, pathList);
        QFETCH(QStringList, folders);
        // Declared before the window, so it is destroyed after it and the window's files exist for
        // as long as the window does.
        QTemporaryDir folder;
        // Whichever fixture the row names is copied under the name the program looks for.
        QVERIFY(QFile::copy(fixtures + pathList, folder.filePath("MyPathList.xml")));
        QVERIFY(QFile::copy(fixtures + "MyPluginList.xml", folder.filePath("MyPluginList.xml")));
        QVERIFY(QFile::copy(fixtures + "MyPluginStateException.xml", folder.filePath("MyPluginStateException.xml")));
        // Kept to compare at the end: starting up must not rewrite the list, which would show at
        // once, since the undated record would gain a date.
        const QByteArray pluginList = fileText(folder.filePath("MyPluginList.xml"));
        qunsetenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION"); // a question would wait here for ever
        WindowTarno2 window(qApp, folder.path() + "/");
        window.startEngine();
        qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");
        QCOMPARE(window.pluginCatalogue.pluginFolders, folders);
        QCOMPARE(window.pluginCatalogue.records.size(), size_t(3));
        QCOMPARE(window.pluginCatalogue.stateModeOf("Parameters only"), 2);
        QCOMPARE(fileText(folder.filePath("MyPluginList.xml")), pluginList);
    }
};

CADENZIO_TEST_MAIN(TestPluginCatalogue)
#include "tst_plugincatalogue.moc"
