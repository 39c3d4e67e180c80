/*
 * Tests the path and XML helpers against a temporary tree of folders and symbolic links and
 * against XML files from the test data. initTestCase() builds the tree once and makes it the data
 * folder, from which relative paths are counted; the data tables write its root as "@", which
 * expand() fills in on both the input and the expected side. The XML rows run the readers on good,
 * missing and damaged files: missing ones may raise a box, damaged ones must be logged. After each
 * row cleanup() checks that no box and no wait cursor is left.
 */
#include "app/custommessagebox.h"
#include "app/filehelpers.h"

#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

using StringMap = QMap<QString, QString>;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// CADENZIO_TEST_DATA has to be defined as a string literal, because it is joined to the next
// literal when compiling.
QString dataFile(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/filehelpers/") + name;
}

void makeFolder(const QString& path)
{
    QVERIFY2(QDir().mkpath(path), qPrintable(path));
}

// The target comes first and the link's own name second. The target need not exist, which the
// looping and dangling links in the tree rely on.
void makeLink(const QString& target, const QString& link)
{
    QVERIFY2(QFile::link(target, link), qPrintable(link));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// prefix01.lnk -> prefix02.lnk -> ... -> prefix<count>.lnk -> target
void makeLinkChain(const QString& prefix, int count, const QString& target)
{
    // Numbers are padded to two digits, so a chain called "Twenty" begins at Twenty01.lnk, the
    // name used in the data tables.
    const auto linkName = [&prefix](int index) {
        return prefix + QStringLiteral("%1.lnk").arg(index, 2, 10, QLatin1Char('0'));
    };
    // Links are made from the front, so each one points at a name that does not exist yet; only
    // the last, whose index equals count, points at the real target.
    for (int index = 1; index <= count; ++index)
        makeLink(index < count ? linkName(index + 1) : target, linkName(index));
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The visible "File not found" box, if one is up.
QMessageBox* visibleMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Runs one of the XML readers by name and tells whether it found anything, so the
// failure rows can be shared between them.
bool readerFindsSomething(const QString& reader, const std::string& path, QWidget* parent, bool showError)
{
    // This reader takes neither a parent nor showError, so both are left unused here.
    if (reader == QLatin1String("findXmlElementInFile")) {
        rapidxml::xml_document<char> document;
        std::vector<char> buffer;
        // The node lives in the local document and dies with it, so only whether it was found is
        // passed back.
        return findXmlElementInFile(path, "ProjectInfo", "Demo", document, buffer) != nullptr;
    }
    if (reader == QLatin1String("findXmlElementsInFile"))
        return !findXmlElementsInFile(parent, path, "ChainInfo", "Name", "sharedAsTrack", showError).isEmpty();
    return xmlFileHasElement(parent, path, "ProjectInfo", showError);
}

// Keeps what is written to standard error (where log lines go while there is no main
// window) until take() or the end of its scope.
class StandardErrorCapture {
public:
    // Redirects the file descriptor and not just the stream, so text written by any route to
    // standard error lands in the file. Text buffered earlier is flushed first, so that it still
    // goes to the old place.
    StandardErrorCapture()
    {
        QVERIFY(m_file.open());
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    // Covers a test that returns early through a failed check before it has called take().
    ~StandardErrorCapture() { restore(); }

    // Ends the capture before reading, so that later output goes to the real standard error again.
    // A second call returns the same text.
    QString take()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        // -1 means that nothing is redirected. Both take() and the destructor come through here,
        // and this keeps the second from closing the descriptor twice.
        if (m_saved < 0)
            return;
        // Whatever the stream still buffers belongs to the capture, so it must reach the file
        // before the descriptor is switched back.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// Several slots have the same name as the function they test and hide it inside the class, so
// their bodies call the function with a leading "::".
class TestFileHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void resolvePath_data();
    void resolvePath();
    void resolveShortcutComponents_data();
    void resolveShortcutComponents();
    void pathRelativeToFolder_data();
    void pathRelativeToFolder();
    void isInsideFolder_data();
    void isInsideFolder();

    void copyFolderRecursivelyCopiesVisibleTree();
    void copyFolderRecursivelyKeepsExistingFiles();
    void copyFolderRecursivelyIgnoresMissingSource();

    void findXmlElementInFile_data();
    void findXmlElementInFile();
    void findXmlElementInFileClearsCallersDocument();
    void findXmlElementsInFile_data();
    void findXmlElementsInFile();
    void xmlFileHasElement_data();
    void xmlFileHasElement();
    void missingFileBox_data();
    void missingFileBox();
    void damagedFileIsLogged_data();
    void damagedFileIsLogged();
    void deepNestingIsRefusedBeforeParsing_data();
    void deepNestingIsRefusedBeforeParsing();
    void nonLatinPathsEndToEnd();

private:
    // A leading "@" in a table row stands for the root of the link tree.
    QString expand(const QString& text) const
    {
        // With the root at /tmp/x, "@/Music" becomes /tmp/x/Music. Text without the mark is
        // returned unchanged, so "./" and plain relative paths reach the helper as written.
        return text.startsWith(QLatin1Char('@')) ? m_root + text.mid(1) : text;
    }

    QTemporaryDir m_tree;
    QString m_root;
};

void TestFileHelpers::initTestCase()
{
    QVERIFY(m_tree.isValid());
    // The temporary folder may itself be reached through a link. Expected paths are compared as
    // text, so the root has to be free of links from the start.
    m_root = QFileInfo(m_tree.path()).canonicalFilePath();
    // Links are named "*.lnk" where the program expects shortcut folders.
    makeFolder(m_root + "/Music/Songs/Live");
    makeFolder(m_root + "/Music/Outer");
    makeFolder(m_root + "/Music/Deep");
    makeFolder(m_root + "/Real.lnk");
    makeFolder(m_root + "/Scripts/sub");
    makeLink(m_root + "/Music/Songs", m_root + "/Songs.lnk");
    // Made with symlink() so that the link stores exactly this relative text. It is counted from
    // the folder that holds the link, here the root.
    QVERIFY(symlink("Music/Songs", qPrintable(m_root + "/Relative.lnk")) == 0);
    // A link to a link: Hop.lnk leads to Songs.lnk, which leads to Music/Songs.
    makeLink(m_root + "/Songs.lnk", m_root + "/Hop.lnk");
    makeLink(m_root + "/Music/Outer", m_root + "/Outer.lnk");
    // This link lies inside the target of Outer.lnk, so it can be reached as Outer.lnk/Inner.lnk.
    makeLink(m_root + "/Music/Deep", m_root + "/Music/Outer/Inner.lnk");
    // Points at a file, not a folder, for the row in which the last component is itself a link.
    makeLink(m_root + "/Music/Songs/a.xml", m_root + "/Chain.lnk");
    makeLink(m_root + "/LoopB.lnk", m_root + "/LoopA.lnk");
    makeLink(m_root + "/LoopA.lnk", m_root + "/LoopB.lnk");
    makeLink(m_root + "/Nowhere", m_root + "/Gone.lnk");
    // A link without the ".lnk" ending, for the tests of pathRelativeToFolder().
    makeLink(m_root + "/Scripts", m_root + "/Tools");
    // Each round follows one link, so these tell 20 rounds from 21.
    makeLinkChain(m_root + "/Twenty", 20, m_root + "/Music/Songs");
    // One link more than the 20 rounds can follow, so a rest must remain.
    makeLinkChain(m_root + "/TwentyOne", 21, m_root + "/Music/Songs");
    // Relative paths count from the data folder; the process's current folder stays
    // where the test started, elsewhere.
    QVERIFY(QDir::currentPath() != m_root);
    setDataFolder(m_root);
}

void TestFileHelpers::cleanupTestCase()
{
    // The data folder is a setting of the whole process, so it is taken back before the tree is
    // deleted.
    setDataFolder(QString());
}

void TestFileHelpers::cleanup()
{
    // Runs after each data row. A reader that sets a wait cursor must remove it on each way out,
    // including failures.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!visibleMessageBox());
}

void TestFileHelpers::resolvePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("dot slash from the data folder") << "./Songs/a.xml"
                                                    << "@/Songs/a.xml";
    QTest::newRow("relative without dot slash") << "Songs/a.xml"
                                                << "@/Songs/a.xml";
    // Only a dot followed by a slash means the data folder. The dot of ".Songs" is part of the
    // name and stays.
    QTest::newRow("dot folder is not dot slash") << ".Songs/a.xml"
                                                 << "@/.Songs/a.xml";
    QTest::newRow("absolute plain") << "@/Music/a.xml"
                                    << "@/Music/a.xml";
    QTest::newRow("parent steps cleaned") << "./Music/../Music/Songs/a.xml"
                                          << "@/Music/Songs/a.xml";
    QTest::newRow("file at the root") << "/a.xml"
                                      << "/a.xml";
    QTest::newRow("windows separators") << ".\\Music\\a.xml"
                                        << "@/Music/a.xml";
    QTest::newRow("shortcut folder") << "@/Songs.lnk/a.xml"
                                     << "@/Music/Songs/a.xml";
    QTest::newRow("shortcut folder from dot slash") << "./Songs.lnk/a.xml"
                                                    << "@/Music/Songs/a.xml";
    QTest::newRow("shortcut with windows separators") << "@\\Songs.lnk\\a.xml"
                                                      << "@/Music/Songs/a.xml";
    QTest::newRow("folder below a shortcut") << "@/Songs.lnk/Live/a.xml"
                                             << "@/Music/Songs/Live/a.xml";
    QTest::newRow("relative link target") << "@/Relative.lnk/a.xml"
                                          << "@/Music/Songs/a.xml";
    QTest::newRow("shortcut to a shortcut") << "@/Hop.lnk/a.xml"
                                            << "@/Music/Songs/a.xml";
    QTest::newRow("20 shortcuts in a row") << "@/Twenty01.lnk/a.xml"
                                           << "@/Music/Songs/a.xml";
    // Twenty rounds lead from link 01 to link 21, whose own target would need one more. In the row
    // above, round 20 follows link 20 to the real folder.
    QTest::newRow("21 shortcuts in a row: the last stays") << "@/TwentyOne01.lnk/a.xml"
                                                           << "@/TwentyOne21.lnk/a.xml";
    // Outer.lnk leads to Music/Outer, and the Inner.lnk found there leads on to Music/Deep.
    QTest::newRow("shortcut inside a shortcut") << "@/Outer.lnk/Inner.lnk/a.xml"
                                                << "@/Music/Deep/a.xml";
    // The last component is the file itself, so it keeps its name even though it is a link here.
    QTest::newRow("last component never followed") << "@/Chain.lnk"
                                                   << "@/Chain.lnk";
    // The ending alone is not enough: a real folder called "*.lnk" has no target and stays in the
    // path.
    QTest::newRow("real folder named like a shortcut") << "@/Real.lnk/a.xml"
                                                       << "@/Real.lnk/a.xml";
    QTest::newRow("dangling shortcut") << "@/Gone.lnk/a.xml"
                                       << "@/Gone.lnk/a.xml";
    // Following links must come to an end here too, and the path comes back as it was given.
    QTest::newRow("shortcuts in a loop") << "@/LoopA.lnk/a.xml"
                                         << "@/LoopA.lnk/a.xml";
    QTest::newRow("case-sensitive mark") << "@/Songs.LNK/a.xml"
                                         << "@/Songs.LNK/a.xml";
    // An empty path stays empty and does not turn into the data folder.
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileHelpers::resolvePath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(::resolvePath(utf8(expand(path)))), expand(expected));
}

void TestFileHelpers::resolveShortcutComponents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no shortcut") << "@/Music/Songs" << 0 << "@/Music/Songs";
    QTest::newRow("shortcut itself") << "@/Songs.lnk" << 0 << "@/Music/Songs";
    // One call follows one link. Hop.lnk is replaced by its target Songs.lnk, which is itself a
    // link and is left for another round.
    QTest::newRow("innermost first") << "@/Hop.lnk/Live" << 0 << "@/Songs.lnk/Live";
    // The last component is looked at first. Its target Music/Deep is a complete path, so
    // Outer.lnk in front of it drops out without being resolved.
    QTest::newRow("last link reached through another") << "@/Outer.lnk/Inner.lnk" << 0 << "@/Music/Deep";
    // The search goes from the last component towards the front and adds one to the depth at each
    // step: Live is looked at with 19 and Songs.lnk with 20, which is still allowed.
    QTest::newRow("depth 20 still looks") << "@/Songs.lnk/Live" << 19 << "@/Music/Songs/Live";
    // One component more: x has 19, Live has 20, and Songs.lnk would have 21, so it is not looked
    // at and the path stays as it is.
    QTest::newRow("past depth 20 stops") << "@/Songs.lnk/Live/x" << 19 << "@/Songs.lnk/Live/x";
    QTest::newRow("real folder named like a shortcut") << "@/Real.lnk" << 0 << "@/Real.lnk";
}

void TestFileHelpers::resolveShortcutComponents()
{
    QFETCH(QString, path);
    QFETCH(int, depth);
    QFETCH(QString, expected);
    QCOMPARE(::resolveShortcutComponents(expand(path), depth), expand(expected));
}

void TestFileHelpers::pathRelativeToFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("subFolder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inside") << "@/Scripts/a.js"
                            << "./Scripts"
                            << "a.js";
    QTest::newRow("deeper inside") << "@/Scripts/sub/a.js"
                                   << "./Scripts"
                                   << "sub/a.js";
    QTest::newRow("outside") << "@/Music/a.js"
                             << "./Scripts"
                             << "@/Music/a.js";
    // A path that is already relative comes back as given, without being matched against the
    // folder.
    QTest::newRow("relative file kept") << "Scripts/a.js"
                                        << "./Scripts"
                                        << "Scripts/a.js";
    // The folder's link is resolved before comparing: ./Tools becomes Scripts, and the file lies
    // in Scripts.
    QTest::newRow("linked folder compared canonically") << "@/Scripts/a.js"
                                                        << "./Tools"
                                                        << "a.js";
    // The file's own path is not resolved. The folder has become Scripts while the file still says
    // Tools, so it counts as outside and is returned in full.
    QTest::newRow("path through the link is not inside") << "@/Tools/a.js"
                                                         << "./Tools"
                                                         << "@/Tools/a.js";
    // A folder that does not exist cannot be resolved, and the path is then counted from the data
    // folder instead.
    QTest::newRow("missing folder: relative to the data folder") << "@/Music/a.js"
                                                                 << "./Nowhere"
                                                                 << "Music/a.js";
}

void TestFileHelpers::pathRelativeToFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, subFolder);
    QFETCH(QString, expected);
    // Only the file and the result are expanded; the folder is handed over as "./...", counted
    // from the data folder.
    QCOMPARE(::pathRelativeToFolder(expand(file), subFolder), expand(expected));
}

void TestFileHelpers::isInsideFolder_data()
{
    QTest::addColumn<QString>("folderA");
    QTest::addColumn<QString>("folderB");
    QTest::addColumn<bool>("expected");

    // The tree has no Songs folder directly below its root, so these rows show that the paths are
    // compared as text and need not exist.
    QTest::newRow("file inside") << "@/Songs/a.xml"
                                 << "@/Songs" << true;
    QTest::newRow("same folder") << "@/Songs"
                                 << "@/Songs" << true;
    // Songs2 begins with the text Songs, and that is enough to count as inside.
    QTest::newRow("text prefix only") << "@/Songs2"
                                      << "@/Songs" << true;
    QTest::newRow("parent is not inside child") << "@"
                                                << "@/Songs" << false;
    QTest::newRow("sibling") << "@/Music"
                             << "@/Songs" << false;
    QTest::newRow("case-sensitive") << "@/songs/a.xml"
                                    << "@/Songs" << false;
    // The relative path is first placed under the data folder, giving "@/Songs/a.xml", and then
    // compared.
    QTest::newRow("relative against the data folder") << "Songs/a.xml"
                                                      << "@/Songs" << true;
}

void TestFileHelpers::isInsideFolder()
{
    QFETCH(QString, folderA);
    QFETCH(QString, folderB);
    QFETCH(bool, expected);
    QCOMPARE(::isInsideFolder(expand(folderA), expand(folderB)), expected);
}

void TestFileHelpers::copyFolderRecursivelyCopiesVisibleTree()
{
    QTemporaryDir work;
    const QString source = work.path() + "/Song";
    const QString destination = work.path() + "/Snapshot";
    makeFolder(source + "/Loops/Ünïcødé");
    makeFolder(source + "/Empty");
    makeFolder(source + "/.cache");
    // The destination exists before the call; the subfolders in it are left for the copy to
    // create.
    makeFolder(destination);
    writeFile(source + "/song.xml", "<Song/>");
    writeFile(source + "/.hidden", "secret");
    writeFile(source + "/Loops/loop1.wav", "RIFF1");
    writeFile(source + "/Loops/Ünïcødé/日本.wav", "RIFF2");

    ::copyFolderRecursively(source, destination);

    QCOMPARE(fileContent(destination + "/song.xml"), QByteArray("<Song/>"));
    QCOMPARE(fileContent(destination + "/Loops/loop1.wav"), QByteArray("RIFF1"));
    QCOMPARE(fileContent(destination + "/Loops/Ünïcødé/日本.wav"), QByteArray("RIFF2"));
    // A folder is copied even when there is nothing in it, while files and folders whose names
    // start with a dot are left out.
    QVERIFY(QFileInfo(destination + "/Empty").isDir());
    QVERIFY(!QFileInfo::exists(destination + "/.hidden"));
    QVERIFY(!QFileInfo::exists(destination + "/.cache"));
}

void TestFileHelpers::copyFolderRecursivelyKeepsExistingFiles()
{
    QTemporaryDir work;
    const QString source = work.path() + "/Song";
    const QString destination = work.path() + "/Snapshot";
    makeFolder(source + "/Loops");
    makeFolder(destination + "/Loops");
    writeFile(source + "/song.xml", "new");
    writeFile(source + "/Loops/loop1.wav", "new loop");
    writeFile(destination + "/song.xml", "old");
    writeFile(destination + "/Loops/loop1.wav", "old loop");

    ::copyFolderRecursively(source, destination);

    // Folders present on both sides are merged, and a file that already exists at the destination
    // wins over the one from the source.
    QCOMPARE(fileContent(destination + "/song.xml"), QByteArray("old"));
    QCOMPARE(fileContent(destination + "/Loops/loop1.wav"), QByteArray("old loop"));
}

void TestFileHelpers::copyFolderRecursivelyIgnoresMissingSource()
{
    QTemporaryDir work;
    const QString destination = work.path() + "/Snapshot";
    makeFolder(destination);

    ::copyFolderRecursively(work.path() + "/Nowhere", destination);

    // Hidden entries are included in the check, since a plain listing would overlook them.
    QVERIFY(QDir(destination).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void TestFileHelpers::findXmlElementInFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");
    // Null and empty mean different things here: null says that no element may be found, while an
    // empty value would still be a found one.
    QTest::addColumn<QString>("sharedAsTrack"); // of the element found; null when none is

    const QString song = dataFile("song.xml");
    // The song file has two chains called Clean, with 0 and later 5. This function returns the
    // first; findXmlElementsInFile() keeps the last.
    QTest::newRow("first in document order") << song << "ChainInfo"
                                             << "Clean"
                                             << "0";
    QTest::newRow("child of an element without a name") << song << "ChainInfo"
                                                        << "Nested"
                                                        << "2";
    // The name is compared after decoding, so the plain "&" finds the escaped form in the file.
    QTest::newRow("escaped UTF-8 name") << song << "ChainInfo"
                                        << "Über Verb & Delay"
                                        << "1";
    QTest::newRow("empty name matches only an empty Name") << song << "ChainInfo"
                                                           << ""
                                                           << "7";
    QTest::newRow("name is case-sensitive") << song << "ChainInfo"
                                            << "clean" << QString();
    QTest::newRow("tag is case-sensitive") << song << "chaininfo"
                                           << "Clean" << QString();
    // The search starts below the root, so a root whose tag and name both match is not returned.
    QTest::newRow("root is not searched") << song << "Song"
                                          << "Song root" << QString();
    QTest::newRow("root of a chain-less file") << dataFile("rootonly.xml") << "ChainInfo"
                                               << "Self" << QString();
    QTest::newRow("chain file") << dataFile("chain.xml") << "ChainInfo"
                                << "Lead"
                                << "0";
    QTest::newRow("missing file") << dataFile("missing.xml") << "ChainInfo"
                                  << "Clean" << QString();
    QTest::newRow("zero bytes") << dataFile("empty.xml") << "ChainInfo"
                                << "Clean" << QString();
    QTest::newRow("blanks only") << dataFile("blank.xml") << "ChainInfo"
                                 << "Clean" << QString();
    QTest::newRow("truncated") << dataFile("truncated.xml") << "ChainInfo"
                               << "Clean" << QString();
}

void TestFileHelpers::findXmlElementInFile()
{
    QFETCH(QString, file);
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QFETCH(QString, sharedAsTrack);

    // rapidxml parses in place: nodes point into the buffer and are owned by the document. Both
    // therefore belong to the caller and must live as long as the element is used.
    rapidxml::xml_document<char> document;
    std::vector<char> buffer;
    const rapidxml::xml_node<char>* element =
        ::findXmlElementInFile(utf8(file), utf8(tag), utf8(name), document, buffer);

    QCOMPARE(element != nullptr, !sharedAsTrack.isNull());
    if (!element)
        return;
    QCOMPARE(QString::fromUtf8(element->name(), element->name_size()), tag);
    const rapidxml::xml_attribute<char>* attribute = element->first_attribute("sharedAsTrack");
    QVERIFY(attribute);
    QCOMPARE(QString::fromUtf8(attribute->value(), attribute->value_size()), sharedAsTrack);
}

void TestFileHelpers::findXmlElementInFileClearsCallersDocument()
{
    rapidxml::xml_document<char> document;
    std::vector<char> buffer;
    const rapidxml::xml_node<char>* lead =
        ::findXmlElementInFile(utf8(dataFile("chain.xml")), "ChainInfo", "Lead", document, buffer);
    QVERIFY(lead);
    // The element's children live in the caller's document, so it can be read further.
    QCOMPARE(QByteArray(lead->first_node("Plugin")->first_attribute("Name")->value()), QByteArray("Gain"));

    // The failed read clears the caller's document and buffer instead of leaving the earlier
    // content. The nodes behind lead are gone from here on, so it must not be used again.
    QVERIFY(!::findXmlElementInFile(utf8(dataFile("missing.xml")), "ChainInfo", "Lead", document, buffer));
    QVERIFY(!document.first_node());
    QVERIFY(buffer.empty());
}

void TestFileHelpers::findXmlElementsInFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("keyAttribute");
    QTest::addColumn<QString>("valueAttribute");
    QTest::addColumn<StringMap>("expected");

    const QString song = dataFile("song.xml");
    // Clean appears twice and the later 5 replaces 0. The chain with an empty name, which
    // findXmlElementInFile() can find, is left out of the map.
    QTest::newRow("song chains: later wins, nameless skipped")
        << song << "ChainInfo"
        << "Name"
        << "sharedAsTrack" << StringMap{{"Clean", "5"}, {"Nested", "2"}, {"Über Verb & Delay", "1"}, {"Dry", ""}};
    // An element without the value attribute still gets its entry, with an empty value; without
    // the key attribute, as in the next row, it gets none.
    QTest::newRow("missing value attribute") << song << "Track"
                                             << "Name"
                                             << "volume" << StringMap{{"Guitar", ""}};
    QTest::newRow("missing key attribute") << song << "ChainInfo"
                                           << "Id"
                                           << "sharedAsTrack" << StringMap();
    QTest::newRow("root is not searched") << song << "Song"
                                          << "Name"
                                          << "version" << StringMap();
    QTest::newRow("chain file") << dataFile("chain.xml") << "ChainInfo"
                                << "Name"
                                << "sharedAsTrack" << StringMap{{"Lead", "0"}};
    QTest::newRow("missing file") << dataFile("missing.xml") << "ChainInfo"
                                  << "Name"
                                  << "sharedAsTrack" << StringMap();
    QTest::newRow("malformed") << dataFile("malformed.xml") << "ProjectInfo"
                               << "Name"
                               << "tempo" << StringMap();
    // The matching element stands before the break, yet the map is empty: a damaged file gives no
    // partial result.
    QTest::newRow("truncated after a match") << dataFile("truncated.xml") << "ChainInfo"
                                             << "Name"
                                             << "sharedAsTrack" << StringMap();
}

void TestFileHelpers::findXmlElementsInFile()
{
    QFETCH(QString, file);
    QFETCH(QString, tag);
    QFETCH(QString, keyAttribute);
    QFETCH(QString, valueAttribute);
    QFETCH(StringMap, expected);

    // With showError false no box may appear, so no parent is needed; cleanup() checks that none
    // is up.
    QCOMPARE(::findXmlElementsInFile(nullptr, utf8(file), utf8(tag), utf8(keyAttribute), utf8(valueAttribute), false),
             expected);
}

void TestFileHelpers::xmlFileHasElement_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("expected");

    QTest::newRow("song is a song") << dataFile("song.xml") << "ProjectInfo" << true;
    // Only direct children of the root count. The chains of a song lie deeper, which is how a song
    // file is told from a chain file.
    QTest::newRow("song chains are not direct children") << dataFile("song.xml") << "ChainInfo" << false;
    QTest::newRow("chain file is a chain") << dataFile("chain.xml") << "ChainInfo" << true;
    QTest::newRow("chain file is no song") << dataFile("chain.xml") << "ProjectInfo" << false;
    // The three bytes of the mark stand before the XML declaration and must be skipped, or the
    // file could not be read as one that starts with it.
    QTest::newRow("byte-order mark before the declaration") << dataFile("bom.xml") << "ChainInfo" << true;
    QTest::newRow("root tag does not count") << dataFile("rootonly.xml") << "ChainInfo" << false;
    QTest::newRow("tag is case-sensitive") << dataFile("song.xml") << "projectinfo" << false;
    QTest::newRow("missing file") << dataFile("missing.xml") << "ProjectInfo" << false;
    QTest::newRow("zero bytes") << dataFile("empty.xml") << "ProjectInfo" << false;
    QTest::newRow("blanks only") << dataFile("blank.xml") << "ProjectInfo" << false;
    QTest::newRow("malformed") << dataFile("malformed.xml") << "ProjectInfo" << false;
    QTest::newRow("truncated after the element") << dataFile("truncated.xml") << "ProjectInfo" << false;
}

void TestFileHelpers::xmlFileHasElement()
{
    QFETCH(QString, file);
    QFETCH(QString, tag);
    QFETCH(bool, expected);
    QCOMPARE(::xmlFileHasElement(nullptr, utf8(file), utf8(tag), false), expected);
}

void TestFileHelpers::missingFileBox_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("showError");
    QTest::addColumn<bool>("expectBox");

    // findXmlElementInFile() is absent because it takes no showError and so has no box to ask for.
    for (const char* reader : {"findXmlElementsInFile", "xmlFileHasElement"}) {
        const QString name = QString::fromLatin1(reader);
        QTest::addRow("%s: missing", reader) << name << "./Music/missing.xml" << true << true;
        QTest::addRow("%s: zero bytes", reader) << name << dataFile("empty.xml") << true << true;
        // A folder exists but cannot be read as a file, so it is reported like a missing one.
        QTest::addRow("%s: a folder", reader) << name << "@/Music" << true << true;
        QTest::addRow("%s: missing, not asked", reader) << name << "./Music/missing.xml" << false << false;
        // A damaged file is present and has content, so "not found or empty" would be untrue; it
        // raises no box even when asked.
        QTest::addRow("%s: damaged is no missing file", reader) << name << dataFile("truncated.xml") << true << false;
    }
}

void TestFileHelpers::missingFileBox()
{
    QFETCH(QString, reader);
    QFETCH(QString, file);
    QFETCH(bool, showError);
    QFETCH(bool, expectBox);

    QWidget parent;
    QVERIFY(!readerFindsSomething(reader, utf8(expand(file)), &parent, showError));

    QMessageBox* box = visibleMessageBox();
    QCOMPARE(box != nullptr, expectBox);
    if (!box)
        return;
    QCOMPARE(box->windowTitle(), QStringLiteral("File not found"));
    // The path appears as the caller gave it, so "./Music/missing.xml" keeps its "./" and is not
    // shown as a full path.
    QCOMPARE(box->text(), "File " + expand(file) + " not found or empty!");
    QCOMPARE(box->parentWidget(), &parent);
    QVERIFY(!box->isModal());
    QVERIFY(qobject_cast<CustomMessageBox*>(box));
    QVERIFY(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    box->close();
    // close() leaves the deletion to a posted event. It is delivered here, so that the box is gone
    // before its parent and the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFileHelpers::damagedFileIsLogged_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");

    for (const char* reader : {"findXmlElementInFile", "findXmlElementsInFile", "xmlFileHasElement"}) {
        const QString name = QString::fromLatin1(reader);
        // The last column is part of rapidxml's own error text, which must reach the log line.
        QTest::addRow("%s: truncated", reader) << name << dataFile("truncated.xml") << "unexpected end of data";
        QTest::addRow("%s: malformed", reader) << name << dataFile("malformed.xml") << "expected ' or \"";
    }
}

void TestFileHelpers::damagedFileIsLogged()
{
    QFETCH(QString, reader);
    QFETCH(QString, file);
    QFETCH(QString, fault);

    // Started just before the read and ended by take() right after it, so other output cannot add
    // to the single line expected below.
    StandardErrorCapture standardError;
    QVERIFY(!readerFindsSomething(reader, utf8(file), nullptr, true));
    const QStringList lines = standardError.take().split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("ERROR: "), qPrintable(lines.first()));
    // The file's path must be in the line, as the parser's text alone does not say which file is
    // damaged.
    QVERIFY2(lines.first().contains(file), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(fault), qPrintable(lines.first()));
}

// levels nested <e> elements inside a root, with filler (markup that must not count)
// inside the innermost one.
static QByteArray nestedDocument(int levels, const QByteArray& filler)
{
    // The root counts as the first level, so 256 levels are the root and 255 e elements. The
    // filler sits inside the innermost of them, which makes an e element there the 257th level.
    return "<?xml version=\"1.0\"?><Cadenzio>" + QByteArray("<e a=\"x\">").repeated(levels - 1) + filler
           + QByteArray("</e>").repeated(levels - 1) + "</Cadenzio>";
}

void TestFileHelpers::deepNestingIsRefusedBeforeParsing_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("parsed");

    QTest::newRow("256 levels") << nestedDocument(256, "") << true;
    QTest::newRow("257 levels") << nestedDocument(257, "") << false;
    QTest::newRow("empty element as the 257th level") << nestedDocument(256, "<e/>") << false;
    // Each sibling pair adds two levels to the 200 and closes them again, so the depth never
    // passes 202 although 200 more elements are opened.
    QTest::newRow("siblings do not add up") << nestedDocument(200, QByteArray("<e><e/></e>").repeated(100)) << true;
    QTest::newRow("markup in a comment") << nestedDocument(256, "<!-- <e><e><e> -->") << true;
    QTest::newRow("markup in CDATA") << nestedDocument(256, "<![CDATA[<e><e>]]>") << true;
    // 255 levels plus the f element make 256, just within the limit. Counting the tags inside
    // either kind of quotes would take it over.
    QTest::newRow("markup in attribute values") << nestedDocument(255, "<f a='<e><e>' b=\"<e>\"/>") << true;
    // 255 levels, the outer e and the inner e make 257. Counting the closing tags in the value
    // would lower the depth by three and let the file pass.
    QTest::newRow("a closing tag in a value does not hide a level")
        << nestedDocument(255, "<e v=\"</e></e></e>\"><e/></e>") << false;
}

void TestFileHelpers::deepNestingIsRefusedBeforeParsing()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, parsed);
    QTemporaryDir work;
    const QString path = work.filePath("deep.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(document) == document.size());
    // Closed before the read, so that the whole document has left the buffer and is on disk.
    file.close();

    StandardErrorCapture standardError;
    rapidxml::xml_document<char> xml;
    std::vector<char> buffer;
    // rapidxml descends one call deeper for each nested element, so enough levels would use up the
    // stack. The depth therefore has to be judged before the parser sees the text.
    const XmlFileState state = readXmlFile(utf8(path), buffer, xml);
    const QString log = standardError.take();

    QCOMPARE(state == XmlFileState::Parsed, parsed);
    if (!parsed)
        QVERIFY2(log.contains("elements nested deeper than 256 levels"), qPrintable(log));
}

void TestFileHelpers::nonLatinPathsEndToEnd()
{
    QTemporaryDir work;
    // The canonical folder is needed again, because the resolved path is compared with it as text
    // below.
    const QString folder = QFileInfo(work.path()).canonicalFilePath() + "/Ünïcødé";
    makeFolder(folder + "/日本/Lieder");
    makeLink(folder + "/日本", folder + "/日本.lnk");
    QVERIFY(QFile::copy(dataFile("song.xml"), folder + "/日本/Lieder/Lied ö.xml"));
    // Link name, folder and file name all contain non-ASCII characters, so a single conversion
    // outside UTF-8 on the way would lose the file.
    const std::string throughLink = utf8(folder + "/日本.lnk/Lieder/Lied ö.xml");

    QCOMPARE(QString::fromStdString(::resolvePath(throughLink)), folder + "/日本/Lieder/Lied ö.xml");
    rapidxml::xml_document<char> document;
    std::vector<char> buffer;
    QVERIFY(::findXmlElementInFile(throughLink, "ChainInfo", "Über Verb & Delay", document, buffer));
    // Key and value come from the same attribute, so the one track maps to its own name.
    QCOMPARE(::findXmlElementsInFile(nullptr, throughLink, "Track", "Name", "Name", true),
             (StringMap{{"Guitar", "Guitar"}}));
    QVERIFY(::xmlFileHasElement(nullptr, throughLink, "ProjectInfo", true));

    const QString missing = folder + "/日本.lnk/Lieder/Fehlt ü.xml";
    QVERIFY(!::xmlFileHasElement(nullptr, utf8(missing), "ProjectInfo", true));
    QMessageBox* box = visibleMessageBox();
    QVERIFY(box);
    // The box names the path through the link, as given, and not the folder the link leads to.
    QCOMPARE(box->text(), "File " + missing + " not found or empty!");
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CADENZIO_TEST_MAIN(TestFileHelpers)
#include "tst_filehelpers.moc"
