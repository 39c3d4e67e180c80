// Editing one curve of one automation loop directly in the looper view: clicks select or
// add points, a drag draws them on the snap positions it crosses, "Edit Point..." and
// "Align Points to Snap", and the typed length of the selected loops (Return) with its
// choice of what happens to automation curves.

#include "looperview/myqopenglwidget.h"

#include "app/modalloops.h"
#include "app/mydbspinbox.h"
#include "app/myqdialog.h"
#include "dialogs/editedobject.h"
#include "engine/enginecontext.h"
#include "mainwindow/windowtarno2.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "model/undoaction.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// A pick needs a distance below this: a point exactly 10 away is missed.
constexpr double pointPickPixels = 10.0;

// Cancel, Escape and closing the box all leave a clicked button that is none of the three choices,
// so they fall through to cancel at the end.
MyQOpenGLWidget::AutomationResize askAutomationResize()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Resize Automation"),
                    QStringLiteral("For automation loops, how do you want to handle the data?"), QMessageBox::NoButton,
                    mainWindow);
    QPushButton* hold = box.addButton(QStringLiteral("Hold"), QMessageBox::AcceptRole);
    QPushButton* stretch = box.addButton(QStringLiteral("Stretch"), QMessageBox::AcceptRole);
    QPushButton* repeat = box.addButton(QStringLiteral("Repeat"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(stretch);
    runModal(box);
    if (box.clickedButton() == hold)
        return MyQOpenGLWidget::AutomationResize::hold;
    if (box.clickedButton() == stretch)
        return MyQOpenGLWidget::AutomationResize::stretch;
    if (box.clickedButton() == repeat)
        return MyQOpenGLWidget::AutomationResize::repeat;
    return MyQOpenGLWidget::AutomationResize::cancel;
}

// The "Edit Point" dialog: the point's bar within the loop and its plain value.
bool editAutomationPointDialog(QWidget* parent, const Loop* loop, const AutomationCurve* curve, double& bar,
                               double& plain)
{
    if (!loop || !curve)
        return false;
    MyQDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Edit Point"));
    dialog.setAlwaysOnTop(true);
    auto* grid = new QGridLayout(&dialog);
    const auto label = [&dialog](const char* text) {
        auto* widget = new QLabel(QString::fromLatin1(text), &dialog);
        widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return widget;
    };
    auto* barBox = new QDoubleSpinBox(&dialog);
    // The decimals go first because the spin box rounds its range and value to the decimals set at
    // that moment. With the default of two, a point at bar 1.0625 would already be moved by
    // opening the dialog.
    barBox->setDecimals(15);
    barBox->setRange(loop->loopStart, loop->loopEnd);
    barBox->setValue(bar);
    barBox->setFixedWidth(120);
    auto* valueBox = new MyDbSpinBox(&dialog);
    valueBox->setDecimals(15);
    // A curve may map 1 to a smaller plain value than 0, so the two ends are sorted before they
    // become the range.
    const double atZero = curve->toPlainValue(0.0);
    const double atOne = curve->toPlainValue(1.0);
    valueBox->setRange(std::min(atZero, atOne), std::max(atZero, atOne));
    valueBox->setValue(plain);
    valueBox->setFixedWidth(120);
    grid->addWidget(label("X:"), 0, 0);
    grid->addWidget(barBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("bars"), &dialog), 0, 2);
    grid->addWidget(label("Plain:"), 1, 0);
    grid->addWidget(valueBox, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 3);
    // The caller's bar and plain value are written only after Ok; on Cancel they stay as they
    // were.
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    bar = barBox->value();
    plain = valueBox->value();
    return true;
}

// The target's value now, or nothing when it is not a number.
bool currentTargetValue(const AutomationCurve* curve, float& value)
{
    const EngineContext* context = EngineContext::current();
    if (!context)
        return false;
    const double now = context->getAutomationParameterValue(curve->target);
    if (std::isnan(now))
        return false;
    value = float(now);
    return true;
}

} // namespace

// applyTypedLengthToSelection asks through this variable, so assigning another function replaces
// the message box without touching the resize code.
MyQOpenGLWidget::AutomationResizeQuestion MyQOpenGLWidget::automationResizeQuestion = askAutomationResize;

// The view keeps the ids and looks the loop up on each call, so a loop that has been deleted gives
// null instead of a dangling pointer. Callers must check the result each time.
AutomationLoop* MyQOpenGLWidget::getEditingLoop() const
{
    if (editingLoopID.isEmpty() || !song || !song->context)
        return nullptr;
    Loop* loop = song->context->findLoopByNameOrId(editingLoopID);
    // The cast is valid only after the type check; an id that now leads to another kind of loop
    // counts as no editing loop.
    return loop && loop->isAutomationLoop() ? static_cast<AutomationLoop*>(loop) : nullptr;
}

AutomationCurve* MyQOpenGLWidget::getEditingCurve() const
{
    const AutomationLoop* loop = getEditingLoop();
    if (!loop || editingCurveID.isEmpty())
        return nullptr;
    return loop->findCurveById(editingCurveID);
}

// Gives the curve only when the passed loop is the one being edited. A null loop gives null, so
// callers can pass hoveredLoop unchecked and test just the curve.
AutomationCurve* MyQOpenGLWidget::getEditingCurve(const Loop* loop) const
{
    return isLoopBeingEdited(loop) ? getEditingCurve() : nullptr;
}

bool MyQOpenGLWidget::isLoopBeingEdited(const Loop* loop) const
{
    return loop && !editingLoopID.isEmpty() && loop->loopID == editingLoopID;
}

// Returns whether the mode was on, even if the loop itself has gone by then.
bool MyQOpenGLWidget::tryExitAutomationMode()
{
    if (editingLoopID.isEmpty())
        return false;
    if (AutomationLoop* loop = getEditingLoop())
        loop->setCaptureMode(false);
    if (AutomationCurve* curve = getEditingCurve())
        curve->setTargetHeld(false);
    // Cleared last: both lookups above work from these ids and would find nothing afterwards.
    editingLoopID.clear();
    editingCurveID.clear();
    return true;
}

// Returns the index of the point near the position, or -1. With an index, x and y are that point's
// own coordinates. With no point close enough they hold the position's normalized coordinates,
// from which clickOnAutomationPoint takes the height of a new point. If there is no curve or the
// box is too small, they are not touched.
int MyQOpenGLWidget::nearestAutomationPoint(const Loop* loop, QPointF position, float& x, float& y) const
{
    const AutomationCurve* curve = getEditingCurve(loop);
    if (!curve)
        return -1;
    // The geometry is that of the hovered loop's box, so the loop passed in must be the one under
    // the pointer.
    const QRect& box = hoveredLoopRect;
    const double width = box.right() - box.left();
    const double h = box.bottom() - 2 * curveMargin - box.top();
    if (width <= 0.01 || h <= 0.01)
        return -1;
    // The y axis is flipped, with 1 at the top, and the margin is left out at both ends. With top
    // 100, bottom 220 and a margin of 10, h is 100, and a pointer at 135 gives 1 - 25 / 100 =
    // 0.75.
    y = float(1.0 - (position.y() - box.top() - curveMargin) / h);
    x = float((position.x() - box.left()) / width);
    double distance = 0.0;
    const int index = curve->nearestPoint(x, y, loop->lengthBars * pixelsPerBar(), chainHeight, &distance);
    if (index < 0 || distance >= pointPickPixels)
        return -1;
    x = float(curve->points()[size_t(index)].x);
    y = float(curve->points()[size_t(index)].y);
    return index;
}

// Sets at most one point per call, when the pointer has reached or crossed the snap position
// nearest to it since the previous call. The position is remembered in lastAutomationDragBar, so
// the calls of one stroke depend on each other.
void MyQOpenGLWidget::updateAutomationPoint(Loop* loop, double bar, float value, bool& firstPoint)
{
    AutomationCurve* curve = getEditingCurve(loop);
    if (!curve || !song)
        return;
    const double snapped = snapBar(bar);
    const double previous = lastAutomationDragBar;
    // The product is zero or negative when the snap position lies between the previous and the
    // current bar. From 2.9 to 3.1 with a snap at 3.0 it is -0.1 * 0.1, so a point is set; from
    // 3.1 to 3.2 with a snap at 3.25 both factors are negative and nothing happens. A previous bar
    // of 0 or less means there is none yet, and the call only records where the stroke begins.
    if (snapped >= loop->loopStart - 0.01 && snapped <= loop->loopEnd + 0.01 && previous > 0.0
        && (previous - snapped) * (bar - snapped) <= 0.0) {
        LockIf engineLock(engineMutex, true);
        // The undo record is taken before the curve changes, under the same engine lock as the
        // change.
        song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
        curve->setPoint(curve->toRelativePosition(snapped), value, {.dragging = !firstPoint, .clamp = true});
        firstPoint = false;
    }
    // Remembered even when no point was set, or the next crossing test would compare against an
    // outdated position.
    lastAutomationDragBar = bar;
}

void MyQOpenGLWidget::drawAutomationStroke()
{
    AutomationCurve* curve = getEditingCurve(hoveredLoop);
    if (!curve || curve->isTargetHeld())
        return;
    openDragGroup();
    const QRect& box = hoveredLoopRect;
    const double h = box.bottom() - 2 * curveMargin - box.top();
    // Clamped, so a drag that leaves the box above or below goes on drawing at 1 or 0. A box
    // without height gives 0 instead of a division by zero.
    float value = h > 0.0 ? float(std::clamp(1.0 - (pointer.y() - curveMargin - box.top()) / h, 0.0, 1.0)) : 0.0f;
    // With Ctrl the stroke writes the target's present value; if there is none, the pointer's
    // height stays in use.
    if (inputModifiers.testFlag(Qt::ControlModifier))
        currentTargetValue(curve, value);
    updateAutomationPoint(hoveredLoop, barAtX(pointer.x()), value, firstAutomationPoint);
}

// A click on a point toggles its mark, and Shift keeps the other marks. A click beside the points
// clears the marks if there were any, and only otherwise adds a point. So with a selection present
// it takes two clicks to add one.
void MyQOpenGLWidget::clickOnAutomationPoint()
{
    Loop* loop = hoveredLoop;
    AutomationCurve* curve = getEditingCurve(loop);
    // The end of a drag is not a click: without this test a drawn stroke would also toggle or add
    // a point.
    if (dragStarted || !curve || curve->isTargetHeld())
        return;
    float x = 0.0f;
    float y = 0.0f;
    const int index = nearestAutomationPoint(loop, pointer, x, y);
    std::vector<AutomationPoint>& points = curve->points();
    // A point's removal mark is its selection: Delete and cut remove the marked points.
    if (index >= 0) {
        if (!inputModifiers.testFlag(Qt::ShiftModifier)) {
            for (size_t i = 0; i < points.size(); ++i) {
                if (int(i) != index)
                    points[i].removeMark = false;
            }
        }
        points[size_t(index)].removeMark = !points[size_t(index)].removeMark;
        return;
    }
    const bool anySelected =
        std::any_of(points.begin(), points.end(), [](const AutomationPoint& point) { return point.removeMark; });
    for (AutomationPoint& point : points)
        point.removeMark = false;
    if (anySelected || loop->lengthBars <= 0.0)
        return;
    // Point positions are fractions of the loop: in a loop from bar 5 to 9, a click snapped to bar
    // 6 gives (6 - 5) / 4 = 0.25.
    const double pointX = (snapBar(barAtX(pointer.x())) - loop->loopStart) / loop->lengthBars;
    if (inputModifiers.testFlag(Qt::ControlModifier))
        currentTargetValue(curve, y);
    LockIf engineLock(engineMutex, true);
    song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    curve->setPoint(pointX, y, {.clamp = true});
}

// The loop and its curve are found again after the dialog: either may have gone meanwhile.
void MyQOpenGLWidget::editAutomationPoint(Loop* asked)
{
    const AutomationCurve* shown = getEditingCurve(asked);
    if (!shown)
        return;
    float x = 0.0f;
    float y = 0.0f;
    // This replaces x and y by the point's own coordinates, so the dialog opens on the point and
    // not on the pointer.
    const int index = nearestAutomationPoint(asked, pointer, x, y);
    if (index < 0)
        return;
    double bar = shown->toBarPosition(x);
    double plain = shown->toPlainValue(y);
    const EditedLoop edited(asked);
    if (!editAutomationPointDialog(mainWindow, asked, shown, bar, plain))
        return;
    Loop* loop = edited.findForEdit(mainWindow, QStringLiteral("a point of its curve was being edited"));
    // Null as well when the loop was not found again or is no longer the one being edited.
    AutomationCurve* curve = getEditingCurve(loop);
    // The index dates from before the dialog, so it is checked against the curve's present size
    // before it is used.
    if (!curve || index >= int(curve->points().size()))
        return;
    LockIf engineLock(engineMutex, true);
    song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    // The end points stay: they are moved, never removed.
    if (index != 0 && index != int(curve->points().size()) - 1)
        curve->removePoint(index);
    curve->setPoint(curve->toRelativePosition(bar), curve->toNormalizedValue(plain), {.clamp = true});
}

// Samples the curve at each grid step from the loop's start and sets a point there with the value
// the curve had.
void MyQOpenGLWidget::alignAutomationPointsToSnap(Loop* loop)
{
    AutomationCurve* curve = getEditingCurve(loop);
    const double step = gridStepBars();
    constexpr double finestStep = 1e-4;
    if (!curve || loop->lengthBars <= 0.01 || step <= finestStep)
        return;
    // Far from bar 1 a step no longer moves a bar: the points are counted as well, up to
    // as many as the longest loop holds.
    const double start = float(loop->loopStart);
    // The upper limit for the loop below. A loop from bar 1 to 5 with a step of 0.25 gives 16 + 2
    // = 18, enough for its 17 positions with both ends included.
    const double points = (loop->loopEnd - start) / step + 2.0;
    // Written as a negation so that a NaN count is refused too.
    if (!(points <= Loop::maximumSpanBars / finestStep + 2.0))
        return;
    song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
    LockIf engineLock(engineMutex, true);
    // The values are read from a copy, since each setPoint changes the curve; reading the live one
    // would sample points that were just placed.
    const AutomationCurve shape = *curve;
    bool first = true;
    int64_t placed = 0;
    for (double bar = start; bar <= loop->loopEnd && double(placed) < points; bar += step, ++placed) {
        const double x = (bar - loop->loopStart) / loop->lengthBars;
        curve->setPoint(x, shape.valueAt(x), {.dragging = !first, .clamp = true});
        first = false;
    }
}

// Returns true only when the length was applied. Text that is no number, or not above 0 and at
// most 200, is discarded; on Cancel it is kept, so Return can be pressed again.
bool MyQOpenGLWidget::applyTypedLengthToSelection()
{
    if (typedText.isEmpty() || selectedLoops.empty() || !song)
        return false;
    bool isNumber = false;
    const double bars = typedText.toDouble(&isNumber);
    if (!isNumber || bars <= 0.0 || bars > 200.0) {
        typedText.clear();
        return false;
    }
    // Without Shift, or without an automation loop in the selection, nothing is asked and curves
    // stretch.
    AutomationResize choice = AutomationResize::stretch;
    const bool anyAutomation = std::any_of(selectedLoops.begin(), selectedLoops.end(),
                                           [](const Loop* loop) { return loop->isAutomationLoop(); });
    if (inputModifiers.testFlag(Qt::ShiftModifier) && anyAutomation) {
        choice = automationResizeQuestion();
        if (choice == AutomationResize::cancel)
            return false;
    }
    for (Loop* loop : selectedLoops) {
        // The old length, the old bounds and the curve backup must be taken before setStartEnd
        // changes the loop.
        const double oldLength = loop->lengthBars;
        loop->originStartBar = loop->loopStart;
        loop->originEndBar = loop->loopEnd;
        // One backup serves the whole selection and is overwritten for each automation loop, so it
        // has to be used within the same pass.
        if (loop->isAutomationLoop())
            automationBackup.copyFrom(loop, {.lock = true});
        loop->setStartEnd(loop->loopStart, loop->loopStart + bars,
                          {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
        song->undoList.pushLoopAction(UndoAction::moveLoop, loop, QString(), 0.0);
        // Stretch needs no further step: points are stored as fractions of the length and follow
        // the new one.
        if (!loop->isAutomationLoop() || (choice != AutomationResize::hold && choice != AutomationResize::repeat))
            continue;
        song->undoList.pushLoopAction(UndoAction::curveChange, loop, QString(), 0.0);
        auto* automation = static_cast<AutomationLoop*>(loop);
        if (choice == AutomationResize::repeat)
            automation->stretchCurvesFrom(&automationBackup);
        else if (loop->lengthBars > 0.0)
            automation->scaleCurves(oldLength / loop->lengthBars, false);
    }
    typedText.clear();
    return true;
}
