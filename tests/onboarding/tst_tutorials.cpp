#include "mainwindow/nulldriverwindow.h"
#include "onboarding/builtintutorials.h"
#include "onboarding/dialogtutorial.h"
#include "onboarding/dialogwelcome.h"

#include "flashingoverlays.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <set>

namespace {

// Makes the gesture each step asks for once the step is shown and its target is there,
// through whatever event loop runs (a dialog's included). A gesture that returns false is
// tried again at the next poll.
class TutorialDriver {
public:
    using Gesture = std::function<bool(QWidget* target)>;

    explicit TutorialDriver(DialogTutorial* tutorial)
        : dialog(tutorial)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(150);
    }
    void on(int step, Gesture gesture) { gestures[step] = std::move(gesture); }

    QPointer<DialogTutorial> dialog;

private:
    void poll()
    {
        if (!dialog || dialog->currentStep > dialog->steps.size())
            return;
        const int step = dialog->currentStep;
        const auto found = gestures.find(step);
        if (found == gestures.end() || made.count(step))
            return;
        const TutorialStep& shown = dialog->steps[step - 1];
        auto* target = qobject_cast<QWidget*>(shown.target.data());
        // A menu is hidden until its gesture opens it, a tab page until its tab is chosen.
        const bool hiddenByItsGesture =
            shown.kind == TutorialStep::ClickOnAction || shown.kind == TutorialStep::ClickOnTabLabel;
        const bool hiddenTarget = !target || (!target->isVisible() && !hiddenByItsGesture);
        if (!shown.objectName.isEmpty() && hiddenTarget)
            return;
        if (found->second(target))
            made.insert(step);
    }

    std::map<int, Gesture> gestures;
    std::set<int> made;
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

// Ticks the group's first unticked check box, one per call; the driver calls again until
// the step has counted its clicks.
bool tickOneBox(QWidget* target)
{
    for (QCheckBox* box : target->findChildren<QCheckBox*>()) {
        if (box->isVisible() && !box->isChecked()) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            break;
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

private Q_SLOTS:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
        window->resize(1341, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase() { window.reset(); }
    void cleanup()
    {
        for (DialogTutorial* dialog : window->findChildren<DialogTutorial*>())
            delete dialog;
        takeMessageBoxes();
    }

    // The welcome page says what is set up; without a driver the tutorials wait.
    void theWelcomePageShowsTheSetup()
    {
        DialogWelcome* page = welcome();
        QVERIFY(page->isVisible());
        QVERIFY(!page->findChild<QLabel*>("label_4")->pixmap().isNull());
        QCOMPARE(page->findChild<QLabel*>("labelASIO")->text(),
                 "ASIO Driver Used:\n" + window->asioDeviceManager.currentDriverName);
        QCOMPARE(page->findChild<QLabel*>("labelPlugins")->text(),
                 QString("To add effects to your instruments\nyou need to install VST3 plugins\nNumber of Installed "
                         "plugins: 0"));
        QVERIFY(page->findChild<QPushButton*>("pushButtonCreateTracks")->isEnabled());
        QVERIFY(page->findChild<QCheckBox*>("checkBoxASIO")->styleSheet().contains("#008000"));
        QVERIFY(page->findChild<QCheckBox*>("checkBoxPlugins")->styleSheet().contains("#d45500"));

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
        driver.on(1, chooseFromMenu("actionAdd_a_new_track_chain"));
        driver.on(2, typeAndReturn("Guitar"));
        driver.on(3, pressButton);
        driver.on(4, pressOnGroup);
        driver.on(5, pressOk);
        driver.on(6, pressButton);
        driver.on(7, tickOneBox);
        driver.on(8, tickOneBox);
        driver.on(9, pressOk);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 10, slowMachineTimeoutMs);
        QCOMPARE(dialog->findChild<QLabel*>("labelStepInstructions")->text(),
                 QString("Your are done!\nYour Audio Chain has been setup."));
        QCOMPARE(window->songChains.size(), chains + 1);
        QVERIFY(!dialog->findChild<QPushButton*>("pushButtonNext")->isEnabled());
        dialog->findChild<QPushButton*>("pushButtonClose")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window->welcomeDialog->isVisible(), slowMachineTimeoutMs);
    }
};

CADENZIO_TEST_MAIN(TestTutorials)
#include "tst_tutorials.moc"
