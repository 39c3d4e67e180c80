#pragma once

#include "app/myqdialog.h"
#include "onboarding/tutorialstep.h"
#include "onboarding/widgetflasher.h"

#include <QList>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class WidgetMonitor;

// A running interactive tutorial: a small dialog on top that shows the current step's
// instruction while the step's target flashes and the user's gestures on it are watched;
// the step that follows comes by itself once the gesture was seen, or with Next,
// Previous and Start Over. A step whose target is missing restarts the tutorial; the
// fifth such failure ends it. Deleted when closed (always later, never at once); its
// launcher is hidden meanwhile. GUI thread.
class DialogTutorial : public MyQDialog {
    Q_OBJECT

public:
    DialogTutorial(QWidget* parent, QWidget* hiddenWidget);
    ~DialogTutorial() override;

    // Prepares the program for the tutorial; run at start, at Start Over and when the
    // tutorial restarts after a missing target. It may close the tutorial.
    void setStartCallback(std::function<void()> callback);
    void setTitleAndInstructions(const QString& title, const QString& instructions);
    // Appends a step; nothing can follow a step whose advanceMode is EndOfTutorial.
    void addTutorialStep(const QString& text, const QString& windowName, const QString& objectName,
                         const QString& actionName, int kind, int advanceMode, int requiredCount,
                         bool takeFirstMatch);
    // Runs the start callback, shows the first step and the dialog, hides the launcher.
    void startTutorial();

    // Whether step index (from 1) can be shown now: its target (or container) is there.
    bool isStepAvailable(int index) const;
    // The current step's gesture has been seen: counts it and, once the count is reached,
    // stops its flashing and with AdvanceAutomatically waits up to 5 s (the GUI running)
    // for the next step's target. The dialog may be closed and deleted meanwhile.
    void processStepInteraction();

    QString title;
    QString instructions;
    QList<TutorialStep> steps;
    int currentStep = 1;
    std::function<void()> startCallback;
    QPointer<QWidget> hiddenWidget;
    WidgetFlasher flasher;
    QPointer<WidgetMonitor> monitor;
    int failureCount = 0;
    bool terminationShown = false;
    bool endOfTutorialAdded = false;
    bool started = false; // startTutorial ran: steps are shown from then on

public Q_SLOTS:
    void on_pushButtonClose_clicked();
    void on_pushButtonNext_clicked();
    void on_pushButtonPrevious_clicked();
    void populateDialog();
    void stopCurrentFlasher();
    void on_pushButtonStartOver_clicked();
    void processInteractionOnQmlItem();

protected:
    void closeEvent(QCloseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void buildForm();
    void showCompletion();
    void showQmlStep(TutorialStep& step);
    void findStepTarget(TutorialStep& step);
    // Moves the dialog off the step's target area, so that neither hides the other.
    void keepAwayFromTarget(const TutorialStep& step);
    QRect stepTargetArea(const TutorialStep& step) const;
    bool restartAfterMissingTarget();
    bool moveToAvailableStep();
    bool skipStepAlreadyDone(const TutorialStep& step);
    static bool isActionOnAlready(const TutorialStep& step);
    static bool isTabInFront(const TutorialStep& step);
    void runStartCallback();
    void terminate(const QString& text, bool modal);

    QLabel* labelTitle = nullptr;
    QLabel* labelInstructions = nullptr;
    QLabel* labelStepInstructions = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* labelSteps = nullptr;
    QPushButton* pushButtonPrevious = nullptr;
    QPushButton* pushButtonNext = nullptr;
};

// The tutorial messages, written once.
namespace tutorialTexts {
inline const char* const cannotComplete = "Cannot complete tutorial!";
inline const char* const defective = "This tutorial is defective and will terminate!";
inline const char* const somethingWrong = "Something went wrong, this tutorial has been terminated!";
inline const char* const stepNotPossible = "Step not possible yet!";
inline const char* const targetNotFound =
    "The Object on which you have to interact has not been found!\nPlease start from the beginning";
inline const char* const completed = "This tutorial has been completed!";
} // namespace tutorialTexts
