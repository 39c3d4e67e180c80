// The main window's controls on a window with the "Null" driver: the chain racks and track
// banks, the song structure view, the transport buttons and their states, navigation,
// tap tempo, the signature guard and the chain commands.
#include "app/numberfunctions.h"
#include "app/timebase.h"
#include "dialogs/dialogrecorder.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "looperview/timelinegeometry.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/fxconsole.h"

#include "filledloops.h"
#include "nulldriverwindow.h"
#include "testmain.h"

#include <QAction>
#include <QLCDNumber>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A settable clock for the timing tests: testClock() returns this value in milliseconds, so a test
// moves time on by assigning to it. It keeps its last value from one test to the next, so a test
// that installs testClock sets its own times before it relies on them.
int32_t testNowMs = 1000;
int32_t testClock()
{
    return testNowMs;
}

} // namespace

using Kinds = std::vector<FxChain::Kind>;
using Ints = std::vector<int>;

// Each test gets a fresh main window on the Null driver from init() and builds the chains, markers
// and loops it needs through the small helpers. It then calls the window's slots directly and
// reads back the song, the chains or the widgets. The driver's engine runs on its own thread, so
// chains, plug-ins and transport flags it may be reading are changed under engineMutex. Bars count
// from 1 and beats from 0: in 4/4, bar 3 starts at beat 4 * (3 - 1) = 8.
class TestWindowControls : public QObject {
    Q_OBJECT

private:
    // The folder outlives the window, which is built on its path: init() makes it first and
    // cleanup() removes it last.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    Song& song() { return window->songInfo; }
    Ui::WindowTarno2& ui() { return *window->ui; }

    // A strip with its chain at the end of the song rack.
    ChainWidget* addStrip(FxChain::Kind kind = FxChain::Kind::standardChain)
    {
        auto* strip = new ChainWidget(window.get(), ui().chainAera, &window->pluginCatalogue, &window->songChains,
                                      &window->songInfo, false, false);
        // A strip without a chain is of no use to a test, so it is deleted and null returned.
        // Callers wrap the call in QVERIFY to stop there instead of reading a chain that does not
        // exist.
        if (!strip->chain) {
            delete strip;
            return nullptr;
        }
        const QMutexLocker locker(&engineMutex); // the Null driver's blocks read the kind
        strip->chain->chainType = kind;
        return strip;
    }

    // The bar counts from 1, so a section at bar 1.0 starts at beat 0. The marker is a section
    // unless another type is given.
    EventMarker* addSection(const QString& name, double bar, int type = EventMarker::sectionMarker)
    {
        return song().addMarker(name, type, bar, true);
    }

    // Start and end are bars, so 2.0 to 3.0 covers beats 4 to 8 in 4/4. The chain's track already
    // belongs to the running engine, hence the lockEngine option. The unique id keeps loops that
    // share the name "Loop" apart.
    Loop* addLoop(FxChain* chain, double start, double end)
    {
        return chain->track->addLoop("Loop", QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                     {.sort = true, .lockEngine = true});
    }

    // The engine of the Null driver runs on its own thread: stop it moving the play head.
    void setRunning(bool running)
    {
        const QMutexLocker locker(&engineMutex);
        song().running = running;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no test sees the chains or
    // song state of another.
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
    }

    // Qt Test runs this after a failed test too, so whatever a test may leave behind when it stops
    // halfway has to be undone here.
    void cleanup()
    {
        // The clock is a global function pointer. Left on testClock, it would freeze time for the
        // tests that follow.
        clockNowMsFunction = &realTimeClockNowMs;
        // A strip owns its chain and takes it out of the rack: strips go before the window.
        while (!window->songChains.empty() && window->songChains.back()->chainWidget)
            delete window->songChains.back()->chainWidget;
        window.reset();
        folder.reset();
    }

    // --- Chain racks and banks ---

    void stripsTakeTheirKindGroupsPositions()
    {
        // Indexes run on through the rack, with one left free where the kind changes: inputs take
        // 0 and 1, standard chains 3 to 5, the master bus 7. Indexes 2 and 6 are the gaps.
        const Kinds kinds{FxChain::Kind::inputBus,      FxChain::Kind::inputBus,      FxChain::Kind::standardChain,
                          FxChain::Kind::standardChain, FxChain::Kind::standardChain, FxChain::Kind::masterBus};
        for (FxChain::Kind kind : kinds)
            QVERIFY(addStrip(kind));
        window->layoutChainRack(window->songChains, 1);
        Ints positions;
        for (const FxChain* chain : window->songChains)
            positions.push_back(chain->chainWidget->chainIndex);
        QCOMPARE(positions, (Ints{0, 1, 3, 4, 5, 7}));
        const int width = window->songChains.front()->chainWidget->width();
        // In the chain area the strips themselves stand without gaps. The master bus has index 7
        // but is the sixth strip, so its x is 5 widths and the area is 6 widths wide.
        QCOMPARE(window->songChains[5]->chainWidget->pos(), QPoint(5 * width, 0));
        QCOMPARE(ui().chainAera->width(), 6 * width);
    }

    // The mixer strips stand side by side in rack order, a group gap one strip wide; a
    // strip whose plug-in list shows makes room for it.
    void mixerStripsFollowTheRackPositions()
    {
        for (FxChain::Kind kind :
             {FxChain::Kind::standardChain, FxChain::Kind::standardChain, FxChain::Kind::masterBus})
            QVERIFY(addStrip(kind));
        ConsoleWidget* first = window->songChains[0]->chainWidget->consoleWidget;
        QVERIFY(first);
        // The flag is set before the layout, which reads it to decide how much room the strip
        // takes.
        first->fxListVisible = true;
        window->layoutChainRack(window->songChains, 1);
        const int width = first->width();
        const int listWidth = first->fxConsole->width();
        QCOMPARE(first->x(), 0);
        // The second strip is pushed right by the open list as well as by the first strip's own
        // width.
        QCOMPARE(window->songChains[1]->chainWidget->consoleWidget->x(), width + listWidth);
        // The master bus comes after a one-strip gap.
        QCOMPARE(window->songChains[2]->chainWidget->consoleWidget->x(), 3 * width + listWidth);
        QCOMPARE(first->height(), window->getConsoleAreaWidget()->height());
    }

    // A pan from a command moves the mixer strip's slider, which gives the chain its
    // steps of a hundredth.
    void aTracksPanGoesThroughItsMixerStrip()
    {
        QVERIFY(addStrip());
        QVERIFY(addStrip());
        window->layoutChainRack(window->songChains, 1);
        // The track number counts from 0, so 1 is the second chain. The slider holds whole
        // hundredths: -0.504 becomes -50 steps, which gives exactly -0.5f.
        window->setPanTrack(1, -0.504);
        QCOMPARE(window->songChains[1]->Pan, -0.5f);
        QCOMPARE(window->songChains[0]->Pan, 0.0f);
        window->setPanTrack(5, 1.0); // past the last chain: nothing
        QCOMPARE(window->songChains[0]->Pan, 0.0f);
        QCOMPARE(window->songChains[1]->Pan, -0.5f);
    }

    void rowsHoldRoundedUpShares()
    {
        // 13 strips in 2 rows make 6.5 a row, rounded up to 7. Strips 0 to 6 fill the first row
        // and 7 to 12 the second, so the last one stands in column 5.
        for (int i = 0; i < 13; ++i)
            QVERIFY(addStrip());
        window->layoutChainRack(window->songChains, 2);
        const ChainWidget* first = window->songChains[0]->chainWidget;
        const int width = first->width();
        QCOMPARE(window->songChains[6]->chainWidget->pos(), QPoint(6 * width, 0));
        QCOMPARE(window->songChains[7]->chainWidget->pos(), QPoint(0, first->height()));
        QCOMPARE(window->songChains[12]->chainWidget->pos(), QPoint(5 * width, first->height()));
        // A row count below 1 keeps the last one given.
        window->layoutChainRack(window->songChains, -1);
        QCOMPARE(window->pluginsNbRows, 2);
        QCOMPARE(window->songChains[7]->chainWidget->pos(), QPoint(0, first->height()));
    }

    // A chain being built has no strip yet: the rack is laid out up to it, and no further.
    void layoutStopsAtAChainWithoutStrip()
    {
        QVERIFY(addStrip());
        ChainWidget* after = addStrip();
        QVERIFY(after);
        // 42 is an index the layout of such a short rack would not give. Finding it unchanged
        // afterwards shows that the layout did not reach this strip.
        after->setChainNumber(42);
        auto* bare = new FxChain(window.get(), &window->pluginCatalogue);
        {
            const QMutexLocker locker(&engineMutex);
            // The bare chain goes between the two strips, so that one strip lies before the
            // stopping point and one after it. The insertion may move the vector's storage, which
            // the engine thread must not be reading at that moment.
            window->songChains.insert(window->songChains.begin() + 1, bare);
        }
        window->layoutChainRack(window->songChains, 1);
        QCOMPARE(window->songChains[0]->chainWidget->chainIndex, 0);
        QCOMPARE(after->chainIndex, 42);
        {
            const QMutexLocker locker(&engineMutex);
            // The chain leaves the rack under the lock before it is deleted, so the engine cannot
            // reach a freed chain. Left in, it would also end the loop in cleanup() early, since
            // that loop stops at a chain without a strip.
            window->songChains.erase(window->songChains.begin() + 1);
        }
        delete bare;
    }

    void banksNumberTheTracksAndWrap()
    {
        // Ten tracks in banks of 8 need two banks: tracks 0 to 7 in the first, 8 and 9 in the
        // second. The limit of 3 banks does not come into play.
        for (int i = 0; i < 10; ++i)
            QVERIFY(addStrip());
        window->nbOfTrackInBank = 8;
        window->maxNbOfTrackBanks = 3;
        window->selectTrackBank(1);
        // Numbers restart at 1 in the selected bank, so track 8 becomes 1. Tracks outside the bank
        // get -1. The button counts banks from 1 and shows "B-2" for bank index 1.
        QCOMPARE(window->songChains[8]->chainNumber, 1);
        QCOMPARE(window->songChains[0]->chainNumber, -1);
        QCOMPARE(ui().pushButtonTrackBanks->text(), QString("B-2"));
        QVERIFY(!ui().pushButtonTrackBanks->isHidden());
        window->selectTrackBank(2); // two banks: wraps to the first
        QCOMPARE(window->currentTrackBank, 0);
        QCOMPARE(window->songChains[8]->chainNumber, -1);
        QCOMPARE(window->songChains[7]->chainNumber, 8);
        window->previousTrackBank(); // from the first to the last
        QCOMPARE(window->currentTrackBank, 1);
    }

    void aBankSizeOfZeroSelectsNothing()
    {
        QVERIFY(addStrip());
        // A size of 0 gives no number of banks to wrap within. The selection therefore has to be
        // left alone and the bank button hidden.
        window->nbOfTrackInBank = 0;
        window->currentTrackBank = 0;
        window->selectTrackBank(1);
        QCOMPARE(window->currentTrackBank, 0);
        window->updateTrackBankButton();
        QVERIFY(ui().pushButtonTrackBanks->isHidden());
    }

    void aBankPastTheLastIsLowered()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(addStrip());
        // Three tracks in banks of 2 make two banks, so the last index is 1. The stored 5 is
        // lowered to it, and trackBankAdjusted records that the bank was changed.
        window->nbOfTrackInBank = 2;
        window->currentTrackBank = 5;
        window->updateTrackBankButton();
        QCOMPARE(window->currentTrackBank, 1);
        QVERIFY(window->trackBankAdjusted);
        QCOMPARE(ui().pushButtonTrackBanks->text(), QString("B-2"));
    }

    // --- The song structure view ---

    void sectionsListTheirBarsAndLengths()
    {
        addSection("Intro", 1.0);
        addSection("Verse", 9.0);
        addSection("Chorus", 17.0);
        // The marker at bar 5 is inactive and not a section. It must neither get a row nor cut the
        // Intro's length from 8 bars to 4.
        EventMarker* inactive = addSection("Line", 5.0, EventMarker::lyricsLineMarker);
        inactive->active = false;
        window->updateSongStructureView(true);
        QTreeWidget* tree = ui().structureTreeWidget;
        QCOMPARE(tree->topLevelItemCount(), 3);
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            rows << item->text(1) + "|" + item->text(2) + "|" + item->text(3);
        }
        // A length is the next section's bar less the section's own: 9 - 1 = 8 and 17 - 9 = 8. The
        // last section has no next one and shows a dash.
        QCOMPARE(rows, (QStringList{"Intro|1|8", "Verse|9|8", "Chorus|17|-"}));
    }

    // The last section's length is not written, yet its loops are selected up to the song's end.
    void theLastSectionsLoopsAreSelected()
    {
        QVERIFY(addStrip());
        FxChain* chain = window->songChains.front();
        addSection("Verse", 1.0);
        addSection("Outro", 9.0);
        // Bars 10 to 12 lie in the Outro, which starts at bar 9, and bars 2 to 4 in the Verse.
        // Selecting row 1 must take only the first of these loops.
        Loop* inLast = addLoop(chain, 10.0, 12.0);
        Loop* inFirst = addLoop(chain, 2.0, 4.0);
        window->updateSongStructureView(true);
        window->selectLoopsInSectionRow(ui().structureTreeWidget->topLevelItem(1));
        QVERIFY(inLast->selected);
        QVERIFY(!inFirst->selected);
        QCOMPARE(window->looperView->selectedLoops, std::vector<Loop*>{inLast});
    }

    void aSectionAboutToStartIsHighlighted()
    {
        addSection("A", 1.0);
        addSection("B", 9.0);
        window->updateSongStructureView(true);
        {
            const QMutexLocker locker(&engineMutex);
            song().numerator = 4;
            song().beatsPerBlock = 0.4; // 0.1 bar
            // The play head stands 0.05 bar before section B: 4 * 7.95 = 31.8 beats, with B
            // starting at beat 32. A block covers 0.4 beat, so the next one passes the start of
            // the section.
            song().tick = 4.0 * (9.0 - 0.05 - 1.0);
        }
        // This matches B's start bar and marks it as the section waiting to be played. Its row
        // then gets the grey background and the square, while the other row keeps no brush at all.
        window->pendingSectionBar = 9.0f;
        window->updateSongStructureSelectedItems(true);
        QTreeWidget* tree = ui().structureTreeWidget;
        QCOMPARE(tree->topLevelItem(1)->background(0).color(), QColor(Qt::gray));
        QCOMPARE(tree->topLevelItem(0)->background(0).style(), Qt::NoBrush);
        QCOMPARE(tree->topLevelItem(1)->text(0), QString("\u25A0"));
        QCOMPARE(window->nextSection, 2);
    }

    // A section tag of the chord sheet far beyond the song's last bar leaves the section at
    // its natural bar: a double click on its row takes the play head there, and the looper
    // view's grid, computed around it, numbers the bars in view.
    void aFarSectionTagKeepsItsNaturalBar()
    {
        ChordsViewer& sheet = *window->chordsViewer;
        // The four chords of the Intro fill one bar each, so the Outro falls naturally at bar 5.
        // The number in its tag asks for a bar that no song reaches.
        const std::pair<const char*, LineKind> lines[] = {
            {"[Intro]", LineComment}, {"C C C C", LineChords}, {"[{1e30}Outro]", LineComment}, {"G", LineChords}};
        for (const auto& [text, kind] : lines)
            sheet.addSongLine(QString::fromLatin1(text), kind);
        sheet.refreshDocument();
        sheet.refreshDocument();
        window->updateSongStructureView(true);
        QTreeWidget* tree = ui().structureTreeWidget;
        QCOMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem* outro = tree->topLevelItem(1);
        QCOMPARE(outro->text(1), QString("Outro"));
        // The row is selected first, as a real double click would do before the slot runs. The
        // slot is then called directly, without mouse events.
        outro->setSelected(true);
        window->on_structureTreeWidget_itemDoubleClicked(outro, 1);
        // Bar 5 in 4/4 starts at beat 4 * (5 - 1) = 16.
        QCOMPARE(song().tick, 16.0);

        MyQOpenGLWidget& view = *window->looperView;
        view.initDisplayOffsetX();
        // The input is filled from the view's own offset, margins and scale, so the grid is
        // computed for the place the view now shows. The width leaves room for 20 bars after the
        // timeline's left edge.
        GridLineInput in;
        in.grid = view.gridVisible;
        in.pixelsPerBar = song().nbOfPixelForBar;
        in.beatsPerBar = song().numerator;
        in.offsetX = view.displayOffsetX();
        in.timelineLeft = view.timelineLeft;
        in.windowWidth = view.timelineLeft + 20.0 * song().nbOfPixelForBar;
        in.margin = view.margin;
        std::vector<int> numbered;
        for (const auto& [x, bar] : computeGridLines(in).barNumbers)
            numbered.push_back(bar);
        // Bar 5, where the play head went, must be among the numbered lines. On failure the
        // message gives the first number found, or -1 if there was none.
        QVERIFY2(std::find(numbered.begin(), numbered.end(), 5) != numbered.end(),
                 qPrintable(QString::number(numbered.empty() ? -1 : numbered.front())));
    }

    // Rows find their marker by the bar itself, not by a name shared with another section.
    void aClickSelectsTheMarkerAtTheRowsBar()
    {
        EventMarker* first = addSection("Verse", 1.0);
        // The two sections start only 0.0000004 bar apart, so a search with a coarser tolerance,
        // or one by name, would find the first for both rows.
        EventMarker* second = addSection("Verse", 1.0000004);
        // The name is written straight into the field, so that both markers carry the same one
        // whatever addMarker() made of the duplicate.
        second->markerName = "Verse";
        window->updateSongStructureView(true);
        QTreeWidget* tree = ui().structureTreeWidget;
        tree->topLevelItem(1)->setSelected(true);
        window->on_structureTreeWidget_itemClicked(tree->topLevelItem(1), 1);
        QVERIFY(second->selected);
        QVERIFY(!first->selected);
    }

    void sectionStepsWrapAndTakeTypedNumbers()
    {
        addSection("A", 1.0);
        addSection("B", 5.0);
        EventMarker* last = addSection("C", 9.0);
        // This fills sectionMarkers, the list that the section steps go through. It must run after
        // the markers are added.
        window->updateSongStructureView(true);
        // With nothing selected, a step forward starts at the first section. A step back from
        // there wraps to the last, and a step forward from the last returns to the first.
        window->selectNextSectionMarker();
        QVERIFY(window->sectionMarkers[0]->selected);
        window->selectPreviousSectionMarker();
        QVERIFY(last->selected);
        window->selectNextSectionMarker();
        QVERIFY(window->sectionMarkers[0]->selected);
        QVERIFY(!last->selected);
        // Typed digits turn the step into a jump. They count from 1, so "2" selects index 1, and
        // the section selected before is released.
        window->looperView->typedText = "2";
        window->selectNextSectionMarker();
        QVERIFY(window->sectionMarkers[1]->selected);
        QCOMPARE(window->looperView->selectedMarkers.size(), size_t(1));
        QCOMPARE(ui().labelInformation->text(), QString("B"));
    }

    void aTabPastTheLastShowsTheFirst()
    {
        window->selectMainTabIndex(1);
        QCOMPARE(ui().tabWidgetMain->currentIndex(), 1);
        // count() is one more than the last index, the smallest value past the end.
        window->selectMainTabIndex(ui().tabWidgetMain->count());
        QCOMPARE(ui().tabWidgetMain->currentIndex(), 0);
    }

    // --- Transport ---

    void stopWhileStoppedOnlyUnchecksTheButton()
    {
        // Calling the slot does not toggle the button, so the state a user's click would leave is
        // set by hand.
        ui().stopButton->setChecked(true);
        window->on_stopButton_clicked();
        QVERIFY(!song().stopRequested);
        QVERIFY(!ui().stopButton->isChecked());
    }

    void recordWhilePlayingPauses()
    {
        setRunning(true);
        window->on_recordButton_clicked();
        const QMutexLocker locker(&engineMutex);
        // The engine may have taken up the request between the click and this lock, in which case
        // only paused is set. Either flag therefore counts as success.
        QVERIFY(song().pauseRequested || song().paused);
        // The flags are cleared under the same lock that read them, so the engine cannot act on a
        // pending request before the window is taken down.
        song().running = false;
        song().paused = false;
        song().stopRequested = false;
        song().pauseRequested = false;
    }

    void transportButtonsFollowTheState_data()
    {
        // The first four columns are the song's flags, the last three the buttons expected to be
        // checked.
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("pausedRecording");
        QTest::addColumn<bool>("play");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("stop");
        QTest::newRow("stopped") << false << false << false << false << false << false << false;
        QTest::newRow("playing") << true << false << false << false << true << false << false;
        QTest::newRow("recording") << true << true << false << false << false << true << false;
        // While paused, Stop is lit together with the button that was in use: Play after playing,
        // Record after recording.
        QTest::newRow("paused playing") << false << false << true << false << true << false << true;
        QTest::newRow("paused recording") << false << false << true << true << false << true << true;
    }

    void transportButtonsFollowTheState()
    {
        QFETCH(bool, running);
        QFETCH(bool, recording);
        QFETCH(bool, paused);
        QFETCH(bool, pausedRecording);
        QFETCH(bool, play);
        QFETCH(bool, record);
        QFETCH(bool, stop);
        {
            const QMutexLocker locker(&engineMutex);
            // All four flags change under one lock, so an engine block sees either the old state
            // or the new one, not a mixture.
            song().running = running;
            song().recording = recording;
            song().paused = paused;
            song().pausedWhileRecording = pausedRecording;
        }
        window->showTransportButtonStates();
        QCOMPARE(ui().playPauseButton->isChecked(), play);
        QCOMPARE(ui().recordButton->isChecked(), record);
        QCOMPARE(ui().stopButton->isChecked(), stop);
        const QMutexLocker locker(&engineMutex);
        song().running = song().recording = song().paused = song().pausedWhileRecording = false;
    }

    void rewindAllGoesToTheFirstRecordLoopOnlyInFreeTempo_data()
    {
        QTest::addColumn<bool>("freeTempo");
        QTest::addColumn<double>("beat");
        QTest::newRow("free tempo") << true << 8.0;
        QTest::newRow("fixed tempo") << false << 0.0;
    }

    void rewindAllGoesToTheFirstRecordLoopOnlyInFreeTempo()
    {
        QFETCH(bool, freeTempo);
        QFETCH(double, beat);
        QVERIFY(addStrip());
        // The loop starts at bar 3, which is beat 8, the target expected in free tempo. In a fixed
        // tempo the same button goes to beat 0.
        addLoop(window->songChains.front(), 3.0, 5.0);
        song().computeTempoFromFirstRecordLoop = freeTempo;
        // The play head starts at beat 13, away from both possible targets, so a button that did
        // nothing would fail both rows.
        window->setTick(13.0, false);
        window->on_rewindAllButton_clicked();
        QCOMPARE(song().tick, beat);
        QCOMPARE(song().startTick, beat);
        QVERIFY(window->songChainsActive);
        QVERIFY(!window->persistentChainsActive);
    }

    // --- Navigation ---

    void previousBarStepsToTheBarLine_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // Within a tenth of a bar after a bar line counts as on it.
        QTest::newRow("a tenth of a bar after a bar line") << 4.2 << 0.0;
        // A tenth of a bar is 0.4 beat in 4/4. Beat 4.5 is 0.5 past the line, so the step stops at
        // 4.0, whereas 4.2 is within the margin and goes back one bar more.
        QTest::newRow("past the margin") << 4.5 << 4.0;
        QTest::newRow("on a bar line") << 4.0 << 0.0;
        QTest::newRow("in the first bar") << 1.0 << 0.0;
        QTest::newRow("late in a bar") << 11.5 << 8.0;
    }

    void previousBarStepsToTheBarLine()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        window->setTick(from, false);
        window->previousBar();
        QCOMPARE(song().tick, to);
    }

    void whilePlayingOnlyTheStartTickMoves()
    {
        window->setTick(10.0, false);
        setRunning(true);
        window->startOfSong();
        // Only startTick is compared. While running is set, the engine thread may move tick at any
        // moment.
        QCOMPARE(song().startTick, 0.0);
        setRunning(false);
    }

    // Presses within 5 s keep going back from the start tick; later ones start again from
    // the play head.
    void previousLoopRepeatsWithinFiveSeconds()
    {
        clockNowMsFunction = &testClock;
        QVERIFY(addStrip());
        FxChain* chain = window->songChains.front();
        addLoop(chain, 2.0, 3.0); // beats 4 .. 8
        addLoop(chain, 4.0, 5.0); // beats 12 .. 16
        // Beat 18 is after both loops. No loop edge lies beyond 16, so a play head that runs on
        // during the test still finds the same one.
        window->setTick(18.0, false);
        {
            const QMutexLocker locker(&engineMutex);
            song().beatsPerBlock = 0.1;
        }
        setRunning(true);
        testNowMs = 10000;
        // The first press looks back from the play head and finds 16, the end of the second loop.
        window->previousLoop();
        QCOMPARE(song().startTick, 16.0);
        // Two seconds later the search goes on from the start tick at 16 and finds 12, that loop's
        // start.
        testNowMs = 12000;
        window->previousLoop();
        QCOMPARE(song().startTick, 12.0);
        // Six seconds have passed since the last press, more than the five allowed. The search
        // begins at the play head again and gives 16, not the 8 that a further step back would
        // reach.
        testNowMs = 18000;
        window->previousLoop();
        QCOMPARE(song().startTick, 16.0);
        setRunning(false);
    }

    void previousLoopWithNothingBeforeGoesToTheStart()
    {
        // The song has no loops, so no edge is found before beat 9 and the play head falls back to
        // beat 0.
        window->setTick(9.0, false);
        window->previousLoop();
        QCOMPARE(song().tick, 0.0);
    }

    void aSelectedButInactiveMarkerIsNoTarget()
    {
        EventMarker* marker = addSection("A", 5.0);
        marker->selected = true;
        // The marker is selected but inactive, so the play head stays at beat 2. Making it active
        // is the only change before the second call, which then moves.
        marker->active = false;
        window->setTick(2.0, false);
        window->setTickToSelectedMarker();
        QCOMPARE(song().tick, 2.0);
        marker->active = true;
        window->setTickToSelectedMarker();
        QCOMPARE(song().tick, marker->beat);
    }

    void typedSectionNumbersOutsideTheListGiveNone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        // Typed numbers count from 1 and the result from 0, with -1 for no section. The list has
        // two sections, so "3" is the first number past it.
        QTest::newRow("2") << "2" << 1;
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("past the list") << "3" << -1;
        QTest::newRow("nothing") << "" << -1;
    }

    void typedSectionNumbersOutsideTheListGiveNone()
    {
        QFETCH(QString, typed);
        QFETCH(int, index);
        addSection("A", 1.0);
        addSection("B", 5.0);
        window->updateSongStructureView(false);
        window->looperView->typedText = typed;
        QCOMPARE(window->preprocessSelectSectionMarker(), index);
        // The typed text is used up even when it names no section. Otherwise its digits would run
        // into the next number typed.
        QVERIFY(window->looperView->typedText.isEmpty());
    }

    // --- Tempo ---

    void tapsHalfASecondApartGive120()
    {
        clockNowMsFunction = &testClock;
        window->tappedTempo = 0.0;
        for (int32_t at : {1000, 1500, 2000, 2500}) {
            testNowMs = at;
            window->tapTempo();
        }
        // Taps 500 ms apart give 60000 / 500 = 120.
        QCOMPARE(window->tappedTempo, 120.0);
        // This tap comes 250 ms after the last, and 60000 / 250 = 240. Averaged with the three
        // earlier intervals it would be 437.5 ms, about 137, so the exact 240 shows that a new run
        // was started.
        testNowMs = 2750; // 240 BPM: far from the run, a run of its own
        window->tapTempo();
        QCOMPARE(window->tappedTempo, 240.0);
    }

    // The first tap has nothing to measure from, and a second tap in the same millisecond
    // measures nothing either.
    void aFirstOrInstantTapGivesNoTempo()
    {
        clockNowMsFunction = &testClock;
        // 77 is a marker value that these taps cannot produce. If it is still there, neither tap
        // wrote a tempo. The second interval is 0 ms, which has no tempo.
        window->tappedTempo = 77.0;
        testNowMs = 5000;
        window->tapTempo();
        window->tapTempo();
        QCOMPARE(window->tappedTempo, 77.0);
    }

    void aSignatureBelowOneIsRefused()
    {
        const int numerator = song().numerator;
        window->applyTempoAndSignature(100.0, 0, 4, false, true);
        QCOMPARE(song().numerator, numerator);
        // A valid numerator is paired with a denominator of 0. The numerator must not change
        // either, so a refused signature is not applied by halves.
        window->applyTempoAndSignature(100.0, 3, 0, false, true);
        QCOMPARE(song().numerator, numerator);
        window->applyTempoAndSignature(100.0, 3, 8, false, true);
        QCOMPARE(song().numerator, 3);
        QCOMPARE(song().denominator, 8);
        QCOMPARE(song().tempo, 100.0);
    }

    // Opening a song and restarting the driver apply the song's tempo and signature
    // again: they stay as they were, and a record loop keeps its bars and its samples
    // (nothing is stretched when the tempo does not change).
    void songOpenAndDriverRestartKeepTempoAndSignature()
    {
        auto* chain = new FxChain(window.get(), &window->pluginCatalogue);
        chain->Name = "Keys";
        {
            const QMutexLocker locker(&engineMutex);
            window->songChains.push_back(chain);
        }
        window->applyTempoAndSignature(97.0, 3, 8, false, true);
        // The engine runs: the loop is filled before it joins the track.
        Loop* loop = addFilledLoop(chain->track, "Loop", QString::fromStdString(makeUniqueId()), 2.0, 4.0, [](Loop* aside) {
            // The samples are a ramp from 0 to 0.999 that repeats every 1000 frames. Stretching
            // the audio, or shifting it by a few frames, would change the values.
            for (int32_t i = 0; i < aside->bufs.numSamples; ++i)
                aside->bufs.channels[0][i] = aside->bufs.channels[1][i] = float(i % 1000) / 1000.0f;
            aside->updateHasAudio(true);
        });
        // The length is copied now because newSong() replaces the song's content, after which this
        // loop pointer must not be used.
        const int32_t frames = loop->bufs.numSamples;
        const QString path = folder->filePath("Kept.xml");
        QVERIFY(window->saveSong(path, true, true, false));
        QVERIFY(window->newSong(true));
        // The default tempo is back at this point, so the 97 checked later can only come from the
        // saved file.
        QCOMPARE(song().tempo, Song::defaultTempo);
        QVERIFY(window->openSong(path, false, false));
        // The chain and loop are looked up again through the window at each call, since opening a
        // song builds new ones. A failed check returns from the lambda only: the test is marked as
        // failed but goes on, and step tells which stage it was.
        const auto expectKept = [&](const char* step) {
            QVERIFY2(song().tempo == 97.0, step);
            QVERIFY2(song().numerator == 3 && song().denominator == 8, step);
            // The sizes are checked first because the next line reads element 0 of both vectors.
            QVERIFY2(window->songChains.size() == 1 && window->songChains[0]->track->loops.size() == 1, step);
            const Loop* kept = window->songChains[0]->track->loops[0];
            QVERIFY2(kept->loopStart == 2.0 && kept->loopEnd == 4.0, step);
            QVERIFY2(kept->hasAudio && kept->bufs.numSamples == frames, step);
            for (int32_t i = 0; i < frames; ++i) {
                // An exact comparison is right here: the same expression wrote the samples, and
                // nothing should have recomputed them.
                if (kept->bufs.channels[0][i] != float(i % 1000) / 1000.0f)
                    QFAIL(qPrintable(QStringLiteral("%1: sample %2 changed").arg(step).arg(i)));
            }
        };
        expectKept("opened");
        window->restartAsioDriver();
        QVERIFY(window->asioDeviceManager.isDriverLoaded());
        expectKept("driver restarted");
        song().setModified(false);
    }

    // The recorder is made once; the mode picks its view, a place moves it, a size is
    // its compact size only in the compact view; leaving the compact view keeps the
    // window's bottom-right corner.
    void theLiveRecorderOpensOnceWithItsViewPlaceAndSize()
    {
        // The arguments are the mode, the place and the size. Mode 2 opens the compact view, where
        // the size given is taken as it stands.
        window->showLiveAudioRecorder(2, 30, 40, 200, 100);
        QCOMPARE(window->findChildren<DialogRecorder*>().size(), 1);
        auto* recorder = window->findChild<DialogRecorder*>();
        QVERIFY(recorder->isVisible());
        QVERIFY(recorder->isCompactView());
        QCOMPARE(recorder->pos(), QPoint(30, 40));
        QCOMPARE(recorder->size(), QSize(200, 100));
        recorder->hide();
        // The corner is noted while the recorder is still compact, to be compared once mode 1 has
        // enlarged it.
        const QPoint corner = recorder->frameGeometry().bottomRight();
        window->showLiveAudioRecorder(1, 0, 0, 300, 50);
        QCOMPARE(window->findChildren<DialogRecorder*>().size(), 1);
        QVERIFY(recorder->isVisible());
        QVERIFY(!recorder->isCompactView());
        // The place 0, 0 did not move the window. It grew up and to the left from the same corner,
        // and the 300 by 50 was ignored because the view is not compact.
        QCOMPARE(recorder->frameGeometry().bottomRight(), corner);
        QVERIFY(recorder->size() != QSize(300, 50));
        window->showLiveAudioRecorder(0, 0, 0, 0, 0);
        QVERIFY(!recorder->isCompactView());
    }

    void countInDisplaysStopAt99()
    {
        // 120 is over the display's limit and shows as 99, while 4 is shown unchanged.
        song().nbMetronomeTickBeforeStartRecording = 120;
        song().nbMetronomeTickBeforeStartPlaying = 4;
        window->updateCountInDisplay();
        QCOMPARE(ui().lcdMetronomePreRecord->intValue(), 99);
        QCOMPARE(ui().lcdMetronomePrePlay->intValue(), 4);
    }

    // --- Chain commands ---

    void chainKindWordsAreCaseSensitive()
    {
        QVERIFY(addStrip());
        const QString name = window->songChains.front()->Name;
        // The command returns false for a word it does not know, here the lower-case one.
        // "Receiver" is accepted and gives the standard kind.
        QVERIFY(!window->setChainType(name, "standard"));
        QVERIFY(window->setChainType(name, "OutputBus"));
        QCOMPARE(window->songChains.front()->chainType, FxChain::Kind::outputBus);
        QVERIFY(window->setChainType(name, "Receiver"));
        QCOMPARE(window->songChains.front()->chainType, FxChain::Kind::standardChain);
    }

    // Sending twice keeps one send; an unknown target clears them and keeps the kind.
    void otherChainOutputSendsOnce()
    {
        QVERIFY(addStrip());
        QVERIFY(addStrip());
        FxChain* source = window->songChains[0];
        FxChain* target = window->songChains[1];
        QVERIFY(window->setOtherChainOutput(source->Name, target->Name, 0.5f));
        // The second call finds the send to the same target and only replaces its gain, 0.5 by
        // 0.25.
        QVERIFY(window->setOtherChainOutput(source->Name, target->Name, 0.25f));
        QCOMPARE(source->sends.size(), size_t(1));
        QCOMPARE(source->sends.front().gain, 0.25f);
        QCOMPARE(source->chainType, FxChain::Kind::outputToOtherChain);
        QCOMPARE(target->inputChains, std::vector<FxChain*>{source});
        // The kind is set back by hand. Otherwise the last check could not tell whether the failed
        // call had set it to outputToOtherChain.
        source->chainType = FxChain::Kind::standardChain;
        QVERIFY(!window->setOtherChainOutput(source->Name, "nowhere", 1.0f));
        QVERIFY(source->sends.empty());
        // The link is held on both sides, so clearing the sends must also take the source out of
        // the target's inputs.
        QVERIFY(target->inputChains.empty());
        QCOMPARE(source->chainType, FxChain::Kind::standardChain);
    }

    void colourTextsParse_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("color");
        // Three numbers are red, green and blue: 255, 128, 0 become ff, 80, 00. With the last two
        // texts empty, the first is read as a whole colour.
        QTest::newRow("numbers") << QStringList{"255", "128", "0"} << "ff8000";
        QTest::newRow("hex") << QStringList{"#102030", "", ""} << "102030";
        QTest::newRow("name") << QStringList{"red", "", ""} << "ff0000";
        // An empty expected colour means that the command must return false and the chain keep its
        // old one.
        QTest::newRow("invalid") << QStringList{"nocolour", "", ""} << "";
    }

    void colourTextsParse()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, color);
        QVERIFY(addStrip());
        FxChain* chain = window->songChains.front();
        chain->chainColor = "abcdef";
        QCOMPARE(window->setChainColor(chain->Name, texts[0], texts[1], texts[2]), !color.isEmpty());
        QCOMPARE(chain->chainColor, color.isEmpty() ? QString("abcdef") : color);
    }

    void aTypedZeroOnAMutedChainChangesNothing()
    {
        QVERIFY(addStrip());
        FxChain* chain = window->songChains.front();
        window->looperView->selectChain(chain);
        chain->mute(false);
        // A typed number sets the state instead of toggling it: "0" mutes and "1" unmutes. On a
        // muted chain "0" leaves the volume at 0, where a plain toggle would bring it back.
        window->looperView->typedText = "0";
        window->toggleMuteSelectedTrack();
        QCOMPARE(chain->Volume, 0.0f);
        window->looperView->typedText = "1";
        window->toggleMuteSelectedTrack();
        QCOMPARE(chain->Volume, chain->VolumeBeforeMute);
        // Without this, the comparison above would also pass if both volumes were 0.
        QVERIFY(chain->Volume > 0.0f);
    }

    // Relinking again (a driver restart) neither doubles a source nor keeps one the names
    // no longer give.
    void sidechainSourcesAreRebuiltFromTheirNames()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(addStrip());
        FxChain* host = window->songChains[0];
        FxChain* source = window->songChains[1];
        FxChain* stale = window->songChains[2];
        auto* plugin = new PluginFx(window.get(), &window->pluginCatalogue, "Nowhere");
        // The names say one source, while the resolved list starts with a chain they do not
        // mention. Relinking must drop that chain and find the named one.
        plugin->sidechainNames = {source->Name};
        plugin->sidechainChains = {stale};
        {
            const QMutexLocker locker(&engineMutex);
            host->plugins.push_back(plugin);
        }
        window->relinkSidechainSources();
        window->relinkSidechainSources();
        QCOMPARE(plugin->sidechainChains, std::vector<FxChain*>{source});
    }

    // The MIDI Panic button starts the engine's panic from the top note; the block counts
    // it down (held here, so that no block runs in between).
    void thePanicButtonStartsTheEnginesPanic()
    {
        const QMutexLocker locker(&engineMutex);
        song().midiPanicCounter = -1;
        ui().midiPanicButton->click();
        QCOMPARE(song().midiPanicCounter, 127);
    }

    // Tracks > "Load chain from file..." loads the chosen chain file into a new strip.
    void loadChainFromFileMakesAStrip()
    {
        ChainWidget* strip = addStrip();
        QVERIFY(strip);
        strip->setChainName("Bass");
        QVERIFY(strip->saveChainFile(folder->path(), false, false, true, false));
        // It is static so that the lambda below, which captures nothing, can read it.
        static QString chosen;
        chosen = folder->filePath("Bass.xml");
        // The chooser is a static member shared by all windows, so it is put back right after the
        // action. Otherwise later tests would get this file in place of a dialog.
        const auto keptChooser = WindowTarno2::openFileChooser;
        WindowTarno2::openFileChooser = [](QWidget*, const QString&, const QString&, const QString&) { return chosen; };
        ui().actionLoad_a_chain->trigger();
        WindowTarno2::openFileChooser = keptChooser;
        QCOMPARE(window->songChains.size(), size_t(2));
        QVERIFY(window->songChains[1]->chainWidget);
        QVERIFY2(window->songChains[1]->Name.startsWith("Bass"), qPrintable(window->songChains[1]->Name));
    }

    // Naming only the second port uses both channels.
    void inputCountReachesTheHighestSlot()
    {
        QVERIFY(addStrip());
        FxChain* chain = window->songChains.front();
        // The first name is empty and the second fills slot 1, so the count is 2. No such port
        // exists, yet the chain keeps its name in Input1 and leaves the port pointer null.
        QVERIFY(window->setAudioInputs(chain->Name, "", "Unknown port"));
        QCOMPARE(chain->numInputs, 2);
        QCOMPARE(chain->Input1, QString("Unknown port"));
        QVERIFY(!chain->inputPort[1]);
        QVERIFY(!window->setAudioInputs("no such chain", "a", "b"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// at the end, after the full class definition.
CADENZIO_TEST_MAIN(TestWindowControls)
#include "tst_windowcontrols.moc"
