#pragma once

// The JACK server of the test run (scripts/lib.sh starts it) answers slowly on a busy
// machine: a client's open, or a driver's, may fail although it is up. What a test needs
// of it is asked for again until a deadline, so that a test fails for the server only
// when it is gone.

#include <jack/jack.h>

#include <QTest>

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
        QTest::qWait(int(jackServerRetryPause.count()));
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
