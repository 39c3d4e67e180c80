#pragma once

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <clocale>

// Every test runs like the program: a QApplication, "%f" writing a dot whatever the
// user's locale (QApplication resets the locale, so this comes after it), and settings
// kept apart from the user's own.
#define CADENZIO_TEST_MAIN(TestClass)                  \
    int main(int argc, char** argv)                    \
    {                                                  \
        QApplication application(argc, argv);          \
        std::setlocale(LC_NUMERIC, "C");               \
        QStandardPaths::setTestModeEnabled(true);      \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }
