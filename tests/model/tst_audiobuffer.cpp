#include "model/audiobuffer.h"

#include "testmain.h"

#include <limits>

class TestAudioBuffer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void allocatesTwoSilentChannels()
    {
        AudioBuffer buffer;
        QVERIFY(!isStereoBuffer(buffer));
        QVERIFY(allocateStereoBuffer(buffer, 1000));
        QVERIFY(isStereoBuffer(buffer));
        QCOMPARE(buffer.numChannels, 2);
        QCOMPARE(buffer.numSamples, 1000);
        for (int i = 0; i < 1000; ++i)
            QVERIFY(buffer.channels[0][i] == 0.0f && buffer.channels[1][i] == 0.0f);
        buffer.channels[1][999] = 1.0f;
        QVERIFY(allocateStereoBuffer(buffer, 3)); // replaces the old channels
        QCOMPARE(buffer.numSamples, 3);
        QCOMPARE(buffer.channels[1][2], 0.0f);
        freeStereoBuffer(buffer);
        QVERIFY(!buffer.channels);
        QCOMPARE(buffer.numSamples, 0);
        freeStereoBuffer(buffer);
    }

    void refusesImpossibleSizes_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::newRow("negative") << qint64(-1);
        QTest::newRow("beyond 32 bits") << qint64(std::numeric_limits<int32_t>::max()) + 1;
    }
    void refusesImpossibleSizes()
    {
        QFETCH(qint64, frames);
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 4));
        QVERIFY(!allocateStereoBuffer(buffer, frames));
        QVERIFY(!buffer.channels);
        QCOMPARE(buffer.numSamples, 0);
    }

    void emptyBufferIsStereo()
    {
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 0));
        QVERIFY(isStereoBuffer(buffer));
        freeStereoBuffer(buffer);
    }
};

CADENZIO_TEST_MAIN(TestAudioBuffer)
#include "tst_audiobuffer.moc"
