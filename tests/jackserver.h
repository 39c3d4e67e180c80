#pragma once

// The JACK server of the test run (scripts/lib.sh starts it) answers slowly on a busy
// machine: a client's open, or a driver's, may fail although it is up. What a test needs
// of it is asked for again until a deadline, so that a test fails for the server only
// when it is gone.

#include <jack/jack.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <thread>

inline constexpr std::chrono::seconds jackServerDeadline{60};
inline constexpr std::chrono::milliseconds jackServerRetryPause{250};

// Asks until the attempt succeeds or the deadline passes; the thread's events are served
// meanwhile. False when it never succeeded.
inline bool untilJackServerAnswers(const std::function<bool()>& attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + jackServerDeadline;
    while (!attempt()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Also used by benchmarks, which have no Qt Test: served by hand.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(jackServerRetryPause);
    }
    return true;
}

// A client of the server under that name; null when the server never answered.
inline jack_client_t* openJackClientWhenUp(const char* name)
{
    const auto deadline = std::chrono::steady_clock::now() + jackServerDeadline;
    for (;;) {
        if (jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr))
            return client;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        std::this_thread::sleep_for(jackServerRetryPause);
    }
}

// The process id of the test run's server (jackd -n $JACK_DEFAULT_SERVER); 0 when none runs.
inline pid_t jackServerPid()
{
    const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool number = false;
        const pid_t pid = process.toInt(&number);
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (!number || !file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = file.readAll().split('\0');
        const qsizetype name = arguments.indexOf("-n");
        if (!arguments.isEmpty() && arguments[0].endsWith("jackd") && name > 0 && name + 1 < arguments.size()
            && arguments[name + 1] == server)
            return pid;
    }
    return 0;
}

// Stops the server for the time and lets it go on, as a busy machine does to it: a stall
// of every client's cycles, after which the server takes up its schedule again.
inline void stallJackServer(pid_t server, std::chrono::milliseconds stall)
{
    ::kill(server, SIGSTOP);
    std::this_thread::sleep_for(stall);
    ::kill(server, SIGCONT);
}
