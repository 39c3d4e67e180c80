/*
 * Carries termination signals into the event loop through a pipe: the signal handler writes a
 * byte, the notifier wakes on the read end, empties the pipe and calls the request. Signals that
 * arrive before the loop gets there are served by one call.
 */
#include "platform/terminationsignals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> terminationSignals{SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1}; // read, write; made once, never closed
QPointer<QSocketNotifier> notifier;

// Runs in the signal's context: only async-signal-safe calls.
void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

void drainPipe()
{
    char bytes[64];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

void installTerminationRequestHandler(QObject* context, std::function<void()> onRequest)
{
    // Non-blocking, so that a full pipe cannot hang the signal handler and draining stops once the
    // pipe is empty.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The QPointer is null if the old context has already destroyed its notifier.
    delete notifier;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onRequest = std::move(onRequest)] {
        drainPipe();
        onRequest();
    });
    // The handlers go in last, when the pipe they write to exists.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : terminationSignals)
        sigaction(signalNumber, &action, nullptr);
}

bool terminationRequestPending()
{
    if (pipeEnds[0] < 0)
        return false;
    // A timeout of 0 only looks; the byte stays for the notifier.
    pollfd waiting{pipeEnds[0], POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0;
}
