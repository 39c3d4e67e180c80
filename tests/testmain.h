#pragma once

#include "longholdcheck.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <clocale>

// How long a test waits for a condition that a timer, a thread or the display brings
// about: far beyond what a machine whose every core is busy takes, so that only a fault
// reaches it. A condition that holds ends the wait at once.
constexpr int slowMachineTimeoutMs = 30000;

// Every test runs like the program: an application object (QApplication, or the program's
// own class where a test needs it), "%f" writing a dot whatever the user's locale
// (QApplication resets the locale, so this comes after it), settings kept apart from the
// user's own, and the first-launch question of a main window built in an empty folder
// taken as answered No (for the helper programs a test starts as well), so that no modal
// box waits for an answer; and every test is a probe of the engine lock's holds
// (LongHoldCheck).
#define CADENZIO_TEST_MAIN_WITH_APPLICATION(TestClass, ApplicationClass)                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        ApplicationClass application(argc, argv);                                                                      \
        std::setlocale(LC_NUMERIC, "C");                                                                               \
        QStandardPaths::setTestModeEnabled(true);                                                                      \
        qputenv("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION", "1");                                                           \
        const LongHoldCheck longHolds;                                                                                 \
        TestClass test;                                                                                                \
        return LongHoldCheck::run(test, argc, argv);                                                                     \
    }

#define CADENZIO_TEST_MAIN(TestClass) CADENZIO_TEST_MAIN_WITH_APPLICATION(TestClass, QApplication)
