// A stand-in first instance for the single-instance tests: holds the guard in the folder
// given as its first argument and owns a hidden window titled "Cadenzio". It reports on
// standard output whether it became the instance ("first" or "second"), when a request
// showed its window ("shown") and when it was asked to close ("closing"); it then ends
// normally, unless its second argument is "stubborn", which ignores the request.
#include "platform/instanceguard.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    InstanceGuard guard(QStringLiteral("helper_instance"), QStringLiteral("Cadenzio"), QString::fromLocal8Bit(argv[1]));
    report(guard.isAnotherInstanceRunning(false) ? "second" : "first");
    const bool stubborn = argc > 2 && QByteArray(argv[2]) == "stubborn";
    QObject::connect(&guard, &InstanceGuard::closeRequested, &application, [stubborn] {
        report("closing");
        if (!stubborn)
            QCoreApplication::quit();
    });

    QWindow window;
    window.setTitle(QStringLiteral("Cadenzio"));
    QObject::connect(&window, &QWindow::visibleChanged, [](bool visible) {
        if (visible)
            report("shown");
    });
    QTimer::singleShot(30000, &application, &QCoreApplication::quit);
    return application.exec();
}
