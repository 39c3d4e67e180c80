/*
 * Feeds a WrittenSpans log with numbered writes and checks which frame runs it reports as written
 * since a given number. Each table row holds steps, a since number and the expected answer. The
 * test replays the steps in order into a fresh log through note or forgetThrough, then asks
 * forEachSince once. The answer has two parts, whether the log still knows that far back and the
 * runs it visits, and both are compared.
 */
#include "model/writtenspans.h"

#include "testmain.h"

#include <QList>

#include <algorithm>
#include <cstdint>

namespace {

// One step of a table: write number, first frame and count; a count of -1 replaces the
// buffer (forgetThrough) instead.
using Step = QList<qint64>;
// Stands in the count field, where real writes have zero or more. The step {2, 0, replaced}
// becomes forgetThrough(2), and its middle number is not read.
constexpr qint64 replaced = -1;

// Runs of separate writes 1000 frames apart, numbered from 1.
QList<Step> scatteredWrites(int count)
{
    QList<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.append({i + 1, 1000 * i, 10});
    return steps;
}

// Turns writes into the expected first and end pairs, so {2, 1000, 10} gives {1000, 1010}. The
// index counts from 0 and the writes from 1, so from = 1 leaves out write 1, just as since = 1
// does.
QList<Step> runsOf(const QList<Step>& writes, int from)
{
    QList<Step> runs;
    for (int i = from; i < writes.size(); ++i)
        runs.append({writes[i][1], writes[i][1] + writes[i][2]});
    return runs;
}

} // namespace

class TestWrittenSpans : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersTheRunsWrittenSince_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QList<Step>>("runs"); // first, end

        const QList<Step> recording{{1, 0, 64}, {2, 64, 64}, {3, 128, 64}};
        // A run is reported whole when a part of it is newer: writes 2 and 3 cover 64 to 192, but
        // the run they extend began at 0.
        QTest::newRow("a recording goes on in one run") << recording << qint64(1) << true << QList<Step>{{0, 192}};
        QTest::newRow("nothing written since") << recording << qint64(3) << true << QList<Step>{};
        QTest::newRow("nothing written at all") << QList<Step>{} << qint64(0) << true << QList<Step>{};
        QTest::newRow("an empty write") << QList<Step>{{1, 50, 0}} << qint64(0) << true << QList<Step>{};
        // Write 3 starts where write 1 ended, yet write 2 came between them, so it opens a run of
        // its own at 64.
        QTest::newRow("only runs written after since")
            << QList<Step>{{1, 0, 64}, {2, 1000, 64}, {3, 64, 64}} << qint64(1) << true
            << QList<Step>{{1000, 1064}, {64, 128}};
        QTest::newRow("a write inside a long run is a run of its own")
            << QList<Step>{{1, 0, 96000}, {2, 500, 64}} << qint64(1) << true << QList<Step>{{500, 564}};
        QTest::newRow("the same frames again, one channel after the other")
            << QList<Step>{{1, 0, 64}, {2, 0, 64}, {3, 64, 64}, {4, 64, 64}} << qint64(3) << true
            << QList<Step>{{0, 128}};
        QTest::newRow("a run stops growing at its length")
            << QList<Step>{{1, 0, 10000}, {2, 10000, 10000}, {3, 20000, 10000}} << qint64(2) << true
            << QList<Step>{{20000, 30000}};
        // Frames 4000 to 4096 and 0 to 32 stay two runs, so end is never below first here.
        QTest::newRow("round the buffer's end")
            << QList<Step>{{1, 4000, 96}, {2, 0, 32}} << qint64(0) << true << QList<Step>{{4000, 4096}, {0, 32}};
        const QList<Step> swapped{{1, 0, 64}, {2, 0, replaced}, {3, 64, 64}};
        QTest::newRow("a replaced buffer: before it unknown") << swapped << qint64(1) << false << QList<Step>{};
        QTest::newRow("a replaced buffer: after it known") << swapped << qint64(2) << true << QList<Step>{{64, 128}};
        const QList<Step> many = scatteredWrites(17);
        // Since 0 would need write 1, whose run is gone after 17 scattered writes; since 1 needs
        // only the 16 runs that are left.
        QTest::newRow("the oldest run pushed out: its write unknown") << many << qint64(0) << false << QList<Step>{};
        QTest::newRow("the oldest run pushed out: later writes known") << many << qint64(1) << true << runsOf(many, 1);
        // The numbers are 32 bits wide: after 0xFFFFFFFF come 0 and 1, which must still count as
        // later than 0xFFFFFFFE.
        QTest::newRow("write numbers wrap round")
            << QList<Step>{{0xFFFFFFF0LL, 0, replaced}, {0xFFFFFFFFLL, 0, 10}, {0, 500, 10}, {1, 900, 10}}
            << qint64(0xFFFFFFFELL) << true
            << QList<Step>{{0, 10}, {500, 510}, {900, 910}};
    }

    void answersTheRunsWrittenSince()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(qint64, since);
        QFETCH(bool, known);
        QFETCH(QList<Step>, runs);
        WrittenSpans spans;
        for (const Step& step : steps) {
            if (step[2] == replaced)
                spans.forgetThrough(uint32_t(step[0]));
            else
                spans.note(uint32_t(step[0]), int32_t(step[1]), int32_t(step[2]));
        }
        QList<Step> visited;
        const bool answered =
            spans.forEachSince(uint32_t(since), [&](int32_t first, int32_t end) { visited.append({first, end}); });
        QCOMPARE(answered, known);
        // The order of the runs is the log's own business.
        std::sort(visited.begin(), visited.end());
        std::sort(runs.begin(), runs.end());
        QCOMPARE(visited, runs);
    }
};

CADENZIO_TEST_MAIN(TestWrittenSpans)
#include "tst_writtenspans.moc"
