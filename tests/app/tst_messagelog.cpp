/*
 * Follows log lines from logMessage through the queue in messageLog() to the window's logLineReady
 * signal, or to standard error when no window lives. Each test runs between init, which builds a
 * new window and starts its engine, and cleanup, which deletes it. The queue's settings and
 * logTimeStamps are shared by the whole process, so both are put back between tests. Most tests
 * queue lines and collect them with drain(), while two watch the signal as events are processed.
 */
#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"

#include "logdrain.h"
#include "stderrcapture.h"
#include "testmain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>
#include <vector>

class TestMessageLog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir folder;
    WindowTarno2* window = nullptr;

    QStringList drain() { return drainLogLines(window); }

private Q_SLOTS:
    void init()
    {
        window = new WindowTarno2(qApp, folder.path() + "/");
        window->startEngine();
        // Most tests compare whole lines, which a time stamp would break; this also undoes the
        // switch made by timeStampForm.
        logTimeStamps = false;
    }
    void cleanup()
    {
        // dropTest can leave this false, and later tests would then lose their error lines.
        messageLog().printingError = true;
        // A test that has deleted the window itself sets the pointer to null, which makes this
        // delete harmless.
        delete window;
        window = nullptr;
    }

    void windowIsGlobalWhileItLives()
    {
        QCOMPARE(mainWindow, window);
        delete window;
        window = nullptr;
        QCOMPARE(mainWindow, static_cast<WindowTarno2*>(nullptr));
    }

    // Before the window exists and after it is gone nobody reads the queue: a line goes
    // to standard error at once, and what the window left unread follows it there.
    void withoutAReaderLinesGoToStandardError()
    {
        // Queued while the window still lives and never drained, so it is the unread line that
        // must come out when the window goes.
        logMessage("left for the console");
        StderrCapture capture;
        delete window;
        window = nullptr;
        logMessage("after the window", true);
        QCOMPARE(capture.finish(), (QStringList{"left for the console", "ERROR: after the window"}));
        QVERIFY(messageLog().isEmpty());
    }

    // An empty "line" column means that nothing may reach the window. With printingError off, a
    // line is dropped for its error flag or for a capital "ERROR" in its text, so "an error here"
    // passes.
    void dropTest_data()
    {
        QTest::addColumn<bool>("printingError");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("line");
        QTest::newRow("printing: error gets its prefix") << true << "disk full" << true << "ERROR: disk full";
        QTest::newRow("printing: ERROR in text kept") << true << "an ERROR here" << false << "an ERROR here";
        QTest::newRow("printing: plain") << true << "hello" << false << "hello";
        QTest::newRow("silent: error dropped") << false << "disk full" << true << "";
        QTest::newRow("silent: ERROR in text dropped") << false << "an ERROR here" << false << "";
        QTest::newRow("silent: plain kept") << false << "hello" << false << "hello";
        QTest::newRow("silent: lower-case error kept") << false << "an error here" << false << "an error here";
    }
    void dropTest()
    {
        QFETCH(bool, printingError);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        QFETCH(QString, line);
        messageLog().printingError = printingError;
        logMessage(text, isError);
        QCOMPARE(drain(), line.isEmpty() ? QStringList() : QStringList{line});
    }

    void timeStampForm()
    {
        logTimeStamps = true;
        logMessage(QString::fromUtf8("Größe 日本"), true);
        logMessage("plain", false);
        const QStringList lines = drain();
        QCOMPARE(lines.size(), 2);
        const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: ERROR: Größe 日本$"));
        QVERIFY2(stamped.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}: plain$").match(lines[1]).hasMatch());
    }

    void everyQueuedLineMovesAtOneTick()
    {
        // The number makes each line distinct, so none are folded together, and 100 lines stay
        // well below the queue's limit.
        for (int i = 0; i < 100; ++i)
            logMessage(QString("line %1").arg(i));
        const QStringList lines = drain();
        QCOMPARE(lines.size(), 100);
        QCOMPARE(lines.first(), QString("line 0"));
        QCOMPARE(lines.last(), QString("line 99"));
        QVERIFY(messageLog().isEmpty());
        QCOMPARE(drain(), QStringList());
    }

    void theTimerDrains()
    {
        // The spy has to be connected before the line is logged. Nothing drains by hand here:
        // wait() runs the event loop for up to a second, and the window must deliver the line by
        // itself.
        QSignalSpy spy(window, &WindowTarno2::logLineReady);
        logMessage("from the timer");
        QVERIFY(spy.wait(1000));
        QCOMPARE(spy.first().at(0).toString(), QString("from the timer"));
    }

    void repeatedLinesAreFolded()
    {
        std::thread audio([this] {
            for (int i = 0; i < 500; ++i)
                logMessage("buffer underrun", true);
        });
        // Joining first puts all 500 equal lines in the queue ahead of "next", so they form one
        // unbroken run and come out as a single line with its count.
        audio.join();
        logMessage("next");
        QCOMPARE(drain(), (QStringList{"ERROR: buffer underrun (repeated 500 times)", "next"}));
    }

    void aBurstCannotGrowTheQueueWithoutBound()
    {
        for (int i = 0; i < 5000; ++i)
            logMessage(QString("distinct %1").arg(i));
        const QStringList lines = drain();
        // The first 1000 lines, 0 to 999, are kept and the other 4000 are only counted; the notice
        // of that count makes the 1001st line.
        QCOMPARE(lines.size(), 1001);
        QCOMPARE(lines.at(999), QString("distinct 999"));
        QVERIFY(lines.last().startsWith("4000 more log lines were dropped"));
        // Room again after the drain.
        logMessage("after");
        QCOMPARE(drain(), QStringList{"after"});
    }

    // Lines from several threads while the GUI drains: none lost, none doubled, and each
    // thread's lines stay in order.
    void concurrentWritersAndDrain()
    {
        constexpr int writers = 4;
        constexpr int perWriter = 200;
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            // The writer number is captured by value because the loop changes w while the threads
            // run.
            threads.emplace_back([this, w] {
                for (int i = 0; i < perWriter; ++i) {
                    logMessage(QString("w%1 %2").arg(w).arg(i));
                    // Giving way after every sixteenth line helps the writers mix with each other
                    // and with the draining.
                    if (i % 16 == 0)
                        std::this_thread::yield();
                }
            });
        }
        // The window's own timer drains too while events are processed: count its lines.
        QSignalSpy spy(window, &WindowTarno2::logLineReady);
        // The target is 4 * 200 = 800 lines, below the 1000 the queue holds, so none may be
        // dropped even if draining lags behind.
        while (spy.size() < writers * perWriter) {
            window->updateTransportButtons();
            QCoreApplication::processEvents();
        }
        for (std::thread& thread : threads)
            thread.join();
        // With all writers finished, one more pass brings out anything still queued, so a doubled
        // line would push the count above 800.
        window->updateTransportButtons();
        QStringList lines;
        for (const QList<QVariant>& arguments : spy)
            lines.append(arguments.at(0).toString());
        QCOMPARE(lines.size(), writers * perWriter);
        // Holds the number expected next from each writer. The line "w2 17" loses its "w" and
        // splits into 2 and 17, so next[2] must be 17 and then becomes 18; a gap, repeat or swap
        // within one writer fails, while any mixing between writers is accepted.
        std::vector<int> next(writers, 0);
        for (const QString& line : lines) {
            const QStringList parts = line.mid(1).split(' ');
            const int w = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[w]);
            ++next[w];
        }
    }
};

CADENZIO_TEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
