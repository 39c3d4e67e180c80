/*
 * Asks the variable store of a main window for values by name and compares the text that comes
 * back with a song built by hand. init() makes a new window with a started engine for each test,
 * and prepareSong() then fills its song, chains, selection and chord sheet directly through their
 * fields. value() is the one way the tests read the store. Since the getters look at the live
 * objects, a test can change a field and ask again, while the transport state is published first.
 */
#include "app/numberfunctions.h"
#include "engine/fxchain.h"
#include "engine/pluginrecord.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/windowtarno2.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopoptions.h"
#include "model/track.h"

#include "testmain.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>

namespace {

Loop* addLoop(FxChain* chain, const QString& name, int type, double start, double end, const QString& color)
{
    Loop* loop = chain->track->addLoop(name, QString::fromStdString(makeUniqueId()), start, end, type,
                                       {.sort = true, .lockEngine = true});
    // Every loop gets a colour of its own, so a colour in an answer can be traced back to the loop
    // it came from.
    loop->useCustomColor = true;
    loop->customColor = QColor(color);
    return loop;
}

} // namespace

// A song prepared so that each built-in variable has something to report: three chains
// (two with loops, one empty), three sections, a selection, typed text, a chord sheet.
class TestBuiltInVariables : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    // These are filled by prepareSong() and null before its first call. cleanup() does not reset
    // them, so a test may use them only after its own prepareSong(): until then they can still
    // point into the window of an earlier test.
    Loop* riff = nullptr;
    Loop* playRiff = nullptr;
    Loop* pads = nullptr;
    EventMarker* chorus = nullptr;

    // The optional flag tells whether the name is known. The text alone cannot, because known
    // variables also answer with an empty text or "0".
    QString value(const QByteArray& name, bool* found = nullptr) const
    {
        return window->variableStore.getValue(name, found);
    }

    // The place in songChains gives the number a variable is asked with: the first chain added
    // answers to trackName1, the second to trackName2.
    FxChain* addChain(const QString& name)
    {
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->Name = name;
        window->songChains.push_back(chain);
        return chain;
    }

    void prepareSong()
    {
        Song& song = window->songInfo;
        FxChain* bass = addChain("Bass");
        // Riff covers bars 1 to 3, Riff again 3 to 5 and Pads 2 to 4. At bar 2 the play position
        // is thus inside Riff and exactly at the start of Pads, so the colours of both are
        // reported, while the chain Empty has none to give.
        riff = addLoop(bass, "Riff", Loop::recordLoop, 1.0, 3.0, "#102030");
        playRiff = addLoop(bass, "Riff again", Loop::playLoop, 3.0, 5.0, "#405060");
        FxChain* keys = addChain("Keys");
        pads = addLoop(keys, "Pads", Loop::recordLoop, 2.0, 4.0, "#708090");
        keys->chainColor = "ff0000";
        keys->nameColor = QColor("#00ff00");
        // The level is negative, and trackLevel2 is expected as 0.5: the sign does not reach the
        // answer.
        keys->level = -0.5f;
        keys->peakLevel = 0.75f;
        addChain("Empty");
        song.tick = 4.0; // bar 2
        // Bars count from 1 and hold four ticks in 4/4: 6 / 4 + 1 gives start bar 2.5.
        song.startTick = 6.0;
        song.mainVolume = 0.5;
        song.recordArmed = true;
        song.songName = "Live set";
        song.songFilename = "/songs/Live.xml";
        song.loopUsedForJam = pads;
        song.presetListNames[0] = "Verse pads";

        // Every marker goes into the song and, by the same pointer, into sectionMarkers, in rising
        // bar order. The bar 100.1 has no exact binary value, so through single precision it reads
        // 100.099998, where double precision prints 100.100000.
        for (auto [name, bar] : {std::pair{"Intro", 1.0}, std::pair{"Verse", 2.0}, std::pair{"Chorus", 100.1}})
            window->sectionMarkers.push_back(song.addMarker(name, EventMarker::sectionMarker, bar, true));
        chorus = window->sectionMarkers.back();
        chorus->selected = true;
        window->nextSection = 3;

        window->lastCreatedLoop = pads;
        window->lastCreatedRecordLoop = riff;
        window->lastCreatedPlayLoop = playRiff;
        window->lastCreatedMarker = chorus;
        // Selection order counts, not song order: Pads comes first, so selectedLoopName and
        // selectedLoopID1 describe it although Riff is loop 1 of the song.
        window->looperView->selectedLoops = {pads, riff};
        window->looperView->selectedChain = keys;
        // Split at the semicolons outside quotes, this gives three arguments: 4, then "a;b" with
        // its quotes, and x. A fourth is asked for too and is empty.
        window->looperView->typedText = "4;\"a;b\";x";
        window->looperView->editingCurveID = "curve-7";

        auto* record = new PluginRecord;
        record->name = "Gain";
        window->pluginCatalogue.records.push_back(record);

        // Two chords at bars 1 and 3.25, then a lyric line of its own after them.
        ChordsViewer* viewer = window->chordsViewer;
        viewer->barBetweenChords = 2.25;
        // Five lines are added but nbSongLines is expected as 6: songLine6 answers with an empty
        // text, and only songLine7 lies beyond the end and gives "0".
        viewer->addSongLine("My song", LineTitle);
        viewer->addSongLine("Me", LineAuthor);
        viewer->addSongLine("Am      G7", LineChords);
        viewer->addSongLine("a note", LineComment);
        viewer->addSongLine("Hello world", LineLyrics);
        viewer->refreshDocument();

        window->cpuLoad = 12.5f;
        window->cpuMaxLoad = 40.0f;
        window->autoSavePeriod = 2.5f;
        window->testFailed = true;
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each data row too, so a row never sees what another has prepared.
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
    }
    void cleanup()
    {
        // The section list holds the same marker pointers as the song, so it is emptied while the
        // markers still exist and keeps none of them during the window's destruction.
        window->sectionMarkers.clear();
        window.reset();
    }

    // The three stored values and the transport state are there at once; 66 plain getters
    // and 22 indexed families answer.
    void theWindowRegistersEveryVariable()
    {
        QCOMPARE(value("tempo"), QString("120.000000"));
        QCOMPARE(value("topNumber"), QString("4"));
        QCOMPARE(value("bottomNumber"), QString("4"));
        QCOMPARE(value("isPlaying"), QString("0"));
        QCOMPARE(value("isRecording"), QString("0"));
        QCOMPARE(value("isPaused"), QString("0"));
        const QList<QByteArray> families{
            "userArg",      "loopColorAtPlayHead", "loopID",     "selectedLoopID", "lyricText",
            "lyricBar",     "chordName",           "chordBar",   "songLine",       "songLineType",
            "trackName",    "pluginName",          "trackColor", "trackNameColor", "trackID",
            "trackLevel",   "trackPeakLevel",      "presetName", "markerID",       "sectionName",
            "sectionStart", "sectionEnd"};
        for (const QByteArray& family : families) {
            // Starts false, so the lookup has to set it. The text of the answer is not looked at,
            // since a song without content has no first loop, track or section to report.
            bool found = false;
            value(family + "1", &found);
            QVERIFY2(found, family.constData());
        }
        // Starts true this time, so an unknown name passes only when the lookup clears the flag.
        bool found = true;
        value("noSuchVariable", &found);
        QVERIFY(!found);
    }

    void valuesOfAPreparedSong_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* expected) {
            QTest::newRow(name) << QByteArray(name) << QString::fromUtf8(expected);
        };
        row("songTick", "4.000000");
        row("songBar", "2.000000");
        row("songStartTick", "6.000000");
        row("songStartBar", "2.500000");
        row("mainVolume", "0.500000");
        row("isInJamMode", "1");
        row("isArmedForRecording", "1");
        row("isArmedForFreeTempoRecording", "0");
        row("maxCpuUsage", "40.000000");
        row("cpuUsage", "12.500000");
        row("autoSavePeriod", "2.500000");
        row("selectedLoopName", "Pads");
        row("selectedLoopStart", "2.000000");
        row("selectedLoopEnd", "4.000000");
        row("selectedLoopType", "Record");
        row("selectedLoopTrack", "Keys");
        row("editingCurveID", "curve-7");
        row("lastCreatedLoopColor", "#708090");
        row("lastCreatedRecordLoopColor", "#102030");
        row("lastCreatedPlayLoopColor", "#405060");
        row("selectedTrack", "Keys");
        row("selectedChain", "Keys");
        row("nbUserArgs", "3");
        row("nbLoops", "3");
        row("nbPlugins", "1");
        row("nbSelectedLoops", "2");
        row("nbOfSelectedLoops", "2");
        row("songName", "Live set");
        row("songTitle", "My song");
        row("songAuthor", "Me");
        row("songFilename", "/songs/Live.xml");
        row("nbLyrics", "1");
        row("nbChords", "2");
        row("nbSongLines", "6");
        row("nbTracks", "3");
        row("nbMarkers", "3");
        row("nbSections", "3");
        row("_testFailed_", "1");
        row("currentSection", "2");
        row("nextSection", "3");
        row("currentSectionName", "Verse");
        row("currentSectionStart", "2.000000");
        row("currentSectionEnd", "100.100000");
        row("selectedSectionName", "Chorus");
        // Through single precision.
        row("selectedSectionStart", "100.099998");
        row("selectedSectionEnd", "100.099998");
        row("userArg1", "4");
        row("userArg2", "\"a;b\"");
        row("userArg3", "x");
        row("userArg4", "");
        row("loopColorAtPlayHead1", "#102030");
        row("loopColorAtPlayHead2", "#708090");
        row("loopColorAtPlayHead3", "0");
        row("loopColorAtPlayHeadList", "#102030;#708090;#00000");
        // Numbers past the end do not all answer alike: loopID4 and trackName4 give "0", userArg4
        // and selectedLoopID3 an empty text. A caller that looks for the end of a family has to
        // know which of the two it gives.
        row("loopID4", "0");
        row("selectedLoopID3", "");
        row("lyricText1", "Hello world");
        row("lyricText2", "");
        row("lyricBar1", "5.5");
        row("lyricBar2", "");
        row("chordName2", "G7");
        row("chordName3", "0");
        row("chordBar2", "3.25");
        row("songLine5", "Hello world");
        row("songLine6", "");
        row("songLine7", "0");
        row("songLineType2", "2");
        row("songLineType1", "1");
        row("trackName1", "Bass");
        row("trackName0", "0");
        row("trackName4", "0");
        row("pluginName1", "Gain");
        row("pluginName2", "0");
        row("trackNameList", "Bass;Keys;Empty");
        row("visibleTrackNameList", "Bass;Keys;Empty");
        row("visibleTrackNoList", "1;2;3");
        // The chain keeps its colour as ff0000 and the answer puts a # before it. Bass is given no
        // colour by prepareSong(), so it reports #191919.
        row("trackColor2", "#ff0000");
        row("trackColor1", "#191919");
        row("trackColorList", "#191919;#ff0000;#191919");
        row("trackHasRecordLoopList", "1;1;0");
        row("trackNameColor2", "#00ff00");
        row("trackNameColorList", "#ffffff;#00ff00;#ffffff");
        row("trackLevel2", "0.5");
        row("trackPeakLevel2", "0.75");
        row("trackLevel5", "0");
        row("presetName1", "Verse pads");
        row("presetName2", "B");
        row("presetName5", "");
        row("markerID4", "0");
        row("sectionName2", "Verse");
        row("sectionName4", "0");
        row("sectionNameList", "Intro;Verse;Chorus");
        row("sectionStart3", "100.1");
        row("sectionStartList", "1.000000;2.000000;100.100000");
        row("sectionEnd1", "2");
        row("sectionEnd3", "100.1");
        row("sectionEndList", "2.000000;100.100000;101.100000");
    }
    void valuesOfAPreparedSong()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        prepareSong();
        QCOMPARE(value(name), expected);
    }

    // Identifiers and clocks are made when the song is, so they are compared with the
    // objects themselves.
    void identifiersAndClocks()
    {
        prepareSong();
        QCOMPARE(value("selectedLoopID"), pads->loopID);
        QCOMPARE(value("selectedLoopID1"), pads->loopID);
        QCOMPARE(value("selectedLoopID2"), riff->loopID);
        QCOMPARE(value("lastCreatedLoopID"), pads->loopID);
        QCOMPARE(value("lastCreatedRecordLoopID"), riff->loopID);
        QCOMPARE(value("lastCreatedPlayLoopID"), playRiff->loopID);
        QCOMPARE(value("lastCreatedMarkerID"), chorus->id);
        // Loops are numbered through the chains in order: Bass has loops 1 and 2, so the first
        // loop of Keys is 3.
        QCOMPARE(value("loopID1"), riff->loopID);
        QCOMPARE(value("loopID2"), playRiff->loopID);
        QCOMPARE(value("loopID3"), pads->loopID);
        QCOMPARE(value("trackID2"), window->songChains[1]->track->trackId);
        QCOMPARE(value("markerID3"), window->songInfo.markers[2]->id);
        QCOMPARE(value("currentThreadId"), QString::number(quintptr(QThread::currentThreadId())));
        // Clock values change from one call to the next, so only the form is checked: digits, a
        // point and six decimals.
        const QRegularExpression real("^\\d+\\.\\d{6}$");
        QVERIFY(real.match(value("sysTime")).hasMatch());
        QVERIFY(real.match(value("songTime")).hasMatch());
        QVERIFY(QRegularExpression("^\\d+$").match(value("realSysTime")).hasMatch());
        QVERIFY(QRegularExpression("^\\d+$").match(value("lastProcessExitCode")).hasMatch());
    }

    void theSelectedLoopTypeNamesEachType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("record") << int(Loop::recordLoop) << "Record";
        QTest::newRow("play") << int(Loop::playLoop) << "Play";
        QTest::newRow("automation") << int(Loop::automationLoop) << "Automation";
        QTest::newRow("other") << 5 << "0";
    }
    void theSelectedLoopTypeNamesEachType()
    {
        QFETCH(int, type);
        QFETCH(QString, expected);
        prepareSong();
        const int ownType = pads->loopType;
        pads->loopType = type;
        const QString text = value("selectedLoopType");
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and the loop would go into cleanup() with a foreign type.
        pads->loopType = ownType;
        QCOMPARE(text, expected);
    }

    // A song without chains: every list is empty and every per-chain getter says "0".
    void aSongWithoutChains_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        for (const char* list :
             {"trackNameList", "visibleTrackNameList", "visibleTrackNoList", "trackColorList", "trackHasRecordLoopList",
              "trackNameColorList", "loopColorAtPlayHeadList", "sectionNameList", "sectionStartList", "sectionEndList"})
            QTest::newRow(list) << QByteArray(list) << QString();
        QTest::newRow("nbTracks") << QByteArray("nbTracks") << "0";
        QTest::newRow("trackName1") << QByteArray("trackName1") << "0";
        QTest::newRow("trackID1") << QByteArray("trackID1") << "0";
        QTest::newRow("loopColorAtPlayHead1") << QByteArray("loopColorAtPlayHead1") << "0";
        QTest::newRow("selectedLoopID") << QByteArray("selectedLoopID") << "0";
        QTest::newRow("selectedLoopType") << QByteArray("selectedLoopType") << "0";
        QTest::newRow("selectedTrack") << QByteArray("selectedTrack") << "0";
        QTest::newRow("lastCreatedLoopID") << QByteArray("lastCreatedLoopID") << "0";
        QTest::newRow("currentSection") << QByteArray("currentSection") << "0";
        QTest::newRow("currentSectionName") << QByteArray("currentSectionName") << "";
        // With nothing to report the bar positions keep their six decimals, while
        // currentSectionName is empty and currentSection is "0", so the answer for nothing differs
        // by variable.
        QTest::newRow("currentSectionStart") << QByteArray("currentSectionStart") << "0.000000";
        QTest::newRow("selectedSectionStart") << QByteArray("selectedSectionStart") << "0.000000";
        QTest::newRow("selectedSectionEnd") << QByteArray("selectedSectionEnd") << "0.000000";
    }
    void aSongWithoutChains()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        QCOMPARE(value(name), expected);
    }

    void withoutChordsViewerTitleAndAuthorAreEmpty()
    {
        prepareSong();
        ChordsViewer* viewer = window->chordsViewer;
        // The window goes without its viewer only while the three values are read. The pointer is
        // restored before the comparisons, since a failing one returns at once and would leave
        // cleanup() with a window lacking it.
        window->chordsViewer = nullptr;
        const QString title = value("songTitle");
        const QString author = value("songAuthor");
        const QString lines = value("nbSongLines");
        window->chordsViewer = viewer;
        QCOMPARE(title, QString());
        QCOMPARE(author, QString());
        QCOMPARE(lines, QString("0"));
    }

    // Getters read the song as it is now, not as it was when they were registered.
    void gettersFollowTheSong()
    {
        // Tick 0 is bar 1; tick 10 below gives 10 / 4 + 1 = 3.5, with no refresh in between.
        QCOMPARE(value("songBar"), QString("1.000000"));
        window->songInfo.tick = 10.0;
        QCOMPARE(value("songBar"), QString("3.500000"));
        window->songInfo.paused = true;
        window->songInfo.pausedWhileRecording = true;
        // The transport state is published by this call before it is asked for, while songBar
        // needed only the changed field. A pause during recording is expected as recording and
        // paused, but not as playing.
        window->publishTransportState();
        QCOMPARE(value("isRecording"), QString("1"));
        QCOMPARE(value("isPlaying"), QString("0"));
        QCOMPARE(value("isPaused"), QString("1"));
    }
};

CADENZIO_TEST_MAIN(TestBuiltInVariables)
#include "tst_builtinvariables.moc"
