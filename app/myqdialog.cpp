#include "app/myqdialog.h"

#include "app/mynativeeventfilter.h"
#include "app/windowstacking.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QWindow>

namespace {

// Every constructed dialog, in construction order.
QList<MyQDialog*> openDialogs;

// The dialogs that were shown, by their window; looked up from the key filter.
QMutex dialogsByWindowMutex;
QHash<QWindow*, MyQDialog*> dialogsByWindowHandle;

// Per dialog: its stay-on-top state at the outermost open suspension, and how many
// suspensions are open for it.
QHash<MyQDialog*, bool> savedAlwaysOnTop;
QHash<MyQDialog*, int> suspendNesting;

void forgetDialogWindow(MyQDialog* dialog)
{
    QMutexLocker locker(&dialogsByWindowMutex);
    for (auto it = dialogsByWindowHandle.begin(); it != dialogsByWindowHandle.end();) {
        if (it.value() == dialog)
            it = dialogsByWindowHandle.erase(it);
        else
            ++it;
    }
}

// Applies the wanted state to a dialog that is on screen; otherwise its next show does.
void applyWhenShown(MyQDialog* dialog)
{
    if (dialog->hasNativeWindow && dialog->isVisible())
        applyAlwaysOnTop(dialog->windowHandle(), dialog->alwaysOnTop);
}

} // namespace

MyQDialog::MyQDialog(QWidget* parent)
    : QDialog(parent)
    , keyFilter(new MyNativeEventFilter(this))
{
    installFilterOnChildren(this, keyFilter);
    openDialogs.append(this);
}

MyQDialog::~MyQDialog()
{
    openDialogs.removeAll(this);
    savedAlwaysOnTop.remove(this);
    suspendNesting.remove(this);
    forgetDialogWindow(this);
}

void MyQDialog::setAlwaysOnTop(bool on)
{
    alwaysOnTop = on;
    applyWhenShown(this);
}

bool MyQDialog::event(QEvent* event)
{
    if (event->type() == QEvent::WinIdChange) {
        hasNativeWindow = true;
        applyWhenShown(this);
    }
    return QDialog::event(event);
}

void MyQDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The keys must work whichever child has the focus, also the children a derived
    // dialog made after this constructor. There is no system menu to extend on this
    // desktop: Alt+T and Alt+O are the way in.
    installFilterOnChildren(this, keyFilter);
    QWindow* window = windowHandle();
    if (!window)
        return;
    {
        QMutexLocker locker(&dialogsByWindowMutex);
        dialogsByWindowHandle.insert(window, this);
    }
    applyAlwaysOnTop(window, alwaysOnTop);
}

void MyQDialog::hideEvent(QHideEvent* event)
{
    Q_EMIT aboutToHide();
    QDialog::hideEvent(event);
}

MyQDialog* dialogForWindowHandle(QWindow* window)
{
    QMutexLocker locker(&dialogsByWindowMutex);
    return dialogsByWindowHandle.value(window, nullptr);
}

void suspendDialogsAlwaysOnTop()
{
    for (MyQDialog* dialog : std::as_const(openDialogs)) {
        if (suspendNesting.value(dialog, 0) == 0)
            savedAlwaysOnTop.insert(dialog, dialog->alwaysOnTop);
        ++suspendNesting[dialog];
        dialog->alwaysOnTop = false;
        applyWhenShown(dialog);
    }
}

void restoreDialogsAlwaysOnTop()
{
    for (MyQDialog* dialog : std::as_const(openDialogs)) {
        auto nesting = suspendNesting.find(dialog);
        if (nesting == suspendNesting.end() || nesting.value() == 0)
            continue;
        if (--nesting.value() > 0)
            continue;
        if (savedAlwaysOnTop.contains(dialog)) {
            dialog->alwaysOnTop = savedAlwaysOnTop.value(dialog);
            applyWhenShown(dialog);
        }
        savedAlwaysOnTop.remove(dialog);
        suspendNesting.erase(nesting);
    }
}
