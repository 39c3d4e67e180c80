/*
 * Feeds a LostBlockWatch a scripted series of clock times and running loss totals, then checks the
 * lines it returned and its count for the last minute. Each data row is one script, played from
 * its first step to its last on a watch of its own. Time comes only from the script, so minutes of
 * quiet are tested without waiting.
 */
#include "engine/lostblockwatch.h"

#include "testmain.h"

#include <QStringList>

namespace {

// One update of the watch: when (ms) and the counts since the start then.
struct Step {
    int64_t ms = 0;
    // Running totals, not losses since the previous step: going from 3 to 5 means two more blocks.
    // In order: engine busy, missed by the driver, passed during a driver restart.
    LostBlockWatch::Counts counts;
};

} // namespace

// Lets QTest carry the list as a column; the macro specializes a Qt template, so it has to stand
// outside the namespace.
Q_DECLARE_METATYPE(QList<Step>)

// What a performer is shown of the audio lost: the blocks of the last minute, and one line
// for the error console per incident, told once it is over.
class TestLostBlockWatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneLinePerIncident_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("lastMinute"); // after the last step
        QTest::newRow("nothing lost") << QList<Step>{{0, {}}, {5000, {}}} << QStringList{} << 0;
        // After 1.4 s of quiet no line is due yet, but the last-minute count already includes the
        // 3 blocks.
        QTest::newRow("one burst, still under way")
            << QList<Step>{{0, {}}, {100, {3, 0, 0}}, {1500, {3, 0, 0}}} << QStringList{} << 3;
        // The length runs from the first update that saw a loss to the last: 400 - 100 ms = 0.3 s.
        // A loss seen in a single update gives 0.0 s.
        QTest::newRow("one burst, over")
            << QList<Step>{{0, {}}, {100, {3, 0, 0}}, {400, {5, 0, 0}}, {2400, {5, 0, 0}}, {9000, {5, 0, 0}}}
            << QStringList{"The audio dropped out: 5 blocks lost within 0.3 s (5 found the engine busy)"} << 5;
        // Gaps of 1.5 s between losses do not end an incident.
        QTest::newRow("trouble every second is one incident")
            << QList<Step>{{0, {}}, {1000, {1, 0, 0}}, {2500, {2, 0, 0}}, {4000, {3, 0, 0}}, {7000, {3, 0, 0}}}
            << QStringList{"The audio dropped out: 3 blocks lost within 3.0 s (3 found the engine busy)"} << 3;
        QTest::newRow("two incidents")
            << QList<Step>{{0, {}}, {100, {2, 0, 0}}, {3000, {2, 0, 0}}, {5000, {2, 4, 0}}, {8000, {2, 4, 0}}}
            << QStringList{"The audio dropped out: 2 blocks lost within 0.0 s (2 found the engine busy)",
                           "The audio dropped out: 4 blocks lost within 0.0 s (4 missed by the audio driver (xruns))"}
            << 6;
        // The update at 9000 both closes the first incident and opens the second, so its line must
        // count 1 block, not 3.
        QTest::newRow("the quiet passes between two updates")
            << QList<Step>{{0, {}}, {100, {1, 0, 0}}, {9000, {1, 0, 2}}, {12000, {1, 0, 2}}}
            << QStringList{"The audio dropped out: 1 blocks lost within 0.0 s (1 found the engine busy)",
                           "The audio dropped out: 2 blocks lost within 0.0 s (2 passed while the audio driver "
                           "restarted)"}
            << 3;
        QTest::newRow("every cause at once")
            << QList<Step>{{0, {}}, {100, {1, 2, 30}}, {600, {2, 2, 30}}, {3000, {2, 2, 30}}}
            << QStringList{"The audio dropped out: 34 blocks lost within 0.5 s (2 found the engine busy, 2 missed by "
                           "the audio driver (xruns), 30 passed while the audio driver restarted)"}
            << 34;
        // At 61500 the 4 blocks from 1000 are 60.5 s old and drop out; the one from 30000 remains.
        QTest::newRow("a minute later the count is gone")
            << QList<Step>{{0, {}}, {1000, {4, 0, 0}}, {30000, {5, 0, 0}}, {61500, {5, 0, 0}}}
            << QStringList{"The audio dropped out: 4 blocks lost within 0.0 s (4 found the engine busy)",
                           "The audio dropped out: 1 blocks lost within 0.0 s (1 found the engine busy)"}
            << 1;
        QTest::newRow("two minutes later nothing")
            << QList<Step>{{0, {}}, {1000, {4, 0, 0}}, {121000, {4, 0, 0}}}
            << QStringList{"The audio dropped out: 4 blocks lost within 0.0 s (4 found the engine busy)"} << 0;
    }
    void oneLinePerIncident()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, lines);
        QFETCH(int, lastMinute);
        LostBlockWatch watch;
        QStringList told;
        for (const Step& step : steps) {
            const QString line = watch.update(step.counts, step.ms);
            if (!line.isEmpty())
                told.append(line);
        }
        // Compares text and order, not the step at which a line came.
        QCOMPARE(told, lines);
        QCOMPARE(watch.lastMinute(), lastMinute);
    }
};

CADENZIO_TEST_MAIN(TestLostBlockWatch)
#include "tst_lostblockwatch.moc"
