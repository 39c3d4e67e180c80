// The error and log console as the window shows it, and the command line it runs.
#include "mainwindow/windowtarno2.h"

#include <QThread>

void WindowTarno2::showErrorConsole(bool raise)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "showErrorConsoleQueued", Qt::QueuedConnection, Q_ARG(bool, raise));
        return;
    }
    const QRect place = errorConsole.geometry();
    errorConsole.show();
    if (raise)
        errorConsole.raise();
    if (place.x() != 0 && place.y() != 0)
        errorConsole.setGeometry(place);
}

void WindowTarno2::showErrorConsoleQueued(bool raise)
{
    showErrorConsole(raise);
}

void WindowTarno2::on_actionShow_Error_console_triggered()
{
    showErrorConsole(true);
}
