#include "platform/crashhandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<CrashCallback> crashCallback{nullptr};
std::atomic_flag crashHandled = ATOMIC_FLAG_INIT;

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The deadline's thread waits on the semaphore (posting it is async-signal-safe) for the
// signal of a crash that started its callback.
sem_t crashStarted;
std::atomic<int> crashSignal{0};

void restoreDefaultAction(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

// Sleeps through the callback's time from the crash on, then ends the process with the
// crash's signal, raised on this thread (the crashing one blocks it while its handler runs)
// with its default action, which ends them all.
void endStuckCallback()
{
    while (sem_wait(&crashStarted) != 0) {
    }
    timespec wake{};
    clock_gettime(CLOCK_MONOTONIC, &wake);
    wake.tv_sec += crashCallbackDeadline.count();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
    }
    const int signalNumber = crashSignal.load();
    restoreDefaultAction(signalNumber);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

void startDeadlineThread()
{
    static const bool started = [] {
        sem_init(&crashStarted, 0, 0);
        std::thread(endStuckCallback).detach();
        return true;
    }();
    (void)started;
}

// Runs the callback for the first crash only: a fault inside it, or a crash of a second
// thread meanwhile, must not run it again on a half-written state.
void runCallbackOnce(int signalNumber)
{
    if (crashHandled.test_and_set())
        return;
    crashSignal.store(signalNumber);
    sem_post(&crashStarted);
    if (CrashCallback callback = crashCallback.load())
        callback();
}

void onFatalSignal(int signalNumber)
{
    // A second fault while the callback runs finds the default action and ends the process.
    for (int fatal : fatalSignals)
        restoreDefaultAction(fatal);
    runCallbackOnce(signalNumber);
    // Returning re-executes a faulting instruction with the default action in place; a
    // raised signal (abort) needs raising again, as it is blocked until we return.
    raise(signalNumber);
}

void onTerminate()
{
    runCallbackOnce(SIGABRT);
    for (int fatal : fatalSignals)
        restoreDefaultAction(fatal);
    std::abort();
}

void installAlternateStack()
{
    // Allocated once and never freed: it must outlive every thread that may crash.
    static const size_t size = SIGSTKSZ > 262144 ? SIGSTKSZ : 262144;
    static void* const memory = std::malloc(size);
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

} // namespace

void installCrashHandler(CrashCallback callback)
{
    crashCallback.store(callback);
    installAlternateStack();
    startDeadlineThread();
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int fatal : fatalSignals)
        sigaction(fatal, &action, nullptr);
    std::set_terminate(onTerminate);
}
