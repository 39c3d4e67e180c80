/*
 * Checks the conversion between bytes and hex text: fixed encodings, a table of decodings that
 * succeed or fail, and a round trip through both functions.
 */
#include "engine/statehex.h"

#include "testmain.h"

class TestStateHex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesUpperCaseHighDigitFirst()
    {
        // The explicit length keeps the leading zero byte, which would otherwise end the literal
        // as a C string.
        QCOMPARE(encodeStateHex(QByteArray("\x00\x0F\xA5\xFF", 4)), QByteArray("000FA5FF"));
        QCOMPARE(encodeStateHex(QByteArray()), QByteArray());
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("upper case") << QByteArray("000FA5FF") << 4 << true << QByteArray("\x00\x0F\xA5\xFF", 4);
        QTest::newRow("lower case") << QByteArray("a5ff") << 2 << true << QByteArray("\xA5\xFF", 2);
        // The count is in bytes: 2 takes the four digits A5FF, and the trailing 00 is ignored
        // without an error.
        QTest::newRow("longer text") << QByteArray("A5FF00") << 2 << true << QByteArray("\xA5\xFF", 2);
        QTest::newRow("empty state") << QByteArray() << 0 << true << QByteArray();
        QTest::newRow("too short") << QByteArray("A5F") << 2 << false << QByteArray();
        QTest::newRow("not a digit") << QByteArray("A5G0") << 2 << false << QByteArray();
        QTest::newRow("negative count") << QByteArray("A5") << -1 << false << QByteArray();
    }
    void decodes()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        // Filled beforehand, so the failing rows, which expect no bytes, also prove that a refused
        // text clears the old content.
        QByteArray decoded("previous");
        QCOMPARE(decodeStateHex(text, count, decoded), ok);
        QCOMPARE(decoded, bytes);
    }

    void roundTrips()
    {
        QByteArray all;
        // An int counter, as an 8-bit one could never reach 256 and end the loop.
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        QByteArray decoded;
        QVERIFY(decodeStateHex(encodeStateHex(all), all.size(), decoded));
        QCOMPARE(decoded, all);
    }
};

CADENZIO_TEST_MAIN(TestStateHex)
#include "tst_statehex.moc"
