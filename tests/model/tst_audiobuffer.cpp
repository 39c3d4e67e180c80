/*
 * Checks the life of a stereo AudioBuffer, either plain with a fixed size or reserved with room to
 * grow in place. A plain one comes from allocateStereoBuffer; a reserved one comes from
 * reserveStereoBuffer, then has frames prepared and is extended. Allocating or reserving on a
 * buffer that already has channels replaces them. The count of reserved buffers is shared by the
 * process, so it is compared with its value at the start.
 */
#include "model/audiobuffer.h"

#include "testmain.h"

#include <algorithm>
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
        // Freeing twice is allowed, as the first call leaves null channels and no samples behind.
        freeStereoBuffer(buffer);
    }

    void refusesImpossibleSizes_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::newRow("negative") << qint64(-1);
        // The sum is made in 64 bits; 2147483648 is the first count that an int32_t cannot hold.
        QTest::newRow("beyond 32 bits") << qint64(std::numeric_limits<int32_t>::max()) + 1;
    }
    void refusesImpossibleSizes()
    {
        QFETCH(qint64, frames);
        AudioBuffer buffer;
        QVERIFY(allocateStereoBuffer(buffer, 4));
        // The refusal also drops the four frames held before, so a caller has no old audio to fall
        // back on.
        QVERIFY(!allocateStereoBuffer(buffer, frames));
        QVERIFY(!buffer.channels);
        QCOMPARE(buffer.numSamples, 0);
    }

    // A reserved buffer grows inside its range: the channels stay where they are, the
    // samples written before stay, the new frames are silent; it cannot grow beyond the
    // range or shrink, and freeing (or replacing) it releases the range.
    void aReservedBufferGrowsWithoutMoving()
    {
        const int reservedBefore = reservedBufferCount();
        AudioBuffer buffer;
        QVERIFY(reserveStereoBuffer(buffer, 1000, 1 << 24));
        QCOMPARE(reservedBufferCount(), reservedBefore + 1);
        QVERIFY(isStereoBuffer(buffer));
        QCOMPARE(buffer.numSamples, 1000);
        QCOMPARE(buffer.reservedFrames, int64_t(1 << 24));
        for (int i = 0; i < 1000; ++i) {
            QVERIFY(buffer.channels[0][i] == 0.0f && buffer.channels[1][i] == 0.0f);
            // Opposite ramps, so that channels mixed up while growing would show.
            buffer.channels[0][i] = float(i);
            buffer.channels[1][i] = -float(i);
        }
        float* const left = buffer.channels[0];
        float* const right = buffer.channels[1];
        const int32_t grown = 3 << 20;
        QVERIFY(hasReservedRoom(buffer, grown));
        // Growing takes two calls: this one leaves numSamples alone, and extendReservedBuffer then
        // raises it to 3 << 20, or 3145728.
        QVERIFY(prepareReservedFrames(buffer, grown));
        QCOMPARE(buffer.numSamples, 1000); // prepared, not yet extended
        QVERIFY(extendReservedBuffer(buffer, grown));
        QCOMPARE(buffer.numSamples, grown);
        // Unmoved channels are what the range is for: a pointer taken before the growth still
        // holds after it.
        QVERIFY(buffer.channels[0] == left && buffer.channels[1] == right);
        QCOMPARE(buffer.channels[0][999], 999.0f);
        QCOMPARE(buffer.channels[1][999], -999.0f);
        QVERIFY(std::all_of(left + 1000, left + grown, [](float sample) { return sample == 0.0f; }));
        QVERIFY(std::all_of(right + 1000, right + grown, [](float sample) { return sample == 0.0f; }));
        QVERIFY(!hasReservedRoom(buffer, (1 << 24) + 1));
        QVERIFY(!prepareReservedFrames(buffer, (1 << 24) + 1));
        QVERIFY(!extendReservedBuffer(buffer, (1 << 24) + 1));
        QVERIFY(!extendReservedBuffer(buffer, 10));
        // Unlike a refused allocation, a refused extension leaves the buffer and its length as
        // they were.
        QCOMPARE(buffer.numSamples, grown);
        QVERIFY(allocateStereoBuffer(buffer, 10)); // a plain buffer takes its place
        QCOMPARE(reservedBufferCount(), reservedBefore);
        QCOMPARE(buffer.reservedFrames, int64_t(0));
        QVERIFY(reserveStereoBuffer(buffer, 0, 100));
        freeStereoBuffer(buffer);
        QCOMPARE(reservedBufferCount(), reservedBefore);
        QVERIFY(!buffer.channels);
    }

    // Hours of audio are reserved at once; a plain buffer has no reserved room.
    void reservesHoursAndRefusesImpossibleSizes()
    {
        AudioBuffer buffer;
        const int64_t fourHours = 4LL * 3600 * 48000;
        QVERIFY(reserveStereoBuffer(buffer, 48000, fourHours));
        // The range granted may differ from the one asked for, so code must go by reservedFrames,
        // as the next check does.
        QVERIFY(buffer.reservedFrames >= 48000);
        QVERIFY(hasReservedRoom(buffer, buffer.reservedFrames));
        // 101 frames do not fit a range of 100, and the refusal gives up the earlier reservation
        // too.
        QVERIFY(!reserveStereoBuffer(buffer, 101, 100));
        QVERIFY(!buffer.channels);
        QVERIFY(!reserveStereoBuffer(buffer, -1, 100));
        // Too large a range is not refused but cut to what a 32-bit frame count can reach.
        QVERIFY(reserveStereoBuffer(buffer, 10, std::numeric_limits<int64_t>::max()));
        QCOMPARE(buffer.reservedFrames <= std::numeric_limits<int32_t>::max(), true);
        QVERIFY(allocateStereoBuffer(buffer, 10));
        // Even the length it already has is refused, because a plain buffer has a range of 0.
        QVERIFY(!hasReservedRoom(buffer, 10));
        QVERIFY(!prepareReservedFrames(buffer, 10));
        QVERIFY(!extendReservedBuffer(buffer, 10));
        freeStereoBuffer(buffer);
    }

    // Zero frames still count as stereo, while a default-constructed buffer does not, so a length
    // of 0 must not be read as a missing buffer.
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
