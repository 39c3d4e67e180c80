#include "preferences/colorpalette.h"

#include "testmain.h"

namespace {

QString palette(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/colorpalette/") + name;
}

constexpr int recordLoop = 320;
constexpr int playLoop = 290;
constexpr int mutedTrack = 250;
constexpr int captureMode = 17;
constexpr int looperViewBackground = 160;

} // namespace

class TestColorPalette : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        ColorPalette colors;
        QCOMPARE(colors.entries().size(), 61);
        QCOMPARE(colors.entries().first()->name, QString("Audio Locked Loop"));
        QCOMPARE(colors.color(highlightedTextAndWidgetsColorId), QColor(255, 150, 100));
        QCOMPARE(colors.color(mutedTrack).alphaF(), 0.2f);
        QVERIFY(!colors.color(4242).isValid());
    }

    void aFileSetsWhatItNamesAndDefaultsTheRest()
    {
        ColorPalette colors;
        colors.setColor(looperViewBackground, QString(), Qt::red);
        colors.read(palette("partial.xml"));
        QCOMPARE(colors.color(looperViewBackground), QColor(25, 25, 25)); // not in the file
        QCOMPARE(colors.color(recordLoop), QColor("#102030"));            // by id, whatever the name
        QCOMPARE(colors.color(playLoop), QColor("#405060"));              // no id: by name
        QCOMPARE(colors.color(mutedTrack).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(colors.color(mutedTrack).alphaF(), 0.2f);
        QCOMPARE(colors.color(captureMode), QColor("#ff7f7f")); // a fixed colour
        QVERIFY(!colors.color(highlightedTextAndWidgetsColorId).isValid());
        QCOMPARE(colors.keptEntries.size(), 2);
        QCOMPARE(colors.keptEntries.at(0).id, captureMode);
        QCOMPARE(colors.keptEntries.at(1).name, QString("From a newer version"));
        colors.read(palette("partial.xml"));
        QCOMPARE(colors.keptEntries.size(), 2);
    }

    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "missing.xml";
        QTest::newRow("damaged") << "damaged.xml";
        QTest::newRow("empty path") << "";
    }
    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, file);
        ColorPalette colors;
        colors.setColor(recordLoop, QString(), Qt::blue);
        colors.read(file.isEmpty() ? QString() : palette(file));
        QCOMPARE(colors.color(recordLoop), QColor(Qt::blue));
    }
};

CADENZIO_TEST_MAIN(TestColorPalette)
#include "tst_colorpalette.moc"
