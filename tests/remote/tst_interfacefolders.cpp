/*
 * Checks how interface files are named: a path below one of two folders becomes a display path
 * such as {User}/A.qml, that text is hashed to an int id, and both can be led back to a file. The
 * data rows hold the cases and the method of the same name without _data runs once for each row.
 * All tests share one temporary tree and one pair of folders, set up once before the first test,
 * so files that one test writes are still there for the next. The later tests cover ids hashed
 * from an older form of the path, and the question of whether a path lies inside a folder.
 */
#include "app/textclassification.h"
#include "remote/interfacefolders.h"

#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The content only has to make a small QML file; the tests go by where the file lies and what it
// is called.
void touch(const QString& path)
{
    writeFile(path, "import QtQuick\nItem {}\n");
}

} // namespace

// Interface folders, display paths and ids: the names associations store for interfaces.
class TestInterfaceFolders : public QObject {
    Q_OBJECT

private:
    // QTemporaryDir deletes its whole tree when the test object goes, so no test removes its own
    // files.
    QTemporaryDir root;
    InterfaceFolders folders;

private Q_SLOTS:
    void initTestCase()
    {
        // The factory folder comes first, the data folder second. They are siblings under one
        // root, which is why a path from one to the other climbs with "..".
        folders = {root.filePath("Program"), root.filePath("Data")};
        // mkpath also creates the missing parent, here Program itself.
        QDir().mkpath(folders.factoryFolder + "/Interfaces");
        QDir().mkpath(folders.dataFolder + "/Interfaces");
    }

    // The stored hash must never change: these ids are in users' files.
    void idsOfKnownDisplayPaths_data()
    {
        QTest::addColumn<QString>("displayPath");
        QTest::addColumn<int>("id");
        // These numbers are fixed on purpose: recomputing them after a change to the hash would
        // hide the break. 1202775444 below comes back in the tests that search by id and convert
        // old ids.
        QTest::newRow("factory") << "{Factory}/Tools Panel.qml" << 73764835;
        QTest::newRow("user in a folder") << "{User}/Mixer/Main.qml" << 1202775444;
        QTest::newRow("factory in a folder") << "{Factory}/Looper/4 buttons.qml" << 1359936323;
        // The two bytes are the UTF-8 form of one character, é, so the hash runs over a single
        // character there and not over two.
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("{User}/Pads \xc3\xa9.qml") << 945419004;
        QTest::newRow("the folder itself") << "{User}/" << 1928131517;
    }
    void idsOfKnownDisplayPaths()
    {
        QFETCH(QString, displayPath);
        QFETCH(int, id);
        QCOMPARE(hashString(displayPath), id);
    }

    void displayPaths_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QString>("relative"); // to the data folder's parent
        QTest::addColumn<QString>("displayPath");
        QTest::newRow("factory file") << true << "Program/Interfaces/Mixer/Main.qml"
                                      << "{Factory}/Mixer/Main.qml";
        // The folder itself keeps the slash after the prefix, so nothing but "{Factory}/" is left.
        QTest::newRow("factory folder") << true << "Program/Interfaces"
                                        << "{Factory}/";
        QTest::newRow("user file") << false << "Data/Interfaces/A.qml"
                                   << "{User}/A.qml";
        // Seen from Data/Interfaces, two steps up lead to the root and from there down to
        // Elsewhere/B.qml. The file still gets a display path, not an error.
        QTest::newRow("outside the folder") << false << "Elsewhere/B.qml"
                                            << "{User}/../../Elsewhere/B.qml";
        QTest::newRow("backslashes") << false << "Data\\Interfaces\\Sub\\C.qml"
                                     << "{User}/Sub/C.qml";
    }
    void displayPaths()
    {
        QFETCH(bool, factory);
        QFETCH(QString, relative);
        QFETCH(QString, displayPath);
        // The path is joined as plain text, so the backslashes of the last row reach the function
        // unchanged.
        QCOMPARE(toInterfaceDisplayPath(folders, factory, root.path() + "/" + relative), displayPath);
    }

    void backAndForth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        // Blanks around the text are dropped and the prefix is matched in any case, while the rest
        // of the path keeps its spelling.
        QTest::newRow("lower-case prefix") << "  {user}/A.qml " << root.filePath("Data/Interfaces/A.qml");
        QTest::newRow("factory") << "{FACTORY}/Sub/M.qml" << root.filePath("Program/Interfaces/Sub/M.qml");
        // Text without one of the prefixes is taken as a path already and comes back as it is.
        QTest::newRow("another text") << "C:/x/A.qml"
                                      << "C:/x/A.qml";
    }
    void backAndForth()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(fromInterfaceDisplayPath(folders, text), path);
    }

    void filesAreFoundById()
    {
        // Two files, so that the search has to pick by id and can't just return whatever it meets.
        touch(folders.dataFolder + "/Interfaces/Mixer/Main.qml");
        touch(folders.dataFolder + "/Interfaces/Other.qml");
        const QString folder = interfacesFolderPath(folders, false);
        QCOMPARE(findInterfaceFileById(folders, false, folder, 1202775444, false), QString("{User}/Mixer/Main.qml"));
        // The last argument chooses the form of the answer: false gives the display path, true the
        // full path.
        QCOMPARE(findInterfaceFileById(folders, false, folder, 1202775444, true),
                 folders.dataFolder + "/Interfaces/Mixer/Main.qml");
        // An id that fits no file gives an empty string, and so does 0.
        QCOMPARE(findInterfaceFileById(folders, false, folder, 12345, false), QString());
        QCOMPARE(findInterfaceFileById(folders, false, folder, 0, false), QString());
    }

    // Older versions joined the folder and "./Interfaces" without a separator and hashed
    // the path relative to the current folder from there.
    void oldIdsAreConvertedByTheFilesVersion_data()
    {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<bool>("converted");
        QTest::newRow("3.1.10") << "3.1.10" << true;
        QTest::newRow("no version") << "" << true;
        QTest::newRow("3.1.11") << "3.1.11" << false;
        // The parts of a version count one by one: 10 is above 1, so 3.10.2 is newer than 3.1.11.
        // With the dots left out, 3102 would fall below 3111 and the id would be converted
        // wrongly.
        QTest::newRow("3.10.2") << "3.10.2" << false;
    }
    void oldIdsAreConvertedByTheFilesVersion()
    {
        QFETCH(QString, fileVersion);
        QFETCH(bool, converted);
        touch(folders.dataFolder + "/Interfaces/Mixer/Main.qml");
        // "Data" joined with "./Interfaces" gives "Data./Interfaces", and two steps up from
        // Data/Interfaces reach the root that holds it.
        const int32_t oldId = hashString("{User}/../../Data./Interfaces/Mixer/Main.qml");
        int32_t id = oldId;
        // True is also the answer when the version needs no conversion; the id is changed in place
        // only for old files.
        QVERIFY(upgradeInterfacePathId(folders, 0x40, id, fileVersion));
        QCOMPARE(id, converted ? 1202775444 : oldId);
    }
    void anIdOfNoFileIsLost()
    {
        int32_t id = hashString("{User}/../../Data./Interfaces/Gone.qml");
        const int32_t before = id;
        // No test writes Gone.qml, so no new id can be found. The call reports that and leaves the
        // id as it was.
        QVERIFY(!upgradeInterfacePathId(folders, 0x40, id, "3.1.10"));
        QCOMPARE(id, before);
    }

    // A folder whose name merely begins like another's is not inside it.
    void insideComparesWholeComponents_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("below") << "Program/Interfaces/A.qml"
                               << "Program" << true;
        QTest::newRow("the folder itself") << "Program"
                                           << "Program" << true;
        QTest::newRow("same beginning") << "Program2/Interfaces/A.qml"
                                        << "Program" << false;
        // The dots are resolved first: the path comes down to Data/A.qml, though its text begins
        // with Program.
        QTest::newRow("dot-dot out") << "Program/Interfaces/../../Data/A.qml"
                                     << "Program" << false;
        // A path need not exist to be judged.
        QTest::newRow("not yet there") << "Program/New/Deep/A.qml"
                                       << "Program" << true;
    }
    void insideComparesWholeComponents()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QDir().mkpath(root.filePath("Program2/Interfaces"));
        QCOMPARE(isPathInsideFolder(root.filePath(path), root.filePath(folder)), inside);
    }

    // A link inside a folder that leads elsewhere leads out of it.
    void linksDoNotLeadInside()
    {
        QDir().mkpath(root.filePath("Outside"));
        touch(root.filePath("Outside/Evil.qml"));
        // The link is the second argument and points to the first, so Linked leads to Outside.
        QFile::link(root.filePath("Outside"), folders.dataFolder + "/Interfaces/Linked");
        // By its text this path lies below Data/Interfaces, but followed through the link it is
        // Outside/Evil.qml.
        QVERIFY(!isInsideInterfacesFolders(folders, folders.dataFolder + "/Interfaces/Linked/Evil.qml"));
        QVERIFY(isInsideInterfacesFolders(folders, folders.dataFolder + "/Interfaces/Other.qml"));
        QVERIFY(isInsideInterfacesFolders(folders, folders.factoryFolder + "/Interfaces/Tools.qml"));
        // This resolves to Data/Secret.qml: in the data folder, yet not in its Interfaces folder,
        // and only the latter counts.
        QVERIFY(!isInsideInterfacesFolders(folders, folders.dataFolder + "/Interfaces/../Secret.qml"));
    }
};

CADENZIO_TEST_MAIN(TestInterfaceFolders)
#include "tst_interfacefolders.moc"
