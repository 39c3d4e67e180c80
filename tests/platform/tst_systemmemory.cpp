/*
 * Checks how much memory one request is granted, first with given figures and then with those of
 * the running machine. The grant is the smaller of half the physical memory and what is available;
 * a figure of 0 means unknown and drops out of the comparison.
 */
#include "platform/systemmemory.h"

#include "testmain.h"

#include <QCoreApplication>
#include <QTest>

// What one request (a song, a project, a command's loop) may ask of the machine's memory.
class TestSystemMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRequestMayTakeHalfTheMachineAndNoMoreThanIsAvailable_data()
    {
        constexpr uint64_t gigabyte = uint64_t(1) << 30;
        QTest::addColumn<quint64>("physical");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<quint64>("grant");
        // Half of 16 is 8, less than the 14 available, so the half decides; in the next row 3 are
        // available and that decides.
        QTest::newRow("an idle machine: half of it") << quint64(16 * gigabyte) << quint64(14 * gigabyte)
                                                     << quint64(8 * gigabyte);
        QTest::newRow("a busy machine: what is available") << quint64(16 * gigabyte) << quint64(3 * gigabyte)
                                                           << quint64(3 * gigabyte);
        QTest::newRow("no figure of its memory") << quint64(0) << quint64(3 * gigabyte) << quint64(3 * gigabyte);
        QTest::newRow("no figure of what is available") << quint64(16 * gigabyte) << quint64(0)
                                                        << quint64(8 * gigabyte);
        // A grant of 0 stands for no limit, not for no memory.
        QTest::newRow("nothing known: nothing refused") << quint64(0) << quint64(0) << quint64(0);
    }
    void aRequestMayTakeHalfTheMachineAndNoMoreThanIsAvailable()
    {
        QFETCH(quint64, physical);
        QFETCH(quint64, available);
        QFETCH(quint64, grant);
        QCOMPARE(quint64(memoryGrantBytes(physical, available)), grant);
    }

    // This machine's grant lies within its memory.
    void thisMachinesGrantIsAtMostHalfItsMemory()
    {
        const uint64_t physical = physicalMemoryBytes();
        // Checked first, because with an unknown size the bound of half of it would be 0.
        QVERIFY(physical > 0);
        QVERIFY(memoryGrantBytes() <= physical / 2);
        QVERIFY(memoryGrantBytes() > 0);
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestSystemMemory, QCoreApplication)
#include "tst_systemmemory.moc"
