#include "app/processguards.h"

#include "mainwindow/windowtarno2.h"
#include "platform/crashhandler.h"
#include "platform/terminationsignals.h"

#include <QCoreApplication>

namespace {

// Long enough for the other instance to save its configuration and its song.
constexpr int closeWaitMs = 15000;

bool closeRequested = false;

InstanceGuard& programInstanceGuard()
{
    // Owned by the application, so its socket closes before the application goes.
    static InstanceGuard* guard = new InstanceGuard(QStringLiteral("cadenzio"), QStringLiteral("Cadenzio"),
                                                    InstanceGuard::defaultFolder(), QCoreApplication::instance());
    return *guard;
}

} // namespace

bool isAnotherInstanceRunning(bool bringToFront)
{
    return programInstanceGuard().isAnotherInstanceRunning(bringToFront);
}

InstanceGuard::EndResult endOtherInstance()
{
    return programInstanceGuard().endOtherInstance(closeWaitMs);
}

void requestProgramClose()
{
    closeRequested = true;
    if (mainWindow && mainWindow->isVisible())
        mainWindow->closeWithoutQuestions();
    QCoreApplication::quit();
    // quit() does nothing before the event loop runs; exit() ends the loops that wait
    // meanwhile (the first plug-in scan, a question of the start) all the same, and the
    // start ends when it sees the request.
    QCoreApplication::exit(0);
}

bool programCloseRequested()
{
    return closeRequested;
}

void installCloseRequests()
{
    closeRequested = false;
    // Once for the process, like the guard: a free function cannot be a unique connection
    // (Qt refuses the connection outright), and a second one would close twice.
    static const QMetaObject::Connection closeRequests = QObject::connect(
        &programInstanceGuard(), &InstanceGuard::closeRequested, QCoreApplication::instance(), &requestProgramClose);
    Q_UNUSED(closeRequests);
    installTerminationRequestHandler(QCoreApplication::instance(), &requestProgramClose);
}

void unhandledExceptionFilter()
{
    if (mainWindow)
        mainWindow->saveCrashSong();
}

void installUnhandledExceptionFilter()
{
    installCrashHandler(unhandledExceptionFilter);
}
