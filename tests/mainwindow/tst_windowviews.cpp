// The window's panels and splitters, the racks' context menu and dialog launchers, the
// meter reset, track export, karaoke lookups, saved views, zoom and scroll steps and the
// window's key handling, on a window with the "Null" driver.
#include "app/numberfunctions.h"
#include "app/programversion.h"
#include "dialogs/dialogrecorder.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/chordmagnifierwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/songstructure.h"
#include "mainwindow/splitterratios.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"
#include "onboarding/dialogabout.h"
#include "onboarding/dialogcheckversion.h"

#include "nulldriverwindow.h"
#include "sheetlines.h"
#include "testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <memory>

namespace {

// The replacements for the window's dialogs are plain functions without captures, so what they
// record has to live at namespace scope. init() empties both lists before each test, and a test
// compares them with the exact list it expects.
QStringList askedQuestions;
// The answer recordQuestion gives. init() does not reset it, so a test that depends on the answer
// sets it itself before it acts, as the export test does with No.
QMessageBox::StandardButton questionAnswer = QMessageBox::No;

// Takes the place of a modal question: it notes the text and returns at once, so the code under
// test goes on without a person pressing a button. The parent, title and offered buttons are
// ignored.
QMessageBox::StandardButton recordQuestion(QWidget*, const QString&, const QString& text, QMessageBox::StandardButtons)
{
    askedQuestions << text;
    return questionAnswer;
}

QStringList toldMessages;

void recordMessage(QWidget*, const QString& title, const QString& text)
{
    // Title and text are joined into one string so that a single comparison covers both, as in
    // "Exportation complete: Tracks have been exported to ...".
    toldMessages << title + ": " + text;
}

// The texts of the message boxes open at the moment, closed as they are read.
QStringList takeOpenMessageBoxTexts()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Looks through the application's top-level widgets for message boxes. The visibility test
        // skips boxes that were closed earlier but still exist, so a second call returns just what
        // has opened since the first.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            texts << box->text();
            box->close();
        }
    }
    return texts;
}

} // namespace

// All tests share one window, built in initTestCase and destroyed in cleanupTestCase. Qt Test runs
// the slots in the order they are declared, with init() and cleanup() around each test and each
// data row. What a test changes in the window or its song therefore stays for the next one unless
// the test, init() or cleanup() puts it back, which is why many tests end by restoring flags and
// removing their chains.
class TestWindowViews : public QObject {
    Q_OBJECT

private:
    // Declared before the window because members are destroyed in reverse order: the folder whose
    // path the window was given outlives it.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    // Both helpers dereference the window, so they may be used only between initTestCase and
    // cleanupTestCase.
    Ui::WindowTarno2& ui() const { return *window->ui; }
    Song& song() const { return window->songInfo; }

    FxChain* addChain(const QString& name)
    {
        // Returns null when the window refuses the chain. The name is set only on a real chain, so
        // the caller's QVERIFY reports the refusal instead of the test crashing here.
        FxChain* chain = window->addChain(name);
        if (chain)
            chain->Name = name; // addChain makes names unique; these tests choose their own
        return chain;
    }

    Loop* addRecordLoop(FxChain* chain, double start, double end)
    {
        // Each loop gets a fresh id, so the loops a test adds to one chain stay distinct although
        // they share the name "Record".
        return chain->track->addLoop("Record", QString::fromStdString(makeUniqueId()), start, end, Loop::recordLoop,
                                     {.sort = true, .lockEngine = true});
    }

    // As the program deletes them: strips first, each chain leaving in short holds and
    // freed after them.
    void removeSongChains() { window->deleteRackChains(window->songChains); }

    // Runs the slot the way the View menu does: Qt flips the check mark first.
    void chooseMenuEntry(QAction* action, void (WindowTarno2::*slot)())
    {
        // setChecked() does not emit triggered(), so the slot runs exactly once, through the call
        // below. A test that wants the slot to see "checked" has to clear the mark beforehand, and
        // the other way round.
        action->setChecked(!action->isChecked());
        (window.get()->*slot)();
    }

    QPoint centreInWindow(QWidget* widget) const
    {
        // Going through global coordinates works for a widget at any nesting depth. The result is
        // in the window's own coordinates, the form in which rackZoneAt takes its point.
        return window->mapFromGlobal(widget->mapToGlobal(widget->rect().center()));
    }

    // A modal dialog's class and text as it opens; it is closed at once.
    QString catchModalDialog(const std::function<void()>& open, const std::function<void(QDialog*)>& inspect = {})
    {
        // Returns the class name, or an empty string when the timer finds no modal dialog. The
        // inspect callback runs while the dialog is still open, so callers copy the values they
        // need out of it there.
        QString className;
        // Armed before open() because a modal dialog blocks inside its own event loop. The zero
        // timer fires in that loop, when the dialog is the active modal widget; a timer started
        // after open() would come too late.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            className = dialog->metaObject()->className();
            if (inspect)
                inspect(dialog);
            // Accepting ends the dialog's event loop, which lets open() return and the test carry
            // on.
            dialog->accept();
        });
        open();
        return className;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The folder comes first because its path is handed to the window.
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        window->resize(1341, 800);
        window->show();
        // Several tests ask isVisible() or compare pane sizes, which need a window that is really
        // on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // These hooks are static members of the window class, so setting them once serves the
        // whole run. Until they are set, the window's questions and messages do not reach the
        // recording functions above.
        WindowTarno2::songQuestion = &recordQuestion;
        WindowTarno2::songMessage = &recordMessage;
    }

    void cleanupTestCase()
    {
        // The chains leave while the window that owns the deletion code still exists. The
        // temporary folder goes last, with the test object.
        removeSongChains();
        window.reset();
    }

    void init()
    {
        askedQuestions.clear();
        toldMessages.clear();
        // Digits typed into the looper view act as a number for the next command. One left over
        // from an earlier test would turn a toggle into "set to this state" or a step into a jump.
        window->looperView->typedText.clear();
        window->resize(1341, 800);
        // A resize can reach a top-level window with a delay, so this waits for the size instead
        // of checking it once. The expected pixel widths are computed from 1341.
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(1341, 800), slowMachineTimeoutMs);
    }

    // Autosave must not follow a song path into a folder a test has removed.
    void cleanup() { window->projectFilePath.clear(); }

    // ---- Panels and splitters ----

    // A typed number sets the panel's state: one that confirms the state leaves the panel
    // as it is. (A browser dragged below 5 % cannot be had: its pane collapses to 0 before
    // it gets that narrow.)
    void typedNumbersSetThePanelState_data()
    {
        QTest::addColumn<double>("browserShare");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("browserWidth");
        // The expected width is truncated like the pane's: 1341 * 0.15 is 201.15, so the browser
        // keeps 201 pixels.
        QTest::newRow("1 while shown stays shown") << 0.15 << "1" << true << int(1341 * 0.15);
        QTest::newRow("0 while hidden stays hidden") << 0.0 << "0" << false << 0;
        QTest::newRow("0 while shown hides") << 0.15 << "0" << false << 0;
        // An empty typed text leaves the plain toggle: the check mark flips from on to off and the
        // pane closes to 0.
        QTest::newRow("no number toggles a shown panel") << 0.15 << "" << false << 0;
    }

    void typedNumbersSetThePanelState()
    {
        QFETCH(double, browserShare);
        QFETCH(QString, typed);
        QFETCH(bool, checked);
        QFETCH(int, browserWidth);
        window->resizeMainVerticalSplitter(1.0 - browserShare, browserShare);
        // The check mark has to agree with the pane before the menu choice flips it, or the row
        // would start from a state the window cannot be in.
        ui().actionPlugin_chain_and_song_browser->setChecked(browserShare > 0.0);
        // A panel that wrongly closed and reopened from these stored shares would not end at the
        // expected 201 pixels, so the first row can tell "left alone" from "reopened".
        window->browserRatios = {0.5, 0.02}; // too small to reopen with
        window->looperView->typedText = typed;
        // Traced for the first row: the mark starts on, the menu choice flips it off, and the
        // typed 1 makes the slot set it on again with the width untouched. Without a number the
        // flipped mark itself decides.
        chooseMenuEntry(ui().actionPlugin_chain_and_song_browser,
                        &WindowTarno2::on_actionPlugin_chain_and_song_browser_triggered);
        QCOMPARE(ui().actionPlugin_chain_and_song_browser->isChecked(), checked);
        QCOMPARE(window->splitterDefaultSizes.value(ui().mainVerticalSplitter).at(1), browserWidth);
        // The slot uses the number up, so the next command does not read it again.
        QVERIFY(window->looperView->typedText.isEmpty());
    }

    // A mixer closed by dragging comes back with the shares of its last hiding through the
    // action.
    void mixerReopensWithTheSharesOfItsLastHiding()
    {
        // This height is the one that must come back. The later 0.8/0.2 layout is there to differ
        // from it, so that reopening with the most recent shares instead of those of the last
        // hiding would fail.
        window->resizeHorizontalSplitter(0.6, 0.3);
        const int shownHeight = ui().horizontalSplitter->sizes().at(1);
        // Set to on so that the menu choice flips it to off, which hides the mixer and stores the
        // shares it had.
        ui().actionConsole->setChecked(true);
        chooseMenuEntry(ui().actionConsole, &WindowTarno2::on_actionConsole_triggered);
        QCOMPARE(ui().horizontalSplitter->sizes().at(1), 0);
        window->resizeHorizontalSplitter(0.8, 0.2);
        window->resizeHorizontalSplitter(1.0, 0.0); // the drag that closes it
        ui().actionConsole->setChecked(false);
        chooseMenuEntry(ui().actionConsole, &WindowTarno2::on_actionConsole_triggered);
        // One pixel of slack covers the rounding between shares and whole pixels.
        QVERIFY(qAbs(window->splitterDefaultSizes.value(ui().horizontalSplitter).at(1) - shownHeight) <= 1);
        QVERIFY(ui().consoleAera->isVisible());
    }

    // Dragging a pane shut clears the panel action's check mark; dragging it open sets it.
    void handMovedSplittersKeepTheCheckMarks()
    {
        QSplitter* splitter = ui().structureAndTabViewsSplitter;
        window->resizeStructureAndTabViewsSplitter(0.15, 0.85);
        ui().actionSong_s_structure->setChecked(true);
        // Both calls below keep the sum of the panes the same, so the splitter has no reason to
        // rescale the sizes it is given.
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        splitter->setSizes({0, total});
        // setSizes() does not emit splitterMoved, which comes from a dragged handle. The signal is
        // emitted by hand so that the window's reaction to a drag runs, here with the first pane
        // at 0.
        Q_EMIT splitter->splitterMoved(0, 1);
        QVERIFY(!ui().actionSong_s_structure->isChecked());
        QCOMPARE(window->splitterDefaultSizes.value(splitter).at(0), 0);
        splitter->setSizes({200, total - 200});
        Q_EMIT splitter->splitterMoved(200, 1);
        QVERIFY(ui().actionSong_s_structure->isChecked());
        QVERIFY(window->isSongStructureVisible());
    }

    void splitterRatiosAndTexts()
    {
        QSplitter splitter;
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        // The handle takes its width out of the splitter's size. Adding it leaves exactly 2000
        // pixels for the panes, so that 1700 / 2000 gives 0.85 and 300 / 2000 gives 0.15.
        splitter.resize(2000 + splitter.handleWidth(), 100);
        splitter.setSizes({1700, 300});
        double first = -1.0, second = -1.0;
        QVERIFY(splitterRatios(&splitter, first, second, 2000));
        QCOMPARE(first, 0.85);
        QCOMPARE(second, 0.15);
        QCOMPARE(WindowTarno2::splitterSizesToString(&splitter), QString("1700, 300"));
        // With one pane there is no pair of shares: the function returns false and leaves the
        // output alone, which the -1.0 set beforehand shows. A null splitter is refused as well,
        // while the text form still lists the single size.
        QSplitter single;
        single.addWidget(new QWidget);
        single.resize(120, 50);
        single.setSizes({120});
        first = -1.0;
        QVERIFY(!splitterRatios(&single, first, second, 120));
        QCOMPARE(first, -1.0);
        QVERIFY(!splitterRatios(nullptr, first, second, 120));
        QCOMPARE(WindowTarno2::splitterSizesToString(&single), QString("120"));
        window->resizeMainVerticalSplitter(0.85, 0.15);
        QVERIFY(window->getMainVerticalSplitter(first, second));
        // The window's getter divides by the window's width, not by the sum of the panes, so the
        // two shares can add up to a little less than 1.
        QCOMPARE(first, double(ui().mainVerticalSplitter->sizes().at(0)) / window->width());
        QCOMPARE(second, double(ui().mainVerticalSplitter->sizes().at(1)) / window->width());
    }

    void lyricsLineFollowsItsAction()
    {
        // With this flag on, the zoom toggle is expected to appear checked as soon as the line is
        // shown. It is switched off again at the end because the view is shared by the tests.
        window->looperView->alwaysShowLyricsAndChordsZoomedIn = true;
        ui().actionLyrics_and_chords->setChecked(false);
        chooseMenuEntry(ui().actionLyrics_and_chords, &WindowTarno2::on_actionLyrics_and_chords_triggered);
        QVERIFY(window->looperView->showLyricsAndChords);
        QVERIFY(!ui().toggleLyricsZoom->isHidden());
        QVERIFY(ui().toggleLyricsZoom->isChecked());
        // A typed 1 confirms the shown state: the line stays.
        window->looperView->typedText = "1";
        // The choice flips the mark to off, and the typed 1 turns it on again. The same choice
        // after it has no number left to read, so it hides the line and the toggle with it.
        chooseMenuEntry(ui().actionLyrics_and_chords, &WindowTarno2::on_actionLyrics_and_chords_triggered);
        QVERIFY(ui().actionLyrics_and_chords->isChecked());
        QVERIFY(window->looperView->showLyricsAndChords);
        chooseMenuEntry(ui().actionLyrics_and_chords, &WindowTarno2::on_actionLyrics_and_chords_triggered);
        QVERIFY(!window->looperView->showLyricsAndChords);
        QVERIFY(ui().toggleLyricsZoom->isHidden());
        window->looperView->alwaysShowLyricsAndChordsZoomedIn = false;
    }

    // ---- The racks' context menu ----

    void rackMenuEntriesByZone_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("widgetName");
        QTest::addColumn<bool>("sharing");
        QTest::addColumn<QStringList>("entries");
        // The three rack rows end with these entries; the mixer row does not have them.
        const QStringList reorder{"Reorder (1 row)", "Reorder (2 rows)", "Reorder (3 rows)"};
        QTest::newRow("song rack") << 0 << "chainAera" << false
                                   << (QStringList{"Add new chain", "Load chain(s) from song...",
                                                   "Load chain from file...", "Load shared chain from file..."}
                                       + reorder);
        QTest::newRow("song rack with track sharing")
            << 0 << "chainAera" << true
            << (QStringList{"Add new chain", "Load chain(s) from song...", "Load chain from file...",
                            "Load shared chain from file...", "Load a shared track..."}
                + reorder);
        // Sharing is switched on here on purpose: the persistent rack is expected to offer neither
        // the shared track nor the entries for loading from a song or a shared chain.
        QTest::newRow("persistent rack") << 2 << "chainAeraPersistent" << true
                                         << (QStringList{"Add new chain", "Load chain from file..."} + reorder);
        QTest::newRow("mixer") << 1 << "consoleAera" << false
                               << QStringList{"Add new chain", "Load chain(s) from song...", "Load chain from file...",
                                              "Load shared chain from file..."};
        // A point outside racks and mixer gives an empty list, so there is no menu to show.
        QTest::newRow("browser") << 1 << "songTreeWidget" << false << QStringList{};
    }

    void rackMenuEntriesByZone()
    {
        QFETCH(int, tab);
        QFETCH(QString, widgetName);
        QFETCH(bool, sharing);
        QFETCH(QStringList, entries);
        window->resizeMainVerticalSplitter(0.85, 0.15);
        window->resizeHorizontalSplitter(0.7, 0.3);
        // The persistent rack sits on tab 2. The tab is made visible first because the test can
        // only aim at a rack that is on screen.
        ui().tabWidgetMain->setTabVisible(2, true);
        ui().tabWidgetMain->setCurrentIndex(tab);
        // Lets the layout settle after the splitters and the tab have changed. Otherwise the
        // centre computed below could belong to the old geometry and fall into another zone.
        QCoreApplication::processEvents();
        window->trackSharingIsEnabled = sharing;
        auto* widget = window->findChild<QWidget*>(widgetName);
        QVERIFY(widget && widget->isVisible());
        // Goes the same way as a right click: the point gives the zone, and the zone gives the
        // entries.
        QCOMPARE(window->rackMenuEntries(window->rackZoneAt(centreInWindow(widget))), entries);
        window->trackSharingIsEnabled = false;
        ui().tabWidgetMain->setCurrentIndex(1);
    }

    // A choice over the persistent rack leaves the song unmodified; "Reorder" lays the rack
    // under the mouse out in that many rows.
    void rackMenuChoices()
    {
        song().setModified(false);
        // The persistent rack has to come first, while the modified mark is still clear. The song
        // rack's reorder sets the mark, after which this check could no longer tell the two apart.
        window->runRackMenuEntry("Reorder (2 rows)", WindowTarno2::RackZone::PersistentRack);
        QCOMPARE(window->lastNbRowsPersistentChains, 2);
        QVERIFY(!song().modified);
        window->runRackMenuEntry("Reorder (3 rows)", WindowTarno2::RackZone::SongRack);
        QCOMPARE(window->pluginsNbRows, 3);
        QVERIFY(song().modified);
        const size_t before = window->songChains.size();
        window->runRackMenuEntry("Add new chain", WindowTarno2::RackZone::Mixer);
        QCOMPARE(window->songChains.size(), before + 1);
        // Puts the song rack back to one row for the tests that follow.
        window->runRackMenuEntry("Reorder (1 row)", WindowTarno2::RackZone::SongRack);
        removeSongChains();
    }

    // ---- Launchers ----

    void aboutShowsTheVersionAndIsGoneAfterwards()
    {
        QString versionText;
        // The version text is copied inside the callback because the dialog no longer exists once
        // the slot has returned. The search for DialogAbout children checks just that: opening it
        // again and again must not pile up dialogs under the window.
        const QString opened =
            catchModalDialog([this] { window->on_actionAbout_triggered(); },
                             [&](QDialog* dialog) { versionText = static_cast<DialogAbout*>(dialog)->releaseText(); });
        QCOMPARE(opened, QString("DialogAbout"));
        QVERIFY(versionText.contains(currentVersionText()));
        QVERIFY(window->findChildren<DialogAbout*>().isEmpty());
        QCOMPARE(catchModalDialog([this] { window->on_actionHelp_triggered(); }), QString("DialogHelp"));
    }

    // The dialog's check box starts from the setting and writes it back.
    void versionCheckStoresItsStartupChoice()
    {
        // The setting starts as true and the dialog writes false. Seeing the box checked proves
        // that it was read, and the cleared setting proves that it was stored. The last line puts
        // it back to true.
        window->checkForNewerVersionAtStartup = true;
        bool shownChecked = false;
        const QString opened = catchModalDialog([this] { window->on_actionCheck_for_new_version_triggered(); },
                                                [&](QDialog* dialog) {
                                                    auto* check = static_cast<DialogCheckVersion*>(dialog);
                                                    shownChecked = check->isCheckAtStartupChecked();
                                                    check->setCheckAtStartupChecked(false);
                                                });
        QCOMPARE(opened, QString("DialogCheckVersion"));
        QVERIFY(shownChecked);
        QVERIFY(!window->checkForNewerVersionAtStartup);
        window->checkForNewerVersionAtStartup = true;
    }

    // The live recorder is made once and shown each time.
    void liveRecorderOpensOnce()
    {
        window->on_actionShow_Live_Recorder_triggered();
        // The count is taken after the first opening and compared after the second, so a second
        // instance would show up as 2. The recorder is hidden rather than deleted, since the
        // window keeps it for reuse.
        const int count = int(window->findChildren<DialogRecorder*>().size());
        window->on_actionShow_Live_Recorder_triggered();
        QCOMPARE(int(window->findChildren<DialogRecorder*>().size()), count);
        QCOMPARE(count, 1);
        QVERIFY(window->findChildren<DialogRecorder*>().front()->isVisible());
        window->findChildren<DialogRecorder*>().front()->hide();
    }

    void chordsEditorIsShownAndActivated()
    {
        // The karaoke tests further down lend the window a sheet of their own and leave this
        // pointer null afterwards. This test has to stay declared before them to find the window's
        // real viewer.
        QVERIFY(window->chordsViewer);
        window->chordsViewer->hide();
        window->on_actionShow_Lyrics_and_chords_Editor_triggered();
        QVERIFY(window->chordsViewer->isVisible());
        window->chordsViewer->hide();
    }

    // Without a driver nothing is reset; with one the peaks and the block maximum are.
    void meterResetNeedsADriver()
    {
        FxChain* chain = addChain("Meters");
        QVERIFY(chain);
        // Without a driver: stopped, so that no block reads the rate meanwhile.
        window->asioDeviceManager.stopDriver();
        const double rate = asioDriverState.sampleRate;
        chain->peakLevel = 0.7f;
        song().maxBlockTimeNs = 12345;
        // A sample rate of 0 is what the reset takes as "no driver". Both values were set to
        // something other than 0 first, so an unwanted reset would be seen.
        asioDriverState.sampleRate = 0.0;
        window->on_actionReset_all_meter_max_values_triggered();
        QCOMPARE(chain->peakLevel.load(), 0.7f);
        QCOMPARE(song().maxBlockTimeNs.load(), int64_t(12345));
        asioDriverState.sampleRate = rate;
        // The old rate is back before the driver starts again. The check after it matters: with a
        // rate of 0 the next reset would do nothing, and the comparisons with 0 would fail for the
        // wrong reason.
        window->restartAsioDriver();
        QVERIFY(asioDriverState.sampleRate > 0.0);
        window->on_actionReset_all_meter_max_values_triggered();
        QCOMPARE(chain->peakLevel.load(), 0.0f);
        QCOMPARE(song().maxBlockTimeNs.load(), int64_t(0));
        song().maxBlockTimeNs = 99;
        // A right click on the label resets the block maximum too. The value 99 is set first,
        // since the reset above has already left it at 0.
        window->on_cpuMaxProgressLabel_customContextMenuRequested(QPoint());
        QCOMPARE(song().maxBlockTimeNs.load(), int64_t(0));
        removeSongChains();
    }

    void pluginCpuLabelsSwitchMeasuringOn()
    {
        window->cpuAnalysisEnabled = false;
        // The measuring is switched on by a click on the label itself, so a real mouse event is
        // sent to it instead of calling a slot. The flag is cleared before and after.
        QTest::mouseClick(ui().labelCPU, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QVERIFY(window->cpuAnalysisEnabled.load());
        window->cpuAnalysisEnabled = false;
    }

    void selectAllLaunchers_data()
    {
        // The slot is given by name so that one test body serves three actions. invokeMethod looks
        // the name up at run time and returns false when no such slot exists, which QVERIFY turns
        // into a failure.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("loops");
        QTest::addColumn<int>("markers");
        QTest::newRow("loops") << "on_actionSelect_all_loops_2_triggered" << 2 << 0;
        QTest::newRow("markers") << "on_actionSelect_all_markers_2_triggered" << 0 << 1;
        QTest::newRow("both") << "on_actionSelect_all_loops_and_markers_triggered" << 2 << 1;
    }

    void selectAllLaunchers()
    {
        QFETCH(QString, slot);
        QFETCH(int, loops);
        QFETCH(int, markers);
        FxChain* chain = addChain("Drums");
        QVERIFY(chain);
        addRecordLoop(chain, 1.0, 2.0);
        addRecordLoop(chain, 3.0, 4.0);
        EventMarker* marker = song().addMarker("Stop", EventMarker::stopMarker, 5.0, true);
        // Starts from an empty selection so that the counts below come from the launcher alone.
        window->looperView->clearSelection();
        QVERIFY(QMetaObject::invokeMethod(window.get(), slot.toLatin1().constData()));
        QCOMPARE(int(window->looperView->selectedLoops.size()), loops);
        QCOMPARE(int(window->looperView->selectedMarkers.size()), markers);
        window->looperView->clearSelection();
        // The marker belongs to the song, not to the chain, so removing the chains would leave it
        // behind for later tests.
        song().removeMarker(marker, true);
        removeSongChains();
    }

    // Rename asks for exactly one selected loop; deleting all song loops keeps the markers.
    void renameAndDeleteAllLoops()
    {
        FxChain* chain = addChain("Bass");
        QVERIFY(chain);
        Loop* first = addRecordLoop(chain, 1.0, 2.0);
        addRecordLoop(chain, 3.0, 4.0);
        EventMarker* marker = song().addMarker("Stop", EventMarker::stopMarker, 5.0, true);
        // Static so that the lambda below can count without capturing anything. A static keeps its
        // value between calls, hence the separate reset to 0.
        static int asked = 0;
        asked = 0;
        const auto previous = MyQOpenGLWidget::textQuestion;
        MyQOpenGLWidget::textQuestion = [](const QString&, const QString&, QString& text) {
            ++asked;
            text = "Groove";
            return true;
        };
        // Both loops are selected here, so renaming must not even ask: the counter stays at 0.
        // With just the first loop selected, the next rename asks once and takes over "Groove".
        window->looperView->selectAll(true, false);
        window->on_actionRename_triggered();
        QCOMPARE(asked, 0);
        window->looperView->clearSelection();
        window->looperView->selectOnlyLoop(first);
        window->on_actionRename_triggered();
        // The real question is put back before the remaining checks, because a failing check
        // returns from the test at once.
        MyQOpenGLWidget::textQuestion = previous;
        QCOMPARE(asked, 1);
        QCOMPARE(first->loopName, QString("Groove"));
        QVERIFY(window->deleteAllSongLoops());
        QVERIFY(chain->track->loops.empty());
        QVERIFY(std::find(song().markers.begin(), song().markers.end(), marker) != song().markers.end());
        song().removeMarker(marker, true);
        removeSongChains();
    }

    // ---- Track export ----

    void exportIsRefusedWhilePlayingOrUntitled()
    {
        FxChain* chain = addChain("Guitar");
        QVERIFY(chain);
        window->projectFilePath.clear();
        window->exportTrack(chain->track, false);
        // The refusal is shown in a box that does not block. Reading the text also closes the box,
        // so the comparison after the next refusal sees that refusal alone.
        QCOMPARE(takeOpenMessageBoxTexts(), QStringList{"Song must be saved at least once to export track!"});
        window->projectFilePath = folder->filePath("Playing.xml");
        // Changes the flag under the engine's lock and releases the lock when the lambda ends, so
        // the test does not hold it while exportTrack runs.
        const auto setRunning = [this](bool running) {
            const QMutexLocker locker(&engineMutex); // the engine reads it
            song().running = running;
        };
        setRunning(true);
        window->exportTrack(chain->track, false);
        // Playback is ended before the comparison, since a failing check would otherwise leave the
        // song running for the tests after it.
        setRunning(false);
        QCOMPARE(takeOpenMessageBoxTexts(), QStringList{"Song must be stopped to export tracks"});
        // The refusal comes before anything is written: the song's own folder has not been
        // created.
        QVERIFY(!QFileInfo::exists(folder->filePath("Playing")));
        // A null track is ignored without a message.
        window->exportTrack(nullptr, false);
        QVERIFY(takeOpenMessageBoxTexts().isEmpty());
        removeSongChains();
    }

    // The files go into "<song>/Export" beside the song file, named after the chain; a
    // chain name with separators stays one file name inside that folder.
    void exportWritesBesideTheSong()
    {
        FxChain* guitar = addChain("Guitar");
        FxChain* sneaky = addChain("../Sneaky");
        QVERIFY(guitar && sneaky);
        addRecordLoop(guitar, 1.0, 2.0);
        addRecordLoop(sneaky, 1.0, 2.0);
        window->projectFilePath = folder->filePath("Songs/Set.xml");
        // Only the folder of the song file is made here; "Set/Export" below it has to come from
        // the export itself.
        QDir().mkpath(folder->filePath("Songs"));
        // With false the export writes the MIDI file and the audio file; with true, as for the
        // second chain below, it writes the MIDI file alone.
        window->exportTrack(guitar->track, false);
        const QString exportFolder = folder->filePath("Songs/Set/Export");
        QCOMPARE(toldMessages, QStringList{"Exportation complete: Tracks have been exported to " + exportFolder});
        QVERIFY(QFileInfo::exists(exportFolder + "/Guitar.mid"));
        QVERIFY(QFileInfo::exists(exportFolder + "/Guitar.wav"));
        window->exportTrack(sneaky->track, true);
        // A name that begins with a dot counts as hidden on Unix, so the listing has to ask for
        // hidden files to find ".._Sneaky.mid". The separator in "../Sneaky" has become an
        // underscore.
        QCOMPARE(QDir(exportFolder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".._Sneaky.mid", "Guitar.mid", "Guitar.wav"}));
        // This is where an unchanged "../Sneaky" would have ended up, one folder above Export.
        QVERIFY(!QFileInfo::exists(folder->filePath("Songs/Set/Sneaky.mid")));
        removeSongChains();
    }

    // The looper view's track menu exports through the window.
    void trackMenuExportsTheTrack()
    {
        FxChain* chain = addChain("Keys");
        QVERIFY(chain);
        addRecordLoop(chain, 1.0, 2.0);
        // A folder of its own, so that files from other export tests cannot satisfy or spoil the
        // checks below.
        QTemporaryDir songs;
        window->projectFilePath = songs.filePath("Gig.xml");
        // Sharing is on just while the menu is built. The entry for it is then part of the menu,
        // and the flag can go back at once.
        window->trackSharingIsEnabled = true;
        std::unique_ptr<QMenu> menu = window->looperView->buildTrackMenu(chain);
        window->trackSharingIsEnabled = false;
        QStringList texts;
        QAction* exportMidi = nullptr;
        for (QAction* action : menu->actions()) {
            texts << action->text();
            if (action->text() == "Export MIDI track (quantized and humanized)")
                exportMidi = action;
        }
        QVERIFY(texts.contains("Export audio and MIDI track (raw data)"));
        QVERIFY(texts.contains("Share this track..."));
        QVERIFY(exportMidi);
        exportMidi->trigger();
        QVERIFY(QFileInfo::exists(songs.filePath("Gig/Export/Keys.mid")));
        // The quantized export produces MIDI only, so there must be no audio file next to it.
        QVERIFY(!QFileInfo::exists(songs.filePath("Gig/Export/Keys.wav")));
        removeSongChains();
    }

    // A failing track asks whether to go on; No stops before the tracks after it, and the
    // completion is told only when a track before it succeeded.
    void exportAllAsksAfterAFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("told");
        QTest::addColumn<bool>("lastWritten");
        // A is the first track, so nothing has succeeded when the question comes: no completion is
        // told. In the second row A is written before B fails, which gives one message. C comes
        // after the failure in both rows and is not written.
        QTest::newRow("first fails") << "A" << 0 << false;
        QTest::newRow("second fails") << "B" << 1 << false;
    }

    void exportAllAsksAfterAFailure()
    {
        QFETCH(QString, failing);
        QFETCH(int, told);
        QFETCH(bool, lastWritten);
        for (const char* name : {"A", "B", "C"}) {
            FxChain* chain = addChain(name);
            QVERIFY(chain);
            addRecordLoop(chain, 1.0, 2.0);
        }
        QTemporaryDir songs;
        window->projectFilePath = songs.filePath("Live.xml");
        const QString exportFolder = songs.filePath("Live/Export");
        // A file cannot be created where a folder of the same name stands, so exactly this track
        // fails. The call also creates the Export folder, and it must run before the export.
        QVERIFY(QDir().mkpath(exportFolder + "/" + failing + ".mid")); // a folder in the file's way
        questionAnswer = QMessageBox::No;
        window->on_actionExport_all_midi_tracks_quantized_and_humanized_triggered();
        // The list holds one question, which also shows that the export did not go on to another
        // failing track after the No.
        QCOMPARE(askedQuestions, QStringList{"Unable to save track " + failing + "! Continue with other tracks?"});
        QCOMPARE(toldMessages.size(), told);
        QCOMPARE(QFileInfo::exists(exportFolder + "/C.mid"), lastWritten);
        removeSongChains();
    }

    // ---- Karaoke ----

    // Lines: a section comment, then two chords/lyrics pairs (bars 1-5 and 5-9), the
    // first chords line with chords at bars 5, 7 and 9 in the second pair.
    void fillKaraokeSheet(ChordsViewer& sheet)
    {
        // Each line of the text becomes one block of the document, and the calls below attach
        // their data by block number, 0 to 4. Text and numbers have to be changed together.
        sheet.document.setPlainText("[Verse]\nC G\nla la\nF Am Dm\nlo lo lo");
        setSheetLine(sheet, 0, LineComment, 1e9, 1e9);
        setSheetLine(sheet, 1, LineChords, 1.0, 5.0);
        setSheetLine(sheet, 2, LineLyrics, 1.0, 5.0);
        // The last number of each token is the character position the lookup reports: being on Am
        // at bar 7 gives 4. It comes from the token and not from the text, where "Am" begins at
        // character 2.
        setSheetLine(sheet, 3, LineChords, 5.0, 9.0,
                     {sheetToken("F", 5.0f, 0.0f, 0), sheetToken("Am", 7.0f, 10.0f, 4), sheetToken("Dm", 9.0f, 20.0f, 12)});
        setSheetLine(sheet, 4, LineLyrics, 5.0, 9.0);
    }

    void chordPositions_data()
    {
        QTest::addColumn<float>("bar");
        QTest::addColumn<int>("position");
        QTest::addColumn<float>("alpha");
        // Bar 7 is where Am starts, bar 6 lies midway between F at 5 and Am at 7, and bar 4 is one
        // bar before the first chord, where the position is expected to be almost invisible.
        QTest::newRow("on the second chord") << 7.0f << 4 << 1.0f;
        QTest::newRow("halfway to it") << 6.0f << 5 << 0.95f;
        QTest::newRow("before the first") << 4.0f << 0 << 0.02f;
    }

    void chordPositions()
    {
        QFETCH(float, bar);
        QFETCH(int, position);
        QFETCH(float, alpha);
        ChordsViewer sheet;
        fillKaraokeSheet(sheet);
        // The window borrows a sheet that lives on this test's stack. The pointer is cleared
        // before the checks, because a failing check returns early and would leave the window
        // pointing at a destroyed object.
        window->chordsViewer = &sheet;
        float charWidth = 0.0f;
        float shownAlpha = -1.0f;
        const int found = window->findBarPositionInLine(ChordsViewer::lineDataOf(sheet.document.findBlockByNumber(3))->tokens, bar, 3, charWidth, shownAlpha);
        window->chordsViewer = nullptr;
        QCOMPARE(found, position);
        QCOMPARE(shownAlpha, alpha);
    }

    // A single syllable at bar 3: before it the position is pale (0.36), inside it live.
    void syllablePositions()
    {
        ChordsViewer sheet;
        window->chordsViewer = &sheet;
        const std::vector<LineToken> syllable{sheetToken("love", 3.0f, 0.0f, 2)};
        float charWidth = 0.0f;
        float alpha = -1.0f;
        window->findBarPositionInLine(syllable, 2.0f, 4, charWidth, alpha);
        QCOMPARE(alpha, 0.36f);
        // Writes the width of the syllable in pixels into charWidth, which the next line needs.
        window->looperView->lyricsTextWidth("love", charWidth);
        // Half the width divided by the pixels per bar gives the middle of the syllable in bars. A
        // width of 40 pixels at 100 pixels per bar would give 3.0 + 0.2 = 3.2. Measuring it keeps
        // the test independent of the font.
        const float inside = 3.0f + 0.5f * charWidth / window->looperView->lyricsPixelsPerBar;
        window->findBarPositionInLine(syllable, inside, 4, charWidth, alpha);
        QCOMPARE(alpha, 0.95f);
        window->chordsViewer = nullptr;
    }

    void karaokeLines_data()
    {
        QTest::addColumn<float>("bar");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("chords");
        QTest::addColumn<QString>("lyrics");
        QTest::addColumn<int>("position");
        QTest::newRow("the pair under bar 2") << 2.0f << 0 << "Verse"
                                              << "C G"
                                              << "la la" << 0;
        // The offset counts chords/lyrics pairs from the one under the bar: bar 2 lies in the pair
        // from 1 to 5, and an offset of 1 leads to the pair from 5 to 9.
        QTest::newRow("the pair after it") << 2.0f << 1 << "Verse"
                                           << "F Am Dm"
                                           << "lo lo lo" << 0;
        QTest::newRow("on the second chord") << 7.0f << 0 << "Verse"
                                             << "F Am Dm"
                                             << "lo lo lo" << 4;
        // The sheet has two pairs, so an offset of 5 leads past its end. The texts keep what the
        // caller put in them, but the position is still set to 0.
        QTest::newRow("no pair that far on") << 2.0f << 5 << "unchanged"
                                             << "unchanged"
                                             << "unchanged" << 0;
    }

    void karaokeLines()
    {
        QFETCH(float, bar);
        QFETCH(int, offset);
        QFETCH(QString, section);
        QFETCH(QString, chords);
        QFETCH(QString, lyrics);
        QFETCH(int, position);
        ChordsViewer sheet;
        fillKaraokeSheet(sheet);
        window->chordsViewer = &sheet;
        // These start values make an untouched output recognisable: "unchanged" cannot come from
        // the sheet, and -1 is not an expected position.
        QString shownSection = "unchanged", shownChords = "unchanged", shownLyrics = "unchanged";
        int shownPosition = -1;
        window->getKaraokeInfo(shownSection, shownChords, shownLyrics, shownPosition, bar, offset);
        window->chordsViewer = nullptr;
        QCOMPARE(shownSection, section);
        QCOMPARE(shownChords, chords);
        QCOMPARE(shownLyrics, lyrics);
        QCOMPARE(shownPosition, position);
    }

    // Bar 0 means the play head; without the viewer nothing is touched.
    void karaokeAtThePlayHeadAndWithoutViewer()
    {
        ChordsViewer sheet;
        fillKaraokeSheet(sheet);
        window->chordsViewer = &sheet;
        // Bars are counted from 1 and the position in beats from 0, so bar 7 begins after 6 bars
        // of numerator beats: in 4/4 that is beat 24.
        song().setPosition(6.0 * song().numerator); // bar 7
        QString section, chords, lyrics;
        int position = -1;
        window->getKaraokeInfo(section, chords, lyrics, position, 0.0f, 0);
        QCOMPARE(chords, QString("F Am Dm"));
        QCOMPARE(position, 4);
        song().setPosition(0.0);
        window->chordsViewer = nullptr;
        chords = "kept";
        position = 9;
        window->getKaraokeInfo(section, chords, lyrics, position, 2.0f, 0);
        QCOMPARE(chords, QString("kept"));
        QCOMPARE(position, 9);
    }

    // Sorting with it must be a strict weak ordering: missing markers last, equals
    // unordered.
    void markerOrdering()
    {
        // Two markers share bar 5 so that equality is tested in both directions: neither may come
        // before the other. The same holds for null against null, because std::sort requires that
        // an element is not less than itself.
        EventMarker early(&song(), "A", EventMarker::sectionMarker, 2.0);
        EventMarker late(&song(), "B", EventMarker::sectionMarker, 5.0);
        EventMarker same(&song(), "C", EventMarker::sectionMarker, 5.0);
        QVERIFY(markerBarLess(&early, &late));
        QVERIFY(!markerBarLess(&late, &early));
        QVERIFY(!markerBarLess(&late, &same));
        QVERIFY(!markerBarLess(&same, &late));
        QVERIFY(markerBarLess(&late, nullptr));
        QVERIFY(!markerBarLess(nullptr, &early));
        QVERIFY(!markerBarLess(nullptr, nullptr));
    }

    // ---- Views ----

    void savedViewsCycleAndTypedNumbersSelect()
    {
        // Each view holds a main tab and a zoom in pixels per bar. The three differ so that the
        // checks below can tell which one was applied.
        window->savedViews = {{1, 80.0}, {0, 80.0}, {1, 200.0}};
        window->currentViewIndex = 0;
        QList<int> tabs;
        // Four steps through three views include the wrap from the last to the first. Despite its
        // name, the list collects view indices, not tab numbers.
        for (int i = 0; i < 4; ++i) {
            window->browseThroughViews(false);
            tabs << window->currentViewIndex;
        }
        QCOMPARE(tabs, (QList<int>{1, 2, 0, 1}));
        QCOMPARE(window->getMainTabIndex(), 0);
        // A typed number is the view's index counted from 0, so 2 selects the third view: tab 1 at
        // 200 pixels per bar. The 7 further down matches no view and leaves the current one in
        // place.
        window->looperView->typedText = "2";
        window->browseThroughViews(false);
        QCOMPARE(window->currentViewIndex, 2);
        QCOMPARE(window->getMainTabIndex(), 1);
        QCOMPARE(song().nbOfPixelForBar, 200.0);
        window->looperView->typedText = "7";
        window->browseThroughViews(false);
        QCOMPARE(window->currentViewIndex, 2);
    }

    void createNewViewAppendsOrOverwrites()
    {
        window->savedViews = {{1, 80.0}, {1, 450.0}};
        window->currentViewIndex = 0;
        ui().tabWidgetMain->setCurrentIndex(0);
        window->createNewView();
        QCOMPARE(window->savedViews.size(), size_t(3));
        QCOMPARE(window->savedViews[2].mode, 0);
        // The new view is stored at index 2, yet the current index moves on by one, from 0 to 1.
        // The second call moves it to 2 in the same way.
        QCOMPARE(window->currentViewIndex, 1);
        ui().tabWidgetMain->setCurrentIndex(1);
        song().nbOfPixelForBar = 123.0;
        // A typed number names the view to overwrite: view 1 loses its 450 pixels per bar for the
        // current 123, and the list keeps its three entries.
        window->looperView->typedText = "1";
        window->createNewView();
        QCOMPARE(window->savedViews.size(), size_t(3));
        QCOMPARE(window->savedViews[1].mode, 1);
        QCOMPARE(window->savedViews[1].pixelsPerBar, 123.0);
        QCOMPARE(window->currentViewIndex, 2);
    }

    void zoomSteps()
    {
        song().nbOfPixelForBar = 100.0;
        // A step in multiplies by 1.2 and a step out by 0.8, so the two do not cancel out: 100
        // becomes 120, and 120 becomes 96.
        window->horizontalZoomIn();
        QCOMPARE(song().nbOfPixelForBar, 120.0);
        window->horizontalZoomOut();
        QCOMPARE(song().nbOfPixelForBar, 96.0);
        song().nbOfPixelForBar = 80.0;
    }

    // A view scrolled past a song that fits gets a short bar whose move scrolls it back.
    void scrolledViewOfAFittingSongKeepsAShortBar()
    {
        song().songLength = 2.0;
        song().nbOfPixelForBar = 80.0;
        QScrollBar* bar = ui().horizontalScrollBar;
        bar->hide();
        // At this zoom the short song fits the view and would need no scroll bar, but the offset
        // of 300 hides its beginning. The bar has to appear so that the user can get back.
        window->looperView->setDisplayOffsetX(300.0);
        window->adjustHorizontalLooperSlider();
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->maximum(), 10);
        QCOMPARE(bar->value(), 10);
        // Where the short bar is moved to does not matter: 3 out of 10 already brings the offset
        // to 0 and not to a share of 300. The next adjustment then finds nothing to scroll and
        // hides the bar.
        bar->setValue(3);
        QCOMPARE(window->looperView->displayOffsetX(), 0.0);
        window->adjustHorizontalLooperSlider();
        QVERIFY(bar->isHidden());
    }

    void nextTrackBank_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bank");
        // Banks are typed from 1 but stored from 0, so a typed 3 gives index 2. A typed 0 names no
        // bank and acts like an empty text: the bank steps on from 0 to 1.
        QTest::newRow("next") << "" << 1;
        QTest::newRow("typed 3") << "3" << 2;
        QTest::newRow("typed 0 steps on") << "0" << 1;
    }

    void nextTrackBank()
    {
        QFETCH(QString, typed);
        QFETCH(int, bank);
        // One track per bank makes three chains fill three banks, so index 2 is the last one. The
        // bank size goes back to 8 at the end.
        window->nbOfTrackInBank = 1;
        window->maxNbOfTrackBanks = 3;
        for (const char* name : {"A", "B", "C"})
            QVERIFY(addChain(name));
        window->currentTrackBank = 0;
        window->looperView->typedText = typed;
        window->nextTrackBank();
        QCOMPARE(window->currentTrackBank, bank);
        window->nbOfTrackInBank = 8;
        window->currentTrackBank = 0;
        removeSongChains();
    }

    void fontSizeChangeFlags()
    {
        // The inversion treats each flag separately: this one goes from off to on, while the chain
        // name's flag, expected to be on at this point, goes off. The test ends with the flags
        // switched on.
        window->loopNameFontSizeChangeEnabled = false;
        window->invertAllFontSizeChanges();
        QVERIFY(window->loopNameFontSizeChangeEnabled);
        QVERIFY(!window->chainNameFontSizeChangeEnabled);
        window->disableAllFontSizeChanges();
        QVERIFY(!window->loopNameFontSizeChangeEnabled);
        QVERIFY(!window->songFileNameFontSizeChangeEnabled);
        window->enableAllFontSizeChanges();
        QVERIFY(window->treeWidgetItemFontSizeChangeEnabled);
        QVERIFY(window->markerNameFontSizeChangeEnabled);
    }

    void modeButtonsAndMagnifier()
    {
        window->on_cutModeButton_clicked();
        QCOMPARE(window->looperView->mouseMode, int(cutMode));
        window->on_handModeButton_clicked();
        QCOMPARE(window->looperView->mouseMode, int(handMode));
        window->on_automationModeButton_clicked();
        QCOMPARE(window->looperView->mouseMode, int(automationMode));
        // Leaves automation mode, so the tests after this one begin in Select. The magnifier is
        // expected to show "Text" at this point.
        window->looperView->selectModePressed();
        QCOMPARE(ui().chordMagnifierOpenGLWidget->text(), QString("Text"));
    }

    // Escape leaves the automation curve being edited before it touches the window.
    void escapeLeavesAutomationEditingFirst()
    {
        // Both states are set directly, which lets the two calls be told apart: the first clears
        // the edited loop and keeps full screen, the second finds no curve being edited and leaves
        // full screen.
        window->fullScreenMode = true;
        window->looperView->editingLoopID = "loop";
        window->exitMaximizedOrFullScreen();
        QVERIFY(window->looperView->editingLoopID.isEmpty());
        QVERIFY(window->fullScreenMode);
        window->exitMaximizedOrFullScreen();
        QVERIFY(!window->fullScreenMode);
        window->resize(1341, 800);
    }

    void theEngineLearnsTheEditedCurve()
    {
        window->looperView->editingCurveID = "Gain";
        window->publishViewEditedCurve();
        QCOMPARE(window->viewEditedCurveId, QString("Gain"));
        // An empty id has to be published as well. Otherwise the window would go on naming "Gain"
        // after the editing has ended.
        window->looperView->editingCurveID.clear();
        window->publishViewEditedCurve();
        QVERIFY(window->viewEditedCurveId.isEmpty());
    }

    // Holding Control swaps Select and Hand for as long as it is held; its repeats change
    // nothing.
    void controlKeyHook()
    {
        window->looperView->selectModePressed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        // The last argument marks the event as an auto-repeat. If a repeat swapped the modes like
        // a first press, holding the key would make the view flicker between Hand and Select.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString(), true);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        window->handleControlKeyForLooperView(&press);
        QCOMPARE(window->looperView->mouseMode, int(handMode));
        window->handleControlKeyForLooperView(&repeat);
        QCOMPARE(window->looperView->mouseMode, int(handMode));
        window->handleControlKeyForLooperView(&release);
        QCOMPARE(window->looperView->mouseMode, int(selectMode));
        // A key other than Control passes through the hook without changing the mode.
        QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        window->handleControlKeyForLooperView(&plain);
        QCOMPARE(window->looperView->mouseMode, int(selectMode));
    }

    // Keys typed outside line edits reach the looper view; a line edit keeps its keys.
    void keysReachTheLooperViewOutsideLineEdits()
    {
        window->looperView->typedText.clear();
        // The digit ends up in the search filter's text and must not also count as a typed number
        // for the looper view.
        QTest::keyClick(ui().lineEditSearchFilter, Qt::Key_5, Qt::NoModifier);
        QVERIFY(window->looperView->typedText.isEmpty());
        QCOMPARE(ui().lineEditSearchFilter->text(), QString("5"));
        ui().lineEditSearchFilter->clear();
        // The button has no use for a digit, so this key does reach the looper view. The text is
        // cleared afterwards, so that the 5 is not taken as a number by a later command.
        QTest::keyClick(ui().stopButton, Qt::Key_5, Qt::NoModifier);
        QCOMPARE(window->looperView->typedText, QString("5"));
        window->looperView->typedText.clear();
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header; without it the class's meta-object code would be missing at link time.
CADENZIO_TEST_MAIN(TestWindowViews)
#include "tst_windowviews.moc"
