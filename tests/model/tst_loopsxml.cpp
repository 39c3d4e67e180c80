/*
 * Checks that a track's loops and settings survive being written to XML and read back, and that
 * faulty or hostile documents are handled. ChainDocument carries the data: it prints what a track
 * writes and parses the text again, or parses a hand-written element, and then hands the chain
 * element to Track::readLoopsXml. Audio, MIDI and automation curves travel separately in files
 * named after the loop ids, so tests that write data first need a song path from SongFolder.
 * Reading into a second track of the same fixture finds those files through the shared path. The
 * error cases also examine the log and the loops left out.
 */
#include "files/filetestsupport.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "files/xmlfile.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/loopdatapaths.h"
#include "model/loopmemory.h"
#include "model/modelfixture.h"

#include "datafolder.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <rapidxml/rapidxml_print.hpp>

#include <iterator>

namespace {

// A chain element as the chain writer makes it, printed to text and parsed back, so that
// numbers go through their written form.
class ChainDocument {
public:
    // Leaves the document empty; write has to fill it before the element functions are used.
    ChainDocument() = default;
    // Parses a hand-written "trackRecordNPlayLoops" element inside a chain element.
    explicit ChainDocument(const QByteArray& loopsElement) { parse("<ChainInfo>" + loopsElement + "</ChainInfo>"); }

    // Writes the track's loops and parses the printed text again.
    LoopsXml write(Track* track, LoopsXmlWriteOptions options)
    {
        // The track's element is made in this temporary document and lives in its memory pool, so
        // after the call only the dataWritten flag of the result is of use. The elements to
        // examine are those parsed into the member document.
        XmlDocument written;
        XmlNode* chain = appendElement(written, &written, "ChainInfo");
        const LoopsXml result = track->writeLoopsXml(written, options);
        chain->append_node(result.element);
        std::string printed;
        rapidxml::print(std::back_inserter(printed), written);
        parse(QByteArray::fromStdString(printed));
        return result;
    }

    const XmlNode* chain() const { return document.first_node("ChainInfo"); }
    // Gives null when there are fewer loops than the index asks for; loopCount and loops over
    // siblings rely on that. The chain and its trackRecordNPlayLoops element must exist.
    const XmlNode* loopElement(int index) const
    {
        const XmlNode* loop = chain()->first_node("trackRecordNPlayLoops")->first_node("Loop");
        for (int i = 0; loop && i < index; ++i)
            loop = loop->next_sibling("Loop");
        return loop;
    }
    int loopCount() const
    {
        int count = 0;
        for (const XmlNode* loop = loopElement(0); loop; loop = loop->next_sibling("Loop"))
            ++count;
        return count;
    }
    // The attribute names of an element in document order.
    static QStringList attributeNames(const XmlNode* element)
    {
        QStringList names;
        for (const XmlAttribute* attribute = element->first_attribute(); attribute;
             attribute = attribute->next_attribute())
            names.append(QString::fromUtf8(attribute->name(), qsizetype(attribute->name_size())));
        return names;
    }
    static QString attribute(const XmlNode* element, const char* name)
    {
        return xmlAttributeText(element->first_attribute(name));
    }

private:
    // rapidxml parses in place: it changes the text and its nodes point into it. The text is
    // therefore copied to the member buffer and closed with a zero, which the parser needs to find
    // the end. Parsing again makes the earlier nodes invalid.
    void parse(const QByteArray& text)
    {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        document.parse<rapidxml::parse_default>(buffer.data());
    }

    // Holds the characters that the document's names and values point into, so it has to live and
    // stay unchanged as long as they are used.
    std::vector<char> buffer;
    XmlDocument document;
};

// The names of the track's loops in track order.
QStringList loopNames(const Track* track)
{
    QStringList names;
    for (const Loop* loop : track->loops)
        names.append(loop->loopName);
    return names;
}

// The settings become attributes of the track's element, the loops its children. Both are inserted
// as given, so special characters must already be escaped.
QByteArray loopsElement(const QByteArray& loops, const QByteArray& settings = {})
{
    return "<trackRecordNPlayLoops " + settings + ">" + loops + "</trackRecordNPlayLoops>";
}

// A record loop whose audio is a ramp and that holds one note.
Loop* addRecordLoopWithContent(Track* track, const QString& name, const QString& id, double start, double end)
{
    Loop* loop = track->addLoop(name, id, start, end, Loop::recordLoop, addedByTheView);
    // Each sample has a value of its own and the right channel is the left one negated, so a
    // shift, a gap or swapped channels would show when samples are compared.
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i) {
        loop->bufs.channels[0][i] = float(i) / 1e6f;
        loop->bufs.channels[1][i] = -float(i) / 1e6f;
    }
    // The buffers were filled directly, so the flag that tells the loop it holds audio has to be
    // set by hand.
    loop->hasAudio = true;
    // The note runs from 0.25 to 0.5 bar after the start. Pairing comes last, when both events are
    // in the loop.
    loop->appendMidiEvent(ModelFixture::noteEvent(144, 60, float(start) + 0.25f));
    loop->appendMidiEvent(ModelFixture::noteEvent(128, 60, float(start) + 0.5f));
    loop->pairMidiNotes();
    return loop;
}

// Every setting of the loop element's table set away from its default.
void setEverySetting(Loop* loop)
{
    // The fractions are sums of powers of two with few decimals, such as 0.625, so the written six
    // decimals give back exactly the same float. The name, span, id, lock and offset are left to
    // the caller. A setting added to the element needs a line here and one in compareSettings.
    loop->loopAlternativeName = "Alt name";
    loop->muteWhileRecording = true;
    loop->muteWhileRecordingButNotPlaying = true;
    loop->loopFadeIn = 0.125f;
    loop->loopFadeOut = 0.75f;
    loop->loopFadeInStartVolume = 0.25f;
    loop->loopFadeOutEndVolume = 0.5f;
    loop->loopVolume = 0.625f;
    loop->loopOverdubRatio = 0.875f;
    loop->useCustomColor = true;
    // 18, 52 and 171 are 12, 34 and ab in hexadecimal, which the round trip expects as "#1234ab".
    loop->customColor = QColor(18, 52, 171);
    loop->playbackSpeed = -1.5;
    loop->changeMidiPitchWithSpeed = true;
    loop->midiNoteTranspose = -12;
    loop->delayUnity = "ms";
    loop->enterLoopScriptFilename = "./Scripts/enter.cdzs";
    loop->enterLoopScriptArguments = "1 2";
    loop->leaveLoopScriptFilename = "./Scripts/leave.cdzs";
    loop->leaveLoopScriptArguments = "3";
    loop->enterScriptApplyToLinkedPlayLoops = true;
    loop->leaveScriptApplyToLinkedPlayLoops = true;
}

// A failed QCOMPARE returns from this helper only; the test is marked as failed but goes on in its
// caller. offsetBar is not compared here, so a test that cares about it checks it separately.
void compareSettings(const Loop* read, const Loop* written)
{
    QCOMPARE(read->loopName, written->loopName);
    QCOMPARE(read->loopAlternativeName, written->loopAlternativeName);
    QCOMPARE(read->loopID, written->loopID);
    QCOMPARE(read->loopType, written->loopType);
    QCOMPARE(read->LockedState, written->LockedState);
    // Reading must set the saved lock along with the current one, so both are compared with the
    // written LockedState.
    QCOMPARE(read->savedLockedState, written->LockedState);
    QCOMPARE(read->muteWhileRecording, written->muteWhileRecording);
    QCOMPARE(read->muteWhileRecordingButNotPlaying, written->muteWhileRecordingButNotPlaying);
    QCOMPARE(read->loopStart, written->loopStart);
    QCOMPARE(read->loopEnd, written->loopEnd);
    QCOMPARE(read->loopFadeIn, written->loopFadeIn);
    QCOMPARE(read->loopFadeOut, written->loopFadeOut);
    QCOMPARE(read->loopFadeInStartVolume, written->loopFadeInStartVolume);
    QCOMPARE(read->loopFadeOutEndVolume, written->loopFadeOutEndVolume);
    QCOMPARE(read->loopVolume, written->loopVolume);
    QCOMPARE(read->loopOverdubRatio, written->loopOverdubRatio);
    QCOMPARE(read->useCustomColor, written->useCustomColor);
    // The colour is written only when it is in use, so otherwise there is nothing to compare.
    if (written->useCustomColor)
        QCOMPARE(read->customColor, written->customColor);
    QCOMPARE(read->playbackSpeed, written->playbackSpeed);
    QCOMPARE(read->changeMidiPitchWithSpeed, written->changeMidiPitchWithSpeed);
    QCOMPARE(read->midiNoteTranspose, written->midiNoteTranspose);
    QCOMPARE(read->delayUnity, written->delayUnity);
    QCOMPARE(read->midiOffsetBar, written->midiOffsetBar);
    QCOMPARE(read->enterLoopScriptFilename, written->enterLoopScriptFilename);
    QCOMPARE(read->enterLoopScriptArguments, written->enterLoopScriptArguments);
    QCOMPARE(read->leaveLoopScriptFilename, written->leaveLoopScriptFilename);
    QCOMPARE(read->leaveLoopScriptArguments, written->leaveLoopScriptArguments);
    QCOMPARE(read->enterScriptApplyToLinkedPlayLoops, written->enterScriptApplyToLinkedPlayLoops);
    QCOMPARE(read->leaveScriptApplyToLinkedPlayLoops, written->leaveScriptApplyToLinkedPlayLoops);
}

// The attributes in document order, for a loop without special cases. Two more appear only when
// needed: recordLoopTrackID after loopName when the record loop lies on another track, and
// loopCustomColor for a loop with its own colour. Tests compare the order too, so a new attribute
// must be added at its place.
const QStringList writtenLoopAttributes{"loopName",
                                        "loopAlternativeName",
                                        "loopID",
                                        "loopType",
                                        "LockedState",
                                        "muteWhileRecording",
                                        "muteWhileRecordingButNotPlaying",
                                        "loopStart",
                                        "loopEnd",
                                        "loopFadeIn",
                                        "loopFadeOut",
                                        "loopFadeInStartVolume",
                                        "loopFadeOutEndVolume",
                                        "loopVolume",
                                        "loopOverdubRatio",
                                        "offsetBar",
                                        "playbackSpeed",
                                        "changeMidiPitchWithSpeed",
                                        "midiNoteTranspose",
                                        "delayUnity",
                                        "midiOffsetBar",
                                        "enterLoopScriptFilename",
                                        "enterLoopScriptArguments",
                                        "leaveLoopScriptFilename",
                                        "leaveLoopScriptArguments",
                                        "enterScriptApplyToLinkedPlayLoops",
                                        "leaveScriptApplyToLinkedPlayLoops"};

// A song in a folder of its own, with its document path set as a save sets it.
struct SongFolder {
    // The path ends in Song.xml, so the data files go to Song/Records beside it. The song path
    // points into the temporary folder, which is deleted together with this object.
    explicit SongFolder(ModelFixture& fixture) { fixture.song.songFilename = folder.filePath("Song.xml"); }
    // An empty name gives the Records folder itself.
    QString records(const QString& file) const { return folder.filePath("Song/Records/" + file); }

    QTemporaryDir folder;
};

// The shared name, not the chain's name, decides the folder under Tracks, so two chains with one
// shared name use the same data files.
FxChain* addSharedTrack(ModelFixture& fixture, const QString& name, const QString& sharedName)
{
    FxChain* chain = fixture.addChain(name);
    chain->isShared = chain->sharedAsTrack = true;
    chain->sharedName = sharedName;
    return chain;
}

} // namespace

class TestLoopsXml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trackSettingsRoundTrip()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The grid is given as a number, but the element stores it as text: 0.0625 is written as
        // "1/16", and reading turns the text into the number again.
        track->setQuantizeSettings({.value = 0.0625,
                                    .noteOn = false,
                                    .noteOff = true,
                                    .strength = 62.5f,
                                    .range = 0.03125f,
                                    .bias = -0.015625f,
                                    .velocity = 12.5f});
        track->doManageCCAndPitchWheelState = false;
        ChainDocument document;
        // Default options write the element only and no data files, so no song folder is needed.
        document.write(track, {});
        const XmlNode* element = document.chain()->first_node("trackRecordNPlayLoops");
        QCOMPARE(ChainDocument::attributeNames(element),
                 QStringList({"quantizeText", "quantizeNoteOn", "quantizeNoteOff", "quantizeStrength", "humanizeRange",
                              "humanizeBias", "humanizeVelocity", "doManageCCAndPitchWheelState"}));
        // Numbers are written with six decimals.
        QCOMPARE(ChainDocument::attribute(element, "quantizeStrength"), QString("62.500000"));

        Track* other = fixture.addChain("Other")->track;
        // The last argument is false, so the whole element is read and not only the track's
        // settings.
        other->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(other->quantizeText, QString("1/16"));
        QCOMPARE(other->quantizeValue(), 0.0625f);
        QCOMPARE(other->quantizeNoteOn, false);
        QCOMPARE(other->quantizeNoteOff, true);
        QCOMPARE(other->quantizeStrength, 62.5f);
        QCOMPARE(other->humanizeRange, 0.03125f);
        QCOMPARE(other->humanizeBias, -0.015625f);
        QCOMPARE(other->humanizeVelocity, 12.5f);
        QCOMPARE(other->doManageCCAndPitchWheelState, false);
    }

    void everyLoopSettingRoundTrips()
    {
        ModelFixture fixture;
        SongFolder song(fixture);
        Track* keys = fixture.addChain("Keys")->track;
        Track* bass = fixture.addChain("Bass")->track;
        // Runs from bar 2 to 4, which is 192000 frames at 48 kHz; the highest index checked below
        // is therefore the last frame.
        Loop* record = addRecordLoopWithContent(keys, "Riff", "riffid01", 2.0, 4.0);
        setEverySetting(record);
        // Scripts that exist in the song's folder, so that the loops read back load them.
        QVERIFY(QDir().mkpath(song.folder.filePath("Song")));
        // Replaces the relative script names by paths in the temporary folder and creates each
        // file with some content.
        for (QString* script : {&record->enterLoopScriptFilename, &record->leaveLoopScriptFilename}) {
            *script = song.folder.filePath("Song/" + QFileInfo(*script).fileName());
            QFile file(*script);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("print loop\n") > 0);
        }
        // The lock comes after the content and the settings. It is saved as well, because reading
        // is expected to set both lock fields.
        record->setLockedState(Loop::midiLocked, {.alsoSaved = true});
        Loop* play = keys->addLoop("", "playid01", 5.0, 6.0, Loop::playLoop, addedByTheView);
        play->setRecordLink(record);
        play->setOffsetBar(1.25);
        Loop* automation = keys->addLoop("Sweep", "autoid01", 7.0, 9.0, Loop::automationLoop, addedByTheView);
        AutomationCurve* curve =
            static_cast<AutomationLoop*>(automation)->addCurve("Volume", ModelFixture::chainTarget("RoundTripKeys", 0));
        curve->setPoint(0.25, 0.5);
        curve->setPoint(0.75, 0.125);

        ChainDocument document;
        // With writeData the content files are written along with the element, and dataWritten
        // tells whether all of them succeeded.
        QVERIFY(document.write(keys, {.writeData = true}).dataWritten);
        // Audio, MIDI and curves, each in its own kind of file, named after the loop ids;
        // the play loop has none.
        QCOMPARE(QDir(song.records("")).entryList(QDir::Files, QDir::Name),
                 QStringList({"autoid01.xml", "riffid01.mid", "riffid01.wav"}));
        QVERIFY(fileBytes(song.records("riffid01.wav")).startsWith("RIFF"));
        QVERIFY(fileBytes(song.records("riffid01.mid")).startsWith("MThd"));
        QVERIFY(fileBytes(song.records("autoid01.xml")).contains("type=\"AutomationData\""));
        QCOMPARE(document.loopCount(), 3);
        // This loop has a colour, which adds loopCustomColor to its attributes. Only the 16 names
        // up to offsetBar are therefore compared with the list.
        QCOMPARE(ChainDocument::attributeNames(document.loopElement(0)).mid(0, 16), writtenLoopAttributes.mid(0, 16));
        QCOMPARE(ChainDocument::attribute(document.loopElement(0), "loopCustomColor"), QString("#1234ab"));
        QCOMPARE(ChainDocument::attribute(document.loopElement(0), "loopStart"), QString("2.000000"));
        QCOMPARE(ChainDocument::attribute(document.loopElement(0), "midiNoteTranspose"), QString("-12"));
        // A loop without a custom colour writes no colour, and the rest in table order.
        QCOMPARE(ChainDocument::attributeNames(document.loopElement(2)), writtenLoopAttributes);

        // The second track belongs to the same song, so the loop ids lead it to the files just
        // written.
        bass->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(bass->loops.size(), size_t(3));
        compareSettings(bass->loops[0], record);
        compareSettings(bass->loops[1], play);
        QCOMPARE(bass->loops[1]->offsetBar, 1.25);
        compareSettings(bass->loops[2], automation);
        QVERIFY(dynamic_cast<AutomationLoop*>(bass->loops[2]));
        // The scripts went to the script engine.
        QVERIFY(!bass->loops[0]->enterScriptId.isEmpty());
        QVERIFY(!bass->loops[0]->leaveScriptId.isEmpty());
        // The record loop's scripts are not loaded a second time for the play loop linked to it,
        // although they apply to linked loops.
        QVERIFY(bass->loops[1]->enterScriptId.isEmpty());
        QCOMPARE(bass->documentPath, fixture.song.songFilename);
        // Content came back from the data files.
        const Loop* read = bass->loops[0];
        QVERIFY(read->hasAudio);
        QCOMPARE(read->bufs.numSamples, record->bufs.numSamples);
        // Single samples from both channels stand for the whole buffer. Each has a value no other
        // position has.
        QCOMPARE(read->bufs.channels[0][12345], record->bufs.channels[0][12345]);
        QCOMPARE(read->bufs.channels[1][191999], record->bufs.channels[1][191999]);
        QCOMPARE(read->midiEvents.size(), size_t(2));
        // The note was placed 0.25 bar after the loop's start at 2. Its partner pointer shows that
        // reading pairs the notes again.
        QCOMPARE(read->midiEvents[0]->bar, 2.25f);
        QCOMPARE(read->midiEvents[0]->partner, read->midiEvents[1]);
        const auto* readAutomation = static_cast<const AutomationLoop*>(bass->loops[2]);
        QCOMPARE(readAutomation->curves.size(), size_t(1));
        QCOMPARE(readAutomation->curves[0]->name(), QString("Volume"));
        QCOMPARE(readAutomation->curves[0]->target, ModelFixture::chainTarget("RoundTripKeys", 0));
        QCOMPARE(readAutomation->curves[0]->points().size(), size_t(2));
        QCOMPARE(readAutomation->curves[0]->points()[1].x, 0.75);
        QCOMPARE(readAutomation->curves[0]->points()[1].y, 0.125);
    }

    void playLoopNamesItsRecordLoopsTrackOnlyAcrossTracks()
    {
        ModelFixture fixture;
        Track* keys = fixture.addChain("Keys")->track;
        Track* bass = fixture.addChain("Bass")->track;
        Loop* record = keys->addLoop("Riff", "riffid01", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        keys->addLoop("", "p1", 3.0, 4.0, Loop::playLoop, addedByTheView)->setRecordLink(record);
        bass->addLoop("", "p2", 3.0, 4.0, Loop::playLoop, addedByTheView)->setRecordLink(record);
        ChainDocument sameTrack;
        sameTrack.write(keys, {});
        // On the same track the record loop is found without a track id, so the attribute is left
        // out. Element 1 is the play loop, since the record loop starts earlier.
        QVERIFY(!sameTrack.loopElement(1)->first_attribute("recordLoopTrackID"));
        ChainDocument otherTrack;
        otherTrack.write(bass, {});
        QCOMPARE(ChainDocument::attribute(otherTrack.loopElement(0), "recordLoopTrackID"), keys->trackId);
        QCOMPARE(ChainDocument::attributeNames(otherTrack.loopElement(0)).mid(0, 3),
                 QStringList({"loopName", "recordLoopTrackID", "loopAlternativeName"}));
        Track* read = fixture.addChain("Read")->track;
        // The id of the record loop's track must survive as written; it is not replaced by the id
        // of the track that reads the element.
        read->readLoopsXml(otherTrack.chain(), "Records", false);
        QCOMPARE(read->loops[0]->recordLoopTrackID, keys->trackId);
    }

    void drawingRectangleIsNeverWritten()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // Only the exact name marks the temporary rectangle. A longer name that merely begins with
        // it belongs to an ordinary loop and is written.
        track->addLoop("[Drawing Rect]", "d1", 1.0, 2.0, Loop::recordLoop, addedByTheView);
        track->addLoop("[Drawing Rect] 2", "d2", 3.0, 4.0, Loop::recordLoop, addedByTheView);
        ChainDocument document;
        document.write(track, {});
        QCOMPARE(document.loopCount(), 1);
        QCOMPARE(ChainDocument::attribute(document.loopElement(0), "loopName"), QString("[Drawing Rect] 2"));
    }

    void absentAttributesTakeTheDefaults()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // Holds just the four attributes that a loop cannot do without: name, type, start and end.
        ChainDocument document(loopsElement(R"(<Loop loopName="Bare" loopType="3" loopStart="1" loopEnd="3"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops.size(), size_t(1));
        const Loop* loop = track->loops[0];
        // Without an id in the document the loop gets a new one, which must be usable as a file
        // name.
        QVERIFY(isSafeLoopId(loop->loopID));
        QCOMPARE(loop->loopAlternativeName, QString());
        QCOMPARE(loop->recordLoopTrackID, QString());
        QCOMPARE(loop->LockedState, 0);
        QCOMPARE(loop->muteWhileRecording, false);
        QCOMPARE(loop->muteWhileRecordingButNotPlaying, false);
        QCOMPARE(loop->loopFadeIn, 0.0f);
        // The fade-out and the two volume factors default to 1 and not to 0, so a reader that took
        // a missing attribute as 0 would fail here.
        QCOMPARE(loop->loopFadeOut, 1.0f);
        QCOMPARE(loop->loopFadeInStartVolume, 0.0f);
        QCOMPARE(loop->loopFadeOutEndVolume, 0.0f);
        QCOMPARE(loop->loopVolume, 1.0f);
        QCOMPARE(loop->loopOverdubRatio, 1.0f);
        QCOMPARE(loop->offsetBar, 0.0);
        QCOMPARE(loop->useCustomColor, false);
        QCOMPARE(loop->playbackSpeed, 1.0);
        QCOMPARE(loop->changeMidiPitchWithSpeed, false);
        QCOMPARE(loop->midiNoteTranspose, 0);
        QCOMPARE(loop->delayUnity, QString("Bars"));
        QCOMPARE(loop->midiOffsetBar, 0.0);
        QCOMPARE(loop->enterLoopScriptFilename, QString());
        QCOMPARE(loop->enterLoopScriptArguments, QString());
        QCOMPARE(loop->leaveLoopScriptFilename, QString());
        QCOMPARE(loop->leaveLoopScriptArguments, QString());
        QCOMPARE(loop->enterScriptApplyToLinkedPlayLoops, false);
        QCOMPARE(loop->leaveScriptApplyToLinkedPlayLoops, false);
        // The track's own settings stay those of a new track.
        QCOMPARE(track->quantizeText, QString());
        QCOMPARE(track->quantizeNoteOn, true);
        QCOMPARE(track->quantizeNoteOff, false);
        QCOMPARE(track->quantizeStrength, 100.0f);
        QCOMPARE(track->humanizeRange, 0.0f);
        QCOMPARE(track->humanizeBias, 0.0f);
        QCOMPARE(track->humanizeVelocity, 0.0f);
        QCOMPARE(track->doManageCCAndPitchWheelState, true);
    }

    // Each row drops one required attribute or gives a span that is empty or runs backwards.
    void incompleteLoopElementsAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("loop");
        QTest::newRow("no name") << QByteArray(R"(<Loop loopType="3" loopStart="1" loopEnd="2"/>)");
        QTest::newRow("no type") << QByteArray(R"(<Loop loopName="A" loopStart="1" loopEnd="2"/>)");
        QTest::newRow("no start") << QByteArray(R"(<Loop loopName="A" loopType="3" loopEnd="2"/>)");
        QTest::newRow("no end") << QByteArray(R"(<Loop loopName="A" loopType="3" loopStart="1"/>)");
        QTest::newRow("empty span") << QByteArray(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="1"/>)");
        QTest::newRow("end first") << QByteArray(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="0.5"/>)");
    }
    void incompleteLoopElementsAreSkipped()
    {
        QFETCH(QByteArray, loop);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // A complete loop follows the faulty one, to show that skipping one element does not stop
        // the reading.
        ChainDocument document(
            loopsElement(loop + R"(<Loop loopName="Kept" loopType="4" loopStart="3" loopEnd="4"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(track->loops[0]->loopName, QString("Kept"));
        // Missing attributes and empty spans are skipped without a message; an unreadable number,
        // by contrast, is logged.
        QVERIFY(fixture.logReader.take().isEmpty());
    }

    void readingConvertsLikeTheStoredForm()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // Values as loose as older readers accept them: "2.5x" counts up to the first character
        // that does not fit, 3.9 is cut to 3, and 0.5 is not zero and so means true.
        ChainDocument document(loopsElement(
            R"(<Loop loopName="A" loopType="4" loopStart="1.123456789" loopEnd="2.5x" offsetBar="-2.5" )"
            R"(midiNoteTranspose="3.9" changeMidiPitchWithSpeed="0.5" loopCustomColor="no colour" loopID=""/>)"
            R"(<Loop loopName="B" loopType="4" loopStart="3" loopEnd="4" midiNoteTranspose="-12"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops.size(), size_t(2));
        const Loop* a = track->loops[0];
        // Positions pass through a float, so the expected value has to lose the same digits.
        QCOMPARE(a->loopStart, double(1.123456789f));
        QCOMPARE(a->loopEnd, 2.5);
        QCOMPARE(a->offsetBar, 2.5);
        QCOMPARE(a->midiNoteTranspose, 3);
        QCOMPARE(a->changeMidiPitchWithSpeed, true);
        // Any colour text switches the custom colour on, even one that names no valid colour.
        QVERIFY(a->useCustomColor);
        QVERIFY(!a->customColor.isValid());
        // An empty id is treated like a missing one and replaced.
        QVERIFY(isSafeLoopId(a->loopID));
        QCOMPARE(track->loops[1]->midiNoteTranspose, -12);
    }

    void recordLoopsOfOneNameBecomeDistinct()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        ChainDocument document(loopsElement(R"(<Loop loopName="Riff" loopType="3" loopStart="1" loopEnd="2"/>)"
                                            R"(<Loop loopName="Riff" loopType="3" loopStart="3" loopEnd="4"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops[0]->loopName, QString("Riff"));
        // The later loop gets the number, because the first has already taken the plain name when
        // the second is read.
        QCOMPARE(track->loops[1]->loopName, QString("Riff 1"));
    }

    // The names already on the track count, those of play loops do not.
    void recordLoopsReadBesideOthersTakeFreeNames()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        track->addLoop("Riff", "r0", 1.0, 2.0, Loop::recordLoop, {.lockEngine = true});
        track->addLoop("Riff 2", "p0", 2.0, 3.0, Loop::playLoop, {.lockEngine = true});
        ChainDocument document(loopsElement(R"(<Loop loopName="Riff" loopType="3" loopStart="3" loopEnd="4"/>)"
                                            R"(<Loop loopName="Riff" loopType="3" loopStart="4" loopEnd="5"/>)"
                                            R"(<Loop loopName="Riff" loopType="4" loopStart="5" loopEnd="6"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        // The first Riff read becomes Riff 1. The second becomes Riff 2, since only a play loop
        // holds that name, and the play loop read last keeps its name. The list is in order of
        // start, so the two loops that were there before come first.
        QCOMPARE(loopNames(track), QStringList({"Riff", "Riff 2", "Riff 1", "Riff 2", "Riff"}));
    }

    // The track's continuity and the song's first record loop are brought up to date once
    // the loops are read (no longer after every loop, which made a load cubic).
    void continuityAndTheFirstRecordLoopAfterReading()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The loops stand in the document from last to first, so the expected order can only come
        // from the sort after reading. It has to happen before continuity is worked out, which
        // looks at neighbours.
        ChainDocument document(loopsElement(R"(<Loop loopName="C" loopType="6" loopStart="3" loopEnd="4"/>)"
                                            R"(<Loop loopName="B" loopType="3" loopStart="2" loopEnd="3"/>)"
                                            R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="2"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops.size(), size_t(3));
        const Loop* a = track->loops[0];
        const Loop* b = track->loops[1];
        const Loop* c = track->loops[2];
        QCOMPARE(a->loopName, QString("A"));
        QVERIFY(a->followedByLoop && a->followedByRecordLoop);
        // C directly follows B but is of another type, so only the general flag is set.
        QVERIFY(b->followedByLoop && !b->followedByRecordLoop);
        QVERIFY(!c->followedByLoop);
        QCOMPARE(fixture.context.firstRecordLoop, a);
    }

    // What the loops of an element will take in memory, known before any is built: the
    // record loop's stereo audio and every loop's two peak caches, as the loops then
    // allocate them; a span no loop may have and bounds out of order count nothing.
    void theLoopsMemoryIsKnownBeforeTheyAreBuilt()
    {
        ModelFixture fixture;
        ChainDocument document(loopsElement(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="2"/>)"
                                            R"(<Loop loopName="P" loopType="4" loopStart="2" loopEnd="3"/>)"
                                            R"(<Loop loopName="Long" loopType="3" loopStart="1" loopEnd="2000"/>)"
                                            R"(<Loop loopName="Back" loopType="3" loopStart="5" loopEnd="4"/>)"));
        // 120 BPM, 4 beats to the bar and 48000 frames a second: a beat lasts 0.5 s, so a bar has
        // 4 * 24000 = 96000 frames.
        LoopMemoryEstimate estimate(120.0, 4, 48000.0);
        Track::estimateLoopsXml(document.chain(), estimate);
        // All four elements are counted, even the two that add no bytes. The record loop adds
        // 780000 bytes for audio and peaks and the play loop 12000 for peaks alone, 792000 in all.
        QCOMPARE(estimate.loops(), 4);
        // One bar at 120 BPM in 4/4 is 96000 frames: 1500 peak entries per channel.
        QCOMPARE(estimate.bytes(), uint64_t((96000 * 2 + 1500 * 2) * 4 + 1500 * 2 * 4));
        Track* track = fixture.addChain("Keys")->track;
        track->readLoopsXml(document.chain(), "Records", false);
        const Loop* a = track->findLoop("A");
        QVERIFY(a);
        // Compares the estimate with what reading really allocates, so that a change to one
        // without the other is noticed.
        QCOMPARE(a->bufs.numSamples, 96000);
        QCOMPARE(a->peakCaches[0].size(), size_t(1500));
    }

    void loopsAreSortedAfterReading()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        ChainDocument document(loopsElement(R"(<Loop loopName="Late" loopType="3" loopStart="5" loopEnd="6"/>)"
                                            R"(<Loop loopName="Play" loopType="4" loopStart="1" loopEnd="2"/>)"
                                            R"(<Loop loopName="Early" loopType="3" loopStart="1" loopEnd="3"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        // Early and Play both start at bar 1. The record loop comes first, although it is written
        // later in the document and ends later.
        QCOMPARE(loopNames(track), QStringList({"Early", "Play", "Late"}));
    }

    void settingsOnlyLeavesTheLoopsAlone()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The later loop is added first on purpose: reading settings only must not even sort the
        // loops, so this order has to remain.
        Loop* late = track->addLoop("Late", "l1", 5.0, 6.0, Loop::recordLoop, {.lockEngine = true});
        Loop* early = track->addLoop("Early", "e1", 1.0, 2.0, Loop::recordLoop, {.lockEngine = true});
        ChainDocument document(
            loopsElement(R"(<Loop loopName="New" loopType="3" loopStart="1" loopEnd="2"/>)", R"(quantizeText="1/8")"));
        // The last argument asks for the settings alone. The grid changes to 1/8, while the loop
        // in the element is ignored.
        track->readLoopsXml(document.chain(), "Records", true);
        QCOMPARE(track->quantizeText, QString("1/8"));
        QCOMPARE(track->quantizeValue(), 0.125f);
        const std::vector<Loop*> unchanged{late, early};
        QCOMPARE(track->loops, unchanged);
    }

    void quantizeTextOnALoopElementSetsTheTrack()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // Here the grid stands on the loop and not on the track's element, and it still sets the
        // track. A plain number is valid text too and means that many bars.
        ChainDocument document(
            loopsElement(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="2" quantizeText="3"/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->quantizeText, QString("3"));
        QCOMPARE(track->quantizeValue(), 3.0f);
    }

    // A number that is not one keeps the attribute's default; the line names the file,
    // the attribute and the element, and the rest of the element is still read.
    void badNumbersKeepTheirDefaults_data()
    {
        // The rows cover text without a number, a number too large for its type, and an integer
        // beyond 32 bits. Each comes with the part of the message that must name it.
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("logged");
        QTest::newRow("text") << QByteArray(R"(loopVolume="loud")") << "attribute loopVolume=\"loud\" of element Loop";
        QTest::newRow("out of range") << QByteArray(R"(loopVolume="1e999")")
                                      << "attribute loopVolume=\"1e999\" of element Loop";
        QTest::newRow("huge lock") << QByteArray(R"(LockedState="99999999999")")
                                   << "attribute LockedState=\"99999999999\" of element Loop";
    }
    void badNumbersKeepTheirDefaults()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(QString, logged);
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // The good loopFadeIn stands after the bad attribute, so it shows that reading goes on
        // within the element.
        ChainDocument document(loopsElement(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="2" )" + attribute
                                            + R"( loopFadeIn="0.5"/>)"));
        // The last argument is the document's name, used in messages.
        track->readLoopsXml(document.chain(), "Records", false, "/songs/Song.xml");
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(track->loops[0]->loopVolume, 1.0f);
        QCOMPARE(track->loops[0]->LockedState, 0);
        QCOMPARE(track->loops[0]->loopFadeIn, 0.5f);
        const QStringList lines = fixture.logReader.take();
        // Exactly one line: the bad attribute is reported once and nothing else is.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains("/songs/Song.xml") && lines[0].contains(logged), qPrintable(lines[0]));
    }

    void badRequiredNumberSkipsTheLoop()
    {
        ModelFixture fixture;
        Track* track = fixture.addChain("Keys")->track;
        // A required number has no default to fall back on, so "one" as a start drops the whole
        // loop. Type 9 is a readable number but no known type, and drops its loop as well.
        ChainDocument document(loopsElement(R"(<Loop loopName="A" loopType="3" loopStart="one" loopEnd="2"/>)"
                                            R"(<Loop loopName="B" loopType="9" loopStart="1" loopEnd="2"/>)"
                                            R"(<Loop loopName="C" loopType="3" loopStart="3" loopEnd="4"/>)"));
        track->readLoopsXml(document.chain(), "Records", false, "Song.xml");
        QCOMPARE(track->loops.size(), size_t(1));
        QCOMPARE(track->loops[0]->loopName, QString("C"));
        // One line for each of the two dropped loops.
        QCOMPARE(fixture.logReader.take().size(), 2);
    }

    // Ids from a document name files: a loop whose id could lead out of the data folder is
    // left out, so that nothing outside is read or written, and kept as it was: a save
    // writes its element back.
    void loopIdsThatEscapeTheFolderAreLeftOut_data()
    {
        // The first row climbs from Song/Records to the temporary folder. "%1" is replaced in the
        // test by an absolute path known only there, and 65 characters are one way to be too long.
        QTest::addColumn<QString>("id");
        QTest::newRow("parent") << "../../victim";
        QTest::newRow("absolute") << "%1/victim";
        QTest::newRow("backslashes") << "..\\..\\victim";
        QTest::newRow("dot") << ".";
        QTest::newRow("too long") << QString(65, QLatin1Char('a'));
    }
    void loopIdsThatEscapeTheFolderAreLeftOut()
    {
        QFETCH(QString, id);
        ModelFixture fixture;
        SongFolder song(fixture);
        const QString outside = song.folder.filePath("Outside");
        QDir().mkpath(outside);
        id = id.contains("%1") ? id.arg(outside) : id;
        AudioBuffer victimAudio;
        // 96000 frames are exactly the one bar of the loop below, so these files would fit and be
        // loaded if the id were followed.
        QVERIFY(allocateStereoBuffer(victimAudio, 96000));
        victimAudio.channels[0][0] = 0.5f;
        // One file lies where the absolute id points, the other where "../../victim" leads from
        // Song/Records.
        QVERIFY(WaveIO(victimAudio).saveWave((outside + "/victim.wav").toStdString(), 48000, 32, WaveIO::formatFloat));
        QVERIFY(WaveIO(victimAudio)
                    .saveWave(song.folder.filePath("victim.wav").toStdString(), 48000, 32, WaveIO::formatFloat));
        freeStereoBuffer(victimAudio);
        // The folder has to exist, because a path that climbs out of it could otherwise fail to
        // resolve and the test would prove nothing.
        QDir().mkpath(song.folder.filePath("Song/Records"));

        Track* track = fixture.addChain("Keys")->track;
        // The id goes into hand-written XML, so its special characters are escaped; the parser
        // turns them back.
        const QByteArray escaped = id.toHtmlEscaped().toUtf8();
        ChainDocument document(
            loopsElement(R"(<Loop loopName="A" loopType="3" loopStart="1" loopEnd="2" loopID=")" + escaped + R"("/>)"));
        track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(track->loops.size(), size_t(0));
        // The element is kept aside instead of becoming a loop, and no data file is attached to
        // it.
        QCOMPARE(track->leftOutLoops.size(), size_t(1));
        QVERIFY(track->leftOutLoops[0].dataFiles.isEmpty());
        QVERIFY(fixture.logReader.take().filter(id).size() == 1);
        ChainDocument written;
        // Saving counts as successful even though the kept loop has no data to write, and its
        // element returns with the id unchanged.
        QVERIFY(written.write(track, {.writeData = true}).dataWritten);
        QCOMPARE(written.loopCount(), 1);
        QCOMPARE(ChainDocument::attribute(written.loopElement(0), "loopID"), id);
        QVERIFY(QFile::exists(outside + "/victim.wav"));
        QVERIFY(QFile::exists(song.folder.filePath("victim.wav")));
    }

    // A chain shared as a track keeps its loops' data beside its own document in
    // "./Tracks", under the name it is shared with; every song that uses it reads it there.
    void sharedTrackDataLiesUnderTracks()
    {
        ModelFixture fixture;
        SongFolder song(fixture);
        // Makes the temporary folder the data folder that "./Tracks" refers to, so that the shared
        // data is written inside it.
        const DataFolder dataFolder(song.folder.path());
        FxChain* bass = addSharedTrack(fixture, "Bass", "Low End");
        const Loop* written = addRecordLoopWithContent(bass->track, "Riff", "riffid01", 2.0, 4.0);
        ChainDocument document;
        QVERIFY(document.write(bass->track, {.writeData = true, .sharedAsTrack = true}).dataWritten);
        QVERIFY(QFile::exists(song.folder.filePath("Tracks/Low End/Records/riffid01.wav")));
        QVERIFY(QFile::exists(song.folder.filePath("Tracks/Low End/Records/riffid01.mid")));
        // The song has a path as well, so this shows that the shared data did not also go to the
        // song's own folder.
        QVERIFY(!QDir(song.folder.filePath("Song")).exists());

        // Another chain name but the same shared name, so it has to find the files just written.
        FxChain* other = addSharedTrack(fixture, "Bass in another song", "Low End");
        other->track->readLoopsXml(document.chain(), "Records", false);
        QCOMPARE(other->track->loops.size(), size_t(1));
        const Loop* read = other->track->loops[0];
        QVERIFY(read->hasAudio);
        QCOMPARE(read->bufs.channels[0][54321], written->bufs.channels[0][54321]);
        QCOMPARE(read->midiEvents.size(), size_t(2));
    }

    // A data file that cannot be written is reported; the element still holds every loop,
    // and the other loops' files are written.
    void failedDataWriteIsReported()
    {
        ModelFixture fixture;
        SongFolder song(fixture);
        Track* track = fixture.addChain("Keys")->track;
        addRecordLoopWithContent(track, "Riff", "riffid01", 1.0, 2.0);
        addRecordLoopWithContent(track, "Later", "lateid01", 3.0, 4.0);
        // A folder with the name of the audio file takes its place, so the file cannot be created
        // and writing it fails.
        QVERIFY(QDir().mkpath(song.records("riffid01.wav")));
        ChainDocument document;
        QVERIFY(!document.write(track, {.writeData = true}).dataWritten);
        QCOMPARE(document.loopCount(), 2);
        // midiOffsetBar stands near the end of the table, so its presence shows that the element
        // was completed despite the failure.
        QVERIFY(document.loopElement(0)->first_attribute("midiOffsetBar"));
        // The failure stops neither the MIDI file of the same loop nor the audio of the next one.
        QVERIFY(QFile::exists(song.records("riffid01.mid")));
        QVERIFY(QFile::exists(song.records("lateid01.wav")));
        QVERIFY(!fixture.logReader.take().filter("riffid01.wav").isEmpty());
    }
};

CADENZIO_TEST_MAIN(TestLoopsXml)
#include "tst_loopsxml.moc"
