/*
 * Checks the conversions between colours and texts at their limits: numbers to hexadecimal and
 * back, the table of chain colours with a brightness factor, and the up to three texts a script
 * gives for a colour. The last two treat excess differently. A factor that drives a chain colour
 * too far is held within range, whereas a script component out of range gives no colour at all.
 */
#include "preferences/colortexts.h"

#include "testmain.h"

class TestColorTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hexTexts()
    {
        QCOMPARE(rgbToHexText(10, 171, 255, true), QString("#0aabff"));
        QCOMPARE(rgbToHexText(10, 171, 255, false), QString("0aabff"));
        // Starts from values that make no valid QColor, so a component left unset would fail the
        // comparison.
        int red = -1, green = -1, blue = -1;
        hexToRgb("#0aabff", red, green, blue);
        QCOMPARE(QColor(red, green, blue), QColor(10, 171, 255));
        // "zz" becomes 0, "10" is hexadecimal for 16, and the missing blue overwrites the 255 left
        // by the previous call with 0.
        hexToRgb("#zz10", red, green, blue); // a pair that is no number, and missing pairs
        QCOMPARE(QColor(red, green, blue), QColor(0, 16, 0));
    }

    void defaultChainColors_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QString>("color");
        // With factor 1 the table's text comes back as written, capitals included; computed
        // colours use small letters, and the comparison tells them apart.
        QTest::newRow("the table's text") << 0 << 1.0f << "#6C5100";
        QTest::newRow("last of the table") << 7 << 1.0f << "#3F3F3F";
        // 0x6C is 108 and halves to 54, or 0x36; 0x51 is 81 and gives 40.5, cut to 40, or 0x28.
        QTest::newRow("darker") << 0 << 0.5f << "#362800";
        // Outside the table the factor has no effect: 0.5 here and 1 in the next row give the same
        // grey.
        QTest::newRow("beyond the table") << 8 << 0.5f << "#191919";
        QTest::newRow("negative index") << -1 << 1.0f << "#191919";
        QTest::newRow("brighter within range") << 5 << 2.0f << "#e84848";
        // Components beyond 255 or below 0 are held within, so the text stays a colour.
        QTest::newRow("brighter beyond range") << 5 << 4.0f << "#ff9090";
        QTest::newRow("negative factor") << 5 << -1.0f << "#000000";
        // Needs its own handling, since converting a NaN to an integer is undefined in C++.
        QTest::newRow("no number") << 5 << std::numeric_limits<float>::quiet_NaN() << "#000000";
        QTest::newRow("infinite") << 5 << std::numeric_limits<float>::infinity() << "#ffffff";
    }
    void defaultChainColors()
    {
        QFETCH(int, index);
        QFETCH(float, factor);
        QFETCH(QString, color);
        QCOMPARE(defaultChainColor(index, factor), color);
    }

    void scriptColors_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("c");
        QTest::addColumn<QColor>("color");
        QTest::newRow("three components") << "255"
                                          << "0"
                                          << "0" << QColor(Qt::red);
        // A lone "3" is an index into the table, but with three numbers given it is the red
        // component.
        QTest::newRow("components before an index") << "3"
                                                    << "4"
                                                    << "5" << QColor(3, 4, 5);
        // QColor() is invalid and does not equal black, so these rows tell a refusal from a dark
        // colour.
        QTest::newRow("a component beyond 255") << "256"
                                                << "0"
                                                << "0" << QColor();
        QTest::newRow("a component too long to read") << "99999999999999999999"
                                                      << "0"
                                                      << "0" << QColor();
        QTest::newRow("a keyword") << "red"
                                   << ""
                                   << "" << QColor(Qt::red);
        QTest::newRow("a hexadecimal text") << "#102030"
                                            << ""
                                            << "" << QColor(16, 32, 48);
        QTest::newRow("an index") << "3"
                                  << ""
                                  << "" << QColor(66, 40, 82);
        // Half of the (66, 40, 82) in the row above.
        QTest::newRow("an index with a factor") << "3"
                                                << "0.5"
                                                << "" << QColor(33, 20, 41);
        // A factor that is no number is ignored and the plain table colour stays.
        QTest::newRow("an index with a word") << "3"
                                              << "bright"
                                              << "" << QColor(66, 40, 82);
        QTest::newRow("an index beyond the table") << "12"
                                                   << ""
                                                   << "" << QColor(25, 25, 25);
        // Unlike 12, which is read and falls back to the grey, this text fits no integer and is
        // refused.
        QTest::newRow("an index too long to read") << "99999999999999999999"
                                                   << ""
                                                   << "" << QColor();
        // Sixty nines are about 1e60, beyond a float's limit of about 3.4e38. The text is refused,
        // while defaultChainColor turns an infinite factor into white.
        QTest::newRow("a factor beyond a float") << "3" << QString(60, '9') << "" << QColor();
        QTest::newRow("three numbers in one text") << "10 20 30"
                                                   << ""
                                                   << "" << QColor(10, 20, 30);
        QTest::newRow("three numbers, one beyond 255") << "10 20 300"
                                                       << ""
                                                       << "" << QColor();
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << QColor();
        QTest::newRow("a word") << "reddish"
                                << ""
                                << "" << QColor();
    }
    void scriptColors()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, c);
        QFETCH(QColor, color);
        QCOMPARE(parseScriptColor(a, b, c), color);
    }
};

CADENZIO_TEST_MAIN(TestColorTexts)
#include "tst_colortexts.moc"
