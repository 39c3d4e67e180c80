#pragma once

// Every test is a probe of the engine lock: once an audio block ran, engineMutex reports
// each hold longer than longHoldLimit (model/longholds.h) by a thread other than the audio
// block's, measured in the holding thread's CPU time so that a loaded machine does not
// count, with its call site. The test program prints each one with the test function it
// happened in; run with CADENZIO_LOCK_HOLDS=fail, it fails at its end when there was one
// (a failure in the middle of a test function would leave it running on as if passed).
//
// A hold that comes once can be the machine's: a virtual machine's host that takes the
// processor away charges the stall to the thread's CPU clock, and a page fault under load
// can take half a millisecond. So a strict run whose tests passed starts the program again
// on the test functions that held long, in a fresh process as cold as the first, and fails
// only when a long hold comes again: a path that holds the lock long does so every time.

#include "model/longholds.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <chrono>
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

    // Runs the tests, and again those that held the lock long (see above); the program's
    // exit code: the tests' own, or 1 after long holds when they fail it.
    static int run(QObject& test, int argc, char** argv)
    {
        const int testResult = QTest::qExec(&test, argc, argv);
        State& shared = state();
        QMutexLocker locker(&shared.mutex);
        if (shared.holds.isEmpty())
            return testResult;
        const QString where = shared.tests.join(QStringLiteral(", "));
        if (shared.enforced && testResult == 0 && !inSecondRun()) {
            const QStringList arguments = shared.rerunArguments;
            std::fprintf(stderr, "%d long holds of engineMutex, in %s: running them again in a new process\n",
                         int(shared.holds.size()), qPrintable(where));
            locker.unlock();
            const int again = runAgain(QString::fromLocal8Bit(argv[0]), arguments);
            std::fprintf(stderr, again == 0 ? "The long holds did not come again: taken as the machine's\n"
                                            : "The run again failed\n");
            return again;
        }
        std::fprintf(stderr, "%s: %d long holds of engineMutex, in %s\n", shared.enforced ? "FAIL" : "REPORTED",
                     int(shared.holds.size()), qPrintable(where));
        return shared.enforced && testResult == 0 ? 1 : testResult;
    }

    // Whether this process is the second run of the functions that held long.
    static bool inSecondRun() { return qEnvironmentVariableIsSet(rerunVariable); }

    // A long hold a test measured with a probe of its own: true when it is left to the
    // second run like the lock's own reports, false when the test must fail on it now (a
    // run that does not fail on long holds, or the second run itself).
    static bool leaveToSecondRun(std::chrono::nanoseconds held)
    {
        if (!state().enforced || inSecondRun())
            return false;
        record(QStringLiteral("A probe of the test measured a hold of engineMutex of %1 us in %2")
                   .arg(double(held.count()) / 1000.0, 0, 'f', 0)
                   .arg(currentTest()));
        return true;
    }

private:
    // Set in the process that runs the tests again, which fails on a long hold at once.
    static constexpr const char* rerunVariable = "CADENZIO_LOCK_HOLDS_RERUN";

    struct State {
        QMutex mutex;
        bool enforced = false;
        QStringList holds;
        QStringList tests;          // each test function (and data row) that had one, once
        // The functions to run again, as QTest takes them on its command line; none (all of
        // them) after a hold outside the functions. The set-up of the whole test runs with
        // any of them, so it is not named.
        QStringList rerunArguments;
        bool holdOutsideFunctions = false;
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

    // "function" or "function:row", as the test program takes them on its command line.
    static QString currentTestArgument()
    {
        const char* function = QTest::currentTestFunction();
        const char* row = QTest::currentDataTag();
        return row ? QStringLiteral("%1:%2").arg(QLatin1String(function), QLatin1String(row))
                   : QLatin1String(function);
    }

    static int runAgain(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(rerunVariable), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            return 1;
        return process.exitCode();
    }

    static void report(const LongHold& hold)
    {
        record(QStringLiteral("engineMutex was held for %1 us (%2) in %3, released at\n%4")
                   .arg(double(hold.length.count()) / 1000.0, 0, 'f', 0)
                   .arg(hold.details, currentTest(), hold.stack));
    }

    // Prints the hold and notes the test function it came in, to run again.
    static void record(const QString& text)
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        const QString test = currentTest();
        State& shared = state();
        const QMutexLocker locker(&shared.mutex);
        shared.holds.append(text);
        if (!shared.tests.contains(test))
            shared.tests.append(test);
        const char* function = QTest::currentTestFunction();
        if (!function)
            shared.holdOutsideFunctions = true;
        const bool setUp = function && (qstrcmp(function, "initTestCase") == 0 || qstrcmp(function, "cleanupTestCase") == 0);
        if (shared.holdOutsideFunctions)
            shared.rerunArguments.clear();
        else if (!setUp && !shared.rerunArguments.contains(currentTestArgument()))
            shared.rerunArguments.append(currentTestArgument());
    }
};
