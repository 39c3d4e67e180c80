#include "app/modalloops.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One running modal loop: the dialog or menu that runs it (closed when something it holds
// is to be deleted) and what it holds.
struct RunningLoop {
    QPointer<QWidget> runner;
    std::vector<QPointer<QObject>> held;
};

// A deletion (or other work) that waits for the loops holding its object to end.
struct WaitingWork {
    QPointer<QObject> object;
    std::function<void()> then;
};

// Innermost last.
std::vector<RunningLoop*> runningLoops;
std::vector<WaitingWork> waitingWork;

// The property that names the object's owner when it is not its parent (markDeletedWith).
constexpr char deletedWithProperty[] = "cadenzioDeletedWith";

// What deletes the object: the owner it was marked with, else its parent.
const QObject* ownerOf(const QObject* object)
{
    const QVariant marked = object->property(deletedWithProperty);
    return marked.isValid() ? marked.value<QObject*>() : object->parent();
}

bool loopHolds(const RunningLoop& loop, const QObject* object)
{
    return std::any_of(loop.held.begin(), loop.held.end(), [object](const QPointer<QObject>& held) {
        for (const QObject* owner = held.data(); owner; owner = ownerOf(owner)) {
            if (owner == object)
                return true;
        }
        return false;
    });
}

// True when the loop was still open on screen.
bool closeLoop(const RunningLoop& loop)
{
    const bool open = loop.runner && loop.runner->isVisible();
    if (auto* dialog = qobject_cast<QDialog*>(loop.runner.data()))
        dialog->done(QDialog::Rejected);
    else if (loop.runner)
        loop.runner->close();
    return open;
}

// The work whose object no loop holds any more runs from the event loop: the code that ran
// the loop may still use the object until it returns.
void startReleasedWork()
{
    for (auto work = waitingWork.begin(); work != waitingWork.end();) {
        if (work->object && heldByModalLoop(work->object)) {
            ++work;
            continue;
        }
        QMetaObject::invokeMethod(
            qApp,
            [object = work->object, then = std::move(work->then)] {
                if (object)
                    then();
            },
            Qt::QueuedConnection);
        work = waitingWork.erase(work);
    }
}

// Registers a running loop for its lifetime.
class LoopHold {
public:
    // Holds the runner's parent (which would delete the runner) and the objects named.
    LoopHold(QWidget& runner, std::initializer_list<QObject*> alsoHeld)
    {
        loop.runner = &runner;
        if (runner.parent())
            loop.held.emplace_back(runner.parent());
        for (QObject* object : alsoHeld) {
            if (object)
                loop.held.emplace_back(object);
        }
        runningLoops.push_back(&loop);
    }
    ~LoopHold()
    {
        runningLoops.erase(std::remove(runningLoops.begin(), runningLoops.end(), &loop), runningLoops.end());
        startReleasedWork();
    }
    LoopHold(const LoopHold&) = delete;
    LoopHold& operator=(const LoopHold&) = delete;

private:
    RunningLoop loop;
};

} // namespace

int runModal(QDialog& dialog, std::initializer_list<QObject*> alsoHeld)
{
    const LoopHold hold(dialog, alsoHeld);
    return dialog.exec();
}

QAction* runModalMenu(QMenu& menu, const QPoint& at, std::initializer_list<QObject*> alsoHeld)
{
    const LoopHold hold(menu, alsoHeld);
    return menu.exec(at);
}

double askNumber(QWidget* parent, const NumberQuestion& question, std::initializer_list<QObject*> alsoHeld)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(question.title);
    dialog.setLabelText(question.label);
    dialog.setInputMode(QInputDialog::DoubleInput);
    dialog.setDoubleDecimals(question.decimals);
    dialog.setDoubleRange(question.minimum, question.maximum);
    dialog.setDoubleValue(question.value);
    dialog.setDoubleStep(question.step);
    return runModal(dialog, alsoHeld) == QDialog::Accepted ? dialog.doubleValue() : question.value;
}

void markDeletedWith(QObject* object, QObject* owner)
{
    object->setProperty(deletedWithProperty, QVariant::fromValue(owner));
}

bool heldByModalLoop(const QObject* object)
{
    return object && std::any_of(runningLoops.begin(), runningLoops.end(), [object](const RunningLoop* loop) {
               return loopHolds(*loop, object);
           });
}

int afterModalLoops(QObject* object, std::function<void()> then)
{
    if (!heldByModalLoop(object)) {
        then();
        return 0;
    }
    waitingWork.push_back({object, std::move(then)});
    int closed = 0;
    for (const RunningLoop* loop : std::vector<RunningLoop*>(runningLoops)) {
        if (loopHolds(*loop, object) && closeLoop(*loop))
            ++closed;
    }
    return closed;
}
