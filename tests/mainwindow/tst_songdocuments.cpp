#include "app/filehelpers.h"
#include "app/numberfunctions.h"
#include "engine/songdocument.h"
#include "files/midifile.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loopmemory.h"
#include "model/songpaths.h"
#include "platform/systemmemory.h"
#include "platform/terminationsignals.h"

#include "songsession.h"
#include "testmain.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenu>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>

namespace {

// Every difference of two elements, attribute by attribute and child by child; the
// attributes named in ignored are left out.
void collectDifferences(const XmlNode* a, const XmlNode* b, const QString& where, const QStringList& ignored,
                        QStringList& differences)
{
    if (QByteArray(a->name()) != QByteArray(b->name())) {
        differences.append(where + ": element " + a->name() + " vs " + b->name());
        return;
    }
    QMap<QByteArray, QByteArray> first;
    QMap<QByteArray, QByteArray> second;
    for (const XmlAttribute* attribute = a->first_attribute(); attribute; attribute = attribute->next_attribute())
        first.insert(attribute->name(), attribute->value());
    for (const XmlAttribute* attribute = b->first_attribute(); attribute; attribute = attribute->next_attribute())
        second.insert(attribute->name(), attribute->value());
    for (const QString& name : ignored) {
        first.remove(name.toLatin1());
        second.remove(name.toLatin1());
    }
    if (first != second)
        differences.append(where + "/" + a->name() + ": attributes differ");
    const XmlNode* childA = a->first_node();
    const XmlNode* childB = b->first_node();
    int index = 0;
    for (; childA && childB; childA = childA->next_sibling(), childB = childB->next_sibling(), ++index)
        collectDifferences(childA, childB, where + "/" + a->name() + "[" + QString::number(index) + "]", ignored,
                           differences);
    if (childA || childB)
        differences.append(where + "/" + a->name() + ": different number of children");
}

QStringList documentDifferences(const QString& pathA, const QString& pathB)
{
    std::vector<char> bufferA;
    std::vector<char> bufferB;
    XmlDocument a;
    XmlDocument b;
    if (readXmlFile(pathA.toStdString(), bufferA, a) != XmlFileState::Parsed
        || readXmlFile(pathB.toStdString(), bufferB, b) != XmlFileState::Parsed)
        return {"unreadable"};
    QStringList differences;
    // The document's own path and the loop ids (new ones name the copied files) differ.
    collectDifferences(rootElement(a), rootElement(b), "", {"Name"}, differences);
    return differences;
}

// A song document of settings alone: "ProjectInfo" without chains, with the attributes.
void writeSettingsDocument(const QString& path, const QByteArray& attributes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" type=\"Project\">"
               "<ProjectInfo numChains=\"0\" "
               + attributes + "/></Cadenzio>\n");
}

QString fixture(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/songdocuments/") + name;
}

Loop* loopNamed(FxChain* chain, const QString& name, int type)
{
    for (Loop* loop : chain->track->loops) {
        if (loop->loopName == name && loop->loopType == type)
            return loop;
    }
    return nullptr;
}

FxChain* chainNamed(const std::vector<FxChain*>& chains, const QString& name)
{
    for (FxChain* chain : chains) {
        if (chain->Name == name)
            return chain;
    }
    return nullptr;
}

// A song document at the tempo with one chain of count loops "Take <i>", each with the
// attributes attributesOf(i) besides its name; false when it cannot be written.
bool writeOneChainSong(const QString& path, const QByteArray& tempo, int count,
                       const std::function<QByteArray(int)>& attributesOf)
{
    QByteArray text = "<Cadenzio version=\"3.10.2\" type=\"Project\"><ProjectInfo numChains=\"1\" tempo=\"" + tempo
                      + "\"><ChainInfo Name=\"Loops\"><trackRecordNPlayLoops>";
    for (int i = 0; i < count; ++i)
        text += "<Loop loopName=\"Take " + QByteArray::number(i) + "\" " + attributesOf(i) + "/>";
    text += "</trackRecordNPlayLoops></ChainInfo></ProjectInfo></Cadenzio>";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Collects the text of a label each time it is painted.
class PaintedTexts : public QObject {
public:
    PaintedTexts(QLabel* label, QStringList& texts)
        : label(label)
        , texts(texts)
    {
        label->installEventFilter(this);
    }
    ~PaintedTexts() override { label->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts.append(label->text());
        return false;
    }

private:
    QLabel* label;
    QStringList& texts;
};

} // namespace

// Song documents: what a musician saves comes back equal, old documents are converted,
// damaged ones change nothing, and saving never loses the previous file.
class TestSongDocuments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Save, New, Open: every chain, plug-in state, loop with its samples and MIDI, play
    // link, automation curve, marker, preset and the chords come back; saved again, the
    // document is the same element by element and the comparer finds no difference.
    void saveNewOpenReproducesTheSong()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString path = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(path, true, true, true));
        QCOMPARE(w.projectFilePath, path);
        QVERIFY(!w.songInfo.modified && !w.songInfo.modifiedSinceAutosave);
        QCOMPARE(w.recentProjects.value(0), QString("./Songs/Live.xml"));

        // Remember what the song held, then empty it.
        FxChain* drums = chainNamed(w.songChains, "Drums");
        Loop* take = loopNamed(drums, "Take", Loop::recordLoop);
        const int32_t frames = take->bufs.numSamples;
        std::vector<float> left(take->bufs.channels[0], take->bufs.channels[0] + frames);
        const QString takeId = take->loopID;
        QVERIFY(w.newSong(true));
        QVERIFY(w.songChains.empty() && w.songInfo.markers.empty() && w.projectFilePath.isEmpty());
        QVERIFY(w.songInfo.songFilename.isEmpty());

        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(w.projectFilePath, path);
        QCOMPARE(w.songInfo.tempo, 95.5);
        QCOMPARE(w.songInfo.numerator, 3);
        QCOMPARE(w.songInfo.denominator, 8);
        QCOMPARE(int(w.songChains.size()), 2);
        FxChain* keys = chainNamed(w.songChains, "Keys");
        drums = chainNamed(w.songChains, "Drums");
        QVERIFY(keys && drums);
        QCOMPARE(keys->Volume, 0.5f);
        QCOMPARE(int(keys->plugins.size()), 1);
        QCOMPARE(keys->plugins[0]->getParamNormalized(0), 0.75);
        take = loopNamed(drums, "Take", Loop::recordLoop);
        QVERIFY(take);
        QCOMPARE(take->loopID, takeId);
        QCOMPARE(take->bufs.numSamples, frames);
        for (int32_t i = 0; i < frames; ++i) {
            if (take->bufs.channels[0][i] != left[size_t(i)] || take->bufs.channels[1][i] != -left[size_t(i)])
                QFAIL(qPrintable(QString("sample %1 differs").arg(i)));
        }
        QCOMPARE(int(take->midiEvents.size()), 2);
        QCOMPARE(take->midiEvents[0]->status, 0x90);
        QCOMPARE(take->midiEvents[0]->note, 60);
        QCOMPARE(take->midiEvents[0]->velocity, 100.0f);
        QVERIFY(std::fabs(take->midiEvents[0]->bar - 1.25f) < 1e-4f);
        Loop* play = loopNamed(drums, "Take", Loop::playLoop);
        QVERIFY(play && play->linkedRecordLoop() == take);
        auto* sweep = static_cast<AutomationLoop*>(loopNamed(keys, "Sweep", Loop::automationLoop));
        QVERIFY(sweep && sweep->curves.size() == 1);
        QCOMPARE(int(sweep->curves[0]->points().size()), 3);
        QCOMPARE(sweep->curves[0]->points()[1].x, 0.5);
        QCOMPARE(sweep->curves[0]->points()[1].y, 0.125);
        QCOMPARE(int(w.songInfo.markers.size()), 2);
        QCOMPARE(w.songInfo.markers[0]->markerName, QString("Verse"));
        QCOMPARE(w.songInfo.markers[0]->markerBar, 5.0);
        QCOMPARE(w.songInfo.markers[1]->markerType, int(EventMarker::stopMarker));
        QCOMPARE(w.songInfo.presetListNames[1], QString("Chorus mix"));
        QCOMPARE(int(w.songInfo.presetLists[1].size()), 1);
        QCOMPARE(w.songInfo.presetLists[1][0].name, QString("Keys"));
        QCOMPARE(w.songInfo.presetLists[1][0].volume, 0.5f);
        QCOMPARE(w.chordsViewer->songTitle, QString("Blue Night"));
        QCOMPARE(w.chordsViewer->document.findBlockByNumber(1).text(), QString("Am   F   C   G"));
        QCOMPARE(w.chordsViewer->lineType(1), int(LineChords));
        QVERIFY(!w.songInfo.modified);

        const QString again = session.path("Songs/Again.xml");
        QVERIFY(w.saveSong(again, true, true, true));
        QCOMPARE(documentDifferences(path, again), QStringList());
        float total = -1.0f;
        float largest = -1.0f;
        QCOMPARE(w.compareSongs(again, path, total, largest), 0);
        QCOMPARE(total, 0.0f);
        QCOMPARE(largest, 0.0f);
        QCOMPARE(fileBytes(session.path("Songs/Again/Records/") + takeId + ".wav"),
                 fileBytes(session.path("Songs/Live/Records/") + takeId + ".wav"));
    }

    // A document without settings takes the defaults, whatever the song had before.
    void missingAttributesTakeTheDefaults()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        w.songInfo.setTempo(100.0);
        w.songInfo.setNumerator(3);
        w.songInfo.setMidiPreRecordBars(0.5);
        w.songInfo.computeTempoFromFirstRecordLoop = true;
        w.songInfo.freeTempoLowerLimit = 95.0f;
        QVERIFY(w.openSong(fixture("defaults.xml"), false, false));
        QCOMPARE(w.songInfo.tempo, 120.0);
        QCOMPARE(w.songInfo.numerator, 4);
        QCOMPARE(w.songInfo.denominator, 4);
        QCOMPARE(w.songInfo.midiPreRecordBar, 0.125);
        QVERIFY(!w.songInfo.computeTempoFromFirstRecordLoop);
        QCOMPARE(w.songInfo.freeTempoLowerLimit, 80.0f);
    }

    // Six decimals are written; the free-tempo limit is read back as a whole number.
    void realValuesAndTheFreeTempoLimit()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        w.songInfo.freeTempoLowerLimit = 82.5f;
        const QString path = session.path("Songs/Limit.xml");
        QVERIFY(w.saveSong(path, true, true, false));
        const QByteArray text = fileBytes(path);
        QVERIFY(text.contains("tempo=\"120.000000\""));
        QVERIFY(text.contains("freeTempoLowerLimit=\"82.500000\""));
        QVERIFY(text.contains("numChains=\"0\""));
        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(w.songInfo.freeTempoLowerLimit, 82.0f);
    }

    // Bars that are not finite or lie beyond the song's last bar, in loops, markers, the
    // pre-record window and a section tag of the chord sheet: each such element is left
    // out (the window keeps its default) and logged naming the file, the attribute and the
    // element; the rest of the song loads as written.
    void farBarsAreLeftOut()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.log();
        QVERIFY(w.openSong(fixture("farbars.xml"), false, false));
        const QString log = session.log().join('\n');
        FxChain* chain = chainNamed(w.songChains, "Loops");
        QVERIFY(chain);
        QStringList loops;
        for (const Loop* loop : chain->track->loops)
            loops << loop->loopName + "@" + QString::number(loop->loopStart) + "+" + QString::number(loop->offsetBar);
        QCOMPARE(loops, (QStringList{"Kept@1+0", "Also kept@9+2"}));
        QStringList markers;
        for (const EventMarker* marker : w.songInfo.markers)
            markers << marker->markerName + "@" + QString::number(marker->markerBar);
        markers.sort();
        QCOMPARE(markers, (QStringList{"Back@13", "Intro@1", "Outro@5", "Verse@5"}));
        QCOMPARE(w.songInfo.midiPreRecordBar, 0.125);
        QVERIFY2(w.songInfo.songLength <= Song::maximumBar, qPrintable(QString::number(w.songInfo.songLength)));
        for (const char* refused :
             {"loopStart=\"nan\" of element Loop", "loopEnd=\"inf\" of element Loop",
              "loopStart=\"1e30\" of element Loop", "offsetBar=\"1e30\" of element Loop",
              "midiOffsetBar=\"-1e30\" of element Loop", "markerBar=\"nan\" of element Marker",
              "bar=\"-inf\" of element Marker", "markerBar=\"1e30\" of element Marker",
              "value1=\"1e30\" of element Marker", "midiPreRecordBar=\"1e30\" of element ProjectInfo",
              "section line \"[{1e30}Outro]\""})
            QVERIFY2(log.contains(refused), qPrintable(refused + QString("\n") + log));
        QVERIFY2(log.contains("farbars.xml: attribute loopStart=\"1e30\""), qPrintable(log));
    }

    // A signature that would divide by zero or cannot be drawn keeps 4/4 and is logged.
    void signaturesOutOfRangeKeepFourFour_data()
    {
        QTest::addColumn<QString>("numerator");
        QTest::addColumn<QString>("denominator");
        QTest::newRow("zero numerator") << "0"
                                        << "4";
        QTest::newRow("numerator 33") << "33"
                                      << "4";
        QTest::newRow("zero denominator") << "4"
                                          << "0";
        QTest::newRow("denominator 3") << "4"
                                       << "3";
        QTest::newRow("denominator 64") << "4"
                                        << "64";
    }
    void signaturesOutOfRangeKeepFourFour()
    {
        QFETCH(QString, numerator);
        QFETCH(QString, denominator);
        SongSession session;
        WindowTarno2& w = *session.window;
        w.songInfo.setNumerator(3);
        const QString path = session.path("Signature.xml");
        writeSettingsDocument(path, "numerator=\"" + numerator.toLatin1() + "\" denominator=\"" + denominator.toLatin1()
                                        + "\"");
        session.log();
        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(w.songInfo.numerator, 4);
        QCOMPARE(w.songInfo.denominator, 4);
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains("the time signature " + numerator + "/" + denominator + " cannot be used"),
                 qPrintable(log));
    }

    // Tick counts beyond what the song settings offer take the nearest limit and are
    // logged: a document cannot make the metronome build a loop for each of 200 000 ticks.
    void metronomeTickCountsAreBounded_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("expected");
        QTest::newRow("count-in of 200000") << "nbMetronomeTickBeforeStartPlaying"
                                            << "200000" << 64;
        QTest::newRow("count-on of 200000") << "nbMetronomeTickAfterStartPlaying"
                                            << "200000" << 1200;
        QTest::newRow("record count-in of -5") << "nbMetronomeTickBeforeStartRecording"
                                               << "-5" << 0;
        QTest::newRow("record count-on of 1e9") << "nbMetronomeTickAfterStartRecording"
                                                << "1e9" << 1200;
        QTest::newRow("a count-in within range") << "nbMetronomeTickBeforeStartRecording"
                                                 << "8" << 8;
    }
    void metronomeTickCountsAreBounded()
    {
        QFETCH(QString, attribute);
        QFETCH(QString, written);
        QFETCH(int, expected);
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString path = session.path("Ticks.xml");
        writeSettingsDocument(path, attribute.toLatin1() + "=\"" + written.toLatin1() + "\"");
        session.log();
        QVERIFY(w.openSong(path, false, false));
        const Song& song = w.songInfo;
        const QMap<QString, int> counts{
            {"nbMetronomeTickBeforeStartRecording", song.nbMetronomeTickBeforeStartRecording},
            {"nbMetronomeTickAfterStartRecording", song.nbMetronomeTickAfterStartRecording},
            {"nbMetronomeTickBeforeStartPlaying", song.nbMetronomeTickBeforeStartPlaying},
            {"nbMetronomeTickAfterStartPlaying", song.nbMetronomeTickAfterStartPlaying}};
        for (auto count = counts.begin(); count != counts.end(); ++count)
            QCOMPARE(count.value(), count.key() == attribute ? expected : 0);
        for (const FxChain* metronome : {w.metronomeRecordChain, w.metronomePlayChain}) {
            QVERIFY(metronome && metronome->track);
            QVERIFY(metronome->track->loops.size() <= size_t(4 + Song::maxMetronomeTicksAfter));
        }
        const QString log = session.log().join('\n');
        QCOMPARE(log.contains(attribute + "=\""), QString::number(expected) != written);
    }

    // The comparison of the regression test looks at the record loops and their data
    // only: a result at another tempo (without audio that the tempo scales), in another
    // signature, with other markers or written by an older version is no difference; a
    // loop that starts elsewhere is one.
    void compareSongsLooksAtTheLoopsOnly_data()
    {
        QTest::addColumn<bool>("withLoops");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("errors");
        QTest::newRow("another tempo") << false << QByteArray("tempo=\"120.000000\"")
                                       << QByteArray("tempo=\"97.000000\"") << 0;
        QTest::newRow("an older version") << true << QByteArray("<Cadenzio version=\"" CADENZIO_VERSION_TEXT "\"")
                                          << QByteArray("<Cadenzio version=\"3.2.0\"") << 0;
        QTest::newRow("another signature")
            << true << QByteArray("numerator=\"3\"") << QByteArray("numerator=\"5\"") << 0;
        QTest::newRow("another marker") << true << QByteArray("markerName=\"Verse\"")
                                        << QByteArray("markerName=\"Bridge\"") << 0;
        QTest::newRow("a loop elsewhere")
            << true << QByteArray("loopStart=\"1.000000\"") << QByteArray("loopStart=\"1.500000\"") << 1;
    }
    void compareSongsLooksAtTheLoopsOnly()
    {
        QFETCH(bool, withLoops);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, errors);
        SongSession session;
        WindowTarno2& w = *session.window;
        if (withLoops)
            session.buildRichSong();
        else
            w.songInfo.addMarker("Verse", EventMarker::sectionMarker, 5.0, true);
        const QString reference = session.path("Songs/Reference.xml");
        const QString result = session.path("Songs/Result.xml");
        QVERIFY(w.saveSong(reference, true, false, false));
        QVERIFY(w.saveSong(result, true, false, false));
        QByteArray text = fileBytes(result);
        QVERIFY2(text.contains(from), text.constData());
        text.replace(from, to);
        QFile file(result);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        float total = -1.0f;
        float largest = -1.0f;
        QCOMPARE(w.compareSongs(result, reference, total, largest), errors);
        QCOMPARE(total, 0.0f);
        QCOMPARE(largest, 0.0f);
    }

    // A document older than every version threshold: the note-on velocities take the
    // square root of the chain volume, which is squared; the tempo ends exact; the
    // overlapping unmuted record loops are told.
    void oldDocumentsAreConverted()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        QDir(session.folder.path()).mkpath("Songs/Old/Records");
        QFile::copy(fixture("old.xml"), session.path("Songs/Old.xml"));
        std::vector<MidiEvent*> events;
        auto* on = new MidiEvent;
        on->status = 0x90;
        on->note = 64;
        on->velocity = 100.0f;
        on->bar = 1.5f;
        events.push_back(on);
        double offset = 0.0;
        QVERIFY(MidiFile(events).write(session.path("Songs/Old/Records/0a1.mid").toStdString(), 1.0, offset, 121.3, 4,
                                       4, false));
        delete on;
        session.log();
        QVERIFY(w.openSong(session.path("Songs/Old.xml"), false, false));
        FxChain* drums = chainNamed(w.songChains, "Drums");
        QVERIFY(drums);
        QCOMPARE(drums->Volume, 0.0625f);
        Loop* first = loopNamed(drums, "A", Loop::recordLoop);
        QVERIFY(first && first->midiEvents.size() == 1);
        QCOMPARE(first->midiEvents[0]->velocity, 50.0f);
        QCOMPARE(w.songInfo.tempo, 121.3);
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains("Track Drums: Loop A [1, 3]  is concurrent to loop B [2, 4]"), qPrintable(log));
    }

    // "Drums::Kit" shared as a track loads "./Tracks/Drums.xml"; without it the chain is
    // made from the element and the failure is told; a file part leading out of its
    // folder is never opened.
    void sharedChainsLoadTheirFileOrFallBack_data()
    {
        QTest::addColumn<bool>("withTrackFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedLog");
        QTest::newRow("track file") << true << "Drums::Kit"
                                    << "";
        QTest::newRow("missing file") << false << "Drums::Kit"
                                      << "Failed to open the shared file! [./Tracks/Drums.xml]";
        QTest::newRow("outside the folder") << true << "../Drums::Kit"
                                            << "is not a plain file name";
    }
    void sharedChainsLoadTheirFileOrFallBack()
    {
        QFETCH(bool, withTrackFile);
        QFETCH(QString, name);
        QFETCH(QString, expectedLog);
        SongSession session;
        WindowTarno2& w = *session.window;
        QDir(session.folder.path()).mkpath("Tracks");
        if (withTrackFile) {
            QFile::copy(fixture("Drums.xml"), session.path("Tracks/Drums.xml"));
            QFile::copy(fixture("Drums.xml"), session.path("Drums.xml"));
        }
        QFile file(session.path("Shared.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio version=\"3.10.2\" type=\"Project\">"
                   "<ProjectInfo numChains=\"1\"><ChainInfo Name=\""
                   + name.toUtf8()
                   + "\" sharedAsTrack=\"1\" Volume=\"0.300000\" Active=\"1\"/></ProjectInfo></Cadenzio>\n");
        file.close();
        session.log();
        QVERIFY(w.openSong(session.path("Shared.xml"), false, false));
        QCOMPARE(int(w.songChains.size()), 1);
        FxChain* chain = w.songChains[0];
        QCOMPARE(chain->Name, QString("Kit"));
        const QString log = session.log().join('\n');
        const bool fromFile = expectedLog.isEmpty();
        // The track file's volume is 0.8; the element alone gives 0.3.
        QCOMPARE(chain->Volume, fromFile ? 0.8f : 0.3f);
        if (!fromFile)
            QVERIFY2(log.contains(expectedLog), qPrintable(log));
    }

    // A damaged or truncated document is refused with a log line: the song, its file,
    // the recent projects and the file on disk stay as they were, and the engine runs the
    // song again.
    void damagedDocumentsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?>\n<Cadenzio version=\"3.10.2\" type=\"Pro");
        QTest::newRow("no ProjectInfo") << QByteArray("<Cadenzio version=\"3.10.2\" type=\"Project\"/>");
        QTest::newRow("no numChains") << QByteArray("<Cadenzio><ProjectInfo tempo=\"90\"/></Cadenzio>");
    }
    void damagedDocumentsChangeNothing()
    {
        QFETCH(QByteArray, text);
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString song = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(song, true, true, true));
        const QString damaged = session.path("Songs/Damaged.xml");
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const QStringList recent = w.recentProjects;
        session.log();
        QVERIFY(!w.openSong(damaged, false, false));
        QCOMPARE(w.projectFilePath, song);
        QCOMPARE(w.songInfo.songFilename, song);
        QCOMPARE(w.recentProjects, recent);
        QCOMPARE(int(w.songChains.size()), 2);
        QVERIFY(w.songProcessingEnabled);
        QVERIFY(!w.songIsLoading);
        QCOMPARE(fileBytes(damaged), text);
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains(damaged) && log.contains("was not opened"), qPrintable(log));

        // Open refuses it before the song is closed, even when the song is modified.
        w.songInfo.setModified(true);
        SongAnswers::files = {damaged};
        w.on_actionOpen_triggered();
        QVERIFY(SongAnswers::questions.isEmpty());
        QCOMPARE(int(w.songChains.size()), 2);
        QCOMPARE(w.projectFilePath, song);
        w.songInfo.setModified(false);
    }

    // A document whose loops would need more memory than any machine has (each loop within
    // the longest a loop may be) is refused before anything of it is built: the user is
    // told, and the song, its file and the recent projects stay. Once an absurdly slow
    // tempo ended the program while the first loops were sized.
    void aDocumentTheMachineCannotHoldChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("tempo");
        QTest::addColumn<int>("loopType");
        QTest::addColumn<int>("loops");
        QTest::addColumn<double>("bars");
        QTest::newRow("record loops at 0.000001 BPM") << QByteArray("0.000001") << int(Loop::recordLoop) << 20 << 1.0;
        QTest::newRow("play loops at 0.000001 BPM") << QByteArray("0.000001") << int(Loop::playLoop) << 4000 << 1.0;
        QTest::newRow("long record loops at 120 BPM") << QByteArray("120") << int(Loop::recordLoop) << 2000 << 1000.0;
    }
    void aDocumentTheMachineCannotHoldChangesNothing()
    {
        QFETCH(QByteArray, tempo);
        QFETCH(int, loopType);
        QFETCH(int, loops);
        QFETCH(double, bars);
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString song = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(song, true, true, true));
        const QString huge = session.path("Songs/Huge.xml");
        QVERIFY(writeOneChainSong(huge, tempo, loops, [&](int) {
            return "loopType=\"" + QByteArray::number(loopType) + "\" loopStart=\"1\" loopEnd=\""
                   + QByteArray::number(1.0 + bars) + "\"";
        }));
        const QStringList recent = w.recentProjects;
        session.log();
        QVERIFY(!w.openSong(huge, false, false));
        QCOMPARE(w.projectFilePath, song);
        QCOMPARE(w.songInfo.songFilename, song);
        QCOMPARE(w.songInfo.tempo, 95.5);
        QCOMPARE(w.recentProjects, recent);
        QCOMPARE(int(w.songChains.size()), 2);
        QVERIFY(!w.songIsLoading);
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY2(SongAnswers::messages[0].startsWith("Not enough memory: " + huge + " was not opened"),
                 qPrintable(SongAnswers::messages[0]));
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains(huge) && log.contains("more than the"), qPrintable(log));

        // Open refuses it before the song is closed.
        SongAnswers::files = {huge};
        w.on_actionOpen_triggered();
        QCOMPARE(SongAnswers::messages.size(), 2);
        QCOMPARE(int(w.songChains.size()), 2);
        QCOMPARE(w.projectFilePath, song);
    }

    // A song of no loops at a millionth of a beat a minute would make each of its
    // metronome's one-beat loops gigabytes long: the metronome counts, and it is refused.
    void aSongWhoseMetronomeTheMachineCannotHoldIsRefused()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString slow = session.path("Songs/Slow.xml");
        writeSettingsDocument(slow, "tempo=\"0.000001\"");
        QVERIFY(!w.openSong(slow, false, false));
        QCOMPARE(w.songInfo.tempo, 120.0);
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY2(SongAnswers::messages[0].startsWith("Not enough memory: " + slow + " was not opened"),
                 qPrintable(SongAnswers::messages[0]));
    }

    void aTempoBeyondTheSongSettingsIsTakenAsItsBound_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<double>("taken");
        QTest::newRow("half a beat a minute") << QByteArray("0.5") << 1.0;
        QTest::newRow("2000 BPM") << QByteArray("2000") << 1015.0;
    }

    // A tempo the song settings would not offer is taken as the nearer bound, and the log
    // says so, naming the file; the song still opens.
    void aTempoBeyondTheSongSettingsIsTakenAsItsBound()
    {
        QFETCH(QByteArray, written);
        QFETCH(double, taken);
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString path = session.path("Songs/Tempo.xml");
        writeSettingsDocument(path, "tempo=\"" + written + "\"");
        session.log();
        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(w.songInfo.tempo, taken);
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains(path + ": the tempo " + QString::fromLatin1(written) + " lies outside 1 to 1015 BPM"),
                 qPrintable(log));
    }

    // A command's new record loop asks for no more than the song's memory budget allows: 1000
    // bars at 1 BPM (17 GB) is not made, and the log says which bound it passed.
    void aRecordLoopTheMachineCannotHoldIsNotMade()
    {
        const uint64_t asked = uint64_t(std::numeric_limits<int32_t>::max()) * 2 * sizeof(float);
        if (memoryGrantBytes() >= asked)
            QSKIP("This machine may give one request 17 GB");
        SongSession session;
        WindowTarno2& w = *session.window;
        w.songInfo.setTempo(1.0);
        FxChain* chain = session.addChain("Keys", w.songChains);
        session.log();
        QVERIFY(!w.addRecordLoop("Keys", "Huge", 1.0f, 1001.0f, false, false));
        QVERIFY(chain->track->loops.empty());
        const QString log = session.log().join('\n');
        QVERIFY2(log.contains("The record loop \"Huge\" of bars 1 to 1001 was not made: the song's loops would"),
                 qPrintable(log));
    }

    // A termination signal that comes while a song loads is served: the load stops where
    // it is (logged), and the event loop then hands the signal on.
    void aTerminationSignalStopsALoad()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        const QString path = session.path("Songs/Long.xml");
        constexpr int loops = 5000;
        QVERIFY(writeOneChainSong(path, "120", loops, [](int i) {
            return "loopType=\"4\" loopStart=\"" + QByteArray::number(1 + i) + "\" loopEnd=\""
                   + QByteArray::number(2 + i) + "\"";
        }));
        QObject context;
        int served = 0;
        installTerminationRequestHandler(&context, [&served] { ++served; });
        QCOMPARE(::raise(SIGTERM), 0);
        session.log();
        QVERIFY(w.openSong(path, false, false));
        QCOMPARE(int(w.songChains.size()), 1);
        const int read = int(w.songChains[0]->track->loops.size());
        QVERIFY2(read < loops, qPrintable(QString::number(read)));
        QVERIFY(session.log().join('\n').contains("Loading " + path + " stopped where it was"));
        QCoreApplication::processEvents();
        QCOMPARE(served, 1);
    }

    // What opening asks for counts the metronome's two one-beat click loops, whatever the
    // song's own loops.
    void theMemoryAskedForCountsTheMetronome()
    {
        SongSession session;
        const QString path = session.path("Songs/Clicks.xml");
        writeSettingsDocument(path, "tempo=\"60\"");
        SongDocument document;
        QCOMPARE(document.open(path), SongDocument::State::parsed);
        const double rate = 48000.0;
        const LoopMemoryEstimate estimate = estimateLoopMemory(document, 120.0, rate);
        QCOMPARE(estimate.bytes(), uint64_t(0));
        // Two loops of one second in stereo floats, and their peaks.
        const uint64_t clicks = 2 * uint64_t(rate) * 2 * sizeof(float);
        QVERIFY2(estimate.requestedBytes() >= clicks && estimate.requestedBytes() < clicks * 11 / 10,
                 qPrintable(QString::number(estimate.requestedBytes())));
    }

    // A long load tells how far it has come: the information label counts the loops read
    // of the document's loops as they are built.
    void aLoadShowsItsProgress()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        constexpr int loops = 300;
        const QString many = session.path("Songs/Many.xml");
        QVERIFY(writeOneChainSong(many, "120", loops, [](int i) {
            return "loopType=\"4\" loopStart=\"" + QByteArray::number(1 + i) + "\" loopEnd=\""
                   + QByteArray::number(2 + i) + "\"";
        }));
        // What the label shows each time it is painted.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QLabel* label = w.ui->labelInformation;
        QStringList shown;
        PaintedTexts painted(label, shown);
        QVERIFY(w.openSong(many, false, false));
        QCOMPARE(int(w.songChains.back()->track->loops.size()), loops);
        QVERIFY2(shown.contains("Loading song... 1 of 300 loops"), qPrintable(shown.join('|')));
        QVERIFY(label->text().startsWith("Song loaded: "));
    }

    // A save whose loop data cannot be written keeps the previous document, the flags
    // and the paths, logs why and tells the user who asked for it.
    void aFailedSaveKeepsThePreviousFile()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString path = session.path("Songs/Live.xml");
        QVERIFY(w.saveSong(path, true, true, true));
        const QByteArray before = fileBytes(path);
        QVERIFY(QDir(session.path("Songs/Live/Records")).removeRecursively());
        QFile blocker(session.path("Songs/Live/Records"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        w.songInfo.setTempo(140.0);
        w.songInfo.setModified(true);
        session.log();
        QVERIFY(!w.saveSong(path, true, true, true));
        QCOMPARE(fileBytes(path), before);
        QVERIFY(w.songInfo.modified && w.songInfo.modifiedSinceAutosave);
        QCOMPARE(w.projectFilePath, path);
        QVERIFY(session.log().join('\n').contains("Cannot create the loop data folder"));
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY(SongAnswers::messages[0].startsWith("Save failed: "));
        // An empty path writes nothing and fails.
        QVERIFY(!w.saveSong(QString(), true, true, true));
    }

    // A number typed on the looper view keeps the loop data of a save the user asked
    // for; autosave leaves the typed text alone.
    void theTypedCountOnlyAffectsAskedSaves()
    {
        SongSession session;
        WindowTarno2& w = *session.window;
        session.buildRichSong();
        const QString path = session.path("Songs/Typed.xml");
        w.looperView->typedText = "3";
        QVERIFY(w.saveSong(path, true, true, true));
        QVERIFY(w.looperView->typedText.isEmpty());
        QVERIFY(!QDir(session.path("Songs/Typed/Records")).exists()
                || QDir(session.path("Songs/Typed/Records")).isEmpty(QDir::Files));
        w.looperView->typedText = "3";
        w.autoSave();
        QCOMPARE(w.looperView->typedText, QString("3"));
        QVERIFY(!QDir(session.path("Songs/Typed/Typed/Records")).isEmpty(QDir::Files));
    }
};

CADENZIO_TEST_MAIN(TestSongDocuments)
#include "tst_songdocuments.moc"
