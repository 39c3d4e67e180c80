/*
 * Leads the user through a table of steps: shows a step's text, flashes the widget or QML button
 * to use, and moves on once it has been used. The list of steps and the 1-based currentStep hold
 * the position, and populateDialog redraws the dialog from them. Clicks arrive in
 * processStepInteraction, which counts them and waits for the next target before advancing; Next,
 * Previous and Start Over change currentStep directly. stopCurrentFlasher works on the current
 * step, so it goes before such a change and populateDialog after it. A missing target leads to a
 * restart, another step or the end.
 */
#include "onboarding/dialogtutorial.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/timebase.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/tutorialplacement.h"
#include "onboarding/tutorialsearch.h"
#include "onboarding/widgetmonitor.h"
#include "preferences/colorpalette.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr uint32_t debounceMs = 50;
constexpr int advancePollMs = 500;
constexpr int advancePolls = 10;
constexpr int failuresBeforeEnd = 4;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int pointSize, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(85);
    return button;
}

// The container a widget step searches: a widget of the main window, else a top-level
// window (the main window when neither exists, for display).
QWidget* stepContainer(const TutorialStep& step)
{
    if (QWidget* inWindow = findObjectByName(mainWindow, step.windowName, step.takeFirstMatch))
        return inWindow;
    return findTopLevelWidgetByName(step.windowName, step.takeFirstMatch);
}

QAction* findAction(QWidget* container, const QString& name, bool takeFirst)
{
    const QList<QAction*> found = container->findChildren<QAction*>(name);
    if (found.isEmpty())
        return nullptr;
    // Several actions may share a name; the step's takeFirstMatch says which end of the list is
    // meant.
    return takeFirst ? found.first() : found.last();
}

QQuickItem* findQmlStepButton(const TutorialStep& step)
{
    // For a QML step windowName holds the view's title and objectName the button's text. The
    // result is null when either cannot be found.
    QQuickView* view = findQuickViewByTitle(step.windowName, !step.takeFirstMatch);
    return view ? qobject_cast<QQuickItem*>(findQmlButtonByText(view->rootObject(), step.objectName)) : nullptr;
}

void showModalInformation(QWidget* parent, const QString& title, const QString& text)
{
    CustomMessageBox box(title, text, parent);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
}

} // namespace

DialogTutorial::DialogTutorial(QWidget* parent, QWidget* hiddenWidget)
    : MyQDialog(parent)
    , hiddenWidget(hiddenWidget)
{
    buildForm();
    setAlwaysOnTop(true);
    // Closing deletes the dialog, so it must be created with new, and a plain pointer to it must
    // not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    flasher.owner = this;
}

DialogTutorial::~DialogTutorial()
{
    // The Close button, the window's own close button and terminate all end in this destructor, so
    // the flashing stops and the launcher comes back in one place.
    stopCurrentFlasher();
    // The monitor reports to this dialog's flasher: it goes with them.
    delete monitor.data();
    if (hiddenWidget)
        hiddenWidget->show();
}

void DialogTutorial::buildForm()
{
    setObjectName(QStringLiteral("DialogTutorial"));
    setWindowTitle(QStringLiteral("Tutorial"));
    resize(589, 297);
    setSizeGripEnabled(false);
    auto* groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    labelTitle = makeLabel(groupBox, "labelTitle", QStringLiteral("Tutorial Title"), 16, true);
    labelInstructions = makeLabel(groupBox, "labelInstructions", QStringLiteral("Instructions"), 0, false);
    auto* stepBox = new QGroupBox(groupBox);
    stepBox->setObjectName(QStringLiteral("groupBox_2"));
    labelStepInstructions = makeLabel(stepBox, "labelStepInstructions", QString(), 14, false);
    labelStepInstructions->setWordWrap(true);
    (new QVBoxLayout(stepBox))->addWidget(labelStepInstructions);
    progressBar = new QProgressBar(groupBox);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setTextVisible(false);
    progressBar->setMaximumHeight(10);
    labelSteps = makeLabel(groupBox, "labelSteps", QStringLiteral("1/2"), 0, false);
    labelSteps->setMinimumWidth(50);
    auto* progress = new QHBoxLayout;
    progress->addWidget(progressBar, 1);
    progress->addWidget(labelSteps);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(groupBox, "pushButtonStartOver", QStringLiteral("Start Over")));
    pushButtonPrevious = makeButton(groupBox, "pushButtonPrevious", QStringLiteral("Previous"));
    buttons->addWidget(pushButtonPrevious);
    pushButtonNext = makeButton(groupBox, "pushButtonNext", QStringLiteral("Next"));
    buttons->addWidget(pushButtonNext);
    buttons->addWidget(makeButton(groupBox, "pushButtonClose", QStringLiteral("Close")));
    auto* content = new QVBoxLayout(groupBox);
    content->addWidget(labelTitle);
    content->addWidget(labelInstructions);
    content->addWidget(stepBox, 1);
    content->addLayout(progress);
    content->addLayout(buttons);
    (new QVBoxLayout(this))->addWidget(groupBox);
    QMetaObject::connectSlotsByName(this);
}

void DialogTutorial::setStartCallback(std::function<void()> callback)
{
    // The callback runs again at Start Over and after a missing target, so it must be able to
    // prepare the main window more than once.
    startCallback = std::move(callback);
}

void DialogTutorial::setTitleAndInstructions(const QString& newTitle, const QString& newInstructions)
{
    title = newTitle;
    instructions = newInstructions;
    populateDialog();
}

void DialogTutorial::addTutorialStep(const QString& text, const QString& windowName, const QString& objectName,
                                     const QString& actionName, int kind, int advanceMode, int requiredCount,
                                     bool takeFirstMatch)
{
    // Steps after the end step are logged and dropped: the end step must be the last one, because
    // the step count and the completion test rely on it.
    if (endOfTutorialAdded) {
        qInfo("Error! Calling addTutorialStep after EndOfTutorial");
        return;
    }
    TutorialStep step;
    step.text = text;
    step.windowName = windowName;
    step.objectName = objectName;
    step.actionName = actionName;
    step.kind = kind;
    step.advanceMode = advanceMode;
    step.requiredCount = requiredCount;
    step.takeFirstMatch = takeFirstMatch;
    step.owner = this;
    steps.append(step);
    endOfTutorialAdded = advanceMode == TutorialStep::EndOfTutorial;
    populateDialog();
}

void DialogTutorial::startTutorial()
{
    // Set before populateDialog, which shows nothing until then; the callback comes in between so
    // that the first step's target can be found.
    started = true;
    runStartCallback();
    populateDialog();
    if (hiddenWidget)
        hiddenWidget->hide();
    show();
}

void DialogTutorial::runStartCallback()
{
    if (startCallback)
        startCallback();
}

void DialogTutorial::terminate(const QString& text, bool modal)
{
    // The modal box belongs to this dialog, which lives until the box is closed. The other box
    // belongs to the main window, because it has to outlast the dialog.
    if (modal)
        showModalInformation(this, QString::fromLatin1(tutorialTexts::cannotComplete), text);
    else
        showNonModalMessageBox(mainWindow, QString::fromLatin1(tutorialTexts::cannotComplete), text);
    // Deferred, since callers are still running in this object's methods.
    deleteLater();
}

// Nothing is shown while the tutorial is being built: its first step is displayed once
// the start callback has prepared the program.
void DialogTutorial::populateDialog()
{
    const int n = int(steps.size());
    if (n < 1 || !started)
        return;
    // Without an end step, the position after the last step is the completion page: with 3 steps,
    // step 4. With an end step, that step is the last page and going past it counts as a faulty
    // table.
    if (!endOfTutorialAdded && currentStep == n + 1) {
        showCompletion();
        return;
    }
    if (currentStep > n) {
        terminate(QString::fromLatin1(tutorialTexts::defective), true);
        return;
    }
    TutorialStep& step = steps[currentStep - 1];
    labelTitle->setText(title);
    labelInstructions->setText(instructions);
    // A step shown again needs its full number of clicks again.
    step.matchCount = 0;
    if (step.kind == TutorialStep::ClickOnQmlButton) {
        showQmlStep(step);
        keepAwayFromTarget(step);
    } else {
        findStepTarget(step);
        if (!step.objectName.isEmpty()) {
            if (step.target) {
                // Flashing comes first: keepAwayFromTarget takes the target's area from the
                // overlay that the flasher holds for this step.
                flasher.startFlashingWidget(step);
                keepAwayFromTarget(step);
            } else if (!restartAfterMissingTarget())
                return;
            else {
                // Draws step 1 after the restart. The failure count limits how often this can
                // recurse.
                populateDialog();
                return;
            }
        }
    }
    labelStepInstructions->setText(step.text);
    // The end step is not counted. With 5 rows, the last an end step, the first shows "0/4" with
    // the bar at 1 in a range of 1 to 5, and the last shows "4/4" with the bar full.
    const int shownSteps = endOfTutorialAdded ? n - 1 : n;
    labelSteps->setText(QStringLiteral("%1/%2").arg(currentStep - 1).arg(shownSteps));
    progressBar->setRange(1, shownSteps + 1);
    progressBar->setValue(currentStep);
    // The nested call has already drawn the following step, so nothing more is to be done here.
    if (skipStepAlreadyDone(step))
        return;
    pushButtonPrevious->setEnabled(isStepAvailable(currentStep - 1));
    pushButtonNext->setEnabled(isStepAvailable(currentStep + 1));
    // A missing QML button or a hidden widget is noticed only here: the dialog then moves to
    // another step and is drawn again.
    if (isStepAvailable(currentStep) || !moveToAvailableStep())
        return;
    populateDialog();
}

// Flashes the QML button of the step, when its surface and button are there.
void DialogTutorial::showQmlStep(TutorialStep& step)
{
    // Takes away a frame left from an earlier display, so that a second one is not laid over it.
    removeFlashingQmlRect(this, step.windowName, !step.takeFirstMatch);
    QQuickItem* button = findQmlStepButton(step);
    if (!button)
        return;
    QQuickItem* rectangle = createFlashingQmlRect(button, colorPalette.color(highlightedTextAndWidgetsColorId));
    if (!rectangle)
        return;
    // Marks which step the frame belongs to; processInteractionOnQmlItem compares both values with
    // the current step.
    rectangle->setProperty("windowTitle", step.windowName);
    rectangle->setProperty("buttonText", step.objectName);
    // QQuickItem itself has no qmlClicked, so the signal is looked up by name at run time.
    connect(rectangle, SIGNAL(qmlClicked()), this, SLOT(processInteractionOnQmlItem()));
    if (QQuickWindow* window = button->window()) {
        window->raise();
        window->requestActivate();
    }
}

void DialogTutorial::findStepTarget(TutorialStep& step)
{
    QWidget* container = stepContainer(step);
    if (!container)
        container = mainWindow;
    step.target = findObjectByName(container, step.objectName, step.takeFirstMatch);
    step.action = (container && !step.actionName.isEmpty())
                      ? findAction(container, step.actionName, step.takeFirstMatch)
                      : nullptr;
}

void DialogTutorial::keepAwayFromTarget(const TutorialStep& step)
{
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    move(positionAwayFrom(frameGeometry(), stepTargetArea(step), shownOn->availableGeometry()));
}

// A QML button's whole surface, a menu's title with the menu that drops below it, a
// target inside another window (a dialog a step opened) that whole window; otherwise the
// frame around the target.
QRect DialogTutorial::stepTargetArea(const TutorialStep& step) const
{
    if (step.kind == TutorialStep::ClickOnQmlButton) {
        const QQuickItem* button = findQmlStepButton(step);
        const QWindow* surface = button ? button->window() : nullptr;
        return surface ? surface->frameGeometry() : QRect();
    }
    // Without an overlay the frame is an empty rectangle, and united() then returns the other
    // rectangle alone.
    const auto flashing = flasher.entries.find(step.objectName);
    const QRect frame = flashing != flasher.entries.end() && flashing->second.overlay
                            ? flashing->second.overlay->geometry()
                            : QRect();
    // A title frame at (10, 0) sized 40x20 and a menu hint of 150x200 give an area of 150x219:
    // bottomLeft is the frame's last row, y = 19, so one row overlaps.
    if (const auto* menu = qobject_cast<const QMenu*>(step.target.data()))
        return frame.united(QRect(frame.bottomLeft(), menu->sizeHint()));
    const auto* widget = qobject_cast<const QWidget*>(step.target.data());
    if (widget && widget->window() != mainWindow && widget->window() != this)
        return widget->window()->frameGeometry().united(frame);
    return frame;
}

// The step's target is missing: says so, and restarts at step 1 (true), or ends the
// tutorial at the fifth failure (false).
bool DialogTutorial::restartAfterMissingTarget()
{
    auto* box = new CustomMessageBox(QString::fromLatin1(tutorialTexts::stepNotPossible),
                                     QString::fromLatin1(tutorialTexts::targetNotFound), this);
    box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
    // The old count is compared: failures one to four see 0 to 3 and restart, the fifth sees 4 and
    // ends the tutorial.
    if (failureCount++ >= failuresBeforeEnd) {
        terminate(QString::fromLatin1(tutorialTexts::defective), true);
        return false;
    }
    stopCurrentFlasher();
    currentStep = 1;
    runStartCallback();
    return true;
}

// A step whose outcome is already there is done: the next step follows at once. So is a
// tab step whose page is in front, and a menu step whose action is a switch that is on
// already (choosing it again would switch it off: the lyrics line that the chords viewer's
// Format turned on would go, and with it the zoom button a later step asks for).
bool DialogTutorial::skipStepAlreadyDone(const TutorialStep& step)
{
    // isTabInFront answers false for other kinds, so just action and tab steps can be skipped.
    const bool done = step.kind == TutorialStep::ClickOnAction ? isActionOnAlready(step) : isTabInFront(step);
    if (!done)
        return false;
    stopCurrentFlasher();
    ++currentStep;
    populateDialog();
    return true;
}

bool DialogTutorial::isActionOnAlready(const TutorialStep& step)
{
    return step.action && step.action->isCheckable() && step.action->isChecked();
}

bool DialogTutorial::isTabInFront(const TutorialStep& step)
{
    auto* page = qobject_cast<QWidget*>(step.target.data());
    if (step.kind != TutorialStep::ClickOnTabLabel || !page)
        return false;
    // Climbs from the target to the nearest enclosing tab widget, and that one alone decides. A
    // QTabWidget keeps its pages in an inner stack, so it is not the direct parent of a page and
    // the climb is needed.
    for (QWidget* widget = page; widget; widget = widget->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget());
        if (!tabs)
            continue;
        QWidget* front = tabs->currentWidget();
        return front == page || (front && front->isAncestorOf(page));
    }
    return false;
}

// The current step cannot be shown: moves to one that can (true), or ends the tutorial.
bool DialogTutorial::moveToAvailableStep()
{
    const int n = int(steps.size());
    // Tries the step before, then the one after, then step 1. The test against n keeps this from
    // jumping to the completion page.
    if (isStepAvailable(currentStep - 1) && currentStep > 1)
        --currentStep;
    else if (isStepAvailable(currentStep + 1) && currentStep < n)
        ++currentStep;
    else if (isStepAvailable(1))
        currentStep = 1;
    else {
        // deleteLater leaves the dialog alive for a while, and another display in that time must
        // not show the message twice.
        if (!terminationShown) {
            terminationShown = true;
            terminate(QString::fromLatin1(tutorialTexts::somethingWrong), false);
        }
        return false;
    }
    return true;
}

void DialogTutorial::showCompletion()
{
    const int n = int(steps.size());
    labelTitle->setText(title);
    labelInstructions->setText(instructions);
    labelStepInstructions->setText(QString::fromLatin1(tutorialTexts::completed));
    pushButtonPrevious->setEnabled(isStepAvailable(n));
    pushButtonNext->setEnabled(false);
    labelSteps->setText(QStringLiteral("%1/%1").arg(n));
    progressBar->setRange(1, n + 1);
    progressBar->setValue(n + 1);
}

bool DialogTutorial::isStepAvailable(int index) const
{
    const int n = int(steps.size());
    if (index < 1 || index > n + 1)
        return false;
    if (index == n + 1)
        return !endOfTutorialAdded;
    const TutorialStep& step = steps[index - 1];
    if (step.objectName.isEmpty())
        return true;
    if (step.kind == TutorialStep::ClickOnQmlButton)
        return findQmlStepButton(step) != nullptr;
    QWidget* container = stepContainer(step);
    // An action's menu or a tab's page may be invisible until the user opens it, so the
    // container's visibility decides for these kinds.
    if (step.kind == TutorialStep::ClickOnAction || step.kind == TutorialStep::ClickOnTabLabel)
        return container && container->isVisible();
    const QWidget* target = findObjectByName(container, step.objectName, step.takeFirstMatch);
    return target && target->isVisible();
}

void DialogTutorial::processStepInteraction()
{
    if (currentStep < 1 || currentStep > steps.size())
        return;
    TutorialStep& step = steps[currentStep - 1];
    const auto now = uint32_t(clockNowMs());
    // Repeats within 50 ms count as one, measured from the last counted event: after one at 1000
    // ms, 1040 is dropped and 1080 counts.
    if (now - step.lastMatchMs < debounceMs)
        return;
    step.lastMatchMs = now;
    ++step.matchCount;
    // Manual steps are left to the Next button; the others go on once the count is reached.
    if (step.advanceMode == TutorialStep::AdvanceManually || step.matchCount < step.requiredCount)
        return;
    stopCurrentFlasher();
    if (step.advanceMode != TutorialStep::AdvanceAutomatically)
        return;
    // The next target may still be opening (a dialog): the GUI runs while we wait, and the
    // dialog may be closed and deleted meanwhile.
    const QPointer<DialogTutorial> self(this);
    // Each round waits before it looks, so even a target that is already there costs one poll of
    // 500 ms; ten rounds give it 5 seconds to appear.
    for (int poll = 0; poll < advancePolls; ++poll) {
        QEventLoop wait;
        QTimer::singleShot(advancePollMs, &wait, &QEventLoop::quit);
        // Ends the wait at once when the dialog is destroyed; after that no member may be touched,
        // hence the test of self right after the loop.
        connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        if (!self)
            return;
        if (isStepAvailable(currentStep + 1)) {
            // Deleted before the position moves, so the old target's monitor cannot report a click
            // for the next step.
            delete monitor.data();
            stopCurrentFlasher();
            ++currentStep;
            populateDialog();
            return;
        }
    }
    qInfo("Timeout!!!!");
    terminate(QString::fromLatin1(tutorialTexts::somethingWrong), false);
}

// The click on the flashing frame also presses the QML button below: the frame steps
// aside while a press and a release reach the window at its centre.
void DialogTutorial::processInteractionOnQmlItem()
{
    auto* rectangle = qobject_cast<QQuickItem*>(sender());
    if (!rectangle)
        return;
    // A disabled item gets no mouse events, so the press sent below reaches the button. Left
    // enabled, the frame would take it and signal a click again.
    rectangle->setEnabled(false);
    if (QQuickWindow* window = rectangle->window()) {
        const QPointF inScene = rectangle->mapToScene(rectangle->boundingRect().center());
        const QPointF point = window->contentItem()->mapFromScene(inScene);
        const QPointF global = window->mapToGlobal(point.toPoint());
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        // sendEvent delivers at once, so the window has handled press and release before the frame
        // is enabled again and the step is counted.
        QCoreApplication::sendEvent(window, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
                            QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(window, &release);
    }
    rectangle->setEnabled(true);
    if (currentStep < 1 || currentStep > steps.size())
        return;
    const TutorialStep& step = steps[currentStep - 1];
    const QVariant windowTitle = rectangle->property("windowTitle");
    const QVariant buttonText = rectangle->property("buttonText");
    // A frame that belongs to another step still passes the click on, but it does not count for
    // the current step.
    if (windowTitle.isValid() && buttonText.isValid() && windowTitle.toString() == step.windowName
        && buttonText.toString() == step.objectName)
        processStepInteraction();
}

void DialogTutorial::stopCurrentFlasher()
{
    // Reads currentStep, so it has to run before the position changes. On the completion page
    // there is no step, and nothing happens.
    if (steps.isEmpty() || currentStep < 1 || currentStep > steps.size())
        return;
    const TutorialStep& step = steps[currentStep - 1];
    if (step.kind == TutorialStep::ClickOnQmlButton)
        removeFlashingQmlRect(this, step.windowName, !step.takeFirstMatch);
    else
        flasher.stopFlashing(step.objectName);
}

void DialogTutorial::on_pushButtonNext_clicked()
{
    stopCurrentFlasher();
    // May reach one past the last step, which populateDialog shows as the completion page when
    // there is no end step.
    ++currentStep;
    populateDialog();
}

void DialogTutorial::on_pushButtonPrevious_clicked()
{
    stopCurrentFlasher();
    currentStep = std::max(1, currentStep - 1);
    populateDialog();
}

void DialogTutorial::on_pushButtonStartOver_clicked()
{
    stopCurrentFlasher();
    currentStep = 1;
    runStartCallback();
    populateDialog();
}

void DialogTutorial::on_pushButtonClose_clicked()
{
    // The call comes from a child button, which an immediate delete would destroy during its own
    // signal.
    deleteLater();
}

void DialogTutorial::closeEvent(QCloseEvent* event)
{
    stopCurrentFlasher();
    MyQDialog::closeEvent(event);
    // Together with WA_DeleteOnClose this may ask for deletion twice; the object is still deleted
    // once.
    deleteLater();
}

// The user's next keys go to the program, not to the tutorial.
void DialogTutorial::leaveEvent(QEvent* event)
{
    // Leaving with the pointer is enough, no click is needed; being always on top keeps the
    // tutorial in sight when the main window is raised.
    if (mainWindow) {
        mainWindow->activateWindow();
        mainWindow->raise();
        mainWindow->setFocus(Qt::OtherFocusReason);
    }
    MyQDialog::leaveEvent(event);
}
