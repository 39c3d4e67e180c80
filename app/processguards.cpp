#include "app/processguards.h"

#include "mainwindow/windowtarno2.h"
#include "platform/crashhandler.h"
#include "platform/instanceguard.h"

#include <QCoreApplication>

namespace {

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

bool killOtherInstance()
{
    return programInstanceGuard().killOtherInstance();
}

void unhandledExceptionFilter()
{
    if (mainWindow)
        mainWindow->saveSong(QStringLiteral("crashFile.xml"), true, true, false);
}

void installUnhandledExceptionFilter()
{
    installCrashHandler(unhandledExceptionFilter);
}
