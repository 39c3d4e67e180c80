#include "platform/crashhandler.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace {

std::atomic<CrashCallback> crashCallback{nullptr};
std::atomic_flag crashHandled = ATOMIC_FLAG_INIT;

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Runs the callback for the first crash only: a fault inside it, or a crash of a second
// thread meanwhile, must not run it again on a half-written state.
void runCallbackOnce()
{
    if (crashHandled.test_and_set())
        return;
    if (CrashCallback callback = crashCallback.load())
        callback();
}

void restoreDefaultAction(int signalNumber)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void onFatalSignal(int signalNumber)
{
    // A second fault while the callback runs finds the default action and ends the process.
    for (int fatal : fatalSignals)
        restoreDefaultAction(fatal);
    runCallbackOnce();
    // Returning re-executes a faulting instruction with the default action in place; a
    // raised signal (abort) needs raising again, as it is blocked until we return.
    raise(signalNumber);
}

void onTerminate()
{
    runCallbackOnce();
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
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int fatal : fatalSignals)
        sigaction(fatal, &action, nullptr);
    std::set_terminate(onTerminate);
}
