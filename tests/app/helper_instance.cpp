// A stand-in first instance for the single-instance tests: holds the guard in the folder
// given as its argument and owns a hidden window titled "Cadenzio". It reports on standard
// output whether it became the instance ("first" or "second") and when a request showed
// its window ("shown").
#include "platform/instanceguard.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    InstanceGuard guard(QStringLiteral("helper_instance"), QStringLiteral("Cadenzio"), QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", guard.isAnotherInstanceRunning(false) ? "second" : "first");
    std::fflush(stdout);

    QWindow window;
    window.setTitle(QStringLiteral("Cadenzio"));
    QObject::connect(&window, &QWindow::visibleChanged, [](bool visible) {
        if (visible) {
            std::printf("shown\n");
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(30000, &application, &QCoreApplication::quit);
    return application.exec();
}
