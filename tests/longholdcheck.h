#pragma once

// Every test is a probe of the engine lock: once an audio block ran, engineMutex reports
// each hold longer than longHoldLimit (model/longholds.h) by a thread other than the audio
// block's, measured in the holding thread's CPU time so that a loaded machine does not
// count, with its call site. The test program prints each one with the test function it
// happened in; run with CADENZIO_LOCK_HOLDS=fail, it fails at its end when there was one
// (a failure in the middle of a test function would leave it running on as if passed).
//
// A hold that comes once can be the machine's: a virtual machine's host that takes the
// processor away charges the stall to the thread's CPU clock, a thread that the machine
// switched away from pays to come back, and a page fault under load can take half a
// millisecond. Nothing inside the process tells such a stall from the code's work, but the
// code's work comes back and a stall does not come back at the same hold: so each hold is
// known by its place, its test function, the call site of its outermost lock and its
// number among that site's holds in the function, and a strict run whose tests passed
// starts the program again on the test functions that held long, in a fresh process as cold
// as the first, and again, keeping only the holds that were long at the same place every
// time. It fails only when a hold was long in all runsOfALongHold runs: a path that holds
// the lock long does so every time, while a busy machine that stalls one hold in a hundred
// stalls the same one in three runs one time in a million.

#include "model/longholds.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>

class LongHoldCheck {
public:
    LongHoldCheck()
    {
        state().enforced = qEnvironmentVariable("CADENZIO_LOCK_HOLDS") == QLatin1String("fail");
        state().expected = readExpectedHolds();
        countEngineHolds(&LongHoldCheck::count);
        reportLongEngineHolds(&LongHoldCheck::report);
    }
    ~LongHoldCheck()
    {
        reportLongEngineHolds(nullptr);
        countEngineHolds(nullptr);
    }
    LongHoldCheck(const LongHoldCheck&) = delete;
    LongHoldCheck& operator=(const LongHoldCheck&) = delete;

    // How many runs a hold must be long in, at the same place, to fail a strict run.
    static constexpr int runsOfALongHold = 3;

    // Runs the tests, and again those that held the lock long (see above); the program's
    // exit code: the tests' own, or 1 after long holds when they fail it.
    static int run(QObject& test, int argc, char** argv)
    {
        const int testResult = QTest::qExec(&test, argc, argv);
        State& shared = state();
        QMutexLocker locker(&shared.mutex);
        const QList<Hold> holds = shared.holds;
        const int thisRun = runNumber();
        if (holds.isEmpty()) {
            if (thisRun > 1)
                std::fprintf(stderr, "The long holds did not come again at the same holds in run %d: taken as the machine's\n",
                             thisRun);
            return testResult;
        }
        const QString where = testsOf(holds).join(QStringLiteral(", "));
        if (!shared.enforced || testResult != 0) {
            std::fprintf(stderr, "%s: %d long holds of engineMutex, in %s\n", shared.enforced ? "FAIL" : "REPORTED",
                         int(holds.size()), qPrintable(where));
            return testResult;
        }
        if (thisRun == runsOfALongHold) {
            std::fprintf(stderr, "FAIL: %d long holds of engineMutex came again at the same holds in %d runs, in %s\n",
                         int(holds.size()), runsOfALongHold, qPrintable(where));
            return 1;
        }
        std::fprintf(stderr, "%d long holds of engineMutex%s, in %s: running them again in a new process\n",
                     int(holds.size()), thisRun > 1 ? " came again at the same holds" : "", qPrintable(where));
        locker.unlock();
        return runAgain(QString::fromLocal8Bit(argv[0]), holds);
    }

    // Which run of the test program this is: 1, or the run again of the functions that held
    // long (see above).
    static int runNumber() { return qMax(1, qEnvironmentVariableIntValue(runVariable)); }

    // Whether a hold a test measured with a probe of its own passes: one shorter than limit
    // does; a longer one is left to the next run like the lock's own reports, unless the run
    // does not fail on long holds, this is the last run, or it is a run again in which the
    // same measurement was brief before (then it was the machine's). A test's measurements
    // are known by their number in their test function.
    static bool measuredHoldPasses(std::chrono::nanoseconds held, std::chrono::nanoseconds limit)
    {
        State& shared = state();
        QMutexLocker locker(&shared.mutex);
        const QString argument = currentTestArgument();
        const int number = ++shared.measurements[argument];
        if (held < limit)
            return true;
        const Hold hold{argument, QStringLiteral("measured #%1").arg(number)};
        const bool cameBefore = runNumber() == 1 || shared.expected.contains(hold.key());
        if (!shared.enforced || (cameBefore && runNumber() == runsOfALongHold))
            return false;
        if (cameBefore) {
            locker.unlock();
            record(hold, QStringLiteral("A probe of the test measured a hold of engineMutex of %1 us in %2 (%3)")
                             .arg(double(held.count()) / 1000.0, 0, 'f', 0)
                             .arg(currentTest(), hold.place));
        }
        return true;
    }

private:
    // Set in the processes that run the tests again: which run they are, and the file that
    // lists the holds that were long in every run so far.
    static constexpr const char* runVariable = "CADENZIO_LOCK_HOLDS_RUN";
    static constexpr const char* expectedVariable = "CADENZIO_LOCK_HOLDS_AGAIN";

    // A long hold: the test function (as QTest takes it on its command line, empty outside
    // the functions) and its place there.
    struct Hold {
        QString argument;
        QString place;
        QString key() const { return argument + QLatin1Char('\t') + place; }
    };

    struct State {
        QMutex mutex;
        bool enforced = false;
        QSet<QString> expected; // the keys of the holds that were long in every run before this
        QList<Hold> holds;      // long in this run (and, in a run again, in every run before)
        // Holds counted so far, by test function and call site.
        QHash<QPair<QString, const void*>, int> counted;
        QHash<QString, int> measurements; // the test's own measurements so far, by test function
    };

    static State& state()
    {
        static State shared;
        return shared;
    }

    // The number the calling thread's last hold had among its site's holds.
    static inline thread_local int lastHoldNumber = 0;

    static QString currentTest()
    {
        const char* function = QTest::currentTestFunction();
        const char* row = QTest::currentDataTag();
        if (!function)
            return QStringLiteral("(outside the test functions)");
        return row ? QStringLiteral("%1(%2)").arg(QLatin1String(function), QLatin1String(row))
                   : QLatin1String(function);
    }

    // "function" or "function:row", as the test program takes them on its command line;
    // empty outside the functions.
    static QString currentTestArgument()
    {
        const char* function = QTest::currentTestFunction();
        const char* row = QTest::currentDataTag();
        if (!function)
            return {};
        return row ? QStringLiteral("%1:%2").arg(QLatin1String(function), QLatin1String(row))
                   : QLatin1String(function);
    }

    // The file and offset of a code address: the same in every run of one build.
    static QString siteName(const void* site)
    {
        Dl_info info{};
        if (!site || !dladdr(site, &info) || !info.dli_fname)
            return QStringLiteral("?");
        return QStringLiteral("%1+0x%2").arg(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName())
            .arg(quintptr(site) - quintptr(info.dli_fbase), 0, 16);
    }

    static QStringList testsOf(const QList<Hold>& holds)
    {
        QStringList tests;
        for (const Hold& hold : holds) {
            const QString name = hold.argument.isEmpty() ? QStringLiteral("(outside the test functions)") : hold.argument;
            if (!tests.contains(name))
                tests.append(name);
        }
        return tests;
    }

    static QSet<QString> readExpectedHolds()
    {
        QSet<QString> keys;
        QFile file(qEnvironmentVariable(expectedVariable));
        if (runNumber() == 1 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            return keys;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            keys.insert(line);
        return keys;
    }

    // The run again of the functions of holds, in a fresh process that knows them; its exit
    // code. The set-up of the whole test runs with any of them, so it is not named; after a
    // hold outside the functions all of them run.
    static int runAgain(const QString& program, const QList<Hold>& holds)
    {
        QTemporaryFile list;
        if (!list.open())
            return 1;
        QStringList arguments;
        bool everything = false;
        for (const Hold& hold : holds) {
            list.write((hold.key() + QLatin1Char('\n')).toUtf8());
            everything = everything || hold.argument.isEmpty();
            const bool setUp = hold.argument == QLatin1String("initTestCase")
                               || hold.argument == QLatin1String("cleanupTestCase");
            if (!setUp && !arguments.contains(hold.argument))
                arguments.append(hold.argument);
        }
        list.flush();
        QProcess process;
        process.setProgram(program);
        process.setArguments(everything ? QStringList() : arguments);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(runVariable), QString::number(runNumber() + 1));
        environment.insert(QLatin1String(expectedVariable), list.fileName());
        process.setProcessEnvironment(environment);
        process.start();
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            return 1;
        return process.exitCode();
    }

    // Every hold the lock measured: its number among its site's holds in the test function.
    static void count(const void* site)
    {
        State& shared = state();
        const QMutexLocker locker(&shared.mutex);
        lastHoldNumber = ++shared.counted[qMakePair(currentTestArgument(), site)];
    }

    static void report(const LongHold& hold)
    {
        const Hold place{currentTestArgument(), QStringLiteral("%1 #%2").arg(siteName(hold.site)).arg(lastHoldNumber)};
        {
            State& shared = state();
            const QMutexLocker locker(&shared.mutex);
            if (runNumber() > 1 && !shared.expected.contains(place.key())) {
                std::fprintf(stderr, "engineMutex was held for %.0f us in %s (%s), a hold that was brief before: "
                                     "the machine's\n",
                             double(hold.length.count()) / 1000.0, qPrintable(currentTest()), qPrintable(place.place));
                return;
            }
        }
        record(place, QStringLiteral("engineMutex was held for %1 us (%2) in %3 (%4), released at\n%5")
                          .arg(double(hold.length.count()) / 1000.0, 0, 'f', 0)
                          .arg(hold.details, currentTest(), place.place, hold.stack));
    }

    // Prints the hold and keeps it, to run again.
    static void record(const Hold& hold, const QString& text)
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        State& shared = state();
        const QMutexLocker locker(&shared.mutex);
        shared.holds.append(hold);
    }
};
