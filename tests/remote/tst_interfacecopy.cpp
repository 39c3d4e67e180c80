#include "remote/interfacecopy.h"

#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Every file below the folder, as paths relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

// Copying a factory interface into the user's folder with what it uses.
class TestInterfaceCopy : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    InterfaceFolders folders;
    QString source;      // the factory interface
    QString destination; // the copy
    QString userInterfaces;

private Q_SLOTS:
    void init()
    {
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        folders = {root.filePath("Program"), root.filePath("Data")};
        const QString factory = folders.factoryFolder + "/Interfaces/Mixer/";
        source = factory + "Main.qml";
        userInterfaces = folders.dataFolder + "/Interfaces";
        destination = userInterfaces + "/Mixer2.qml";
        QDir().mkpath(userInterfaces);
        // A local import folder with a sub-folder, an image beside the file, a script of
        // the factory scripts that names two more, one of which names itself.
        writeFile(factory + "widgets/Knob.qml", "import QtQuick\nItem {}\n");
        writeFile(factory + "widgets/deep/Led.qml", "import QtQuick\nItem {}\n");
        writeFile(factory + "knob.png", "PNG");
        writeFile(factory + "bigknob.png", "PNG2");
        writeFile(folders.factoryFolder + "/Scripts/Start.cdzs", "loadScript Next.cdzs\nprint Start.cdzs\n");
        writeFile(folders.factoryFolder + "/Scripts/Next.cdzs", "loadScript \"Last.cdzs\"\nloadScript Next.cdzs\n");
        writeFile(folders.factoryFolder + "/Scripts/Last.cdzs", "print last\n");
        // What must never be copied: files beside the factory folder and above the source.
        writeFile(root.filePath("secret.txt"), "secret");
        writeFile(root.filePath("Program2/x.cdzs"), "elsewhere");
    }

    void copiesAndRewritesTheReferences()
    {
        writeFile(source, "import QtQuick\n"
                          "import \"widgets\"\n"
                          "Item {\n"
                          "  property string a: \"knob.png\"\n"
                          "  property string b: \"bigknob.png\"\n"
                          "  property string c: \"Start.cdzs\"\n"
                          "  property string d: \"Start.cdzs\"\n"
                          "  property string e: \"maybe.png\"\n"
                          "  // widgets and knob.png stay as they are outside quotes\n"
                          "}\n");
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        const QString companion = userInterfaces + "/Mixer2";
        QCOMPARE(filesBelow(companion),
                 QStringList({"Scripts/Last.cdzs", "Scripts/Next.cdzs", "Scripts/Start.cdzs", "bigknob.png", "knob.png",
                              "widgets/Knob.qml", "widgets/deep/Led.qml"}));
        const QByteArray expected = "import QtQuick\n"
                                    "import \"Mixer2/widgets\"\n"
                                    "Item {\n"
                                    "  property string a: \"Mixer2/knob.png\"\n"
                                    "  property string b: \"Mixer2/bigknob.png\"\n"
                                    "  property string c: \""
                                    + companion.toUtf8()
                                    + "/Scripts/Start.cdzs\"\n"
                                      "  property string d: \""
                                    + companion.toUtf8()
                                    + "/Scripts/Start.cdzs\"\n"
                                      "  property string e: \"maybe.png\"\n"
                                      "  // widgets and knob.png stay as they are outside quotes\n"
                                      "}\n";
        QCOMPARE(fileContent(destination), expected);
        // Scripts are copied as they are.
        QCOMPARE(fileContent(companion + "/Scripts/Next.cdzs"),
                 fileContent(folders.factoryFolder + "/Scripts/Next.cdzs"));
    }

    void aFileWithoutDependenciesIsCopiedAlone()
    {
        writeFile(source, "import QtQuick\nItem { property string t: \"hello\" }\n");
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        QCOMPARE(fileContent(destination), fileContent(source));
        QVERIFY(!QFileInfo::exists(userInterfaces + "/Mixer2"));
    }

    // "." and ".." name the source's own folder and the one above it: copying them would
    // copy the whole factory (or more), and rewriting every "." would break the QML.
    void dotImportsAreNeitherCopiedNorRewritten()
    {
        const QByteArray text = "import QtQuick\nimport \".\"\nimport \"..\"\nItem { width: 1.5 }\n";
        writeFile(source, text);
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        QCOMPARE(fileContent(destination), text);
        QVERIFY(!QFileInfo::exists(userInterfaces + "/Mixer2"));
    }

    // Names that lead out of the source's and the factory's folders, absolute or with
    // "../", copy nothing and are left as written; nothing lands outside the companion.
    void nothingFromOutsideIsCopied()
    {
        const QByteArray text = "import QtQuick\nimport \"../../../Program2\"\nItem {\n"
                                "  property string a: \"../../../secret.txt\"\n"
                                "  property string b: \""
                                + root.filePath("secret.txt").toUtf8()
                                + "\"\n"
                                  "  property string c: \"../../../Program2/x.cdzs\"\n}\n";
        writeFile(source, text);
        const QStringList before = filesBelow(root.path());
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        QCOMPARE(fileContent(destination), text);
        QStringList after = filesBelow(root.path());
        after.removeOne("Data/Interfaces/Mixer2.qml");
        QCOMPARE(after, before);
    }

    // A link inside the source folder that leads elsewhere is not followed.
    void linksOutAreNotFollowed()
    {
        QVERIFY(QFile::link(root.filePath("secret.txt"), QFileInfo(source).absolutePath() + "/linked.txt"));
        QVERIFY(QFile::link(root.filePath("Program2"), QFileInfo(source).absolutePath() + "/widgets/outside"));
        writeFile(source, "import QtQuick\nimport \"widgets\"\nItem { property string a: \"linked.txt\" }\n");
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        const QString companion = userInterfaces + "/Mixer2";
        QCOMPARE(filesBelow(companion), QStringList({"widgets/Knob.qml", "widgets/deep/Led.qml"}));
        QVERIFY(fileContent(destination).contains("\"linked.txt\""));
    }

    // A link placed in an existing companion folder cannot carry a copy out of it.
    void anExistingCompanionLinkIsNotWrittenThrough()
    {
        const QString companion = userInterfaces + "/Mixer2";
        QDir().mkpath(companion);
        QDir().mkpath(root.filePath("Trap"));
        QVERIFY(QFile::link(root.filePath("Trap"), companion + "/Scripts"));
        writeFile(source, "import QtQuick\nItem { property string c: \"Start.cdzs\" }\n");
        QVERIFY(copyQmlWithDependencies(folders, source, destination));
        QCOMPARE(filesBelow(root.filePath("Trap")), QStringList());
    }

    void anUnwritableDestinationFails()
    {
        writeFile(source, "import QtQuick\nItem {}\n");
        QVERIFY(!copyQmlWithDependencies(folders, source, root.filePath("missing/folder/Copy.qml")));
    }

    void aScriptThatNamesItselfIsCopiedOnce()
    {
        writeFile(folders.factoryFolder + "/Scripts/Self.cdzs", "loadScript Self.cdzs\n");
        copyScriptWithDependencies(folders, folders.factoryFolder + "/Scripts/Self.cdzs", destination, 0);
        QVERIFY(!QFileInfo::exists(userInterfaces + "/Mixer2/Scripts/Self.cdzs"));
    }
};

CADENZIO_TEST_MAIN(TestInterfaceCopy)
#include "tst_interfacecopy.moc"
