// One memory budget for everything a song's loops hold: a request is judged by what the
// song holds after it, not only by what is free now.
#include "model/loopmemory.h"

#include "testmain.h"

namespace {

// Counts binary megabytes, so mb(1) is 1048576 bytes; the quint64 parameter keeps the product in
// 64 bits, which mb(90000) needs.
constexpr quint64 mb(quint64 megabytes)
{
    return megabytes * 1024 * 1024;
}

} // namespace

class TestLoopMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void songMemoryRefusal_data()
    {
        QTest::addColumn<quint64>("before");
        QTest::addColumn<quint64>("after");
        QTest::addColumn<quint64>("physical");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<QString>("refusal");
        const quint64 machine = mb(16000);
        QTest::newRow("a small loop") << mb(0) << mb(100) << machine << machine << "";
        // Growth is just 100 MB with 16000 MB free, so the total decides: 8050 exceeds 16000 / 2.
        QTest::newRow("many small requests add up to more than half the machine")
            << mb(7950) << mb(8050) << machine << machine << "would hold 8050 MB of memory, more than "
                                                                            "the 8000 MB a song may hold";
        // The total of 3000 MB passes the 8000 MB limit; the growth, 3000 - 1000, is what exceeds
        // 1500.
        QTest::newRow("the whole within half, the growth beyond what is free now")
            << mb(1000) << mb(3000) << machine << mb(1500)
            << "would take 2000 MB more memory, more than the 1500 MB one request may take";
        // Passes although 8500 is over half and nothing is free, because after is below before.
        QTest::newRow("shrinking is never refused") << mb(9000) << mb(8500) << machine << mb(0) << "";
        // Zero physical and available memory means unknown, so no limit applies.
        QTest::newRow("a machine that tells nothing") << mb(0) << mb(90000) << mb(0) << mb(0) << "";
    }

    void songMemoryRefusal()
    {
        QFETCH(quint64, before);
        QFETCH(quint64, after);
        QFETCH(quint64, physical);
        QFETCH(quint64, available);
        QFETCH(QString, refusal);
        // The leading :: is needed because this slot's own name hides the free function.
        const QString found = ::songMemoryRefusal(before, after, physical, available);
        // Every string contains an empty one, so acceptance needs an exact comparison.
        if (refusal.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(refusal), qPrintable(found));
    }
};

CADENZIO_TEST_MAIN(TestLoopMemory)
#include "tst_loopmemory.moc"
