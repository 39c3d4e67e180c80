/*
 * Fills palettes from test files or by setColor, writes them to a temporary folder and looks at
 * the result from two sides. readPaletteFile shows the lines and their order as they stand on
 * disk, and a second ColorPalette shows what survives a round trip. Lines that a palette cannot
 * apply, because their id is unknown or their colour is fixed, go to keptEntries and are written
 * again behind a Message element.
 */
#include "preferences/colorpalette.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "files/xmlfile.h"

#include "testfiles.h"
#include "testmain.h"

#include <QTemporaryDir>

#include <unistd.h>

namespace {

QString palette(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/colorpalette/") + name;
}

// Ids as they stand in the palette files. captureMode and softButtonHighlight belong to fixed
// colours, which a file cannot change.
constexpr int recordLoop = 320;
constexpr int playLoop = 290;
constexpr int mutedTrack = 250;
constexpr int captureMode = 17;
constexpr int looperViewBackground = 160;
constexpr int softButtonHighlight = 365;

// The ColorInfo lines of a palette file as "ID Name Color", and the element names in order.
struct PaletteFile {
    // Can be shorter than elements, because a Message element adds a name there but no line here.
    // The same index may thus mean different things in the two lists.
    QStringList lines;
    QStringList elements;
};

// Returns empty lists when the file cannot be parsed, so the callers' comparisons fail instead of
// the helper. The texts are copied into QStrings, and the result does not depend on the local
// buffer and document.
PaletteFile readPaletteFile(const QString& path)
{
    PaletteFile file;
    XmlDocument document;
    std::vector<char> buffer;
    if (readXmlFile(path.toStdString(), buffer, document, 1 << 20) != XmlFileState::Parsed)
        return file;
    for (XmlNode* node = document.first_node()->first_node(); node; node = node->next_sibling()) {
        file.elements.append(QString::fromUtf8(node->name(), qsizetype(node->name_size())));
        if (file.elements.last() == "ColorInfo") {
            file.lines.append(QStringList{xmlAttributeText(node->first_attribute("ID")),
                                          xmlAttributeText(node->first_attribute("Name")),
                                          xmlAttributeText(node->first_attribute("Color"))}
                                  .join(' '));
        }
    }
    return file;
}

} // namespace

class TestColorPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        ColorPalette colors;
        QCOMPARE(colors.entries().size(), 61);
        QCOMPARE(colors.entries().first()->name, QString("Audio Locked Loop"));
        QCOMPARE(colors.color(highlightedTextAndWidgetsColorId), QColor(255, 150, 100));
        QCOMPARE(colors.color(mutedTrack).alphaF(), 0.2f);
        // An id without an entry gives an invalid colour, not a default one.
        QVERIFY(!colors.color(4242).isValid());
    }

    void aFileSetsWhatItNamesAndDefaultsTheRest()
    {
        ColorPalette colors;
        // Set to red first, so that the default found below proves that read() resets what the
        // file leaves out.
        colors.setColor(looperViewBackground, QString(), Qt::red);
        colors.read(palette("partial.xml"));
        QCOMPARE(colors.color(looperViewBackground), QColor(25, 25, 25)); // not in the file
        QCOMPARE(colors.color(recordLoop), QColor("#102030"));            // by id, whatever the name
        QCOMPARE(colors.color(playLoop), QColor("#405060"));              // no id: by name
        // rgb() leaves the opacity aside: the file changes the colour to white while the entry
        // keeps its alpha of 0.2.
        QCOMPARE(colors.color(mutedTrack).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(colors.color(mutedTrack).alphaF(), 0.2f);
        QCOMPARE(colors.color(captureMode), QColor("#ff7f7f")); // a fixed colour
        // A new palette has a colour for this id, but none is left after this read, so users of it
        // must expect an invalid QColor.
        QVERIFY(!colors.color(highlightedTextAndWidgetsColorId).isValid());
        QCOMPARE(colors.keptEntries.size(), 2);
        QCOMPARE(colors.keptEntries.at(0).id, captureMode);
        QCOMPARE(colors.keptEntries.at(1).name, QString("From a newer version"));
        // Reading again replaces the kept lines; adding to them would give four.
        colors.read(palette("partial.xml"));
        QCOMPARE(colors.keptEntries.size(), 2);
    }

    void aPaletteIsWrittenInDisplayOrder()
    {
        QTemporaryDir folder;
        ColorPalette colors;
        colors.setColor(recordLoop, QString(), QColor(1, 2, 3));
        const QString path = folder.filePath("palette.xml");
        QVERIFY(colors.write(path));
        const PaletteFile file = readPaletteFile(path);
        // One element for each of the 61 entries, and nothing else.
        QCOMPARE(file.elements, QStringList(61, "ColorInfo")); // no Message without kept lines
        QCOMPARE(file.lines.first(), QString("10 Audio Locked Loop #7fe37f"));
        QCOMPARE(file.lines.at(1), QString("12 Automation Curve #00ffff"));
        QCOMPARE(file.lines.at(49), QString("320 Record Loop #010203"));
        QCOMPARE(file.lines.at(42), QString("250 Muted Track #b4b4b4")); // without its opacity
        QCOMPARE(file.lines.last(), QString("395 Warning Indicator #d45500"));
        // Fixed colours are not written on their own account. The next test shows id 17 in a file
        // because it had been read from one.
        QVERIFY(!file.lines.join('\n').contains(" Soft Button Highlight "));
        QVERIFY(!file.lines.join('\n').contains(" Automation Curve - Capture Mode "));

        ColorPalette next;
        next.read(path);
        QCOMPARE(next.color(recordLoop), QColor(1, 2, 3));
        // The file holds no opacity, so the 0.2 comes from the reading palette's own entry.
        QCOMPARE(next.color(mutedTrack).alphaF(), 0.2f);
    }

    void unknownLinesFollowTheMessage()
    {
        QTemporaryDir folder;
        ColorPalette colors;
        colors.read(palette("partial.xml"));
        colors.restoreDefaults();
        QCOMPARE(colors.keptEntries.size(), 2); // kept lines survive a restore
        const QString path = folder.filePath("palette.xml");
        QVERIFY(colors.write(path));
        const PaletteFile file = readPaletteFile(path);
        // 61 entries, the Message and two kept lines make 64 elements but 63 lines. Index 61 is
        // therefore the Message among the elements and the first kept line among the lines.
        QCOMPARE(file.elements.size(), 64);
        QCOMPARE(file.elements.at(61), QString("Message"));
        // Id 17 goes out with the #000000 it was read with, although the palette itself shows
        // #ff7f7f for it.
        QCOMPARE(file.lines.mid(61),
                 (QStringList{"17 Automation Curve - Capture Mode #000000", "999 From a newer version #abcdef"}));
        QVERIFY(fileContent(path).contains("Name=\"The ColorInfo lines below are not known to this version of "
                                           "Cadenzio but kept for forward and backward compatibility."));
        ColorPalette next;
        next.read(path);
        // The second read takes in a file that already has a Message and kept lines; neither adds
        // to the count.
        next.read(path);
        QCOMPARE(next.keptEntries.size(), 2);
        QCOMPARE(next.color(captureMode), QColor("#ff7f7f"));
    }

    // A damaged id could take another colour's place: such lines are left out and logged.
    void malformedIdsAreSkipped()
    {
        messageLog().setReaderAttached(true); // the lines wait for the test instead of going to stderr
        ColorPalette colors;
        colors.read(palette("malformedids.xml"));
        const QString log = messageLog().takeAll().join('\n');
        // Taken and detached before the first check, because a failing QCOMPARE leaves the
        // function at once and the log would stay attached for later tests.
        messageLog().setReaderAttached(false);
        // A damaged or empty ID is treated differently from none at all: the line without an id in
        // partial.xml is found by its name, while these are skipped despite a known name.
        QCOMPARE(colors.color(playLoop), QColor("#008000"));
        QCOMPARE(colors.color(recordLoop), QColor("#d45500"));
        QCOMPARE(colors.color(20), QColor("#6e6e6e")); // "Bar Line", an empty ID
        QCOMPARE(colors.color(looperViewBackground), QColor("#444444"));
        QCOMPARE(colors.color(softButtonHighlight), QColor("#555555")); // fixed
        // Skipped lines are not kept either, so writing this palette would not bring them back.
        QCOMPARE(colors.keptEntries.size(), 1);
        QCOMPARE(colors.keptEntries.first().id, softButtonHighlight);
        QVERIFY2(log.contains("\"Play Loop\" has the ID \"32x\", which is no 32-bit integer; it is skipped"),
                 qPrintable(log));
        QVERIFY(log.contains("\"Record Loop\" has the ID \"99999999999\""));
        QVERIFY(log.contains("\"Bar Line\" has the ID \"\""));
    }

    // The file is replaced whole, never rewritten where it lies: a link to the old file
    // keeps the old palette.
    void aPaletteIsWrittenThroughATemporaryFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("MyColorPalette.xml");
        const QString link = folder.filePath("link.xml");
        ColorPalette colors;
        QVERIFY(colors.write(path));
        const QByteArray before = fileContent(path);
        // A hard link names the same file as path. Writing in place would change the content seen
        // through both names; a replacement gives path a new file and leaves link with the old
        // one.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        colors.setColor(recordLoop, QString(), QColor(1, 2, 3));
        QVERIFY(colors.write(path));
        QCOMPARE(fileContent(link), before);
        QVERIFY(fileContent(path).contains("#010203"));
    }

    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "missing.xml";
        QTest::newRow("damaged") << "damaged.xml";
        QTest::newRow("empty path") << "";
    }
    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, file);
        ColorPalette colors;
        colors.setColor(recordLoop, QString(), Qt::blue);
        // The empty row must pass an empty path itself, since palette() would turn it into the
        // path of the data folder.
        colors.read(file.isEmpty() ? QString() : palette(file));
        // Blue survives, so the defaults are not restored before the file has proved readable.
        QCOMPARE(colors.color(recordLoop), QColor(Qt::blue));
    }
};

CADENZIO_TEST_MAIN(TestColorPalette)
#include "tst_colorpalette.moc"
