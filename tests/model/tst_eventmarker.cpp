/*
 * Exercises song markers through the model itself: how a type sets colour, priority and name
 * display, how markers are named, sorted, looked up, copied and removed, and how bars become beats
 * and sample positions. Tests that need a song build their own ModelFixture, so nothing carries
 * over from one to the next. Most markers come from the song's addMarker, and the checks then read
 * the marker's fields and the song state that follows from them, such as the length, the current
 * marker and the modified flags. Table-driven tests take their rows from the function of the same
 * name ending in _data.
 */
#include "app/messagelog.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/modelfixture.h"
#include "preferences/colorpalette.h"
#include "script/myscriptengine.h"

#include "testmain.h"

#include <QMutexLocker>

#include <QTextBlock>
#include <QTextDocument>

// Qt Test runs the private slots as tests and calls a slot once per row when a matching _data slot
// exists. A QFETCH must repeat the column's name and exact type. A failed QCOMPARE or QVERIFY
// returns from the slot at once, so later checks in it don't run.
class TestEventMarker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first use of a name stays bare and repeats get a counter from 1 appended directly:
    // Verse, Verse1, Verse2. assignFrom resolves a clash differently, as its own test shows.
    void uniqueNamesWithoutBlank()
    {
        ModelFixture fixture;
        QCOMPARE(fixture.song.addMarker("Verse", EventMarker::sectionMarker, 2.0, true)->markerName, QString("Verse"));
        QCOMPARE(fixture.song.addMarker("Verse", EventMarker::sectionMarker, 4.0, true)->markerName, QString("Verse1"));
        QCOMPARE(fixture.song.addMarker("Verse", EventMarker::sectionMarker, 6.0, true)->markerName, QString("Verse2"));
        QVERIFY(fixture.song.modified && fixture.song.modifiedSinceAutosave);
    }

    // The priorities decide the order of markers on the same bar, lower first, and no two rows
    // share one. A temporary type ranks just ahead of its lasting counterpart: temporary stop 1
    // before stop 2, temporary goto 9 before goto 10.
    void typesColoursAndPriorities_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("priority");
        QTest::addColumn<bool>("showsName");
        QTest::newRow("none") << 0 << "No Type Marker" << 19 << false;
        QTest::newRow("stop") << 2 << "Stop Marker" << 2 << false;
        QTest::newRow("pause") << 4 << "Pause Marker" << 4 << false;
        QTest::newRow("goto") << 8 << "Goto Marker" << 10 << false;
        QTest::newRow("change tempo") << 16 << "Change Tempo Marker" << 11 << false;
        QTest::newRow("temporary goto") << 64 << "Temporary Marker" << 9 << false;
        QTest::newRow("temporary end resume") << 128 << "Temporary Marker" << 13 << false;
        QTest::newRow("jam") << 256 << "Jam Marker" << 14 << false;
        QTest::newRow("section") << 512 << "Section Marker" << 17 << true;
        QTest::newRow("temporary lock loop") << 513 << "Temporary Marker" << 15 << false;
        // The empty palette name makes the test skip the colour check. A lyrics line's colour
        // depends on whether it sits at its own bar, which the document test below covers.
        QTest::newRow("lyrics line") << 1024 << "" << 18 << true;
        QTest::newRow("script") << 2048 << "Script Marker" << 7 << true;
        QTest::newRow("function") << 2049 << "Function Marker" << 8 << true;
        QTest::newRow("temporary script") << 2050 << "Temporary Marker" << 5 << true;
        QTest::newRow("temporary function") << 2051 << "Temporary Marker" << 6 << true;
        QTest::newRow("temporary stop") << 4096 << "Temporary Marker" << 1 << false;
        QTest::newRow("temporary pause") << 8192 << "Temporary Marker" << 3 << false;
        QTest::newRow("temporary section") << 16384 << "Temporary Marker" << 16 << true;
    }
    void typesColoursAndPriorities()
    {
        QFETCH(int, type);
        QFETCH(QString, palette);
        QFETCH(int, priority);
        QFETCH(bool, showsName);
        ModelFixture fixture;
        // Built directly rather than through addMarker, so only the constructor's own handling of
        // the type is checked.
        const EventMarker marker(&fixture.song, "M", type, 3.0);
        QCOMPARE(marker.markerType, type);
        QCOMPARE(marker.priority, priority);
        QCOMPARE(marker.showMarkerName, showsName);
        if (!palette.isEmpty())
            QCOMPARE(marker.color, colorPalette.color(palette));
        // Only the two lasting script types count; 2050 and 2051 show their names as well but take
        // the temporary colour.
        QCOMPARE(marker.isScriptColor, type == 2048 || type == 2049);
    }

    // 32 is not among the types in the table above. The constructor falls back to type 0 with its
    // priority 19 and logs the rejected number next to the one used instead.
    void unknownTypeBecomesNone()
    {
        ModelFixture fixture;
        const EventMarker marker(&fixture.song, "M", 32, 3.0);
        QCOMPARE(marker.markerType, 0);
        QCOMPARE(marker.priority, 19);
        QVERIFY(messageLog().takeAll().contains("EventMarker::setColorMarker type 32 - [0] : Not implemented yet!!!"));
    }

    void inactiveMarkerShowsNoTypeColourButKeepsItsType()
    {
        ModelFixture fixture;
        EventMarker marker(&fixture.song, "M", EventMarker::stopMarker, 3.0);
        marker.active = false;
        // Writing active directly is followed by this call so that the colour is worked out again
        // with the marker off. The type has to survive, or switching the marker back on could not
        // restore its behaviour.
        marker.setColorMarker();
        QCOMPARE(marker.color, colorPalette.color("No Type Marker"));
        QCOMPARE(marker.markerType, int(EventMarker::stopMarker));
        marker.toggleActiveState();
        QVERIFY(marker.active);
        marker.toggleActiveState();
        QVERIFY(!marker.active);
    }

    // The class is a separate number, not a bit taken from the type: 2 and 16 both give 0, 513
    // gives 512, but 4096 gives 4097 and 16384 gives 16385.
    void typeClasses_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("typeClass");
        QTest::newRow("stop") << 2 << 0;
        QTest::newRow("tempo") << 16 << 0;
        QTest::newRow("temporary goto") << 64 << 1;
        QTest::newRow("lock loop") << 513 << 512;
        QTest::newRow("temporary script") << 2050 << 2048;
        QTest::newRow("temporary stop") << 4096 << 4097;
        QTest::newRow("temporary section") << 16384 << 16385;
    }
    void typeClasses()
    {
        QFETCH(int, type);
        QFETCH(int, typeClass);
        QCOMPARE(markerTypeClass(type), typeClass);
    }

    // Active markers sort by bar and then by priority, and inactive ones go last whatever their
    // bar. So bar 2 leads, bar 5 follows as stop (2), pause (4), goto (10), and the switched-off
    // marker on bar 1 ends the list.
    void sortOrder()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* inactive = song.addMarker("off", EventMarker::stopMarker, 1.0, true);
        inactive->active = false;
        EventMarker* goTo = song.addMarker("goto", EventMarker::gotoMarker, 5.0, true);
        EventMarker* pause = song.addMarker("pause", EventMarker::pauseMarker, 5.0, true);
        EventMarker* stop = song.addMarker("stop", EventMarker::stopMarker, 5.0, true);
        EventMarker* early = song.addMarker("early", EventMarker::sectionMarker, 2.0, true);
        {
            const QMutexLocker locker(&engineMutex);
            // Setting active in place tells the song nothing, so the order is reported as changed
            // here, under engineMutex, before the sort is asked for.
            song.markersReordered(); // the first one was switched off in place
        }
        QVERIFY(song.sortMarkersAside());
        const std::vector<EventMarker*> expected{early, stop, pause, goTo, inactive};
        QCOMPARE(song.markers, expected);
        // A null marker orders before a real one, and the reversed call must be false for the
        // comparison to stay a strict ordering.
        QVERIFY(compareMarkers(nullptr, stop));
        QVERIFY(!compareMarkers(stop, nullptr));
    }

    // A new goto points one bar back, but never before bar 1: 9 gives 8, and 1 stays 1. With four
    // beats to the bar, a beat is (bar - 1) * 4, so bar 9 is beat 32 and its destination beat 28.
    void newMarkerDestinationIsTheBarBefore()
    {
        ModelFixture fixture;
        EventMarker* at9 = fixture.song.addMarker("G", EventMarker::gotoMarker, 9.0, true);
        QCOMPARE(at9->value1, 8.0);
        QCOMPARE(at9->destinationBar, 8.0);
        QCOMPARE(at9->destinationBeat, 28.0);
        QCOMPARE(at9->beat, 32.0);
        EventMarker* at1 = fixture.song.addMarker("G", EventMarker::gotoMarker, 1.0, true);
        QCOMPARE(at1->destinationBar, 1.0);
        // The length follows the furthest bar in use, so the later marker on bar 1 leaves it at 9.
        // A destination counts too, which is why moving one to 12 lengthens the song.
        QCOMPARE(fixture.song.songLength, 9.0);
        at1->setDestinationBar(12.0);
        QCOMPARE(fixture.song.songLength, 12.0);
    }

    // addMarker returns null when it refuses, so callers must check the result. Only the tempo
    // type is turned down here; a stop on the same bar is accepted while the song runs.
    void tempoMarkerRefusedWhileRunning()
    {
        ModelFixture fixture;
        fixture.song.running = true;
        QVERIFY(!fixture.song.addMarker("CT", EventMarker::changeTempoMarker, 3.0, true));
        QVERIFY(fixture.song.addMarker("S", EventMarker::stopMarker, 3.0, true));
    }

    void sampleGridPositions()
    {
        ModelFixture fixture;
        EventMarker* marker = fixture.song.addMarker("G", EventMarker::gotoMarker, 3.5, true);
        // Bar 3.5 is beat (3.5 - 1) * 4 = 10, at 24000 ticks per beat. The destination is one bar
        // earlier, at 2.5, hence beat 6.
        QCOMPARE(marker->sampleTick(), int32_t(10 * 24000));
        QCOMPARE(marker->beatOnSampleGrid(), 10.0);
        QCOMPARE(marker->destinationBeatOnSampleGrid(), 6.0);
    }

    // A goto is keyed by the whole part of its destination bar, 3.7 giving 3, while a section uses
    // its own bar, 9.5 giving 9.
    void rulerKey()
    {
        ModelFixture fixture;
        EventMarker* goTo = fixture.song.addMarker("G", EventMarker::gotoMarker, 9.5, true);
        goTo->setDestinationBar(3.7);
        QCOMPARE(markerRulerKey(goTo), 3);
        EventMarker* section = fixture.song.addMarker("S", EventMarker::sectionMarker, 9.5, true);
        QCOMPARE(markerRulerKey(section), 9);
    }

    void lookUpByIdOrName()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* first = song.addMarker("A", EventMarker::sectionMarker, 2.0, true);
        EventMarker* second = song.addMarker("B", EventMarker::sectionMarker, 3.0, true);
        QCOMPARE(song.findMarkerById(second->id), second);
        QCOMPARE(song.findMarkerById("none"), nullptr);
        QCOMPARE(song.findMarkerByIdOrName("B"), second);
        // An earlier marker whose name is the text wins over a later one whose id it is.
        first->markerName = second->id;
        QCOMPARE(song.findMarkerByIdOrName(second->id), first);
    }

    // The copy gets a fresh id and an empty script key, so two markers never answer for one
    // script. Copying also leaves lastCreatedMarker on the source.
    void copyTakesEverythingButIdAndScript()
    {
        ModelFixture fixture;
        EventMarker* source = fixture.song.addMarker("J", EventMarker::jamMarker, 4.0, true);
        source->setValue2(1.0f);
        source->setValue3(1.0f);
        source->setTrackOrScriptFile("First empty loop");
        source->scriptKey = "key";
        const EventMarker copy(*source);
        QCOMPARE(copy.markerName, QString("J"));
        QCOMPARE(copy.markerBar, 4.0);
        QCOMPARE(copy.value2, 1.0);
        QCOMPARE(copy.trackName, QString("First empty loop"));
        QVERIFY(copy.id != source->id);
        QVERIFY(copy.scriptKey.isEmpty());
        QCOMPARE(fixture.context.lastCreatedMarker, source);
        // The key was made up for this test and belongs to no script, so it is cleared before the
        // fixture is torn down.
        source->scriptKey.clear();
    }

    // Unlike the copy constructor, assignFrom carries the id over. The name clash with the source
    // is settled by appending #, not a number.
    void assignFromMakesTheNameUnique()
    {
        ModelFixture fixture;
        EventMarker* source = fixture.song.addMarker("A", EventMarker::sectionMarker, 4.0, true);
        EventMarker* other = fixture.song.addMarker("B", EventMarker::sectionMarker, 5.0, true);
        other->assignFrom(source, {.lock = true, .makeUniqueName = true});
        QCOMPARE(other->markerName, QString("A#"));
        QCOMPARE(other->id, source->id);
    }

    // At its own bar a line needs no bar number, so {7} is dropped. Elsewhere the number is added
    // or replaced, and a second number after the colon is kept in both cases.
    void lyricsLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("lineBar");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at its own bar") << "[{7}Hello]" << 7.0 << 7.0 << "[Hello]";
        QTest::newRow("moved") << "[Hello]" << 12.5 << 7.0 << "[{12.5}Hello]";
        QTest::newRow("moved with a second number") << "[{7:1.5}Hello]" << 12.5 << 7.0 << "[{12.5:1.5}Hello]";
        QTest::newRow("second number at its own bar") << "[{:2}Hello]" << 7.0 << 7.0 << "[{:2}Hello]";
    }
    void lyricsLine()
    {
        QFETCH(QString, line);
        QFETCH(double, bar);
        QFETCH(double, lineBar);
        QFETCH(QString, expected);
        QCOMPARE(lyricsLineWithTag(line, bar, lineBar), expected);
    }

    void lyricsTagIsRewrittenInTheDocument()
    {
        ModelFixture fixture;
        QTextDocument lyrics("first line\n[Hello]\nlast line");
        EventMarker* marker = fixture.song.addMarker("L", EventMarker::lyricsLineMarker, 7.0, true);
        QCOMPARE(marker->value2, 7.0);
        // Blocks count from 0, so this is the [Hello] line. value2 holds the line's own bar, 7,
        // against which markerBar is compared.
        marker->lyricsBlock = lyrics.findBlockByNumber(1);
        marker->markerBar = 12.5;
        marker->refreshTag = true;
        fixture.song.setModified(false);
        // With no marker to insert, the call still handles markers whose refreshTag is set: it
        // rewrites the tag, clears the flag, recolours the marker and marks the song modified,
        // which was reset just above to prove it.
        fixture.song.insertMarkerSorted(nullptr, true);
        QCOMPARE(lyrics.toPlainText(), QString("first line\n[{12.5}Hello]\nlast line"));
        QVERIFY(!marker->refreshTag);
        QVERIFY(fixture.song.modified);
        QCOMPARE(marker->color, QColor(216, 162, 0));
        marker->markerBar = 7.0;
        marker->refreshTag = true;
        fixture.song.insertMarkerSorted(nullptr, true);
        QCOMPARE(lyrics.toPlainText(), QString("first line\n[Hello]\nlast line"));
        QCOMPARE(marker->color, QColor(212, 85, 0));
    }

    // Nothing of the song may point at a marker after it is gone.
    void removingClearsTheSongsReferences()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        EventMarker* marker = song.addMarker("_TemporaryMarker_", EventMarker::temporaryGotoMarker, 3.0, true);
        song.currentMarker = marker;
        song.jamGotoMarker = marker;
        song.removeMarker(marker, true);
        QVERIFY(!song.currentMarker);
        QVERIFY(!song.jamGotoMarker);
        QVERIFY(song.markers.empty());
        QVERIFY(!fixture.context.lastCreatedMarker);
    }

    // The length can shrink as well as grow: once the goto and its destination on bar 10 are gone,
    // the stop on bar 3 is the furthest point left.
    void removingTheLastMarkerRecomputesTheSongEnd()
    {
        ModelFixture fixture;
        Song& song = fixture.song;
        song.addMarker("S", EventMarker::stopMarker, 3.0, true);
        EventMarker* last = song.addMarker("G", EventMarker::gotoMarker, 8.0, true);
        last->setDestinationBar(10.0);
        QCOMPARE(song.songLength, 10.0);
        song.removeMarker(last, true);
        QCOMPARE(song.songLength, 3.0);
    }

    void scriptIsAttachedAndStoppedWithTheMarker()
    {
        ModelFixture fixture;
        EventMarker* marker = fixture.song.addMarker("Run", EventMarker::scriptMarker, 3.0, true);
        marker->setTrackOrScriptFile("./Scripts/start.cdzs");
        marker->setScriptArguments("fast");
        marker->attachScript();
        // A copy of the key, since the marker is gone by the time the last lookup needs it.
        const QString key = marker->scriptKey;
        QVERIFY(scriptEngine.findScript(key));
        // Attaching again must keep the existing script and its key.
        marker->attachScript();
        QCOMPARE(marker->scriptKey, key);
        fixture.song.removeMarker(marker, true);
        // The script's removal is checked only after the engine has worked through its flags.
        scriptEngine.processScriptFlags();
        QVERIFY(!scriptEngine.findScript(key));
    }

    // Bars stay fixed and beats are derived again from the numerator: with 3, bar 3 becomes beat 6
    // and destination bar 2 becomes beat 3. The song's current marker is dropped as well.
    void updateTicksFollowsTheNumerator()
    {
        ModelFixture fixture;
        EventMarker* marker = fixture.song.addMarker("G", EventMarker::gotoMarker, 3.0, true);
        fixture.song.currentMarker = marker;
        fixture.song.numerator = 3;
        marker->updateTicks();
        QCOMPARE(marker->beat, 6.0);
        QCOMPARE(marker->destinationBeat, 3.0);
        QVERIFY(!fixture.song.currentMarker);
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not a header.
CADENZIO_TEST_MAIN(TestEventMarker)
#include "tst_eventmarker.moc"
