// Crashes on purpose, in the way named by its argument, with the crash handler installed
// and a main window whose modified song has a tempo of 97. Runs in the folder given as the second
// argument, so the crash file lands there. "midwrite" limits the size of written files, so
// the crash file's own writing is killed half-way. "allocator" crashes while another thread
// holds the allocator's lock, which the crash file's writing needs.
#include "app/processguards.h"
#include "mainwindow/windowtarno2.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Another thread takes the allocator's lock of the main heap and keeps it for ever: the
// allocator's statistics are written under that lock to the error output, which becomes a
// full pipe that nobody reads.
void holdTheAllocatorForEver()
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char filler[4096] = {};
    while (write(ends[1], filler, sizeof filler) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    dup2(ends[1], STDERR_FILENO);
    std::thread([] { malloc_stats(); }).detach();
    usleep(300000);
}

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
    if (std::strcmp(how, "allocator") == 0)
        holdTheAllocatorForEver();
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
