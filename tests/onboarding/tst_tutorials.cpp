#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/myqtextedit.h"
#include "mainwindow/nulldriverwindow.h"
#include "midi/mididevicemappings.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"
#include "onboarding/builtintutorials.h"
#include "onboarding/dialogtutorial.h"
#include "onboarding/dialogwelcome.h"
#include "onboarding/tutorialsearch.h"
#include "onboarding/widgetflasher.h"

#include "engine/pluginfixtures.h"
#include "flashingoverlays.h"
#include "messageboxes.h"
#include "midimapping.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <map>
#include <memory>

namespace {

// Makes the gesture each step asks for once the step is shown and its target is there, a
// given number of times, at least 100 ms apart (the tutorial counts gestures closer than
// 50 ms once). A gesture that returns false was not made and is tried again at the next
// poll. Gestures run from posted calls, not from the polling timer: a gesture may start a
// nested event loop (a drag) inside which the next step's gesture must still be made.
class TutorialDriver {
public:
    using Gesture = std::function<bool(QWidget* target)>;

    explicit TutorialDriver(DialogTutorial* tutorial)
        : dialog(tutorial)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(150);
        sinceLastGesture.start();
    }
    void on(int step, Gesture gesture, int times = 1) { plans[step] = Plan{std::move(gesture), times}; }

    // Waits until the tutorial shows the step; false (with what the user was told) when it
    // ended itself before or stayed on one step for the slow-machine time (each step has
    // that time: a long tutorial on a slow build takes longer as a whole).
    bool reaches(int step)
    {
        while (dialog) {
            const int shown = dialog->currentStep;
            if (shown == step)
                return true;
            if (!QTest::qWaitFor([&] { return !dialog || dialog->currentStep != shown; }, slowMachineTimeoutMs))
                break;
        }
        qWarning("The tutorial stayed on step %d of %d; messages: %s", lastStep, step,
                 qPrintable(takeMessageBoxes().join(" | ")));
        return false;
    }

    QPointer<DialogTutorial> dialog;

private:
    struct Plan {
        Gesture gesture;
        int times = 1;
        int made = 0;
        bool running = false;
    };

    void poll()
    {
        if (!dialog)
            return;
        const int step = dialog->currentStep;
        lastStep = step;
        if (step > dialog->steps.size() || sinceLastGesture.elapsed() < 100)
            return;
        const auto found = plans.find(step);
        if (found == plans.end() || found->second.running || found->second.made >= found->second.times)
            return;
        const TutorialStep& shown = dialog->steps[step - 1];
        QPointer<QWidget> target = qobject_cast<QWidget*>(shown.target.data());
        // A menu is hidden until its gesture opens it, a tab page until its tab is chosen.
        const bool hiddenByItsGesture =
            shown.kind == TutorialStep::ClickOnAction || shown.kind == TutorialStep::ClickOnTabLabel;
        const bool hiddenTarget = !target || (!target->isVisible() && !hiddenByItsGesture);
        const bool needsTarget = !shown.objectName.isEmpty() && shown.kind != TutorialStep::ClickOnQmlButton;
        if (needsTarget && hiddenTarget)
            return;
        found->second.running = true;
        sinceLastGesture.start();
        QMetaObject::invokeMethod(
            &timer,
            [this, step, target, needsTarget] {
                Plan& plan = plans[step];
                // The target may have gone since the poll: the next poll looks again.
                if ((target || !needsTarget) && plan.gesture(target))
                    ++plan.made;
                plan.running = false;
                sinceLastGesture.start();
            },
            Qt::QueuedConnection);
    }

    std::map<int, Plan> plans;
    int lastStep = 0;
    QElapsedTimer sinceLastGesture;
    QTimer timer;
};

bool pressButton(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton);
    return true;
}

TutorialDriver::Gesture typeAndReturn(const QString& text)
{
    return [text](QWidget* target) {
        auto* edit = qobject_cast<QLineEdit*>(target);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
}

// Ticks the group's first unticked check box.
bool tickOneBox(QWidget* target)
{
    for (QCheckBox* box : target->findChildren<QCheckBox*>()) {
        if (box->isVisible() && !box->isChecked()) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            return true;
        }
    }
    return false;
}

bool pressOk(QWidget* target)
{
    auto* box = qobject_cast<QDialogButtonBox*>(target);
    QAbstractButton* ok = box->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok ? ok : box->buttons().first(), Qt::LeftButton);
    return true;
}

// A press on the group itself, beside its children.
bool pressOnGroup(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, target->height() - 2));
    return true;
}

// Opens the menu from the main menu bar, then clicks the action in it.
TutorialDriver::Gesture chooseFromMenu(const char* actionName)
{
    return [actionName](QWidget* target) {
        auto* menu = qobject_cast<QMenu*>(target);
        auto* bar = mainWindow->findChild<QMenuBar*>("mainMenuBar");
        if (!menu->isVisible()) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
            return false;
        }
        QAction* action = menu->findChild<QAction*>(actionName);
        if (!action)
            action = mainWindow->findChild<QAction*>(actionName);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return true;
    };
}

// Clicks the tab of the page.
bool chooseTab(QWidget* page)
{
    for (QWidget* above = page->parentWidget(); above; above = above->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(above);
        const int index = tabs ? tabs->indexOf(page) : -1;
        if (index >= 0) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
            return true;
        }
    }
    return false;
}

QTreeWidgetItem* shownItem(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItem* item : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive)) {
        if (!item->isHidden()) {
            tree->scrollToItem(item);
            return item;
        }
    }
    return nullptr;
}

// The point of a widget in its window, where the display's input arrives.
QPoint inWindow(const QWidget* widget, const QPoint& point)
{
    return widget->mapTo(widget->window(), point);
}

// Presses on the item and moves away with the button down: the tree starts its drag,
// whose event loop runs until the next step's gesture drops.
TutorialDriver::Gesture dragItem(const QString& text)
{
    return [text](QWidget* target) {
        auto* tree = qobject_cast<QTreeWidget*>(target);
        QTreeWidgetItem* item = shownItem(tree, text);
        if (!item)
            return false;
        QWindow* window = tree->window()->windowHandle();
        const QPoint from = inWindow(tree->viewport(), tree->visualItemRect(item).center());
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, from + QPoint(12 * step, 4 * step));
        return true;
    };
}

// Moves the dragged item over the target and lets it go there.
bool dropOnTarget(QWidget* target)
{
    QWindow* window = target->window()->windowHandle();
    const QPoint at = inWindow(target, target->rect().center());
    QTest::mouseMove(window, at - QPoint(6, 0));
    QTest::mouseMove(window, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    return true;
}

// The double click a mouse makes: the widget form of QTest's double click sends only the
// second press, which a tree takes for a first one.
void doubleClick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

// Double-clicks the item of that text in the target's tree.
TutorialDriver::Gesture doubleClickItem(const QString& text)
{
    return [text](QWidget* target) {
        auto* tree = qobject_cast<QTreeWidget*>(target);
        if (!tree)
            tree = target->findChild<QTreeWidget*>();
        QTreeWidgetItem* item = shownItem(tree, text);
        if (!item)
            return false;
        doubleClick(tree, item);
        return true;
    };
}

// Double-clicks the items of the tree inside the target in turn, one per call.
TutorialDriver::Gesture doubleClickItemsInTurn()
{
    auto next = std::make_shared<int>(0);
    return [next](QWidget* target) {
        auto* tree = target->findChild<QTreeWidget*>();
        QList<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            items.append(*it);
        if (items.isEmpty())
            return false;
        QTreeWidgetItem* item = items[(*next)++ % items.size()];
        tree->scrollToItem(item);
        doubleClick(tree, item);
        return true;
    };
}

// Clicks the button of the QML surface, through the flashing frame over it.
TutorialDriver::Gesture clickQmlButton(const QString& title, const QString& text)
{
    return [title, text](QWidget*) {
        QQuickView* view = findQuickViewByTitle(title, true);
        auto* button = view ? qobject_cast<QQuickItem*>(findQmlButtonByText(view->rootObject(), text)) : nullptr;
        if (!button || !findFlashingQmlRect(view))
            return false;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
        return true;
    };
}

// Presses the tutorial's Next button once it is enabled.
bool pressNextOf(DialogTutorial* dialog)
{
    auto* next = dialog->findChild<QPushButton*>("pushButtonNext");
    if (!next->isEnabled())
        return false;
    QTest::mouseClick(next, Qt::LeftButton);
    return true;
}

// The looper view's x of a bar, on its present zoom and scroll.
int looperX(const MyQOpenGLWidget* view, double bar)
{
    for (int x = 0; x < view->width(); ++x) {
        if (view->barAtX(x) >= bar)
            return x;
    }
    return view->width();
}

QPoint middleOfRow(const MyQOpenGLWidget* view, int x, int row)
{
    const MyQOpenGLWidget::TrackRow track = view->trackRows().at(size_t(row));
    return QPoint(x, int(track.top + track.height / 2.0));
}

// Draws a loop on the first track row with the looper view's present mouse mode, then
// goes on with Next: the tutorial does not watch the drawing.
TutorialDriver::Gesture drawLoopThenNext(DialogTutorial* dialog, double fromBar, double toBar)
{
    return [dialog, fromBar, toBar](QWidget*) {
        if (!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled())
            return false;
        MyQOpenGLWidget* view = mainWindow->looperView;
        const QPoint from = middleOfRow(view, looperX(view, fromBar + 0.02), 0);
        const QPoint to = middleOfRow(view, looperX(view, toBar - 0.02), 0);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        return pressNextOf(dialog);
    };
}

// Selects the first track with a click on its header, then goes on with Next.
TutorialDriver::Gesture selectTrackThenNext(DialogTutorial* dialog)
{
    return [dialog](QWidget*) {
        if (!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled())
            return false;
        MyQOpenGLWidget* view = mainWindow->looperView;
        QTest::mouseClick(view, Qt::LeftButton, {}, middleOfRow(view, 10, 0));
        return pressNextOf(dialog);
    };
}

// The gestures of the steps both track tutorials begin with: the new chain from the
// Tracks menu, its name, its colour.
void planNewChain(TutorialDriver& driver, const QString& name)
{
    driver.on(1, chooseFromMenu("actionAdd_a_new_track_chain"));
    driver.on(2, typeAndReturn(name));
    driver.on(3, pressButton);
    driver.on(4, pressOnGroup);
    driver.on(5, pressOk);
}

// The gestures of the five steps that launch a factory interface from the interface
// browser, from the given step on.
void planInterfaceLaunch(TutorialDriver& driver, int first, const QString& search, const QString& file)
{
    driver.on(first, chooseFromMenu("actionShow_Interface_Browser"));
    driver.on(first + 1, chooseTab);
    driver.on(first + 2, typeAndReturn(search));
    driver.on(first + 3, doubleClickItem(file));
    driver.on(first + 4, pressOk);
}

QStringList pluginNames(const FxChain* chain)
{
    QStringList names;
    for (const PluginFx* plugin : chain->plugins)
        names.append(plugin->Name);
    return names;
}

size_t loopCount(const FxChain* chain)
{
    return chain->track ? chain->track->loops.size() : 0;
}

size_t songLoops(const std::vector<FxChain*>& chains)
{
    size_t loops = 0;
    for (const FxChain* chain : chains)
        loops += loopCount(chain);
    return loops;
}

QString stepText(const DialogTutorial* dialog)
{
    return dialog->findChild<QLabel*>("labelStepInstructions")->text();
}

} // namespace

class TestTutorials : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    DialogWelcome* welcome()
    {
        window->showWelcomeAndTutorialDialog();
        return window->welcomeDialog;
    }

    DialogTutorial* launch(const char* button)
    {
        welcome()->findChild<QPushButton*>(button)->click();
        return window->findChild<DialogTutorial*>();
    }

    // Chains made aside, for the tutorials that need some.
    void haveChains(size_t count)
    {
        while (window->songChains.size() < count)
            window->addChain(QStringLiteral("Track %1").arg(window->songChains.size() + 1));
    }

    // Launches the tutorial on a song of two chains, one holding a loop, and agrees to the
    // deletion it asks for; the questions go to asked.
    DialogTutorial* launchAgreeingOverALoop(const char* button, QStringList& asked)
    {
        haveChains(2);
        window->addRecordLoop(window->songChains[1]->Name, "Old", 1, 3, false, false);
        ModalBoxAnswers answers({QMessageBox::Yes});
        DialogTutorial* dialog = launch(button);
        asked = answers.asked;
        return dialog;
    }

    FxChain* chainNamed(const QString& name) const
    {
        for (FxChain* chain : window->songChains) {
            if (chain->Name == name)
                return chain;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        // The factory interfaces and scripts, installed beside the program by the build.
        window->factoryFolder = CADENZIO_BUILD_DIR;
        window->resize(1900, 1000);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The QML views the tutorials opened go by deleteLater: they go with the window, so no
    // QML engine outlives the test.
    void cleanupTestCase()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void cleanup()
    {
        for (DialogTutorial* dialog : window->findChildren<DialogTutorial*>())
            delete dialog;
        takeMessageBoxes();
    }

    // The welcome page says what is set up; the "Null" driver, which nobody hears, is a
    // set-up still to finish; without a driver the tutorials wait.
    void theWelcomePageShowsTheSetup()
    {
        DialogWelcome* page = welcome();
        QVERIFY(page->isVisible());
        QVERIFY(!page->findChild<QLabel*>("label_4")->pixmap().isNull());
        QCOMPARE(window->asioDeviceManager.currentDriverName, QString("Null"));
        QCOMPARE(page->findChild<QLabel*>("labelASIO")->text(),
                 QString("ASIO Driver Used: Null (no sound is heard)\nStart a JACK server and select its driver"));
        QCOMPARE(page->findChild<QLabel*>("labelPlugins")->text(),
                 QString("To add effects to your instruments\nyou need to install VST3 plugins\nNumber of Installed "
                         "plugins: 0"));
        QVERIFY(page->findChild<QPushButton*>("pushButtonCreateTracks")->isEnabled());
        QVERIFY(page->findChild<QCheckBox*>("checkBoxASIO")->styleSheet().contains("#d45500"));
        QVERIFY(page->findChild<QCheckBox*>("checkBoxPlugins")->styleSheet().contains("#d45500"));

        // A driver that sounds finishes that step.
        window->asioDeviceManager.currentDriverName = "JACK";
        page->updateSetupStatus();
        window->asioDeviceManager.currentDriverName = "Null";
        QCOMPARE(page->findChild<QLabel*>("labelASIO")->text(), QString("ASIO Driver Used:\nJACK"));
        QVERIFY(page->findChild<QCheckBox*>("checkBoxASIO")->styleSheet().contains("#008000"));

        const int driver = window->asioDeviceManager.driverIndex;
        window->asioDeviceManager.driverIndex = -1;
        page->updateSetupStatus();
        window->asioDeviceManager.driverIndex = driver;
        QCOMPARE(page->findChild<QLabel*>("labelASIO")->text(),
                 QString("You have no ASIO driver Selected\nYou must select an ASIO driver"));
        for (const char* name : {"pushButtonCreateTracks", "pushButtonCreateMidiTrack", "pushBuildSimpleSong",
                                 "pushButtonBuildSongWithLyrics", "pushButtonStandardLooper"})
            QVERIFY2(!page->findChild<QPushButton*>(name)->isEnabled(), name);
        QVERIFY(page->findChild<QCheckBox*>("checkBoxASIO")->styleSheet().contains("#ff0000"));
        page->updateSetupStatus();
        QVERIFY(page->findChild<QPushButton*>("pushBuildSimpleSong")->isEnabled());
    }

    void closingTheWelcomePageStoresTheStartupChoice()
    {
        DialogWelcome* page = welcome();
        window->showTutorialAtStartup = true;
        page->updateSetupStatus();
        page->findChild<QCheckBox*>("checkBoxShowAtStartup")->setChecked(false);
        page->close();
        QVERIFY(!window->showTutorialAtStartup);
        window->showTutorialAtStartup = true;
    }

    // A menu step's frame sits on the menu's title; once the menu opens it covers the
    // action inside, and once the menu closes unchosen it stays hidden.
    void theFrameCoversTheOpenMenusAction()
    {
        DialogTutorial* dialog = launch("pushButtonCreateTracks");
        QVERIFY(dialog);
        auto* bar = window->findChild<QMenuBar*>("mainMenuBar");
        auto* menu = window->findChild<QMenu*>("menuTracks");
        QAction* action = window->findChild<QAction*>("actionAdd_a_new_track_chain");
        QTRY_COMPARE_WITH_TIMEOUT(flashingOverlays().size(), 1, slowMachineTimeoutMs);
        FlashingOverlay* overlay = flashingOverlays().first();
        const QRect title = bar->actionGeometry(menu->menuAction());
        QCOMPARE(overlay->geometry(), globalRect(bar, title));

        QTest::mouseClick(bar, Qt::LeftButton, {}, title.center());
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), slowMachineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->geometry(), globalRect(menu, menu->actionGeometry(action)),
                                  slowMachineTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), slowMachineTimeoutMs);

        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), slowMachineTimeoutMs);
        // Two blinks later it is still hidden.
        QTest::qWait(1200);
        QVERIFY(!overlay->isVisible());
        QCOMPARE(dialog->currentStep, 1);
    }

    // Without plug-ins the audio track tutorial ends after the input and output setup.
    void theAudioTrackTutorialRunsToItsEnd()
    {
        const size_t chains = window->songChains.size();
        DialogTutorial* dialog = launch("pushButtonCreateTracks");
        QVERIFY(dialog);
        QVERIFY(!window->welcomeDialog->isVisible());
        QCOMPARE(dialog->steps.size(), 10);
        TutorialDriver driver(dialog);
        planNewChain(driver, "Guitar");
        driver.on(6, pressButton);
        driver.on(7, tickOneBox);
        driver.on(8, tickOneBox, 2);
        driver.on(9, pressOk);
        QVERIFY(driver.reaches(10));
        QCOMPARE(stepText(dialog), QString("You are done!\nYour Audio Chain has been setup."));
        QCOMPARE(window->songChains.size(), chains + 1);
        QVERIFY(!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled());
        dialog->findChild<QPushButton*>("pushButtonClose")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->welcomeDialog->isVisible(), slowMachineTimeoutMs);
    }

    // The instrument is found, dragged from the browser and dropped on the new chain, whose
    // inputs and outputs are then chosen.
    void theMidiTrackTutorialRunsToItsEnd()
    {
        addRecord(window->pluginCatalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument", "Synth"});
        window->refreshBrowsers();
        // A virtual keyboard input, as the MIDI preferences make one; the MIDI thread reads
        // the list.
        {
            QMutexLocker locker(&engineMutex);
            midiInMappings.push_back(mapping(virtualMidiDeviceName, "Keyboard"));
        }
        window->refreshMidiDeviceLinks();
        const size_t chains = window->songChains.size();
        DialogTutorial* dialog = launch("pushButtonCreateMidiTrack");
        QVERIFY(dialog);
        QCOMPARE(dialog->steps.size(), 13);
        TutorialDriver driver(dialog);
        planNewChain(driver, "Piano");
        driver.on(6, typeAndReturn("Tone"));
        driver.on(7, dragItem("Test Tone"));
        driver.on(8, dropOnTarget);
        driver.on(9, pressButton);
        driver.on(10, tickOneBox);
        driver.on(11, tickOneBox, 2);
        driver.on(12, pressOk);
        QVERIFY(driver.reaches(13));
        QCOMPARE(stepText(dialog), QString("You are done!\nYour MIDI Chain has been setup."));
        QVERIFY(!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled());
        QCOMPARE(window->songChains.size(), chains + 1);
        const FxChain* piano = chainNamed("Piano");
        QVERIFY(piano);
        QCOMPARE(pluginNames(piano), QStringList{"Test Tone"});
        QCOMPARE(piano->midiDevicesIn.size(), size_t(1));
        QCOMPARE(piano->midiDevicesIn[0].deviceMappedName, std::string("Keyboard"));
        QVERIFY(piano->outputPort[0] && piano->outputPort[1]);
    }

    // Two loops drawn in the looper view, the song's tempo and count-in typed into its
    // settings: the end step waits on the Record button.
    void theSimpleSongTutorialRunsToItsEnd()
    {
        haveChains(1);
        window->deleteAllSongLoops();
        // The song has no metronome output yet: the tutorial chooses two.
        {
            QMutexLocker locker(&engineMutex);
            window->songInfo.metronomeOutput = {};
        }
        DialogTutorial* dialog = launch("pushBuildSimpleSong");
        QVERIFY(dialog);
        // The start put the chain editor in front: the looper tab's step is shown.
        QCOMPARE(dialog->currentStep, 1);
        TutorialDriver driver(dialog);
        driver.on(1, chooseTab);
        driver.on(2, pressButton);
        driver.on(3, drawLoopThenNext(dialog, 1, 5));
        driver.on(4, pressButton);
        driver.on(5, drawLoopThenNext(dialog, 5, 13));
        driver.on(6, pressButton);
        driver.on(7, typeAndReturn("110"));
        driver.on(8, typeAndReturn("4"));
        driver.on(9, typeAndReturn("16"));
        driver.on(10, tickOneBox, 2);
        driver.on(11, pressOk);
        driver.on(12, pressButton);
        QVERIFY(driver.reaches(13));
        QVERIFY(stepText(dialog).startsWith("You are done! You built a Simple Song."));
        QCOMPARE(window->songInfo.tempo, 110.0);
        QCOMPARE(window->songInfo.nbMetronomeTickBeforeStartRecording, 4);
        QCOMPARE(window->songInfo.nbMetronomeTickAfterStartRecording, 16);
        QVERIFY(window->songInfo.metronomeOutput[0] && window->songInfo.metronomeOutput[1]);
        QVERIFY(window->songInfo.metronomeOutput[0] != window->songInfo.metronomeOutput[1]);
        const FxChain* drawnOn = window->looperView->trackRows().at(0).chain;
        QCOMPARE(loopCount(drawnOn), size_t(2));
        const Loop* recorded = drawnOn->track->loops[0];
        const Loop* played = drawnOn->track->loops[1];
        QVERIFY(recorded->isRecordLoop());
        QCOMPARE(recorded->loopStart, 1.0);
        QCOMPARE(recorded->loopEnd, 5.0);
        QVERIFY(played->isPlayLoop());
        QCOMPARE(played->loopStart, 5.0);
        QCOMPARE(played->loopEnd, 13.0);
    }

    // The sample song goes into the lyrics editor, its sections are visited, and the tools
    // panel lays out loops on the selected track.
    void theSongWithLyricsTutorialRunsToItsEnd()
    {
        QStringList asked;
        DialogTutorial* dialog = launchAgreeingOverALoop("pushButtonBuildSongWithLyrics", asked);
        QVERIFY(dialog);
        QCOMPARE(asked, QStringList{"This tutorial will delete all existing loops.\nDo you want to continue?"});
        QCOMPARE(songLoops(window->songChains), size_t(0));
        QCOMPARE(dialog->steps.size(), 19);
        TutorialDriver driver(dialog);
        driver.on(1, pressButton);
        driver.on(2, pressButton);
        driver.on(3, pressButton);
        driver.on(4, pressButton);
        driver.on(5, chooseTab);
        driver.on(6, chooseFromMenu("actionSong_s_structure"));
        driver.on(7, chooseFromMenu("actionLyrics_and_chords"));
        driver.on(8, doubleClickItemsInTurn(), 3);
        driver.on(9, pressButton, 2);
        planInterfaceLaunch(driver, 10, "Tool", "Tools Panel.qml");
        driver.on(15, selectTrackThenNext(dialog));
        driver.on(16, clickQmlButton("Tools Panel", "Add Loops"));
        driver.on(17, pressButton);
        driver.on(18, pressButton);
        QVERIFY(driver.reaches(19));
        QVERIFY(stepText(dialog).startsWith("You are done! You built a Song."));
        QVERIFY(window->chordsViewer);
        QVERIFY(!window->chordsViewer->textEdit->document()->isEmpty());
        QVERIFY(!window->songInfo.markers.empty());
        // The Format showed the lyrics line (the menu step found it on already); the
        // binocular button zoomed it.
        QVERIFY(window->findChild<QAction*>("actionLyrics_and_chords")->isChecked());
        QVERIFY(window->looperView->showLyricsAndChords);
        QVERIFY(window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        QVERIFY(findQuickViewByTitle("Tools Panel", false));
        const FxChain* selected = window->looperView->getSelectedChain();
        QVERIFY(selected);
        QTRY_COMPARE_WITH_TIMEOUT(loopCount(selected), size_t(4), slowMachineTimeoutMs);
        QCOMPARE(songLoops(window->songChains), size_t(4));
    }

    // The four-button surface records loops on one track, then on the next, and resets.
    void theHardwareLooperTutorialRunsToItsEnd()
    {
        // The lyrics tutorial's karaoke zoom would hide every track of the looper.
        window->looperView->alwaysShowLyricsAndChordsZoomedIn = true;
        QStringList asked;
        DialogTutorial* dialog = launchAgreeingOverALoop("pushButtonStandardLooper", asked);
        QVERIFY(dialog);
        QVERIFY(!window->looperView->alwaysShowLyricsAndChordsZoomedIn);
        QCOMPARE(asked,
                 QStringList{"This tutorial will delete all existing loops, markers and lyrics.\nDo you want to continue?"});
        QCOMPARE(songLoops(window->songChains), size_t(0));
        QVERIFY(window->songInfo.markers.empty());
        QVERIFY(window->chordsViewer->textEdit->document()->isEmpty());
        QCOMPARE(dialog->steps.size(), 12);
        // "Loop" records on the selected track: the first, as the performer's song has it
        // (not one an earlier test happened to leave selected).
        window->looperView->setSelectedChain(window->songChains.front(), true);
        TutorialDriver driver(dialog);
        std::vector<size_t> loopsBeforeReset;
        planInterfaceLaunch(driver, 1, "Looper", "4 buttons.qml");
        driver.on(6, clickQmlButton("4 buttons", "?"));
        driver.on(7, clickQmlButton("4 buttons", "Loop"), 3);
        driver.on(8, clickQmlButton("4 buttons", "Change"));
        driver.on(9, clickQmlButton("4 buttons", "Loop"), 3);
        const auto reset = clickQmlButton("4 buttons", "Reset");
        driver.on(10, [&](QWidget* target) {
            loopsBeforeReset.clear();
            for (const FxChain* chain : window->songChains)
                loopsBeforeReset.push_back(loopCount(chain));
            return reset(target);
        });
        driver.on(11, [dialog](QWidget*) { return pressNextOf(dialog); });
        QVERIFY(driver.reaches(12));
        QCOMPARE(stepText(dialog), QString("You are done!\nThe tutorial is completed."));
        QVERIFY(!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled());
        QVERIFY(findQuickViewByTitle("4 buttons", false));
        // Loops were recorded on two tracks before Reset took them all.
        QCOMPARE(std::count_if(loopsBeforeReset.begin(), loopsBeforeReset.end(), [](size_t n) { return n > 0; }), 2);
        QTRY_COMPARE_WITH_TIMEOUT(songLoops(window->songChains), size_t(0), slowMachineTimeoutMs);
    }
};

CADENZIO_TEST_MAIN(TestTutorials)
#include "tst_tutorials.moc"
