// The looper view's input: every Qt event the view receives goes to its own gesture
// handlers, keys typed on the view build the typed-number prefix, the wheel goes to the
// main window, and the six mouse modes with their cursors.

#include "looperview/myqopenglwidget.h"

#include "looperview/mousemodes.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolTip>

namespace {

// Accepts exactly one character, so keys that produce no text are refused and fall to the key
// tests in typedKeyPress.
bool isTypedCharacter(const QString& text)
{
    return text.size() == 1
           && (text[0].isDigit() || text[0] == QLatin1Char('-') || text[0] == QLatin1Char('.')
               || text[0] == QLatin1Char(';'));
}

// The numbers are those of hoveredOverlayButton. Any other number gives an empty text, for which
// QToolTip shows nothing.
QString overlayButtonToolTip(int button)
{
    switch (button) {
    case 0:
        return QStringLiteral("Zoom Out (Alt-Wheel Down)");
    case 1:
        return QStringLiteral("Show Overlapping Lyric tool");
    case 2:
        return QStringLiteral("Zoom In (Alt-Wheel Up)");
    default:
        return {};
    }
}

} // namespace

// Mode and cursor change together here. Calling it with the current mode is the way to put that
// mode's cursor back.
void MyQOpenGLWidget::MouseMode(int mode)
{
    mouseMode = mode;
    setCursor(mouseModeCursor(mode));
}

void MyQOpenGLWidget::selectModePressed()
{
    MouseMode(selectMode);
}

void MyQOpenGLWidget::recordModePressed()
{
    MouseMode(recordMode);
}

void MyQOpenGLWidget::playModePressed()
{
    MouseMode(playMode);
}

// With the pointer on the loop being edited, this toggles its capture mode and leaves the mouse
// mode alone. The check for an empty editingLoopID keeps a loop without an ID from matching when
// nothing is edited.
void MyQOpenGLWidget::automationModePressed()
{
    if (hoveredLoop && hoveredLoop->isAutomationLoop() && !editingLoopID.isEmpty()
        && hoveredLoop->loopID == editingLoopID) {
        auto* automation = static_cast<AutomationLoop*>(hoveredLoop);
        const bool capture = !automation->captureMode;
        automation->setCaptureMode(capture);
        // Only the curve being edited follows the capture state; the loop's other curves keep
        // theirs.
        for (AutomationCurve* curve : automation->curves) {
            if (curve->curveId == editingCurveID)
                curve->setTargetHeld(capture);
        }
        return;
    }
    MouseMode(automationMode);
}

void MyQOpenGLWidget::handModePressed()
{
    MouseMode(handMode);
}

void MyQOpenGLWidget::cutModePressed()
{
    MouseMode(cutMode);
}

// Without force, only the Control key toggles, and a null event does nothing.
void MyQOpenGLWidget::toggleMouseMode(QKeyEvent* event, bool force)
{
    if (!force && !(event && event->key() == Qt::Key_Control))
        return;
    MouseMode(toggledMouseMode(mouseMode));
}

// Control switches the mode while held: the press toggles and sets controlSwitchedMode, the
// release toggles back. A press over a loop being edited leaves the flag clear, so its release
// toggles nothing either. Repeated reports of the same state are dropped first, as each would
// toggle again.
void MyQOpenGLWidget::controlKeyChanged(bool held)
{
    if (held == controlHeld)
        return;
    controlHeld = held;
    if (held && isLoopBeingEdited(hoveredLoop)) {
        controlSwitchedMode = false;
        return;
    }
    if (held || controlSwitchedMode)
        toggleMouseMode(nullptr, true);
    controlSwitchedMode = held;
}

// Asks the keyboard itself instead of relying on controlHeld, and replaces whatever mode was set
// with hand or select.
void MyQOpenGLWidget::updateCursor()
{
    MouseMode(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier ? handMode : selectMode);
}

void MyQOpenGLWidget::showTypedText()
{
    if (typedTextLabel)
        typedTextLabel->setText(typedText);
}

// Characters of a number pile up in typedText until another key uses them. Typing 4 and then a
// command key leaves "4" in previousTypedText for that command; the next key press clears it.
bool MyQOpenGLWidget::typedKeyPress(QKeyEvent* event)
{
    previousTypedText.clear();
    if (isTypedCharacter(event->text())) {
        typedText += event->text();
        event->accept();
        showTypedText();
        return true;
    }
    const int key = event->key();
    // Modifiers alone must not end the number, or it would be lost before a combination such as
    // Alt with a letter is complete.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
        showTypedText();
        event->accept();
        return true;
    }
    // The modifiers are stored before the length is applied. A refused length replaces only the
    // label; typedText is not cleared here.
    if (key == Qt::Key_Return) {
        inputModifiers = event->modifiers();
        const bool applied = applyTypedLengthToSelection();
        if (applied)
            showTypedText();
        else if (typedTextLabel)
            typedTextLabel->setText(QStringLiteral("Wrong nb of bars"));
        event->accept();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape also ends the direct editing of an automation curve ("(Esc)" in its menu).
        tryExitAutomationMode();
        selectChain(nullptr);
    }
    // Any other key: the typed number waits for the command this key may start.
    previousTypedText = typedText;
    typedText.clear();
    if (typedTextLabel)
        typedTextLabel->clear();
    event->accept();
    return BaseLoopGraph::event(event);
}

// Cases that break go on to the base class after the view's own handler, so a mouse press runs
// myMouseButtonPress first and mousePressEvent later through Qt's dispatch. Cases that return keep
// the event from the base class at this point.
bool MyQOpenGLWidget::event(QEvent* event)
{
    // Drag moves are not input events to Qt, so they are named separately.
    if (event->isInputEvent() || event->type() == QEvent::DragMove)
        wakeFrameClock();
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Hide: {
        // The frame clock runs only while the view is on screen.
        const bool handled = BaseLoopGraph::event(event);
        updateFrameClock();
        return handled;
    }
    case QEvent::Enter:
        pointerInside = true;
        break;
    case QEvent::Leave:
        pointerInside = false;
        break;
    case QEvent::MouseButtonPress:
        myMouseButtonPress(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        myMouseButtonReleaseEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonDblClick:
        myMouseButtonDblClick(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // A move belongs to the gesture as long as pressX is set, even if it reports no button;
        // hovering then would disturb what is being dragged.
        if (move->buttons() != Qt::NoButton || pressX >= 0.0)
            myMouseMoveEvent(move);
        else
            myMouseHoverEvent(event);
        break;
    }
    case QEvent::HoverMove:
        myMouseHoverEvent(event);
        break;
    case QEvent::HoverEnter: {
        // The view takes activation to receive keys, but not while the user is typing in the
        // search field.
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->objectName() != QLatin1String("lineEditSearchFilter"))
            requestActivate();
        break;
    }
    case QEvent::KeyPress:
        return typedKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::Wheel:
        // The main window zooms and scrolls; the view itself never takes the wheel.
        if (mainWindow) {
            // The main window's acceptance becomes the result, so a wheel it declines is reported
            // as unhandled.
            QCoreApplication::sendEvent(mainWindow, event);
            return event->isAccepted();
        }
        event->ignore();
        return false;
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    case QEvent::ToolTip:
        if (hoveredOverlayButton != -1) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), overlayButtonToolTip(hoveredOverlayButton), mainWindow);
            return true;
        }
        break;
    default:
        break;
    }
    return BaseLoopGraph::event(event);
}

// Events of the watched object are run through the view's own handling. Drags and drops are then
// always consumed, while a press is consumed only if the view reports it handled. The parameter
// hides the method of the same name, hence this->event.
bool MyQOpenGLWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return this->event(event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        this->event(event);
        return true;
    default:
        return BaseLoopGraph::eventFilter(watched, event);
    }
}

// Handles a left press on an overlay button; other presses go to the base class.
void MyQOpenGLWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || hoveredOverlayButton == -1) {
        BaseLoopGraph::mousePressEvent(event);
        return;
    }
    if (hoveredOverlayButton == 0 || hoveredOverlayButton == 2)
        zoomLyrics(hoveredOverlayButton);
    // Cleared so that a second press needs a new hover to hit the button. Button 1 is consumed
    // too, without a zoom.
    hoveredOverlayButton = -1;
    event->accept();
}
