// The main window's layout and view controls: splitter texts, resize rules, UI modes,
// full screen, the main tabs, the wheel, the scroll bars, text sizes and snapping.
#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "testmain.h"

#include <QAction>
#include <QFrame>
#include <QLCDNumber>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>

// Drives one real main window and checks what its layout and view controls do to widgets,
// splitters and song state. The window is built once before the first test and dropped after the
// last, so state one test leaves is what the next one starts from. A test sets fields of the
// window, its song info or its looper view, calls a window method or sends a wheel event, then
// reads back widgets and fields. Table driven tests take inputs and expected results from the
// function of the same name ending in _data. Tests that change the size, the tab or the mode put
// usual values back where later tests depend on them.
class TestWindowLayout : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so it is destroyed after it: the directory whose path the window
    // was given outlives the window.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    // Dereferences the window, so it may only be called between initTestCase and cleanupTestCase.
    Ui::WindowTarno2& ui() const { return *window->ui; }

    // dx and dy are angle deltas in eighths of a degree, so 120 is one notch of a common wheel;
    // the pixel delta stays null. sendEvent delivers the event before it returns, so a caller can
    // compare the result on its next line without waiting.
    void sendWheel(int dx, int dy, Qt::KeyboardModifiers modifiers)
    {
        const QPointF at(400, 300);
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(dx, dy), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.get(), &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        // QTemporaryDir::path() ends without a separator, so the slash is added here.
        window = std::make_unique<WindowTarno2>(qApp, folder->path() + "/");
        window->startEngine();
        window->resize(1341, 800);
        window->show();
        // Sizes and visibility are only meaningful once the window is on screen. A failure here
        // makes Qt Test skip the test functions.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Destroys the window while the application object still exists and before the temporary
    // directory goes.
    void cleanupTestCase() { window.reset(); }

    // The index names the pane whose size decides the action: "900,0" with index 1 finds 0 and
    // unchecks it, while "0,900" with index 0 unchecks the structure action.
    void splitterTexts_data()
    {
        QTest::addColumn<QString>("splitterName");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QList<int>>("applied");
        QTest::newRow("browser collapsed") << "mainVerticalSplitter"
                                           << "900,0"
                                           << "actionPlugin_chain_and_song_browser" << 1 << false << QList<int>{900, 0};
        QTest::newRow("browser shown") << "mainVerticalSplitter"
                                       << "900,300"
                                       << "actionPlugin_chain_and_song_browser" << 1 << true << QList<int>{900, 300};
        QTest::newRow("structure collapsed") << "structureAndTabViewsSplitter"
                                             << "0,900"
                                             << "actionSong_s_structure" << 0 << false << QList<int>{0, 900};
        // The bad entry is left out rather than read as 0: the list becomes 300, 200, so index 1
        // is 200 and the action is checked. Read as 0, it would be unchecked.
        QTest::newRow("not an integer dropped") << "horizontalSplitter"
                                                << "300,abc,200"
                                                << "actionConsole" << 1 << true << QList<int>{300, 200};
        QTest::newRow("spaces allowed") << "horizontalSplitter"
                                        << " 400 , 0 ,75"
                                        << "actionConsole" << 1 << false << QList<int>{400, 0, 75};
    }

    void splitterTexts()
    {
        QFETCH(QString, splitterName);
        QFETCH(QString, sizes);
        QFETCH(QString, actionName);
        QFETCH(int, index);
        QFETCH(bool, checked);
        QFETCH(QList<int>, applied);
        auto* splitter = window->findChild<QSplitter*>(splitterName);
        auto* action = window->findChild<QAction*>(actionName);
        // Starts from the opposite state, so the check below cannot pass on a value left by an
        // earlier row.
        action->setChecked(!checked);
        window->applySplitterSizes(splitter, sizes, action, index);
        QCOMPARE(action->isChecked(), checked);
        // Compares the stored sizes rather than splitter->sizes(), since QSplitter scales
        // requested sizes to the room it has.
        QCOMPARE(window->splitterDefaultSizes.value(splitter), applied);
    }

    void emptySplitterTextChangesNothing()
    {
        auto* splitter = ui().structureAndTabViewsSplitter;
        const QList<int> before = splitter->sizes();
        // Checked beforehand, so an empty text treated as size 0 would show as an unchecked
        // action. The sizes were read before this line, so neither step may move the panes.
        ui().actionSong_s_structure->setChecked(true);
        window->applySplitterSizes(splitter, QString(), ui().actionSong_s_structure, 0);
        QVERIFY(ui().actionSong_s_structure->isChecked());
        QCOMPARE(splitter->sizes(), before);
    }

    void restoreAppliesTheFourTexts()
    {
        // restoreWindowState takes no arguments and works from these four members, so they must be
        // set before the call. A second entry of 0 unchecks the browser and the console, while the
        // leading 200 keeps the structure action checked.
        window->mainVerticalSplitterSizes = "1000, 0";
        window->structureAndTabViewsSplitterSizes = "200, 800";
        window->horizontalSplitterSizes = "500, 0, 75";
        window->treeBrowserVSplitterSizes = "";
        window->restoreWindowState();
        QVERIFY(!ui().actionPlugin_chain_and_song_browser->isChecked());
        QVERIFY(ui().actionSong_s_structure->isChecked());
        QVERIFY(!ui().actionConsole->isChecked());
        QCOMPARE(window->splitterDefaultSizes.value(ui().horizontalSplitter), (QList<int>{500, 0, 75}));
    }

    // Height and width are judged separately. 750 and 1280 already count as enough, one pixel less
    // of each does not, and 1400 x 700 passes the width rule alone.
    void resizeRules_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("tallEnough");
        QTest::addColumn<bool>("wideEnough");
        QTest::newRow("small") << QSize(1279, 749) << false << false;
        QTest::newRow("limits") << QSize(1280, 750) << true << true;
        QTest::newRow("wide but low") << QSize(1400, 700) << false << true;
    }

    void resizeRules()
    {
        QFETCH(QSize, size);
        QFETCH(bool, tallEnough);
        QFETCH(bool, wideEnough);
        window->resize(size);
        // The window system may apply a resize later, so this waits for the size instead of
        // reading it once.
        QTRY_COMPARE_WITH_TIMEOUT(window->size(), size, slowMachineTimeoutMs);
        // These follow the height only. isHidden() reports the widget's own hidden state, whereas
        // isVisible() would also depend on its parents. The casts give the braced list a single
        // element type.
        for (QWidget* widget :
             {static_cast<QWidget*>(ui().toggleLyricsZoom), static_cast<QWidget*>(ui().undoButton),
              static_cast<QWidget*>(ui().redoButton), static_cast<QWidget*>(ui().pushButtonSnapingResolution),
              static_cast<QWidget*>(ui().loadPersistentChainsPushButton),
              static_cast<QWidget*>(ui().savePersistentChainsPushButton),
              static_cast<QWidget*>(ui().clearPersistentChainsPushButton)})
            QCOMPARE(widget->isHidden(), !tallEnough);
        // These two follow the width only, so the wide but low row shows them while the buttons
        // above are hidden.
        QCOMPARE(ui().pushButtonChords->isHidden(), !wideEnough);
        QCOMPARE(ui().rewindButton->isHidden(), !wideEnough);
        // Back to the size from initTestCase, as the window is shared.
        window->resize(1341, 800);
    }

    void consoleRatiosComeBack()
    {
        window->resize(1341, 800);
        QTRY_COMPARE_WITH_TIMEOUT(window->height(), 800, slowMachineTimeoutMs);
        window->resizeHorizontalSplitter(0.7, 0.2);
        // Pane 1 is the console; its height in pixels is the reference for the return further
        // down.
        const int consoleHeight = ui().horizontalSplitter->sizes().at(1);
        ui().actionConsole->setChecked(false);
        // setChecked() does not emit triggered(), so the slot is called by hand after each change
        // of the action.
        window->on_actionConsole_triggered();
        QCOMPARE(window->splitterDefaultSizes.value(ui().horizontalSplitter).at(1), 0);
        ui().actionConsole->setChecked(true);
        window->on_actionConsole_triggered();
        // A height that goes through a ratio and back to whole pixels can differ by one, hence the
        // tolerance.
        QVERIFY(qAbs(window->splitterDefaultSizes.value(ui().horizontalSplitter).at(1) - consoleHeight) <= 1);
        // A console hidden so far that its share is below 5% comes back at the default 15%.
        window->consoleRatios = {1.0, 0.01};
        // The action is still checked, so this call shows the console: the share of 0.01 is
        // replaced and the pane gets int(800 * 0.15) = 120 pixels.
        window->on_actionConsole_triggered();
        QCOMPARE(window->splitterDefaultSizes.value(ui().horizontalSplitter).at(1), int(800 * 0.15));
    }

    void uiModesAndTheirHistory()
    {
        // The size check below counts entries, so the history must start empty.
        window->looperModeHistory.clear();
        window->setLooperMode(1, true);
        window->setLooperMode(2, true);
        QVERIFY(ui().frameButton->isHidden());
        QVERIFY(!ui().tempoLcdNumber->isHidden());
        // Each reset goes one step back: after modes 1 and 2 the first returns to mode 1 with one
        // entry left, the second to mode 0 with none.
        window->resetLooperMode();
        QCOMPARE(window->looperMode, 1);
        QCOMPARE(window->looperModeHistory.size(), size_t(1));
        // Mode 1 hides the tempo, bar and numerator displays as well as the frame button but keeps
        // Stop; mode 2 above still showed the tempo.
        QVERIFY(ui().frameButton->isHidden());
        QVERIFY(ui().tempoLcdNumber->isHidden());
        QVERIFY(ui().barLcdNumber->isHidden());
        QVERIFY(ui().numeLED->isHidden());
        QVERIFY(!ui().stopButton->isHidden());
        window->resetLooperMode();
        QCOMPARE(window->looperMode, 0);
        QVERIFY(window->looperModeHistory.empty());
        QVERIFY(!ui().frameButton->isHidden());
        QVERIFY(!ui().barLcdNumber->isHidden());
        QVERIFY(!ui().playPauseButton->isHidden());
    }

    void modeTwoDisarmsRecordingAndOtherModesStoreOnly()
    {
        // Armed first, so the false read after the call is the work of mode 2.
        window->songInfo.recordArmed = true;
        window->setLooperMode(2, false);
        QVERIFY(!window->songInfo.recordArmed);
        QVERIFY(ui().recordButton->isHidden());
        QVERIFY(!ui().metronomeButton->isHidden());
        window->setLooperMode(5, false);
        QCOMPARE(window->looperMode, 5);
        // Mode 5 is stored without touching the buttons, so Record stays hidden as mode 2 left it.
        QVERIFY(ui().recordButton->isHidden());
        // Mode 0 brings the full set of controls back for the tests that follow.
        window->setLooperMode(0, false);
    }

    void maximizeAndFullScreen()
    {
        // Both flags are set to a known state, because the toggles below act on whatever they
        // hold.
        window->maximizedMode = false;
        window->fullScreenMode = false;
        window->toggleMaximizeScreen();
        QVERIFY(window->maximizedMode);
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        window->toggleFullScreen();
        QVERIFY(window->fullScreenMode);
        QVERIFY(window->windowState() & Qt::WindowFullScreen);
        window->toggleFullScreen();
        QVERIFY(!window->fullScreenMode);
        // Leaving full screen returns to the state before it, here maximized, and the menu bar is
        // not left hidden.
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(!window->menuBar()->isHidden());
        window->toggleFullScreen();
        // Called while in full screen: it ends the maximized mode and full screen together, so the
        // window is back to normal after one call.
        window->toggleMaximizeScreen();
        QVERIFY(!window->maximizedMode);
        QVERIFY(!window->fullScreenMode);
        QVERIFY(!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        window->resize(1341, 800);
    }

    void deleteTabOnlyForAddedTabs()
    {
        auto* tabs = ui().tabWidgetMain;
        // QTabBar gives an empty rectangle for a hidden tab, so tab 2 must be shown for its centre
        // to be a usable point.
        tabs->setTabVisible(2, true);
        auto* added = new QWidget;
        // Becomes null when the page is destroyed, which tells a deleted page from one merely
        // taken out of the tabs.
        QPointer<QWidget> page(added);
        tabs->addTab(added, "Interface");
        // Lets the tab bar lay out the new tab before its rectangle is asked for.
        QCoreApplication::processEvents();
        // Tab rectangles are in the tab bar's coordinates; deletableTabAt is given points in those
        // of the tab widget.
        const auto centreOf = [tabs](int index) {
            return tabs->tabBar()->mapTo(tabs, tabs->tabBar()->tabRect(index).center());
        };
        QCOMPARE(window->deletableTabAt(centreOf(1)), -1);
        QCOMPARE(window->deletableTabAt(centreOf(2)), -1);
        QCOMPARE(window->deletableTabAt(centreOf(3)), 3);
        // Tab 2 is refused, so the count stays at 4; tab 3, the added one, is removed and leaves
        // 3.
        window->deleteTab(2);
        QCOMPARE(tabs->count(), 4);
        window->deleteTab(3);
        QCOMPARE(tabs->count(), 3);
        // QTabWidget::removeTab() alone keeps the page alive, so its deletion is checked too. The
        // wait runs the event loop, which a deferred deletion needs.
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), slowMachineTimeoutMs);
    }

    // With nothing typed, tab 0 goes to 1 and tabs 1 and 2 go to 0. A typed 0 or 1 selects that
    // tab, and 7 typed on tab 1 ends on tab 0.
    void toggleLooperMode_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selected");
        QTest::newRow("looper to chains") << 1 << "" << 0;
        QTest::newRow("chains to looper") << 0 << "" << 1;
        QTest::newRow("persistent to chains") << 2 << "" << 0;
        QTest::newRow("typed 7") << 1 << "7" << 0;
        QTest::newRow("typed 1") << 0 << "1" << 1;
        QTest::newRow("typed 0") << 1 << "0" << 0;
    }

    void toggleLooperMode()
    {
        QFETCH(int, current);
        QFETCH(QString, typed);
        QFETCH(int, selected);
        ui().tabWidgetMain->setTabVisible(2, true);
        ui().tabWidgetMain->setCurrentIndex(current);
        window->looperView->typedText = typed;
        window->toggleLooperMode();
        QCOMPARE(ui().tabWidgetMain->currentIndex(), selected);
        // The typed number is used up by the command, so the next command does not read it again.
        QVERIFY(window->looperView->typedText.isEmpty());
        ui().tabWidgetMain->setCurrentIndex(1);
    }

    void savedViewKeepsTabAndZoom()
    {
        // setUIView writes into the view it is given: the current tab becomes mode and the song's
        // zoom becomes pixelsPerBar. The starting 0 and 10.0 differ from the first expected
        // values, so an untouched view fails.
        WindowTarno2::UIView view{0, 10.0};
        window->songInfo.nbOfPixelForBar = 123.0;
        ui().tabWidgetMain->setCurrentIndex(1);
        window->setUIView(view);
        QCOMPARE(view.mode, 1);
        QCOMPARE(view.pixelsPerBar, 123.0);
        ui().tabWidgetMain->setCurrentIndex(0);
        window->setUIView(view);
        QCOMPARE(view.mode, 0);
        QCOMPARE(view.pixelsPerBar, 123.0);
        ui().tabWidgetMain->setCurrentIndex(1);
    }

    // The rows fit a step of delta / 5 in whole numbers, taken off the offset: 120 gives 24, so
    // 100 becomes 76, and 10 stops at 0 instead of -14. A delta of 7 gives 1, not 1.4, hence 99.
    void wheelScrollsInTime_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        QTest::newRow("one notch up") << 100.0 << 120 << 76.0;
        QTest::newRow("not below 0") << 10.0 << 120 << 0.0;
        QTest::newRow("one notch down") << 100.0 << -120 << 124.0;
        QTest::newRow("integer division") << 100.0 << 7 << 99.0;
    }

    void wheelScrollsInTime()
    {
        QFETCH(double, offset);
        QFETCH(int, delta);
        QFETCH(double, expected);
        window->songInfo.horizontalScrollOffset = offset;
        sendWheel(0, delta, Qt::NoModifier);
        QCOMPARE(window->songInfo.horizontalScrollOffset, expected);
    }

    void ctrlWheelZoomsByAFifthPerNotch()
    {
        window->songInfo.nbOfPixelForBar = 100.0;
        // A notch changes the zoom by a fifth of its current value, so up and down do not cancel:
        // 100 * 1.2 = 120, then 120 * 0.8 = 96.
        sendWheel(0, 120, Qt::ControlModifier);
        QCOMPARE(window->songInfo.nbOfPixelForBar, 120.0);
        sendWheel(0, -120, Qt::ControlModifier);
        QCOMPARE(window->songInfo.nbOfPixelForBar, 96.0);
    }

    // A fast wheel's large delta would turn the factor to 0 or below.
    void hugeWheelDeltaKeepsAPositiveZoom()
    {
        // At a fifth per 120, a delta of -6000 is 50 notches and the plain factor would be 1 - 10
        // = -9, giving -900 pixels for a bar. The exact result is left open; it only has to be
        // finite and above 0.
        window->songInfo.nbOfPixelForBar = 100.0;
        sendWheel(0, -6000, Qt::ControlModifier);
        QVERIFY(std::isfinite(window->songInfo.nbOfPixelForBar));
        QVERIFY(window->songInfo.nbOfPixelForBar > 0.0);
        window->songInfo.nbOfPixelForBar = 80.0;
    }

    void altWheelZoomsTracksVertically()
    {
        window->looperView->zoomMode = 0;
        const float before = window->looperView->rowHeightF;
        // The delta is sent as horizontal because Qt swaps the wheel's axes while Alt is held on
        // several platforms.
        sendWheel(120, 0, Qt::AltModifier);
        QVERIFY(window->looperView->rowHeightF > before);
        QCOMPARE(ui().verticalZoomToggleButton->isChecked(), false);
    }

    // A pan moves by 10. From 5 a full step would pass 0, so the offset stays at 5 rather than
    // being cut to 0; from 10 it lands exactly on 0.
    void panRight_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("expected");
        QTest::newRow("5 stays") << 5.0 << 5.0;
        QTest::newRow("10 to 0") << 10.0 << 0.0;
    }

    void panRight()
    {
        QFETCH(double, offset);
        QFETCH(double, expected);
        window->songInfo.horizontalScrollOffset = offset;
        window->panRight();
        QCOMPARE(window->songInfo.horizontalScrollOffset, expected);
        // Panning left adds the same step without a condition in these cases: 5 becomes 15 and 0
        // becomes 10.
        window->panLeft();
        QCOMPARE(window->songInfo.horizontalScrollOffset, expected + 10.0);
    }

    // One visible page is 1000 steps and the maximum is the pages beyond the first: 1000 / 250 is
    // 4 pages, so 3000. An offset of 375 is 1.5 pages, so the value is 1500. Offsets past the end
    // stop at the maximum.
    void scrollBarRange_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("total");
        QTest::addColumn<float>("visible");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("four pages") << 375.0f << 1000.0f << 250.0f << 3000 << 1500 << false;
        QTest::newRow("ten pages at the end") << 900.0f << 1000.0f << 100.0f << 9000 << 9000 << false;
        QTest::newRow("beyond the end") << 5000.0f << 1000.0f << 100.0f << 9000 << 9000 << false;
        QTest::newRow("fits") << 0.0f << 500.0f << 500.0f << 0 << 0 << true;
        // With a visible length of 0 there is no page count to divide out, so the bar must end up
        // with no range and hidden.
        QTest::newRow("empty") << 0.0f << 0.0f << 0.0f << 0 << 0 << true;
    }

    void scrollBarRange()
    {
        QFETCH(float, offset);
        QFETCH(float, total);
        QFETCH(float, visible);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, hidden);
        QScrollBar bar;
        // A widget that was never shown counts as hidden, so the bar is shown first and the later
        // isHidden() reflects the call.
        bar.show();
        QSignalSpy changed(&bar, &QScrollBar::valueChanged);
        WindowTarno2::setScrollBarRange(&bar, offset, total, visible);
        QCOMPARE(bar.minimum(), 0);
        QCOMPARE(bar.maximum(), maximum);
        QCOMPARE(bar.value(), value);
        QCOMPARE(bar.isHidden(), hidden);
        // The value changed but no signal may come out: a bar's handler writes the scroll offset,
        // so a signal here would feed the update back into the song.
        QCOMPARE(changed.count(), 0);
        if (!hidden)
            QCOMPARE(bar.pageStep(), 1000);
        // A null bar has to be accepted; the test passes by getting past this call.
        WindowTarno2::setScrollBarRange(nullptr, offset, total, visible);
    }

    // A bar without range must not divide by its maximum of 0.
    void verticalScrollWithoutRangeGivesOffsetZero()
    {
        // A value other than 0, so that the 0 at the end must have been written by the slot.
        window->songInfo.verticalScrollOffset = 55.0;
        {
            // Without the blocker, a value forced to 0 by the new range would already run the slot
            // before the direct call below.
            const QSignalBlocker blocker(ui().verticalScrollBar);
            ui().verticalScrollBar->setRange(0, 0);
        }
        window->on_verticalScrollBar_valueChanged(0);
        QCOMPARE(window->songInfo.verticalScrollOffset, 0.0);
    }

    void fontButtons()
    {
        // 18 sits at the upper limit and 6 at the lower one. Bigger leaves 18 alone and turns 6
        // into 7; the two smaller steps bring 7 to 6 and keep it there, while the chain names go
        // 10, 11, 10, 9.
        window->chainInfoFontSize = 18.0f;
        window->chainNameFontSize = 10.0f;
        window->treeWidgetItemFontSize = 6.0f;
        window->loopNameFontSize = 12.0f;
        // While this is off, the loop names keep their size through both buttons.
        window->loopNameFontSizeChangeEnabled = false;
        window->on_pushButtonBiggerFont_clicked();
        QCOMPARE(window->chainInfoFontSize, 18.0f);
        QCOMPARE(window->chainNameFontSize, 11.0f);
        QCOMPARE(window->treeWidgetItemFontSize, 7.0f);
        QCOMPARE(window->loopNameFontSize, 12.0f);
        window->on_pushButtonSmallerFont_clicked();
        window->on_pushButtonSmallerFont_clicked();
        QCOMPARE(window->treeWidgetItemFontSize, 6.0f);
        QCOMPARE(window->chainNameFontSize, 9.0f);
        QCOMPARE(window->loopNameFontSize, 12.0f);
        // The tab titles use a static size, which must follow the song file name's size after the
        // buttons were used.
        QCOMPARE(CustomTabWidget::titlePointSize, window->songFilenameFontSize);
        window->loopNameFontSizeChangeEnabled = true;
    }

    void snappingTextsInThreeFour()
    {
        window->songInfo.numerator = 3;
        QCOMPARE(window->snappingMenuTexts(), (QStringList{"Snap to Visible Grid", "1 bar", "1/2 bar", "1/3 bar",
                                                           "1/6 bar", "1/12 bar", "1/24 bar", "1/48 bar"}));
        // The resolution is an index into the menu texts: entry 5 of the 3/4 list, counted from 0,
        // is 1/12.
        window->looperView->snappingResolution = 5;
        window->updateSnapingResolutionButton();
        QCOMPARE(ui().pushButtonSnapingResolution->text(), QString("1/12"));
        // 9 is past the last index, 7, so the button keeps its previous text instead of reading
        // beyond the list.
        window->looperView->snappingResolution = 9;
        window->updateSnapingResolutionButton();
        QCOMPARE(ui().pushButtonSnapingResolution->text(), QString("1/12"));
        window->songInfo.numerator = 4;
        // 7 is the last entry, so a click wraps to 0, shown as "Snap", and the next click moves to
        // entry 1, shown as "1".
        window->looperView->snappingResolution = 7;
        window->on_pushButtonSnapingResolution_clicked();
        QCOMPARE(window->looperView->snappingResolution, 0);
        QCOMPARE(ui().pushButtonSnapingResolution->text(), QString("Snap"));
        window->on_pushButtonSnapingResolution_clicked();
        QCOMPARE(ui().pushButtonSnapingResolution->text(), QString("1"));
    }

    // A typed number sets the mode and only an empty text toggles it. Typing 1 while fitted tells
    // the two apart: a toggle would give 0, but the mode stays 1.
    void verticalZoomToggleWithTypedNumbers_data()
    {
        QTest::addColumn<int>("zoomMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        QTest::newRow("typed 1 while fitted") << 1 << "1" << 1;
        QTest::newRow("typed 0 leaves fit") << 1 << "0" << 0;
        QTest::newRow("typed 0 while normal") << 0 << "0" << 0;
        QTest::newRow("none toggles") << 0 << "" << 1;
    }

    void verticalZoomToggleWithTypedNumbers()
    {
        QFETCH(int, zoomMode);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        // Reaches the start mode through the view's own call; the comparison after it stops the
        // row if that did not give the wanted mode.
        if (window->looperView->zoomMode != zoomMode)
            window->looperView->verticalZoom(1, false);
        QCOMPARE(window->looperView->zoomMode, zoomMode);
        window->looperView->typedText = typed;
        window->on_verticalZoomToggleButton_clicked();
        QCOMPARE(window->looperView->zoomMode, expected);
        QCOMPARE(ui().verticalZoomToggleButton->isChecked(), expected == 1);
        QVERIFY(window->looperView->typedText.isEmpty());
    }

    // At the window's size the status label shows a whole message, wrapped if need be,
    // beside its neighbours (the driver's reset button shown or not).
    void theStatusLabelShowsTheWholeMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("resetButton");
        QTest::newRow("song loaded") << "Song loaded: 0 plugins in 0.1 s" << false;
        QTest::newRow("best take") << "Best Take saved" << false;
        QTest::newRow("chains with the reset button") << "Song chains active" << true;
        QTest::newRow("song loaded with the reset button") << "Song loaded: 0 plugins in 0.1 s" << true;
    }
    void theStatusLabelShowsTheWholeMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, resetButton);
        ui().pushButtonResetAsioDriver->setVisible(resetButton);
        window->setStatusText(message);
        QLabel* label = ui().labelInformation;
        QTRY_VERIFY(label->isVisible());
        // Lets the layout settle after the text and the reset button changed, since the rectangles
        // are read next.
        QApplication::processEvents();
        // Measures the text with the label's own alignment and wrapping. The rectangle grows past
        // the given one when the text does not fit, and then contains() fails.
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(), flags, message);
        QVERIFY2(label->contentsRect().contains(needed),
                 qPrintable(QString("%1 x %2 in %3 x %4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(label->contentsRect().width())
                                .arg(label->contentsRect().height())));
        // geometry() is relative to the parent, so only siblings can be compared this way; hidden
        // ones take no room and are skipped.
        for (const QWidget* neighbour : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (neighbour != label && neighbour->isVisible())
                QVERIFY2(!neighbour->geometry().intersects(label->geometry()), qPrintable(neighbour->objectName()));
        }
        // Gives the button back the visibility the window's own flag asks for.
        ui().pushButtonResetAsioDriver->setVisible(window->showResetASIOInUI);
    }

    // Labels of the transport bar change while the musician plays (the lost blocks, the
    // peak load, the status and hover texts, the clock): whatever they say, however long,
    // no control of the bar moves, so a click meant for Record never presses Play.
    void transportControlsStayWhateverTheLabelsSay_data()
    {
        QTest::addColumn<QString>("labelName");
        QTest::addColumn<QString>("text");
        const QString longText = QString("A message far longer than any the program writes, ").repeated(6);
        for (const char* label : {"labelLostBlocks", "labelCPU", "cpuMaxProgressLabel", "labelInformation",
                                  "labelInformation2", "labelStandardTime", "labelMainVolume"}) {
            // Each of the 7 labels gets each of the 8 texts, 56 rows, from empty to far too long.
            // The row name takes only the first 40 characters.
            for (const QString& text : {QString(), QString("CPU"), QString("1 lost"), QString("9999 lost"),
                                        QString("12345 lost"), QString("CPU (3 lost in the last minute)"),
                                        QString("1234 %"), longText})
                QTest::newRow(qPrintable(QString("%1: %2").arg(label, text.left(40)))) << QString(label) << text;
        }
    }
    void transportControlsStayWhateverTheLabelsSay()
    {
        QFETCH(QString, labelName);
        QFETCH(QString, text);
        QFrame* bar = ui().frameTransport;
        auto* label = bar->findChild<QLabel*>(labelName);
        // findChild gives null when the bar has no QLabel of that name, and the lines below
        // dereference it.
        QVERIFY(label);
        const QString shown = label->text();
        // Applies pending layout work, then lists name, position in the bar and size of each
        // visible widget that is not a label. Labels are left out because they may change;
        // comparing texts makes a failure say which control moved.
        const auto controlPlaces = [bar] {
            QApplication::processEvents();
            bar->layout()->activate();
            QStringList places;
            for (const QWidget* control : bar->findChildren<QWidget*>()) {
                if (!qobject_cast<const QLabel*>(control) && control->isVisible())
                    places.append(QString("%1 at %2,%3 %4x%5")
                                      .arg(control->objectName())
                                      .arg(control->mapTo(bar, QPoint()).x())
                                      .arg(control->mapTo(bar, QPoint()).y())
                                      .arg(control->width())
                                      .arg(control->height()));
            }
            return places;
        };
        // The empty label is the reference, so a text that widens the label and pushes a control
        // shows as a difference.
        label->setText(QString());
        const QStringList before = controlPlaces();
        // The lost blocks show in bold white on red.
        label->setStyleSheet(labelName == "labelLostBlocks" ? "QLabel { font-weight: bold; color: white; "
                                                              "background-color: red; }"
                                                            : QString());
        label->setText(text);
        const QStringList after = controlPlaces();
        // Style and text are restored before the comparison, because QCOMPARE returns on failure
        // and would leave the shared window altered.
        label->setStyleSheet(QString());
        label->setText(shown);
        QCOMPARE(after, before);
    }

    void statusLabels()
    {
        // The hover text is set second and the status must still read "Hello": each text has its
        // own label.
        window->setStatusText("Hello");
        window->setHoverStatusText("3.2");
        QCOMPARE(ui().labelInformation->text(), QString("Hello"));
        QCOMPARE(ui().labelInformation2->text(), QString("3.2"));
    }

    void lyricsZoomButtonAndCommand()
    {
        window->on_toggleLyricsZoom_clicked(true);
        QVERIFY(window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        // With the lyrics hidden and the zoom off, one toggle has to turn on both; the next one
        // turns only the zoom off again.
        ui().actionLyrics_and_chords->setChecked(false);
        window->looperView->alwaysShowLyricsAndChordsZoomedIn = false;
        window->toggleLyricsZoom();
        QVERIFY(ui().actionLyrics_and_chords->isChecked());
        QVERIFY(window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        window->toggleLyricsZoom();
        QVERIFY(!window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        window->looperView->typedText = "1";
        window->toggleLyricsZoom();
        QVERIFY(window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        // The argument decides the state here: 0 unchecks the action and 7 checks it.
        window->toggleLyricsAndChordsAction(0);
        QVERIFY(!ui().actionLyrics_and_chords->isChecked());
        window->toggleLyricsAndChordsAction(7);
        QVERIFY(ui().actionLyrics_and_chords->isChecked());
    }
};

CADENZIO_TEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
