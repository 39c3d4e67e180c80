#pragma once

#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP (the desktop session ending, Ctrl+C in a terminal, a closed
// terminal) become a request handed to the event loop instead of ending the process at
// once: the handler only writes a byte into a pipe, and a socket notifier owned by
// context calls onRequest on context's thread, once per signal received. Needs the
// application object; calling it again replaces the request and the context.
void installTerminationRequestHandler(QObject* context, std::function<void()> onRequest);

// True while a termination signal waits for the event loop to serve it: work that keeps
// the event loop waiting (a long load) looks now and then, and stops. Any thread.
bool terminationRequestPending();
