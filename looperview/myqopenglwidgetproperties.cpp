// The looper view's property commands: a play loop's delay, speed, direction and offset,
// loop names, the goto markers' active states and the graphics mode; and the questions
// and notices the commands show (replaceable, so that tests answer them).

#include "looperview/myqopenglwidget.h"

#include "app/custommessagebox.h"
#include "app/modalloops.h"
#include "app/windowstacking.h"
#include "dialogs/dialogloopproperties.h"
#include "dialogs/dialogselectlooppropertieschanges.h"
#include "dialogs/editedobject.h"
#include "engine/fxchain.h"
#include "lyrics/chordsviewer.h"
#include "lyrics/dialogadjusttextscale.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/track.h"

#include <QDebug>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// A speed of this size or less, with either sign, is refused by setPlayLoopVelocity; 0.001 itself
// is refused too, since the test there is strict.
constexpr float leastSpeed = 0.001f;

// The caller's text is both the proposal shown and the result. It is overwritten only on OK, so
// after a cancel the caller still holds what it passed in.
bool askText(const QString& title, const QString& label, QString& text)
{
    // getText blocks until the user answers, and the always-on-top state stays suspended for that
    // time. Keep the two calls paired, with no return between them.
    suspendAlwaysOnTop();
    bool accepted = false;
    const QString answer = QInputDialog::getText(mainWindow, title, label, QLineEdit::Normal, text, &accepted);
    restoreAlwaysOnTop();
    if (accepted)
        text = answer;
    return accepted;
}

bool askYesNo(const QString& title, const QString& text)
{
    // Anything but Yes counts as a no, including a box closed without a choice.
    return showModalQuestionBox(mainWindow, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
           == QMessageBox::Yes;
}

void showNotice(const QString& title, const QString& text)
{
    showNonModalMessageBox(mainWindow, title, text);
}

bool isPersistentGoto(const EventMarker* marker)
{
    // The commands that switch markers touch these two types alone; a stop marker, for instance,
    // keeps its state.
    return marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker;
}

} // namespace

MyQOpenGLWidget::TextQuestion MyQOpenGLWidget::textQuestion = askText;
MyQOpenGLWidget::YesNoQuestion MyQOpenGLWidget::yesNoQuestion = askYesNo;
MyQOpenGLWidget::MessageNotice MyQOpenGLWidget::messageNotice = showNotice;

// --- Play loops ---

std::vector<Loop*> MyQOpenGLWidget::playLoopsToEdit() const
{
    std::vector<Loop*> loops;
    // A selection takes precedence even if it holds no play loop: the result is then empty and the
    // playhead is not consulted. Without a selection the result is at most one loop, the play loop
    // of the selected chain at the play position.
    if (!selectedLoops.empty()) {
        std::copy_if(selectedLoops.begin(), selectedLoops.end(), std::back_inserter(loops),
                     [](const Loop* loop) { return loop->isPlayLoop(); });
    } else if (song) {
        if (Loop* loop = findLoopAtPosition(selectedChain, Loop::playLoop, playPosition()))
            loops.push_back(loop);
    }
    return loops;
}

void MyQOpenGLWidget::setPlayLoopDelay(Loop* loop, float delay)
{
    if (loop && loop->isPlayLoop())
        loop->setOffsetBar(delay);
}

void MyQOpenGLWidget::setPlayLoopDelay()
{
    // A true result means the call was handed to the GUI thread and runs again there, so this run
    // must leave before it takes the typed number or reads the selection.
    if (queuedForGuiThread([this] { setPlayLoopDelay(); }))
        return;
    // The number is taken once, before the loop, so that all edited loops get the same delay.
    // Without a typed number the command resets the delay to 0.
    float delay = 0.0f;
    if (!takeTypedNumber(delay))
        delay = 0.0f;
    for (Loop* loop : playLoopsToEdit())
        setPlayLoopDelay(loop, delay);
}

void MyQOpenGLWidget::setPlayLoopVelocity(Loop* loop, float velocity)
{
    // The size is tested, not the value: -0.5 passes and gives reversed play at half speed, while
    // 0 leaves the loop as it was.
    if (loop && loop->isPlayLoop() && std::fabs(velocity) > leastSpeed) {
        loop->playbackSpeed = velocity;
        loop->noteChange();
    }
}

void MyQOpenGLWidget::setPlayLoopVelocity()
{
    if (queuedForGuiThread([this] { setPlayLoopVelocity(); }))
        return;
    // With no number, or one too close to zero, the loops return to normal forward speed: typing 0
    // gives 1, typing -2 gives -2.
    float velocity = 1.0f;
    if (!takeTypedNumber(velocity) || std::fabs(velocity) <= leastSpeed)
        velocity = 1.0f;
    for (Loop* loop : playLoopsToEdit())
        setPlayLoopVelocity(loop, velocity);
}

void MyQOpenGLWidget::toggleReversePlayLoop(Loop* loop)
{
    if (!loop || !loop->isPlayLoop())
        return;
    // A typed number sets only the direction, its size is ignored: with a speed of 1.5, typing -3
    // gives -1.5 and typing 3 or 0 gives 1.5. Without a number the present direction is turned
    // round.
    const double speed = std::fabs(loop->playbackSpeed);
    float sign = 0.0f;
    if (takeTypedNumber(sign))
        loop->playbackSpeed = sign < 0.0f ? -speed : speed;
    else
        loop->playbackSpeed = -loop->playbackSpeed;
    loop->noteChange();
}

void MyQOpenGLWidget::toggleReversePlayLoop()
{
    if (queuedForGuiThread([this] { toggleReversePlayLoop(); }))
        return;
    for (Loop* loop : playLoopsToEdit())
        toggleReversePlayLoop(loop);
}

void MyQOpenGLWidget::startPlayLoopAtPlayhead(Loop* loop)
{
    // This works on a stopped song only. The numerator is tested because it divides the play
    // position below.
    if (!loop || !song || song->running || song->numerator == 0 || !song->context)
        return;
    // The linked record loop supplies the length that the reversed case counts back from; without
    // a link there is nothing to compute.
    const Loop* record = song->context->getLinkedRecordLoop(loop);
    if (!record || loop->playbackSpeed == 0.0)
        return;
    // Positions count in beats from 0, bars from 1: with a numerator of 4, position 10 is bar 3.5.
    const float playheadBar = float(playPosition() / song->numerator + 1.0);
    if (playheadBar < float(loop->loopStart) || playheadBar > float(loop->loopEnd)) {
        if (typedTextLabel)
            typedTextLabel->setText(QStringLiteral("Playhead must be inside loop!"));
        return;
    }
    const double speed = std::fabs(loop->playbackSpeed);
    // This is the distance in song bars, which the last line multiplies by the speed to get bars
    // of the recording. Forward at speed 2, with offset 1, start 3 and playhead 4.5, it is 0.5 +
    // 4.5 - 3 = 2, so the new offset is 4. Reversed at speed 1, with offset 0, a record length of
    // 4, start 3 and playhead 4, it is 4 + 3 - 4 = 3, so the new offset is 3.
    const double fromStart =
        loop->playbackSpeed > 0.0
            ? loop->offsetBar / speed + playheadBar - loop->loopStart
            : record->lengthBars / speed + (loop->offsetBar / speed + loop->loopStart) - playheadBar;
    // The song moves to the loop's start, so playheadBar has to be read before this call.
    song->setPosition(loop->startBeat);
    loop->setOffsetBar(speed * fromStart);
}

void MyQOpenGLWidget::setPlayloopOffsetBar()
{
    // hoveredLoop is read when the call runs on the GUI thread, not when it was queued. It may be
    // null, which the callee accepts.
    if (!queuedForGuiThread([this] { setPlayloopOffsetBar(); }))
        startPlayLoopAtPlayhead(hoveredLoop);
}

// --- Goto markers ---

void MyQOpenGLWidget::toggleActiveGotoMarker()
{
    if (queuedForGuiThread([this] { toggleActiveGotoMarker(); }) || !song)
        return;
    // The block finds goto markers by halving the sorted list: the flags and the mark that
    // the list needs sorting change in one hold, and the list is sorted aside after it.
    {
        const QMutexLocker lock(&engineMutex);
        for (EventMarker* marker : song->markers) {
            if (!isPersistentGoto(marker))
                continue;
            // Each marker is flipped by itself, so a mixed set stays mixed: active and inactive
            // become inactive and active.
            marker->active = !marker->active;
            marker->setColorMarker();
        }
        song->markersReordered();
    }
    song->sortMarkersAside();
}

void MyQOpenGLWidget::disableOrResetAllGotoMarker()
{
    if (queuedForGuiThread([this] { disableOrResetAllGotoMarker(); }) || !song)
        return;
    // The block finds goto markers by halving the sorted list: the flags and the mark that
    // the list needs sorting change in one hold, and the list is sorted aside after it.
    {
        const QMutexLocker lock(&engineMutex);
        for (EventMarker* marker : song->markers) {
            if (!isPersistentGoto(marker))
                continue;
            marker->toggleActiveState();
            marker->setColorMarker();
        }
        song->markersReordered();
    }
    song->sortMarkersAside();
}

// --- Loop properties ---

namespace {

// Each loop is written on its own, so the engine may run between two of them. The other
// loops are kept by identity while the user chooses.
void passOnLoopProperties(DialogLoopProperties& dialog, const LoopPropertySelection& changed,
                          const std::vector<EditedLoop>& others)
{
    DialogSelectLoopPropertiesChanges choice(mainWindow);
    if (runModal(choice) != QDialog::Accepted)
        return;
    // The user's choice is combined with what the first dialog changed, and this one selection
    // serves all the other loops.
    const LoopPropertySelection chosen = choice.selection(changed);
    for (const EditedLoop& other : others) {
        // A loop that can no longer be found is skipped, and the rest still get the properties.
        if (Loop* loop = other.findForEdit(mainWindow, QStringLiteral("the properties to copy were chosen")))
            dialog.applyToLoop(loop, chosen, false);
    }
}

} // namespace

// After OK the loop is renamed when its name changed and takes what the dialog changed;
// with other loops selected, the properties the user picks go to them.
void MyQOpenGLWidget::editLoopProperties()
{
    if (!hoveredLoop)
        return;
    DialogLoopProperties dialog(song, mainWindow, hoveredLoop);
    if (runModal(dialog) != QDialog::Accepted)
        return;
    // The loop is looked up again because it may have gone while the dialog was open; hoveredLoop
    // is not used after this point.
    Loop* loop = dialog.findEditedLoop();
    if (!loop)
        return;
    // The name goes through renameLoop, apart from the other properties, so that the checks on
    // names apply here too.
    const QString name = dialog.loopNameText();
    if (name != loop->loopName)
        renameLoop(loop, &name);
    LoopPropertySelection changed;
    {
        // The lock covers the comparison alone and is released before applyToLoop is called.
        const QMutexLocker engine(&engineMutex);
        changed = dialog.changedProperties(loop);
    }
    dialog.applyToLoop(loop, changed, true);
    if (selectedLoops.size() <= 1)
        return;
    // The edited loop already has the changes and is left out. The others are noted as EditedLoop
    // before the next dialog opens, since plain pointers could go stale while it is shown.
    std::vector<EditedLoop> others;
    for (const Loop* other : selectedLoops) {
        if (other != loop)
            others.emplace_back(other);
    }
    passOnLoopProperties(dialog, changed, others);
}

// --- Names ---

void MyQOpenGLWidget::renameLoop(Loop* asked, const QString* name)
{
    if (!asked)
        return;
    // A play loop gets its alternative name changed instead. That path asks the user itself, and
    // the name passed in is not used.
    if (asked->isPlayLoop()) {
        renameAlternativeName(asked);
        return;
    }
    if (!asked->isRecordLoop() && !asked->isAutomationLoop())
        return;
    QString newName = name ? *name : asked->loopName;
    Loop* loop = asked;
    // A given name skips the question. Otherwise the loop is noted before the question and looked
    // up after it, as it may be deleted meanwhile; the result can then be null.
    if (!name) {
        const EditedLoop edited(asked);
        if (!textQuestion(QStringLiteral("Loop name"), QStringLiteral("New loop name : "), newName))
            return;
        loop = edited.findForEdit(mainWindow, QStringLiteral("its new name was asked for"));
    }
    if (!loop || newName.isEmpty())
        return;
    // Names of automation loops need not be unique, and no play loop is renamed after them.
    if (loop->isAutomationLoop()) {
        loop->setName(newName);
        loop->noteChange();
        return;
    }
    // The conditional makes a temporary copy of the track's list, which the reference keeps alive
    // to the end of the function. A loop without a track has no siblings, so its name passes.
    const std::vector<Loop*>& siblings = loop->track ? loop->track->loops : std::vector<Loop*>{};
    // Only loops of the same type on the same track compete. The loop itself is left out, so that
    // giving it its present name again is no clash.
    const bool taken = std::any_of(siblings.begin(), siblings.end(), [&](const Loop* other) {
        return other != loop && other->loopType == loop->loopType && other->loopName == newName;
    });
    if (taken) {
        messageNotice(QStringLiteral("Warning"), QStringLiteral("Loop's name is not unique. Choose another name"));
        return;
    }
    loop->setName(newName);
    loop->noteChange();
    // Play loops carry the name of their record loop, so they are renamed once the new name is
    // set.
    if (song && song->context)
        song->context->renamePlayLoopsAfterRecordLoops();
}

void MyQOpenGLWidget::renameAlternativeName(Loop* asked)
{
    if (!asked)
        return;
    // Cancel keeps the name the loop had; an empty answer clears it.
    QString name = asked->loopAlternativeName;
    // The loop is noted before the question and looked up again after it; if it has gone, the
    // answer is dropped.
    const EditedLoop edited(asked);
    if (!textQuestion(QStringLiteral("Loop name"), QStringLiteral("New alternative loop name : "), name))
        return;
    if (Loop* loop = edited.findForEdit(mainWindow, QStringLiteral("its new name was asked for"))) {
        loop->setAlternativeName(name);
        loop->noteChange();
    }
}

// --- Debugging ---

void MyQOpenGLWidget::graphicsChangeModePressed()
{
    if (queuedForGuiThread([this] { graphicsChangeModePressed(); }))
        return;
    // The mode runs from 0 to 7 and then starts over: 7 + 1 gives 0.
    graphicsMode = (graphicsMode + 1) % 8;
    qDebug().noquote() << QStringLiteral("Graphics Mode = %1 (for debugging)").arg(graphicsMode);
    repaintRequested = true;
}

// Every call opens another tool; each lives until the main window goes.
void MyQOpenGLWidget::showAdjustTextScaleDialog()
{
    if (!chordsViewer)
        return;
    auto* dialog = new DialogAdjustTextScale(mainWindow, chordsViewer);
    dialog->show();
}
