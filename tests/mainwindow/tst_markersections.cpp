// The window's markers and sections: markers at the play position with their dialog and
// undo record, deletion by type out of the song, the section list and the view's
// selection, section jumps while stopped and while playing, the bank arithmetic of
// jumpToSection, and the next-bar command.
#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"

#include "nulldriverwindow.h"
#include "testmain.h"

#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>

namespace {

// The marker dialog answered by the test.
class MarkerWindow : public WindowTarno2 {
public:
    using WindowTarno2::WindowTarno2;
    // No block may call this class's functions once it goes.
    ~MarkerWindow() override { stopEngine(); }
    // Takes the place of the modal dialog, so a test runs without a user. The marker is left
    // untouched, so its name and bar stay as the command set them before asking.
    bool editNewMarker(EventMarker*) override
    {
        ++dialogsShown;
        return acceptDialog;
    }
    // False plays a user who cancels. It is read at the moment of the call, so a test sets it
    // before the command.
    bool acceptDialog = true;
    // Tells a command that gave up before asking (0) from one that asked and was refused (1).
    int dialogsShown = 0;
};

// Gives a window with its engine started, or null when the port file could not be made; init()
// checks for the null.
std::unique_ptr<MarkerWindow> makeMarkerWindow(const QString& folder)
{
    // The port file goes into the folder first, because the window is then built on that same
    // folder.
    if (!makeNullDriverPortFile(folder))
        return nullptr;
    auto window = std::make_unique<MarkerWindow>(qApp, folder);
    window->startEngine();
    return window;
}

// Counts in the song's own list, not in the window's section list, so it also sees types that are
// not sections.
int countOfType(const Song& song, int type)
{
    return int(std::count_if(song.markers.begin(), song.markers.end(),
                             [type](const EventMarker* marker) { return marker->markerType == type; }));
}

// The first in list order, or null if there is none. Callers check the pointer or the count before
// they read through it.
EventMarker* firstOfType(const Song& song, int type)
{
    for (EventMarker* marker : song.markers) {
        if (marker->markerType == type)
            return marker;
    }
    return nullptr;
}

} // namespace

// Each test row runs on a window and folder of its own, made by init() and dropped by cleanup(),
// so markers, selection and pending jumps do not leak from one row to the next.
class TestMarkerSections : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so that it is also destroyed after it.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MarkerWindow> window;

    // Refers into the current window, so it holds only between init() and cleanup().
    Song& song() { return window->songInfo; }

    // Bars count from 1 and may be fractional. With four beats to a bar, bar 5 lies at tick (5 -
    // 1) * 4 = 16.
    EventMarker* addMarker(const QString& name, double bar, int type = EventMarker::sectionMarker)
    {
        return song().addMarker(name, type, bar, true);
    }

    // Sets both ticks to the same beat. A test that needs them apart writes startTick again
    // afterwards.
    void setPosition(double beats, bool running)
    {
        // The three fields change under one lock, so that a holder of engineMutex finds them
        // either all old or all new.
        const QMutexLocker locker(&engineMutex);
        song().tick = beats;
        song().startTick = beats;
        song().running = running;
    }

private Q_SLOTS:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeMarkerWindow(folder->path());
        QVERIFY(window);
        // The play head stays where the test puts it.
        window->asioDeviceManager.stopDriver();
        // The expected ticks and bars below count on four beats to a bar; tests of other time
        // signatures set their own numerator.
        song().numerator = 4;
    }

    void cleanup()
    {
        // The song is put to rest before the window goes down.
        setPosition(0.0, false);
        // The window goes before the folder it was built on.
        window.reset();
        folder.reset();
    }

    // --- Markers at the play position ---

    void sectionMarkerTakesThePlayPosition_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("startTick");
        QTest::addColumn<double>("bar");
        // 5.5 / 4 + 1 = 2.375: the marker is not snapped to a bar start.
        QTest::newRow("stopped mid-bar") << false << 5.5 << 5.5 << 2.375;
        // The start tick gives 8 / 4 + 1 = 3; the running tick would give 13 / 4 + 1 = 4.25, so
        // the row shows which of the two is used.
        QTest::newRow("running: the start tick") << true << 13.0 << 8.0 << 3.0;
    }

    void sectionMarkerTakesThePlayPosition()
    {
        QFETCH(bool, running);
        QFETCH(double, tick);
        QFETCH(double, startTick);
        QFETCH(double, bar);
        setPosition(tick, running);
        {
            // setPosition() has just made startTick equal to tick, so the row's own value has to
            // come after it.
            const QMutexLocker locker(&engineMutex);
            song().startTick = startTick;
        }
        const size_t undoBefore = song().undoList.size();
        window->addSectionMarker();
        EventMarker* marker = firstOfType(song(), EventMarker::sectionMarker);
        QVERIFY(marker);
        QCOMPARE(marker->markerBar, bar);
        // One marker makes exactly one undo record.
        QCOMPARE(song().undoList.size(), undoBefore + 1);
    }

    void cancellingTheDialogLeavesNoMarker()
    {
        window->acceptDialog = false;
        // Starts from another mode, so that the select mode found below must come from the
        // command, cancelled or not.
        window->looperView->MouseMode(playMode);
        const size_t undoBefore = song().undoList.size();
        setPosition(8.0, false);
        window->addScriptMarker("intro.qs", "1;2");
        QCOMPARE(window->dialogsShown, 1);
        QVERIFY(song().markers.empty());
        QCOMPARE(song().undoList.size(), undoBefore);
        QCOMPARE(window->looperView->mouseMode, int(selectMode));
        // The menu action asks through the same dialog and must respect the refusal too.
        window->on_actionAdd_marker_triggered();
        QVERIFY(song().markers.empty());
    }

    void scriptMarkerKeepsItsScript()
    {
        setPosition(4.0, false);
        window->addScriptMarker("intro.qs", "1;2");
        EventMarker* marker = firstOfType(song(), EventMarker::scriptMarker);
        QVERIFY(marker);
        // The name comes from the command, since the test's dialog edits nothing. The script's
        // file name is kept in trackName.
        QCOMPARE(marker->markerName, QString("Script"));
        QCOMPARE(marker->trackName, QString("intro.qs"));
        QCOMPARE(marker->markerBar, 2.0);
    }

    void zeroNumeratorMakesNoMarker()
    {
        // A bar position is the tick divided by the numerator, so with zero there is none to
        // compute. The command must give up before the dialog opens.
        song().numerator = 0;
        window->addSectionMarker();
        QCOMPARE(window->dialogsShown, 0);
        QVERIFY(song().markers.empty());
        // The loop lives on the stack and is only handed to the call; it does not join a track.
        Loop loop(&song(), nullptr);
        loop.loopEnd = 3.0;
        QVERIFY(!window->addTemporaryEndResumeMarker(&loop, true));
    }

    // The jam's temporary goto runs from the loop's end back to its start, or across the
    // whole selection the loop is part of.
    void temporaryGotoSpansTheSelection_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("destination");
        // Alone, the marker sits at the loop's end, 5, and leads back to its start, 3.
        QTest::newRow("loop alone") << false << 5.0 << 3.0;
        // With the other loop, 2 to 9, the latest end and the earliest start count: from 9 back to
        // 2.
        QTest::newRow("loop in a selection") << true << 9.0 << 2.0;
    }
    void temporaryGotoSpansTheSelection()
    {
        QFETCH(bool, selected);
        Loop loop(&song(), nullptr);
        loop.loopStart = 3.0;
        loop.loopEnd = 5.0;
        Loop other(&song(), nullptr);
        other.loopStart = 2.0;
        other.loopEnd = 9.0;
        if (selected)
            window->looperView->selectedLoops = {&loop, &other};
        EventMarker* marker = window->addTemporaryGotoMarker("_TemporaryMarker_", &loop, true);
        // The selection points at loops on this stack frame. It is emptied before the first check,
        // because a failing QVERIFY returns at once and would leave dangling pointers in the view.
        window->looperView->selectedLoops.clear();
        QVERIFY(marker);
        QCOMPARE(marker->markerType, int(EventMarker::temporaryGotoMarker));
        QTEST(marker->markerBar, "bar");
        QTEST(marker->destinationBar, "destination");
        QVERIFY(std::find(song().markers.begin(), song().markers.end(), marker) != song().markers.end());
        // Without a loop there is no span, so no marker is made.
        QVERIFY(!window->addTemporaryGotoMarker("_TemporaryMarker_", nullptr, true));
    }

    // --- Deleting by type ---

    void deleteMarkersTakesOnlyTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("sectionsLeft");
        // Type 0 stands for every type.
        QTest::newRow("all") << 0 << 4 << 0;
        // Both section markers go; the lyrics line stays in the section list, hence 1 left.
        QTest::newRow("sections only") << int(EventMarker::sectionMarker) << 2 << 1;
        // The stop marker is not in the section list, so that list keeps its 3 entries.
        QTest::newRow("stops only") << int(EventMarker::stopMarker) << 1 << 3;
    }

    void deleteMarkersTakesOnlyTheType()
    {
        QFETCH(int, type);
        QFETCH(int, deleted);
        QFETCH(int, sectionsLeft);
        EventMarker* verse = addMarker("Verse", 1.0);
        addMarker("Chorus", 5.0);
        addMarker("Line", 9.0, EventMarker::lyricsLineMarker);
        addMarker("Stop", 12.0, EventMarker::stopMarker);
        window->updateSongStructureView(false);
        // Verse, Chorus and the lyrics line: the list takes lyrics lines as well as sections.
        QCOMPARE(window->sectionMarkers.size(), size_t(3));
        // The view's selection and a pending jump point at what may go.
        window->looperView->selectedMarkers = {verse};
        window->looperView->hoveredMarker = verse;
        // The pending jump aims at Chorus, in bar 5. It is dropped in every row, even when only
        // the stop marker goes and Chorus remains.
        window->pendingSectionBar = 5.0f;
        window->nextSection = 2;
        QCOMPARE(int(window->deleteMarkers(true, type)), deleted);
        QCOMPARE(int(song().markers.size()), 4 - deleted);
        QCOMPARE(int(window->sectionMarkers.size()), sectionsLeft);
        // Verse is a section marker, so the "stops only" row must leave it selected and hovered.
        const bool verseGone = type == 0 || type == EventMarker::sectionMarker;
        QCOMPARE(window->looperView->selectedMarkers.empty(), verseGone);
        QCOMPARE(window->looperView->hoveredMarker == nullptr, verseGone);
        QCOMPARE(window->pendingSectionBar, 0.0f);
        QCOMPARE(window->nextSection, 0);
        QVERIFY(window->structureUpdateRequested);
    }

    // Markers a stop retired leave the view's selection before the GUI timer frees them.
    void retiredMarkersLeaveTheView()
    {
        EventMarker* temporary = addMarker("Temp", 3.0, EventMarker::temporaryGotoMarker);
        window->looperView->selectedMarkers = {temporary};
        {
            // The marker leaves the song under engineMutex, but its memory is released later by
            // deleteRetiredMarkers(). Until then the selection still points at it.
            const QMutexLocker locker(&engineMutex);
            window->deleteMarkersOfType(EventMarker::temporaryGotoMarker, false);
        }
        QVERIFY(song().markers.empty());
        // The return value is the number of markers freed.
        QCOMPARE(window->deleteRetiredMarkers(), 1);
        QVERIFY(window->looperView->selectedMarkers.empty());
    }

    // --- The selected section ---

    void selectedSectionGetters()
    {
        addMarker("Intro", 1.0);
        addMarker("Verse", 5.0);
        addMarker("Chorus", 9.0);
        bool found = false;
        // The getters work on the window's section list, which is not built yet although the song
        // already has its markers.
        QCOMPARE(window->getSelectedSectionNum(found, false), -1);
        QVERIFY(!found);
        window->updateSongStructureView(false);
        window->sectionMarkers[1]->selected = true;
        QCOMPARE(window->getSelectedSectionName(found, false), QString("Verse"));
        QVERIFY(found);
        QCOMPARE(window->getSelectedSectionStart(found, false), 5.0f);
        // The number is an index from 0, so the second section gives 1.
        QCOMPARE(window->getSelectedSectionNum(found, false), 1);
        // A section ends where the next one starts: Verse runs from bar 5 to Chorus in bar 9.
        QCOMPARE(window->getSelectedSectionEnd(found, false), 9.0f);
    }

    // --- Section jumps ---

    void jumpWhileStoppedMovesThePlayHead()
    {
        addMarker("Intro", 1.0);
        addMarker("Verse", 5.0);
        window->updateSongStructureView(false);
        window->jumpToSection(1);
        // Verse starts in bar 5, so (5 - 1) * 4 = 16. While stopped the jump is done at once, with
        // no goto marker and nothing pending.
        QCOMPARE(song().tick, 16.0);
        QCOMPARE(countOfType(song(), EventMarker::temporaryGotoMarker), 0);
        QCOMPARE(window->pendingSectionBar, 0.0f);
    }

    void jumpWhilePlayingWaitsForTheSectionEnd_data()
    {
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("loopEnd");
        QTest::addColumn<double>("from");
        // Tick 4 is bar 2, inside Intro, which ends where Verse starts in bar 5.
        QTest::newRow("at the next section") << 4.0 << 0.0 << 5.0;
        // Tick 40 is bar 11, past Chorus in bar 9, so the loop's end in bar 14 closes the section.
        QTest::newRow("after the last section: the last loop end") << 40.0 << 14.0 << 14.0;
        // Tick 41 is bar 11.25, so the next bar start is 12.
        QTest::newRow("no section or loop after: the next bar") << 41.0 << 0.0 << 12.0;
    }

    void jumpWhilePlayingWaitsForTheSectionEnd()
    {
        QFETCH(double, tick);
        QFETCH(double, loopEnd);
        QFETCH(double, from);
        addMarker("Intro", 1.0);
        addMarker("Verse", 5.0);
        addMarker("Chorus", 9.0);
        std::unique_ptr<FxChain> chain;
        // The chain belongs to this test; the window gets only a bare pointer to it.
        if (loopEnd > 0.0) {
            chain = std::make_unique<FxChain>(window.get(), nullptr);
            chain->track->addLoop("Loop", "L1", 1.0, loopEnd, Loop::recordLoop, {.sort = true, .lockEngine = true});
            const QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain.get());
        }
        window->updateSongStructureView(false);
        setPosition(tick, true);
        window->jumpToSection(0);
        {
            // The pointer is taken out before the checks, since one that fails returns at once and
            // destroys the chain.
            const QMutexLocker locker(&engineMutex);
            window->songChains.clear();
        }
        QCOMPARE(countOfType(song(), EventMarker::temporaryGotoMarker), 1);
        const EventMarker* jump = firstOfType(song(), EventMarker::temporaryGotoMarker);
        QCOMPARE(jump->markerName, QString("GoToOnce"));
        QCOMPARE(jump->markerBar, from);
        QCOMPARE(float(jump->destinationBar), 1.0f);
        QCOMPARE(window->pendingSectionBar, 1.0f);
        // The play head itself has not moved; only the goto marker and the pending bar tell of the
        // jump.
        QCOMPARE(song().tick, tick);
    }

    // A second jump replaces the first one's marker.
    void laterJumpReplacesThePendingOne()
    {
        addMarker("Intro", 1.0);
        addMarker("Verse", 5.0);
        addMarker("Chorus", 9.0);
        window->updateSongStructureView(false);
        // Tick 2 is inside Intro, so neither jump is carried out before the other is asked for.
        setPosition(2.0, true);
        window->jumpToSection(2);
        window->jumpToSection(1);
        QCOMPARE(countOfType(song(), EventMarker::temporaryGotoMarker), 1);
        QCOMPARE(float(firstOfType(song(), EventMarker::temporaryGotoMarker)->destinationBar), 5.0f);
        QCOMPARE(window->pendingSectionBar, 5.0f);
    }

    void jumpToSectionCountsWithinTheBank_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<int>("number");
        QTest::addColumn<double>("tick"); // -1: no jump
        // Index 2 is the section in bar 3: (3 - 1) * 4 = 8.
        QTest::newRow("bank 0") << 0 << 2 << 8.0;
        // 1 * 8 + 2 = 10, the section in bar 11, at tick 40.
        QTest::newRow("bank 1: the eleventh section") << 1 << 2 << 40.0;
        // 8 + 5 = 13 is past the last of the twelve, index 11.
        QTest::newRow("beyond the sections") << 1 << 5 << -1.0;
    }

    void jumpToSectionCountsWithinTheBank()
    {
        QFETCH(int, bank);
        QFETCH(int, number);
        QFETCH(double, tick);
        // One section per bar, S0 in bar 1 to S11 in bar 12. Were the inactive one at 1.5 counted,
        // the later ones would shift and "bank 0" would land on tick 4.
        for (int i = 0; i < 12; ++i)
            addMarker(QString("S%1").arg(i), 1.0 + i);
        // An inactive section is not counted.
        addMarker("Off", 1.5)->active = false;
        window->updateSongStructureView(false);
        window->nbOfTrackInBank = 8;
        window->currentTrackBank = bank;
        // Starts far from the sections, so a position still at 100 proves that no jump took place.
        setPosition(100.0, false);
        window->jumpToSection(number);
        QCOMPARE(song().tick, tick < 0.0 ? 100.0 : tick);
    }

    void typedNumberChoosesTheSection()
    {
        // Sections in bars 1, 5, 9, 13 and 17, at ticks 0, 16, 32, 48 and 64.
        for (int i = 0; i < 5; ++i)
            addMarker(QString("S%1").arg(i), 1.0 + 4 * i);
        window->updateSongStructureView(false);
        window->sectionMarkers[4]->selected = true;
        // Typed numbers count from 1, unlike the argument of jumpToSection(): "3" is S2 in bar 9,
        // tick 32. It wins over the selected S4.
        window->looperView->typedText = "3";
        window->goToSelectedSectionMarkerAtEndOfCurrentSection();
        QCOMPARE(song().tick, 32.0);
        // The text is used up by the jump, so it cannot steer the next one.
        QVERIFY(window->looperView->typedText.isEmpty());
        window->looperView->typedText = "9"; // beyond: the selected section
        window->goToSelectedSectionMarkerAtEndOfCurrentSection();
        QCOMPARE(song().tick, 64.0);
    }

    // --- The next bar ---

    void nextBarGoesToTheNextBarStart_data()
    {
        QTest::addColumn<int>("numerator");
        QTest::addColumn<double>("tick");
        QTest::addColumn<double>("target");
        // On a bar start the command still moves on by a full bar instead of staying.
        QTest::newRow("from a bar start") << 4 << 4.0 << 8.0;
        QTest::newRow("mid-bar") << 4 << 5.5 << 8.0;
        QTest::newRow("3/4") << 3 << 0.0 << 3.0;
        // Without a numerator there is no bar length, so the position stays.
        QTest::newRow("no time signature") << 0 << 5.5 << 5.5;
    }

    void nextBarGoesToTheNextBarStart()
    {
        QFETCH(int, numerator);
        QFETCH(double, tick);
        QFETCH(double, target);
        song().numerator = numerator;
        setPosition(tick, false);
        window->nextBar();
        QCOMPARE(song().tick, target);
    }

    // While running, the command writes the new position to startTick, 8 for the bar after 5.5,
    // and leaves tick alone.
    void nextBarWhileRunningMovesTheStartTick()
    {
        setPosition(5.5, true);
        window->nextBar();
        QCOMPARE(song().startTick, 8.0);
        QCOMPARE(song().tick, 5.5);
    }
};

CADENZIO_TEST_MAIN(TestMarkerSections)
#include "tst_markersections.moc"
