/*
 * Runs DialogTutorial over a small fixture window or a QML view, playing the user's part with
 * clicks and keys. A test adds steps that name their targets by object name or text, starts the
 * tutorial and then waits for currentStep, the labels or the flashing frames to change. The tests
 * share the window, the dialog and a count of the starts. These are reset around each test, with
 * the dialog deleted before the window its steps point at. Most changes arrive through timers and
 * the event loop, so they are polled with a timeout.
 */
#include "onboarding/dialogtutorial.h"
#include "onboarding/tutorialinteraction.h"
#include "onboarding/tutorialsearch.h"
#include "onboarding/widgetmonitor.h"

#include "flashingoverlays.h"
#include "messageboxes.h"
#include "testmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A window of its own, found by its object name as the tutorials' dialogs are.
class FixtureWindow : public QWidget {
public:
    // The controls are public so that tests can click them directly, while the tutorial has to
    // find the same ones by name.
    QPushButton* first = new QPushButton("First", this);
    QPushButton* second = new QPushButton("Second", this);
    QLineEdit* edit = new QLineEdit(this);
    QTabWidget* tabs = new QTabWidget(this);
    // The pages get no parent here; addTab in the constructor hands them to the tab widget, which
    // then owns them.
    QWidget* pageOne = new QWidget;
    QWidget* pageTwo = new QWidget;

    FixtureWindow()
    {
        // The steps find their targets by these names alone, so a renamed control would count as a
        // missing target.
        setObjectName("FixtureWindow");
        first->setObjectName("first");
        second->setObjectName("second");
        edit->setObjectName("edit");
        pageOne->setObjectName("pageOne");
        pageTwo->setObjectName("pageTwo");
        tabs->addTab(pageOne, "One");
        tabs->addTab(pageTwo, "Two");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(edit);
        layout->addWidget(tabs);
        setGeometry(100, 100, 400, 300);
    }
};

// A QML surface with one button that counts its clicks, as the factory interfaces mark
// their buttons.
const char* surfaceQml = R"(import QtQuick 2.15
Rectangle {
    width: 300; height: 200
    property int clicks: 0
    Rectangle {
        objectName: "loopButton"
        property string cdzItemType: "button"
        x: 50; y: 50; width: 120; height: 60
        color: "grey"
        Text { text: "Loop Record" }
        MouseArea { anchors.fill: parent; onClicked: parent.parent.clicks++ }
    }
}
)";

// The label must exist, as the pointer is not checked.
QString labelText(const DialogTutorial& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(name)->text();
}

// Returns null when the dialog has no button of that name.
QPushButton* dialogButton(const DialogTutorial& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

} // namespace

class TestTutorialEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureWindow> window;
    // The dialog can be deleted while a test still runs, when the tutorial ends or is closed. The
    // pointer then turns null, and tests wait for that as the sign of the end.
    QPointer<DialogTutorial> dialog;
    // Counts the calls of the start callback: one from startTutorial and one more for each restart
    // after a missing target.
    int starts = 0;

    // A tutorial over the fixture window: steps given as (object name, kind, advance).
    DialogTutorial* makeTutorial(const QList<std::tuple<QString, int, int>>& rows, bool withEnd = false)
    {
        // The dialog has no parent, so cleanup deletes it if the tutorial has not ended by itself.
        dialog = new DialogTutorial(nullptr, nullptr);
        // Set before startTutorial, which already calls it once.
        dialog->setStartCallback([this] { ++starts; });
        dialog->setTitleAndInstructions("Fixture", "Steps over the fixture window");
        for (const auto& [name, kind, advance] : rows)
            dialog->addTutorialStep("Do " + name, "FixtureWindow", name, QString(), kind, advance, 1, true);
        if (withEnd)
            dialog->addTutorialStep("Done", QString(), QString(), QString(), TutorialStep::NoInteraction,
                                    TutorialStep::EndOfTutorial, 1, false);
        // Comes after all steps are added, because starting may at once skip steps that are
        // already done.
        dialog->startTutorial();
        return dialog;
    }

private Q_SLOTS:
    void init()
    {
        starts = 0;
        window = std::make_unique<FixtureWindow>();
        window->show();
        window->activateWindow();
        // The tests send real mouse and key events, so the window has to be active before any of
        // them begins.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // The pointer is null if the tutorial has already ended, and deleting null does nothing.
        delete dialog.data();
        takeMessageBoxes();
        window.reset();
        // Frames are top-level windows of their own and may go a little later. One left over would
        // spoil the next test, which expects to find exactly one.
        QTRY_VERIFY(flashingOverlays().isEmpty());
    }

    void pressingTheTargetAdvances()
    {
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically},
                      {"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}},
                     true);
        QCOMPARE(starts, 1);
        QCOMPARE(labelText(*dialog, "labelStepInstructions"), QString("Do first"));
        // The first number counts steps done. The second leaves out the end step, so three added
        // steps show as 2.
        QCOMPARE(labelText(*dialog, "labelSteps"), QString("0/2"));
        QTest::mouseClick(window->first, Qt::LeftButton);
        // currentStep counts from 1, while the steps list is indexed from 0: step 2 is steps[1].
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 2, slowMachineTimeoutMs);
        QCOMPARE(labelText(*dialog, "labelSteps"), QString("1/2"));
        QTest::mouseClick(window->second, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 3, slowMachineTimeoutMs);
        QCOMPARE(labelText(*dialog, "labelStepInstructions"), QString("Done"));
        // The end step has no target: Next stays off.
        QVERIFY(!dialogButton(*dialog, "pushButtonNext")->isEnabled());
    }

    void withoutAnEndStepNextShowsTheCompletion()
    {
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceManually}});
        // At the first step there is nothing to go back to, so Previous leaves the tutorial where
        // it is.
        dialogButton(*dialog, "pushButtonPrevious")->click();
        QCOMPARE(dialog->currentStep, 1);
        dialogButton(*dialog, "pushButtonNext")->click();
        QCOMPARE(labelText(*dialog, "labelStepInstructions"), QString("This tutorial has been completed!"));
        QCOMPARE(labelText(*dialog, "labelSteps"), QString("1/1"));
        QVERIFY(!dialogButton(*dialog, "pushButtonNext")->isEnabled());
    }

    // Typing letters is no Return: only the Return key completes a line edit step.
    void aLineEditStepWantsReturn()
    {
        makeTutorial({{"edit", TutorialStep::EnterInLineEdit, TutorialStep::AdvanceAutomatically},
                      {"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        window->edit->setFocus();
        QTest::keyClicks(window->edit, "Reverb");
        // Gives a report wrongly made for a letter time to arrive; without the wait the zero below
        // could pass too early.
        QTest::qWait(100);
        QCOMPARE(dialog->steps[0].matchCount, 0);
        QTest::keyClick(window->edit, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 2, slowMachineTimeoutMs);
    }

    void twoReportsWithin50MsCountOnce()
    {
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceManually}});
        // Raised above the two reports that are expected to count, so that the step stays
        // unfinished while they are checked.
        dialog->steps[0].requiredCount = 3;
        dialog->processStepInteraction();
        dialog->processStepInteraction();
        QCOMPARE(dialog->steps[0].matchCount, 1);
        // 60 ms is just past the 50 ms limit, so the third report counts and the total goes from 1
        // to 2.
        QTest::qWait(60);
        dialog->processStepInteraction();
        QCOMPARE(dialog->steps[0].matchCount, 2);
    }

    // The front tab's step is done already: the tutorial starts at the next step.
    void aTabStepInFrontIsSkipped()
    {
        // The page is brought to the front before the start, because the check for a finished step
        // is made as the tutorial starts.
        window->tabs->setCurrentIndex(1);
        makeTutorial({{"pageTwo", TutorialStep::ClickOnTabLabel, TutorialStep::AdvanceAutomatically},
                      {"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}},
                     true);
        // No wait is needed: the skip is done by the time startTutorial returns. The skipped step
        // counts as done, hence 1/2.
        QCOMPARE(dialog->currentStep, 2);
        QCOMPARE(labelText(*dialog, "labelSteps"), QString("1/2"));
    }

    // A menu step asking to switch on what is on already is done: choosing the action
    // again would switch it off.
    void aMenuStepWhoseSwitchIsOnIsSkipped_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("shownStep");
        // Only a checkable action that is on skips its step. One that is off still has to be
        // chosen, and a plain command has no state that could show it as done.
        QTest::newRow("switch on") << true << true << 2;
        QTest::newRow("switch off") << true << false << 1;
        QTest::newRow("command") << false << false << 1;
    }
    void aMenuStepWhoseSwitchIsOnIsSkipped()
    {
        QFETCH(bool, checkable);
        QFETCH(bool, on);
        auto* menu = new QMenu(window.get());
        // The step names the menu as its target and the action as the part inside it, so both need
        // object names.
        menu->setObjectName("menuView");
        QAction* lines = menu->addAction("Lines");
        lines->setObjectName("actionLines");
        lines->setCheckable(checkable);
        lines->setChecked(on);
        // Built by hand because makeTutorial leaves the second name empty, and a menu step needs
        // it for the action.
        dialog = new DialogTutorial(nullptr, nullptr);
        dialog->setTitleAndInstructions("Menu", "A menu step");
        dialog->addTutorialStep("Choose Lines", "FixtureWindow", "menuView", "actionLines", TutorialStep::ClickOnAction,
                                TutorialStep::AdvanceAutomatically, 1, true);
        dialog->addTutorialStep("Press first", "FixtureWindow", "first", QString(), TutorialStep::ClickOnPushButton,
                                TutorialStep::AdvanceAutomatically, 1, true);
        dialog->startTutorial();
        QTEST(dialog->currentStep, "shownStep");
        // Skipping must not trigger the action: its state is the same as before the start.
        QCOMPARE(lines->isChecked(), on);
    }

    void clickingTheTabCompletesItsStep()
    {
        makeTutorial({{"pageTwo", TutorialStep::ClickOnTabLabel, TutorialStep::AdvanceAutomatically},
                      {"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        // The first page is in front, so this step is not skipped as it is in
        // aTabStepInFrontIsSkipped.
        QCOMPARE(dialog->currentStep, 1);
        // The frame covers the tab's label, not the page.
        const QRect tab = window->tabs->tabBar()->tabRect(1);
        const QRect label = globalRect(window->tabs->tabBar(), tab);
        QTRY_COMPARE_WITH_TIMEOUT(flashingOverlays().size(), 1, slowMachineTimeoutMs);
        QCOMPARE(flashingOverlays().first()->geometry(), label);
        // The click position is in the tab bar's own coordinates, while the frame above was
        // compared in global ones.
        QTest::mouseClick(window->tabs->tabBar(), Qt::LeftButton, {}, tab.center());
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 2, slowMachineTimeoutMs);
    }

    void theFrameFollowsAMovedWindow()
    {
        makeTutorial({{"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        QTRY_COMPARE_WITH_TIMEOUT(flashingOverlays().size(), 1, slowMachineTimeoutMs);
        FlashingOverlay* overlay = flashingOverlays().first();
        QCOMPARE(overlay->geometry(), globalRect(window->second));
        window->move(window->pos() + QPoint(70, 40));
        // The frame is a separate window and does not move with its target. Here the target is
        // already 70 right and 40 down while the frame still stands at its old place; the next
        // check waits until it has caught up.
        QTRY_COMPARE_WITH_TIMEOUT(globalRect(window->second).topLeft(), overlay->geometry().topLeft() + QPoint(70, 40),
                                  slowMachineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->geometry(), globalRect(window->second), slowMachineTimeoutMs);
        // The frame blinks: hidden and shown in turn.
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), slowMachineTimeoutMs);
        // Seeing it hidden and then shown again proves a full blink, not a frame that has merely
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), slowMachineTimeoutMs);
    }

    // The frame is a border only: its window is masked to the border, so that nothing of
    // it (black without a compositor) lies over the target's inside.
    void theFrameIsABorderOnly()
    {
        makeTutorial({{"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        QTRY_COMPARE_WITH_TIMEOUT(flashingOverlays().size(), 1, slowMachineTimeoutMs);
        FlashingOverlay* overlay = flashingOverlays().first();
        QVERIFY(!overlay->testAttribute(Qt::WA_TranslucentBackground));
        // The mask is in the frame's own coordinates, as is rect(), so points of one can be tested
        // against the other.
        const QRegion mask = overlay->mask();
        const QRect frame = overlay->rect();
        // An empty frame would make the corner checks below meaningless.
        QVERIFY(!frame.isEmpty());
        QVERIFY(mask.contains(frame.topLeft()));
        QVERIFY(mask.contains(frame.bottomRight()));
        QVERIFY(!mask.contains(frame.center()));
        // With a border w wide, pixels 0 to w - 1 belong to it, so the pixel at (w, w) is the
        // first one inside and must be left out. This catches a border that is too thick, which
        // the centre alone would not.
        QVERIFY(!mask.contains(frame.topLeft() + QPoint(FlashingOverlay::borderWidth, FlashingOverlay::borderWidth)));
    }

    // The tutorial's dialog keeps off the window that holds the step's target.
    void theDialogKeepsOffTheTarget()
    {
        makeTutorial({{"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        // frameGeometry includes the title bar and borders, which are known only once the window
        // is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        QVERIFY(!dialog->frameGeometry().intersects(window->frameGeometry()));
        QVERIFY(!dialog->frameGeometry().intersects(globalRect(window->second)));
    }

    // A missing target restarts at step 1 after the start callback; the fifth failure
    // ends the tutorial.
    void missingTargetsRestartAndTheFifthEnds()
    {
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceManually},
                      {"absent", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceManually}});
        for (int failure = 1; failure <= 4; ++failure) {
            // Step 1 has not been carried out, so the test enables Next itself; click() on a
            // disabled button does nothing.
            dialog->findChild<QPushButton*>("pushButtonNext")->setEnabled(true);
            dialog->findChild<QPushButton*>("pushButtonNext")->click();
            QCOMPARE(dialog->failureCount, failure);
            QCOMPARE(dialog->currentStep, 1);
            // One start came from startTutorial and one from each restart, so the fourth failure
            // brings the count to 5.
            QCOMPARE(starts, 1 + failure);
            // Taking the box also clears it away, so each round finds only its own message.
            QCOMPARE(takeMessageBoxes(), QStringList{"The Object on which you have to interact has not been "
                                                     "found!\nPlease start from the beginning"});
        }
        // The answer is prepared before the click because the last message is modal: click() does
        // not return until the box is answered.
        ModalBoxAnswers answers({QMessageBox::Ok});
        dialog->findChild<QPushButton*>("pushButtonNext")->setEnabled(true);
        dialog->findChild<QPushButton*>("pushButtonNext")->click();
        QCOMPARE(answers.asked, QStringList{"This tutorial is defective and will terminate!"});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, slowMachineTimeoutMs);
    }

    // The next step's target may come later: it is waited for (up to 5 s).
    void anAutomaticAdvanceWaitsForTheNextTarget()
    {
        window->second->hide();
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically},
                      {"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        // The tutorial waits in an event loop of its own: the target comes through a timer.
        int stepBeforeTheTarget = 0;
        // The window is the timer's context, so the timer is dropped if the window goes first. A
        // value of -1 records that the tutorial had already ended when the target appeared.
        QTimer::singleShot(1200, window.get(), [&] {
            stepBeforeTheTarget = dialog ? dialog->currentStep : -1;
            window->second->show();
        });
        QTest::mouseClick(window->first, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->second->isVisible(), slowMachineTimeoutMs);
        // A tutorial that has ended also stops this wait, and the next line then reports it
        // instead of a null pointer being used.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || dialog->currentStep == 2, slowMachineTimeoutMs);
        QVERIFY(dialog);
        // The step number must not move ahead of its target: 1200 ms into the wait the tutorial
        // still stood at step 1.
        QCOMPARE(stepBeforeTheTarget, 1);
    }

    void aTargetThatNeverComesEndsTheTutorial()
    {
        window->second->hide();
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically},
                      {"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        QTest::mouseClick(window->first, Qt::LeftButton);
        // The target stays hidden, so this lasts for the whole of the tutorial's own wait; the
        // timeout must be longer than those 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, slowMachineTimeoutMs);
        QCOMPARE(takeMessageBoxes(), QStringList{"Something went wrong, this tutorial has been terminated!"});
    }

    // Closing the tutorial while it waits for the next target ends the wait without
    // touching the deleted dialog (the test would crash otherwise).
    void closingDuringTheWaitIsSafe()
    {
        window->second->hide();
        makeTutorial({{"first", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically},
                      {"second", TutorialStep::ClickOnPushButton, TutorialStep::AdvanceAutomatically}});
        QTest::mouseClick(window->first, Qt::LeftButton);
        // 800 ms falls well inside the wait of up to 5 s. With the dialog as its context, the
        // timer cannot fire once the dialog is gone, so the pointer is valid here.
        QTimer::singleShot(800, dialog, [this] { dialogButton(*dialog, "pushButtonClose")->click(); });
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, slowMachineTimeoutMs);
        // The target appears only now: a wait that was still running would find it and try to
        // advance the deleted dialog. The 700 ms below give it time to do so.
        window->second->show();
        QTest::qWait(700);
        // Closing is the user's own choice, so no message about a terminated tutorial may appear.
        QVERIFY(takeMessageBoxes().isEmpty());
    }

    // The click on the flashing frame reaches the QML button below, and counts.
    void aClickPassesThroughTheQmlFrame()
    {
        QQuickView view;
        view.setTitle("4 Buttons fixture");
        QQmlComponent component(view.engine());
        component.setData(surfaceQml, QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, root);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The title is matched by a part of it and without regard to case: "4 buttons" finds "4
        // Buttons fixture".
        QCOMPARE(findQuickViewByTitle("4 buttons", false), &view);
        // The search text belongs to a Text item inside the button, but the result is the button's
        // rectangle itself, as its object name shows.
        QObject* button = findQmlButtonByText(view.rootObject(), "loop");
        QVERIFY(button);
        QCOMPARE(button->objectName(), QString("loopButton"));

        dialog = new DialogTutorial(nullptr, nullptr);
        dialog->setTitleAndInstructions("QML", "A QML step");
        dialog->addTutorialStep("Click Loop", "4 buttons", "Loop", QString(), TutorialStep::ClickOnQmlButton,
                                TutorialStep::AdvanceAutomatically, 1, false);
        dialog->addTutorialStep("Done", QString(), QString(), QString(), TutorialStep::NoInteraction,
                                TutorialStep::EndOfTutorial, 1, false);
        dialog->startTutorial();
        auto* buttonItem = qobject_cast<QQuickItem*>(button);
        // Looks the frame up anew at each call among the button's child items, because it may be
        // deleted once the step is done and a kept pointer would then dangle.
        const auto frameOf = [buttonItem]() -> QQuickItem* {
            for (QQuickItem* child : buttonItem->childItems()) {
                if (child->property("isFlashingRect").toBool())
                    return child;
            }
            return nullptr;
        };
        QQuickItem* frame = frameOf();
        QVERIFY(frame);
        // The frame is 8 wider than its button: 128 for the 120 of the fixture.
        QCOMPARE(frame->width(), buttonItem->width() + 8);
        // It blinks by its opacity.
        QTRY_COMPARE_WITH_TIMEOUT(frame->opacity(), 0.0, slowMachineTimeoutMs);
        view.raise();
        view.requestActivate();
        // (60, 30) is the middle of the 120 by 60 button. With the button at (50, 50) the click
        // lands at (110, 80) in the scene, on the frame that lies over it.
        QTest::mouseClick(&view, Qt::LeftButton, {}, buttonItem->mapToScene(QPointF(60, 30)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(view.rootObject()->property("clicks").toInt(), 1, slowMachineTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->currentStep, 2, slowMachineTimeoutMs);
        // Pressed once: the frame does not let the click through besides.
        QCOMPARE(view.rootObject()->property("clicks").toInt(), 1);
        // The frame may be deleted or just hidden after the step; either will do.
        QTRY_VERIFY(!frameOf() || !frameOf()->isVisible());
        // The view is local and goes at the end of this function, before cleanup runs, so the
        // tutorial has to be deleted here while its target still exists.
        delete dialog.data();
    }

    void searchesTakeTheFirstOrTheLast()
    {
        // Gets the same name as the fixture's first button and is the window's last child, so the
        // two search directions must give different results.
        auto* later = new QPushButton(window.get());
        later->setObjectName("first");
        QCOMPARE(findObjectByName(window.get(), "first", true), window->first);
        QCOMPARE(findObjectByName(window.get(), "first", false), later);
        QCOMPARE(findObjectByName(window.get(), "", true), nullptr);
        QCOMPARE(findTopLevelWidgetByName("FixtureWindow", true), window.get());
    }
};

CADENZIO_TEST_MAIN(TestTutorialEngine)
#include "tst_tutorialengine.moc"
