/*
 * Checks a MIDI assignment record by moving it between its fields and its XML element, then
 * comparing fields, attribute names, attribute texts and log lines. Stored elements are parsed and
 * handed to readXml, while records built in a test go through readBack, which writes, prints,
 * parses and reads again. Parsed rapidxml nodes point into the character buffer and belong to the
 * document, so both have to outlive the last use of a node. The table functions ending in _data
 * supply rows that the function of the same name fetches by column name.
 */
#include "app/midiassignment.h"

#include "logreader.h"
#include "testfiles.h"
#include "testmain.h"

#include <rapidxml/rapidxml_print.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace {

using Document = rapidxml::xml_document<char>;
using Element = rapidxml::xml_node<char>;

// The "MidiAssigned" elements of a parsed fixture, in order.
std::vector<const Element*> assignedElements(Document& document, std::vector<char>& buffer, const QString& path)
{
    const QByteArray bytes = fileContent(path);
    buffer.assign(bytes.begin(), bytes.end());
    // rapidxml looks for a terminating zero to find the end of its input, and the file's bytes
    // bring none.
    buffer.push_back('\0');
    // The parser works in place: it changes the buffer and leaves names and values pointing into
    // it. That is why the caller supplies both document and buffer; as locals here they would
    // leave the returned pointers dangling.
    document.parse<0>(buffer.data());
    std::vector<const Element*> elements;
    // The file must have a root element with a SongSpecificShortcuts child, since both pointers
    // are followed unchecked.
    const Element* parent = document.first_node()->first_node("SongSpecificShortcuts");
    // Searching by name skips siblings of other names, so a position in the result counts
    // MidiAssigned elements only. The index column of the fixture table relies on that.
    for (const Element* element = parent->first_node("MidiAssigned"); element;
         element = element->next_sibling("MidiAssigned"))
        elements.push_back(element);
    return elements;
}

// Sends a record through real XML text instead of reading the freshly built nodes, so number
// formatting and escaping take part. If names is given, the attribute names are appended to it in
// written order.
MidiAssignment readBack(const MidiAssignment& written, QStringList* names = nullptr)
{
    Document document;
    const Element* element = written.writeXml(document, nullptr);
    // Without a list the condition fails at once and the loop does nothing.
    for (const rapidxml::xml_attribute<char>* attribute = element->first_attribute(); attribute && names;
         attribute = attribute->next_attribute())
        names->append(QString::fromUtf8(attribute->name()));
    std::string text;
    rapidxml::print(std::back_inserter(text), *element, rapidxml::print_no_indenting);
    std::vector<char> buffer(text.begin(), text.end());
    // Printing through the inserter adds no terminating zero, which the parser needs.
    buffer.push_back('\0');
    Document parsed;
    parsed.parse<0>(buffer.data());
    MidiAssignment read;
    // The result of readXml is dropped here, so callers have to judge the reading by the fields.
    read.readXml(parsed.first_node());
    return read;
}

} // namespace

// The MIDI-learn record, its element and its texts.
class TestMidiAssignment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewRecordGatesOverTheWholeRange()
    {
        const MidiAssignment assignment;
        // QCOMPARE wants the same type on both sides, hence the cast of the enumerator; the casts
        // further down serve the same end.
        QCOMPARE(assignment.mode, int32_t(MidiAssignment::Gate));
        QCOMPARE(assignment.debounceMs, 100);
        QCOMPARE(assignment.minValue, 0);
        QCOMPARE(assignment.maxValue, 127);
        QVERIFY(!assignment.minMaxChanged);
        QCOMPARE(assignment.rankGate, 1);
        QCOMPARE(assignment.scope, int32_t(MidiAssignment::generalScope));
        QCOMPARE(assignment.captureChannel, -1);
        QCOMPARE(int32_t(assignment.captureState), 0);
        QVERIFY(assignment.useMidiEventAsArguments);
        QVERIFY(assignment.sameDevice && assignment.sameStatus && assignment.sameChannel);
    }

    void aCopiedToggleGoesOnFromTheSameState()
    {
        MidiAssignment toggle;
        toggle.mode = MidiAssignment::Toggle;
        toggle.toggleState = true;
        toggle.lastTriggerTime = 4711;
        // A new record has captureState 0, so finding 3 in the copy shows that the running state
        // was carried over and not reset.
        toggle.captureState = 3;
        const MidiAssignment copy = toggle;
        QVERIFY(copy.toggleState);
        QCOMPARE(copy.lastTriggerTime, int64_t(4711));
        QCOMPARE(int32_t(copy.captureState), 3);
    }

    void fixturesReadAsOlderFilesMeantThem_data()
    {
        // The index picks the element in the fixture file; the other columns are the values
        // expected after reading it. A column's type must match the type given to QTEST exactly.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("eventId");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("interfacePathId");
        QTest::addColumn<uint>("midiLearnId");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("data1");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("debounceMs");
        QTest::addColumn<bool>("sameStatus");
        QTest::addColumn<QString>("logged"); // a text of the log line, empty: none

        // A fresh record holds eventId 0, status 0, data1 0 and value 0 where nothing is read.
        QTest::newRow("empty element: Control, not the constructor's Gate")
            << 0 << 0 << 0 << 0 << 0u << 0 << 0 << 0.0f << 100 << true << QString();
        // This row and the next share eventId 1017 and the old id 123456 but differ in where it
        // lands: here in interfacePathId with midiLearnId 0, there the other way round.
        QTest::newRow("factory QML control: the old id is the interface")
            << 1 << 1017 << 0 << 123456 << 0u << 176 << 20 << 127.0f << 100 << true << QString();
        QTest::newRow("user QML control: the old id stays the learned id")
            << 2 << 1017 << 0 << 0 << 123456u << 0 << 0 << 0.0f << 100 << true << QString();
        // Mode 4 is AnyEvent, put together from two attributes. This is also the one row that
        // expects sameStatus to be false.
        QTest::newRow("AnyEvent split over two attributes; the fraction of the value is lost")
            << 3 << 1020 << 4 << 0 << 0u << 144 << 60 << 100.0f << 100 << false << QString();
        // Mode stays at 2, the Gate of a new record, whereas the empty element above gives 0. A
        // number followed by letters still yields its leading digits, here 12 for data1, yet the
        // reading counts as failed.
        QTest::newRow("letters: the fields keep their defaults, the digits before letters count")
            << 4 << 0 << 2 << 0 << 0u << 0 << 12 << 0.0f << 100 << true << QStringLiteral("MidiLearnStatus");
        // 0xFFFFFFFE is 4294967294, which is what -2 becomes in 32 unsigned bits. The index that
        // is too large leaves eventId at 0.
        QTest::newRow("beyond 32 bits: logged; a negative id wraps")
            << 5 << 0 << 0 << 0 << 0xFFFFFFFEu << 0 << 0 << 0.0f << 100 << true << QStringLiteral("MidiLearnIndex");
    }
    void fixturesReadAsOlderFilesMeantThem()
    {
        QFETCH(int, index);
        Document document;
        std::vector<char> buffer;
        const auto elements =
            assignedElements(document, buffer, QStringLiteral(CADENZIO_TEST_DATA "/midiassigned/assignments.xml"));
        // A failed QCOMPARE leaves the function, so the index below is used only once six elements
        // are known to exist.
        QCOMPARE(int(elements.size()), 6);
        // The log reader has to exist before readXml runs, or the messages of that call would be
        // missed.
        ScopedLogReader log;
        MidiAssignment assignment;
        // The second argument is the file name that the log lines are expected to mention.
        const bool allRead = assignment.readXml(elements[size_t(index)], QStringLiteral("assignments.xml"));
        const QStringList lines = log.take();

        QTEST(assignment.eventId, "eventId");
        QTEST(assignment.mode, "mode");
        QTEST(assignment.interfacePathId, "interfacePathId");
        QTEST(uint(assignment.midiLearnId), "midiLearnId");
        QTEST(assignment.status, "status");
        QTEST(assignment.data1, "data1");
        QTEST(assignment.value, "value");
        QTEST(assignment.debounceMs, "debounceMs");
        QTEST(assignment.sameStatus, "sameStatus");
        // These three hold for every row and therefore have no column.
        QVERIFY(assignment.useMidiEventAsArguments);
        QVERIFY(!assignment.minMaxChanged);
        QVERIFY(assignment.sameDevice);
        QFETCH(QString, logged);
        // readXml must return false exactly in the rows that expect a log text.
        QCOMPARE(allRead, logged.isEmpty());
        if (!logged.isEmpty()) {
            QVERIFY2(!lines.filter(logged).isEmpty(), qPrintable(lines.join('\n')));
            QVERIFY(!lines.filter(QStringLiteral("assignments.xml")).isEmpty());
        }
    }

    void writingKeepsTheOrderAndTheSplitType()
    {
        MidiAssignment assignment;
        assignment.eventId = 1017;
        assignment.mode = MidiAssignment::AnyEvent;
        // The two ids differ on purpose: 987 is what comes back in both fields, so the 5 in
        // midiLearnId does not survive a write while an interface id is set.
        assignment.interfacePathId = 987;
        assignment.midiLearnId = 5;
        // The half is there to be lost: 100.5 comes back as 100, as in the AnyEvent row of the
        // fixtures.
        assignment.value = 100.5f;
        assignment.mappedName = "Pads";
        assignment.scriptName = "intro.cdzs";
        assignment.useMidiEventAsArguments = false;
        assignment.sameChannel = false;
        assignment.minMaxChanged = true;
        assignment.debounceMs = 250;
        QStringList names;
        const MidiAssignment read = readBack(assignment, &names);
        // Comparing the whole list fixes the order and also rules out extra attributes. It holds
        // 23 names, a count that unknownAttributesAreKept depends on.
        QCOMPARE(
            names,
            QStringList({"MidiLearnIndex",         "MidiLearnScope",      "InterfacePathID", "MidiLearnId",
                         "midiLearnName",          "midiLearnScriptName", "scriptArguments", "useMidiEventAsArguments",
                         "MidiMappedName",         "MidiLearnMsg",        "MidiLearnStatus", "MidiLearnChannel",
                         "MidiLearnNote",          "MidiLearnVelocity",   "MidiEventType",   "MidiEventType2",
                         "MidiDebounceToggleTime", "MidiLearnMin",        "MidiLearnMax",    "MidiLearnMinMaxChanged",
                         "MidiSameDevice",         "MidiSameStatus",      "MidiSameChannel"}));
        QCOMPARE(read.mode, int32_t(MidiAssignment::AnyEvent));
        QCOMPARE(read.midiLearnId, 987u); // the interface's id stands in MidiLearnId
        QCOMPARE(read.interfacePathId, 987);
        QCOMPARE(read.value, 100.0f);
        QCOMPARE(read.scriptName, QByteArray("intro.cdzs"));
        QVERIFY(!read.useMidiEventAsArguments);
        QVERIFY(!read.sameChannel);
        QVERIFY(read.minMaxChanged);
        QCOMPARE(read.debounceMs, 250);
        QCOMPARE(read.mappedName, QByteArray("Pads"));
    }

    // A newer version's attributes come back after the known ones, in their order.
    void unknownAttributesAreKept()
    {
        std::vector<char> buffer{'\0'};
        // One unknown attribute stands before the known one and one after it, so the test shows
        // that both are moved behind the known ones without swapping places.
        const QByteArray text = "<MidiAssigned Future=\"a\" MidiLearnIndex=\"5\" Later=\"b\"/>";
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        Document parsed;
        parsed.parse<0>(buffer.data());
        MidiAssignment read;
        QVERIFY(read.readXml(parsed.first_node()));
        QCOMPARE(read.eventId, 5);
        QStringList names;
        const MidiAssignment again = readBack(read, &names);
        // Skipping the 23 known names leaves just the kept ones; a new known attribute would shift
        // this number.
        QCOMPARE(names.mid(23), QStringList({"Future", "Later"}));
        QCOMPARE(again.unknownAttributes.size(), 2);
        QCOMPARE(again.unknownAttributes[1].second, QByteArray("b"));
    }

    void aGateIsWrittenAsTwoAndZero()
    {
        MidiAssignment gate;
        gate.mappedName = "Pads";
        Document document;
        // The third argument is the text that appears in midiLearnName.
        const Element* element = gate.writeXml(document, nullptr, "Record");
        const auto text = [element](const char* name) {
            const rapidxml::xml_attribute<char>* attribute = element->first_attribute(name);
            // The stored length is used because an attribute's text need not end in a zero.
            return QByteArray(attribute->value(), qsizetype(attribute->value_size()));
        };
        QCOMPARE(text("MidiEventType"), QByteArray("2"));
        QCOMPARE(text("MidiEventType2"), QByteArray("0"));
        QCOMPARE(text("midiLearnName"), QByteArray("Record"));
        // Even a zero value is written with six decimals.
        QCOMPARE(text("MidiLearnVelocity"), QByteArray("0.000000"));
    }

    void scopeTexts_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<bool>("songSpecific");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("none") << 0 << false << QByteArray();
        // 0x03 is bits 0x01 and 0x02, giving General and Chain; the songSpecific flag adds its
        // text at the end.
        QTest::newRow("general and chain, of the song")
            << 0x03 << true << QByteArray("General | Chain | Song specific");
        // Bit 0x10 and the songSpecific flag each give the same text, and the repetition is
        // expected.
        QTest::newRow("both song texts") << 0x10 << true << QByteArray("Song specific | Song specific");
        // 0x0C is 0x04 plus 0x08: the first gives Plugin Interface, the second is passed over
        // without leaving a separator.
        QTest::newRow("bit 8 has no name") << 0x0C << false << QByteArray("Plugin Interface");
        QTest::newRow("QML while open") << 0xE0 << false << QByteArray("QML Factory | QML User | UI open");
    }
    void scopeTexts()
    {
        QFETCH(int, scope);
        MidiAssignment assignment;
        assignment.scope = scope;
        QFETCH(bool, songSpecific);
        assignment.songSpecific = songSpecific;
        QTEST(assignment.scopeText(), "text");
    }

    void onlyWhileTheInterfaceIsShown()
    {
        MidiAssignment assignment;
        // 0x21 with bit 0x80 added is 0xA1. Clearing must take away that bit alone and bring back
        // 0x21.
        assignment.scope = 0x21;
        assignment.setOnlyWhenInterfaceShown(true);
        QCOMPARE(assignment.scope, 0xA1);
        assignment.setOnlyWhenInterfaceShown(false);
        QCOMPARE(assignment.scope, 0x21);
        QCOMPARE(MidiAssignment::eventTypeName(4), QStringLiteral("AnyEvent"));
        // A number without a name gives an empty text.
        QCOMPARE(MidiAssignment::eventTypeName(5), QString());
    }
};

CADENZIO_TEST_MAIN(TestMidiAssignment)
#include "tst_midiassignment.moc"
