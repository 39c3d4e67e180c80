#include "app/processguards.h"
#include "app/timebase.h"
#include "app/userfolder.h"
#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>

#include <clocale>

namespace {

// Asks whether to end the instance that already runs; false when this start must stop.
bool resolveRunningInstance()
{
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Warning"),
                         QStringLiteral("Cadenzio is already running! Close the other instance before starting a new "
                                        "one. Press 'Retry' to try to kill the other instance or 'Close' to exit?"),
                         QMessageBox::Retry | QMessageBox::Close);
    question.setDefaultButton(QMessageBox::Retry);
    const int answer = question.exec();
    if (answer == QMessageBox::Close)
        return false;
    if (answer != QMessageBox::Retry)
        return true;
    if (!killOtherInstance()) {
        QMessageBox::warning(nullptr, QStringLiteral("Warning"),
                             QStringLiteral("Failed to kill the other instance.\n\nThis can happen if the other copy is "
                                            "running as another user or is blocked inside a driver.\n\nIf it still "
                                            "fails, end the process with your system monitor, or reboot."));
        return false;
    }
    QMessageBox::information(nullptr, QStringLiteral("Info"), QStringLiteral("Successfully killed the other instance."));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    installUnhandledExceptionFilter();
    const QString userFolder = findUserFolder();
    QDir::setCurrent(userFolder);
    startClock();
    QLocale::setDefault(QLocale::c());

    QApplication application(argc, argv);
    // QApplication takes the user's locale; every "%f" must write a dot.
    std::setlocale(LC_NUMERIC, "C");

    if (isAnotherInstanceRunning(true) && !resolveRunningInstance())
        return 0;

    WindowTarno2 window(&application, userFolder);
    window.show();
    return application.exec();
}
