#pragma once

// Every test is a probe of the engine lock: once an audio block ran, engineMutex reports
// each hold longer than longHoldLimit (model/longholds.h) by a thread other than the audio
// block's, measured in the holding thread's CPU time so that a loaded machine does not
// count, with its call site. The test program prints each one with the test function it
// happened in; run with CADENZIO_LOCK_HOLDS=fail, it fails at its end when there was one
// (a failure in the middle of a test function would leave it running on as if passed).

#include "model/longholds.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>

#include <cstdio>

class LongHoldCheck {
public:
    LongHoldCheck()
    {
        state().enforced = qEnvironmentVariable("CADENZIO_LOCK_HOLDS") == QLatin1String("fail");
        reportLongEngineHolds(&LongHoldCheck::report);
    }
    ~LongHoldCheck() { reportLongEngineHolds(nullptr); }
    LongHoldCheck(const LongHoldCheck&) = delete;
    LongHoldCheck& operator=(const LongHoldCheck&) = delete;

    // The program's exit code: the tests' own, or 1 after long holds when they fail it.
    static int verdict(int testResult)
    {
        State& shared = state();
        const QMutexLocker locker(&shared.mutex);
        if (shared.holds.isEmpty())
            return testResult;
        std::fprintf(stderr, "%s: %d long holds of engineMutex, in %s\n", shared.enforced ? "FAIL" : "REPORTED",
                     int(shared.holds.size()), qPrintable(shared.tests.join(QStringLiteral(", "))));
        return shared.enforced && testResult == 0 ? 1 : testResult;
    }

private:
    struct State {
        QMutex mutex;
        bool enforced = false;
        QStringList holds;
        QStringList tests; // each test function (and data row) that had one, once
    };

    static State& state()
    {
        static State shared;
        return shared;
    }

    static QString currentTest()
    {
        const char* function = QTest::currentTestFunction();
        const char* row = QTest::currentDataTag();
        if (!function)
            return QStringLiteral("(outside the test functions)");
        return row ? QStringLiteral("%1(%2)").arg(QLatin1String(function), QLatin1String(row))
                   : QLatin1String(function);
    }

    static void report(const LongHold& hold)
    {
        const QString test = currentTest();
        const QString text = QStringLiteral("engineMutex was held for %1 us (%2) in %3, released at\n%4")
                                 .arg(double(hold.length.count()) / 1000.0, 0, 'f', 0)
                                 .arg(hold.details, test, hold.stack);
        std::fprintf(stderr, "%s\n", qPrintable(text));
        State& shared = state();
        const QMutexLocker locker(&shared.mutex);
        shared.holds.append(text);
        if (!shared.tests.contains(test))
            shared.tests.append(test);
    }
};
