// Crashes on purpose, in the way named by its argument, with the crash handler installed
// and a main window whose modified song has a tempo of 97. Runs in the folder given as the second
// argument, so the crash file lands there. "midwrite" limits the size of written files, so
// the crash file's own writing is killed half-way.
#include "app/processguards.h"
#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>

namespace {

void crash(const char* how)
{
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    if (std::strcmp(how, "throw") == 0)
        throw std::runtime_error("nobody catches this");
    if (std::strcmp(how, "fpe") == 0) {
        volatile int zero = 0;
        std::printf("%d\n", 1 / zero);
    }
    if (std::strcmp(how, "midwrite") == 0) {
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    installUnhandledExceptionFilter();
    WindowTarno2 window(&application, QString::fromLocal8Bit(argv[2]) + QStringLiteral("/"));
    window.startEngine();
    window.songInfo.tempo = 97.0;
    window.songInfo.setModified(true);
    crash(argv[1]);
    return 0;
}
