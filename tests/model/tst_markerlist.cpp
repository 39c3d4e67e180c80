/*
 * Checks how a song's marker list is written to XML, read back, and emptied. Test songs are filled
 * either marker by marker or by reading generated or hand-written XML; the list goes out through
 * writeMarkerList and comes back through readMarkerList into a song that lives inside a fixture.
 * The same readers and writers are also run on very long lists while a probe measures how long
 * engineMutex is held. Helpers share one formula for a marker's number, type, bar and active flag,
 * so a test can recompute what it expects from the index alone.
 */
#include "files/xmlfile.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"

#include "briefhold.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <rapidxml/rapidxml_print.hpp>

#include <array>
#include <iterator>

namespace {

// A song document's root with a marker list, printed and parsed back.
class MarkerDocument {
public:
    explicit MarkerDocument(const Song& song)
    {
        // The written tree is only a local here. Printing and parsing it again makes the tests
        // look at what the text of a saved song would hold, after escaping and number formatting,
        // and leaves nothing pointing into the song.
        XmlDocument written;
        XmlNode* root = appendElement(written, &written, "Cadenzio");
        root->append_node(song.writeMarkerList(written));
        std::string printed;
        rapidxml::print(std::back_inserter(printed), written);
        parse(QByteArray::fromStdString(printed));
    }
    // A hand-written marker list.
    explicit MarkerDocument(const QByteArray& markers)
    {
        parse("<Cadenzio><MarkerList>" + markers + "</MarkerList></Cadenzio>");
    }

    const XmlNode* root() const { return document.first_node(); }
    QList<const XmlNode*> markers() const
    {
        // The root must have a MarkerList child, as its result is followed without a null check;
        // an empty list is fine and gives an empty result. The pointers belong to this document
        // and last only as long as it does.
        QList<const XmlNode*> list;
        for (const XmlNode* marker = root()->first_node("MarkerList")->first_node("Marker"); marker;
             marker = marker->next_sibling("Marker"))
            list.append(marker);
        return list;
    }
    static QString attribute(const XmlNode* element, const char* name)
    {
        return xmlAttributeText(element->first_attribute(name));
    }

private:
    void parse(const QByteArray& text)
    {
        // rapidxml parses in place: it needs a writable text ending in zero, and the nodes then
        // point into that text. So the text is copied into a member, and the buffer must not
        // change once parsed.
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        document.parse<rapidxml::parse_default>(buffer.data());
    }

    // Declared before the document so that it is destroyed after it; the nodes refer to these
    // characters.
    std::vector<char> buffer;
    XmlDocument document;
};

// A saved type for each marker of a long list, in turn.
constexpr std::array<int, 4> savedTypes{EventMarker::stopMarker, EventMarker::sectionMarker, EventMarker::gotoMarker,
                                        EventMarker::pauseMarker};

// The list of a long set: marker i is named "M<i>", has the saved type i % 4 and lies at
// bar 1 + i / 8, goto markers lead back a bar, every third marker is inactive.
QByteArray manyMarkers(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        // Eighths are exact in binary and need at most three decimals, so six printed digits read
        // back as the same double. For i = 13 the bar is 2.625, written as 2.625000, and value1 is
        // 1.625000.
        const double bar = 1.0 + i / 8.0;
        list += "<Marker markerName=\"M" + QByteArray::number(i) + "\" markerType=\""
                + QByteArray::number(savedTypes[size_t(i % 4)]) + "\" active=\"" + (i % 3 == 0 ? "0" : "1")
                + "\" markerBar=\"" + QByteArray::number(bar, 'f', 6) + "\" value1=\""
                + QByteArray::number(bar - 1.0, 'f', 6) + "\"/>";
    }
    return list;
}

// Appends at the end, so the order of calls is the order of the list; the tests find markers by
// that index.
EventMarker* addMarker(Song& song, const QString& name, int type, double bar)
{
    auto* marker = new EventMarker(&song, name, type, bar);
    song.markers.push_back(marker);
    return marker;
}

// The markers read from the document into a fresh song of the fixture's kind.
struct ReadBack {
    explicit ReadBack(const MarkerDocument& document, const QString& source = {}, const QString& songFilename = {})
    {
        // Set before reading, because a script marker is accepted or refused by where its file
        // lies relative to the song's.
        fixture.song.songFilename = songFilename;
        fixture.song.readMarkerList(document.root(), source);
    }
    // Refers into the fixture below, so the list and its markers are to be used only while this
    // object lives.
    const std::vector<EventMarker*>& markers() const { return fixture.song.markers; }

    ModelFixture fixture;
};

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds a fresh fixture, so no test
// relies on markers left by another.
class TestMarkerList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void temporaryMarkersAndLyricsLinesAreNotWritten()
    {
        ModelFixture fixture;
        for (int type : {64, 128, 1024, 4096, 8192, 16384})
            addMarker(fixture.song, QString("T%1").arg(type), type, 2.0);
        MarkerDocument onlyTemporary(fixture.song);
        QVERIFY(onlyTemporary.markers().isEmpty());
        // The element is written even when no marker qualifies; markers() above depends on that.
        QVERIFY(onlyTemporary.root()->first_node("MarkerList"));
        // 513 is 512 + 1 and 2049 is 2048 + 1. Neither shares a bit with the six types above, and
        // both must be kept with their full number, not rounded to the power of two.
        addMarker(fixture.song, "Lock", 513, 3.0);
        addMarker(fixture.song, "Function", 2049, 4.0);
        // A MarkerDocument is a snapshot taken when it is built, so the two markers added since
        // need a new one.
        MarkerDocument written(fixture.song);
        QCOMPARE(written.markers().size(), 2);
        QCOMPARE(MarkerDocument::attribute(written.markers()[0], "markerType"), QString("513"));
        QCOMPARE(MarkerDocument::attribute(written.markers()[1], "markerType"), QString("2049"));
        ReadBack read(written);
        QCOMPARE(read.markers().size(), size_t(2));
        QCOMPARE(read.markers()[0]->markerType, 513);
        QCOMPARE(read.markers()[0]->markerName, QString("Lock"));
    }

    void markersRoundTrip()
    {
        ModelFixture fixture;
        EventMarker* jump = addMarker(fixture.song, "Jump", EventMarker::gotoMarker, 5.5);
        // 2.25, 3.5 and 1.0 are exact even in single precision, so the comparisons after reading
        // need no tolerance.
        jump->setDestinationBar(2.25);
        jump->setValue2(3.5f);
        jump->setValue3(1.0f);
        jump->toggleActiveState();
        jump->showMarkerName = true;
        EventMarker* jam = addMarker(fixture.song, "Jam", EventMarker::jamMarker, 9.0);
        jam->setTrackOrScriptFile("Bass");
        jam->setScriptArguments("a b");
        jam->showMarkerName = false;

        MarkerDocument written(fixture.song);
        const QList<const XmlNode*> elements = written.markers();
        QCOMPARE(elements.size(), 2);
        QStringList names;
        // Compares names and their order in one go: adding, dropping or moving an attribute in the
        // writer fails here. name_size() bounds each name, so no terminating zero is needed.
        for (const XmlAttribute* attribute = elements[0]->first_attribute(); attribute;
             attribute = attribute->next_attribute())
            names.append(QString::fromUtf8(attribute->name(), qsizetype(attribute->name_size())));
        QCOMPARE(names, QStringList({"markerName", "markerType", "active", "markerBar", "bar", "value1", "value2",
                                     "value3", "trackName", "scriptFileName", "scriptArguments", "showMarkerName"}));
        QCOMPARE(MarkerDocument::attribute(elements[0], "markerBar"), QString("5.500000"));
        // The position is written twice, under both names. On reading, markerBar wins and bar
        // serves only when it is absent, as later tests show.
        QCOMPARE(MarkerDocument::attribute(elements[0], "bar"), QString("5.500000"));
        QCOMPARE(MarkerDocument::attribute(elements[1], "trackName"), QString("Bass"));
        // One text goes out under both attributes, whichever kind of marker it belongs to.
        QCOMPARE(MarkerDocument::attribute(elements[1], "scriptFileName"), QString("Bass"));

        ReadBack read(written);
        QCOMPARE(read.markers().size(), size_t(2));
        const EventMarker* readJump = read.markers()[0];
        QCOMPARE(readJump->markerName, QString("Jump"));
        QCOMPARE(readJump->markerType, int(EventMarker::gotoMarker));
        QCOMPARE(readJump->markerBar, 5.5);
        QCOMPARE(readJump->value1, 2.25);
        QCOMPARE(readJump->destinationBar, 2.25);
        // The beat is not among the attributes but worked out on reading: (5.5 - 1) * 4 = 18, with
        // bars counted from 1 and four beats to the bar.
        QCOMPARE(readJump->beat, 18.0);
        QCOMPARE(readJump->value2, 3.5);
        QCOMPARE(readJump->value3, 1.0);
        QCOMPARE(readJump->active, false);
        // Not saved either; after reading it agrees with the active flag.
        QCOMPARE(readJump->activeBeforeToggle, false);
        QCOMPARE(readJump->showMarkerName, true);
        // An inactive marker takes the colour of no type.
        QCOMPARE(readJump->color, colorPalette.color("No Type Marker"));
        const EventMarker* readJam = read.markers()[1];
        QCOMPARE(readJam->trackName, QString("Bass"));
        QCOMPARE(readJam->scriptArguments, QString("a b"));
        QCOMPARE(readJam->showMarkerName, false);
        QVERIFY(readJam->scriptKey.isEmpty());
        // The id is not written, so a marker read back gets a new one. The original is still alive
        // here, which makes the comparison meaningful.
        QVERIFY(readJam->id != jam->id);
    }

    void absentAttributesTakeTheDefaults()
    {
        ReadBack read(MarkerDocument(R"(<Marker markerName="Plain"/>)"
                                     R"(<Marker markerName="Old" bar="7.5"/>)"
                                     R"(<Marker markerName="Section" markerType="512"/>)"));
        QCOMPARE(read.markers().size(), size_t(3));
        const EventMarker* plain = read.markers()[0];
        QCOMPARE(plain->markerType, int(EventMarker::stopMarker));
        QCOMPARE(plain->markerBar, 0.0);
        QCOMPARE(plain->active, true);
        QCOMPARE(plain->value1, 0.0);
        QCOMPARE(plain->value2, 0.0);
        QCOMPARE(plain->trackName, QString());
        // With no markerBar, the position comes from bar.
        QCOMPARE(read.markers()[1]->markerBar, 7.5);
        // Without the attribute a section shows its name, as a new section marker does.
        QCOMPARE(read.markers()[2]->showMarkerName, true);
    }

    void namelessMarkersAreSkipped()
    {
        // An absent name and an empty one are both skipped, while two markers with the same name
        // are both kept: names need not be unique.
        ReadBack read(MarkerDocument(R"(<Marker markerType="4"/><Marker markerName="" markerType="4"/>)"
                                     R"(<Marker markerName="Same"/><Marker markerName="Same"/>)"));
        QCOMPARE(read.markers().size(), size_t(2));
        QCOMPARE(read.markers()[0]->markerName, QString("Same"));
        QCOMPARE(read.markers()[1]->markerName, QString("Same"));
    }

    void scriptFileNameDecides()
    {
        ReadBack read(
            MarkerDocument(R"(<Marker markerName="A" markerType="256" trackName="Bass"/>)"
                           R"(<Marker markerName="B" markerType="256" trackName="Bass" scriptFileName="Keys"/>)"
                           R"(<Marker markerName="C" markerType="256" markerBar="2" bar="3"/>)"));
        // trackName alone is ignored on reading. Marker A therefore has no track, and marker B
        // takes Keys from scriptFileName, not Bass.
        QCOMPARE(read.markers()[0]->trackName, QString());
        QCOMPARE(read.markers()[1]->trackName, QString("Keys"));
        QCOMPARE(read.markers()[2]->markerBar, 2.0);
    }

    void valuesPassThroughSinglePrecision()
    {
        ReadBack read(MarkerDocument(R"(<Marker markerName="T" markerType="16" value2="123.456789012"/>)"));
        // The nearest float to 123.456789012 is 123.456787109375. The gap is far wider than the
        // tolerance of QCOMPARE for doubles, so a reader that kept full double precision would
        // fail here.
        QCOMPARE(read.markers()[0]->value2, double(123.456789012f));
    }

    // A script marker's script (here in its song's folder) is loaded and registered (not
    // started) with the script engine; one whose file cannot be read, or lies outside the
    // song folder and the Scripts folder, gets no script.
    void scriptMarkersLoadTheirScript()
    {
        QTemporaryDir folder;
        QVERIFY(QDir().mkpath(folder.filePath("Song")));
        for (const char* name : {"Song/go.cdzs", "elsewhere.cdzs"}) {
            // The file closes at the end of each pass, so its text is on disk before the markers
            // are read.
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("print go\n") > 0);
        }
        const QByteArray path = folder.filePath("Song/go.cdzs").toUtf8();
        const QByteArray elsewhere = folder.filePath("elsewhere.cdzs").toUtf8();
        // For a song file Song.xml the song folder is the folder Song beside it. go.cdzs lies
        // inside it, while elsewhere.cdzs lies next to Song.xml and so outside. Song.xml itself is
        // never created; only its path matters.
        ReadBack read(
            MarkerDocument(R"(<Marker markerName="S" markerType="2048" scriptFileName=")" + path
                           + R"(" scriptArguments="1 2"/>)"
                             R"(<Marker markerName="Empty" markerType="2048"/>)"
                             R"(<Marker markerName="Missing" markerType="2048" scriptFileName="/no/such/go.cdzs"/>)"
                             R"(<Marker markerName="Elsewhere" markerType="2048" scriptFileName=")"
                           + elsewhere + R"("/>)"),
            QString(), folder.filePath("Song.xml"));
        const EventMarker* script = read.markers()[0];
        QCOMPARE(script->scriptArguments, QString("1 2"));
        const MyScript* loaded = scriptEngine.findScript(script->scriptKey);
        QVERIFY(loaded);
        QCOMPARE(loaded->fileName, QString::fromUtf8(path));
        // The file's single line, print go, makes one action.
        QCOMPARE(loaded->actionCount(), 1);
        QCOMPARE(loaded->arguments, QString("1 2"));
        QCOMPARE(loaded->state.load(), 0);
        QVERIFY(loaded->keepAfterStop);
        QVERIFY(read.markers()[1]->scriptKey.isEmpty());
        QVERIFY(read.markers()[2]->scriptKey.isEmpty());
        QVERIFY(read.markers()[3]->scriptKey.isEmpty());
    }

    void badNumbersKeepTheirDefaults()
    {
        ReadBack read(MarkerDocument(R"(<Marker markerName="A" markerType="goto" markerBar="3" value1="x"/>)"),
                      "/songs/Song.xml");
        QCOMPARE(read.markers().size(), size_t(1));
        QCOMPARE(read.markers()[0]->markerType, int(EventMarker::stopMarker));
        QCOMPARE(read.markers()[0]->markerBar, 3.0);
        const QStringList lines = read.fixture.logReader.take();
        // One line for each value that is not a number, goto and x. The valid markerBar between
        // them is still taken, and the marker itself is kept.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("/songs/Song.xml") && lines[0].contains("markerType=\"goto\" of element Marker"));
    }

    // A long list is made aside and joins the song's markers after those it has in one
    // exchange, each as written: a hold per marker grew the list under the lock, copying
    // all it held so far, for milliseconds at a time.
    void manyMarkersJoinTheListInShortHolds()
    {
        constexpr int count = 200000;
        const MarkerDocument document(manyMarkers(count));
        ModelFixture fixture;
        EventMarker* first = addMarker(fixture.song, "First", EventMarker::sectionMarker, 1.0);
        {
            // The list was generated and parsed before the probe starts, and the comparisons come
            // after its scope, so only readMarkerList is measured.
            LockHoldProbe probe(engineMutex);
            fixture.song.readMarkerList(document.root());
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(probe.longestHoldDetails()));
        }
        const std::vector<EventMarker*>& markers = fixture.song.markers;
        QCOMPARE(markers.size(), size_t(count + 1));
        QCOMPARE(markers.front(), first);
        for (int i = 0; i < count; ++i) {
            // Index 0 is the marker the song already had, so marker i sits at i + 1.
            const EventMarker* marker = markers[size_t(i + 1)];
            const double bar = 1.0 + i / 8.0;
            QCOMPARE(marker->markerName, QStringLiteral("M%1").arg(i));
            QCOMPARE(marker->markerType, savedTypes[size_t(i % 4)]);
            QCOMPARE(marker->active, i % 3 != 0);
            QCOMPARE(marker->markerBar, bar);
            QCOMPARE(marker->value1, bar - 1.0);
        }
    }

    // A song's markers go together: the list is emptied in one short hold (the current
    // and the jam's goto marker let go with it), each marker deleted after it.
    void allMarkersLeaveInOneShortHold()
    {
        ModelFixture fixture;
        fixture.song.readMarkerList(MarkerDocument(manyMarkers(200000)).root());
        QVERIFY(fixture.song.markers.size() == 200000);
        // Both pointers are set to markers of the list first, so that finding them null afterwards
        // shows that deleting cleared them.
        fixture.song.currentMarker = fixture.song.markers[10];
        fixture.song.jamGotoMarker = fixture.song.markers[12];
        fixture.context.computeSongEnd();
        // The last marker gives the length: 1 + 199999 / 8 = 25000.875.
        QCOMPARE(fixture.song.songLength, 1.0 + 199999 / 8.0);
        {
            LockHoldProbe probe(engineMutex);
            fixture.song.deleteAllMarkers();
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(probe.longestHoldDetails()));
        }
        QVERIFY(fixture.song.markers.empty());
        QVERIFY(!fixture.song.currentMarker);
        QVERIFY(!fixture.song.jamGotoMarker);
        // The length returns to zero without another call of computeSongEnd here.
        QCOMPARE(fixture.song.songLength, 0.0);
    }

    // A long list is taken in one short hold of engineMutex and written after it, each
    // marker as it was.
    void aLongListIsWrittenAfterAShortHold()
    {
        constexpr int count = 10000;
        ModelFixture fixture;
        fixture.song.readMarkerList(MarkerDocument(manyMarkers(count)).root());
        QCOMPARE(fixture.song.markers.size(), size_t(count));
        // Declared outside the probe's scope because the returned list is allocated from this
        // document and is walked after the probe is gone. It is inspected directly, without
        // printing and parsing.
        XmlDocument written;
        XmlNode* list = nullptr;
        {
            LockHoldProbe probe(engineMutex);
            list = fixture.song.writeMarkerList(written);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        int i = 0;
        for (const XmlNode* element = list->first_node("Marker"); element; element = element->next_sibling("Marker")) {
            const double bar = 1.0 + i / 8.0;
            QCOMPARE(MarkerDocument::attribute(element, "markerName"), QStringLiteral("M%1").arg(i));
            QCOMPARE(MarkerDocument::attribute(element, "markerType").toInt(), savedTypes[size_t(i % 4)]);
            QCOMPARE(MarkerDocument::attribute(element, "active"), QString(i % 3 == 0 ? "0" : "1"));
            QCOMPARE(MarkerDocument::attribute(element, "markerBar").toDouble(), bar);
            QCOMPARE(MarkerDocument::attribute(element, "value1").toDouble(), bar - 1.0);
            ++i;
        }
        // The loop ends at the last element, so without this count a list cut short would pass.
        QCOMPARE(i, count);
    }

    void missingListAddsNothing()
    {
        ModelFixture fixture;
        XmlDocument document;
        // Two cases: a root without a MarkerList child, and no root at all. Both must leave the
        // song as it was.
        fixture.song.readMarkerList(appendElement(document, &document, "Cadenzio"));
        fixture.song.readMarkerList(nullptr);
        QVERIFY(fixture.song.markers.empty());
    }
};

CADENZIO_TEST_MAIN(TestMarkerList)
#include "tst_markerlist.moc"
