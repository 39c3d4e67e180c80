/*
 * Writes the curves of an automation loop to an XML data file, reads such files back, and checks
 * both the file's attributes and the resulting curves. Each test builds its own AutomationSong,
 * which makes a song in a temporary folder with one track and the loop sweep01. The input is
 * either what writeData saved or text that automationDocument wraps and writeDataFile stores at
 * the same path. load then fills a loop from it, and pointsOf and curveAttributes turn results
 * into plain values to compare. The file is found by the loop's ID, so a second loop must take
 * over that ID before it can read the first one's file.
 */
#include "app/filehelpers.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginfx.h"
#include "engine/pluginrecord.h"
#include "files/filetestsupport.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/modelfixture.h"

#include "briefhold.h"
#include "testmain.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using Points = QList<QPair<double, double>>;

// An automation loop of a song saved in a folder of the test's own.
struct AutomationSong {
    AutomationSong()
    {
        // Data file paths follow from the song's file name: Song.xml in the folder gives
        // Song/Records/sweep01.xml, the path dataFile builds. So the name must be set before a
        // loop is written or loaded.
        fixture.song.songFilename = folder.filePath("Song.xml");
        track = fixture.addChain("Keys")->track;
        loop = addLoop("sweep01");
    }
    AutomationLoop* addLoop(const QString& id)
    {
        // The cast is unchecked and relies on the loop type passed here: with another type than
        // Loop::automationLoop the pointer would be wrong.
        return static_cast<AutomationLoop*>(
            track->addLoop("Sweep", id, 1.0, 3.0, Loop::automationLoop, addedByTheView));
    }
    QString dataFile(const QString& id = "sweep01") const { return folder.filePath("Song/Records/" + id + ".xml"); }
    // A data file of the given text for the loop id.
    void writeDataFile(const QByteArray& text, const QString& id = "sweep01")
    {
        // The temporary folder starts empty, and writing a file does not create its parent
        // folders. mkpath makes both levels and also succeeds when they exist already.
        QDir().mkpath(folder.filePath("Song/Records"));
        QVERIFY(writeBytes(dataFile(id), text));
    }
    void load(AutomationLoop* into) { into->loadData(fixture.song.songFilename, "Records", {}); }

    ModelFixture fixture;
    QTemporaryDir folder;
    // Both pointers are set by the constructor to objects made through the fixture; this struct
    // does not delete them.
    Track* track = nullptr;
    AutomationLoop* loop = nullptr;
};

// Wraps curve elements in a complete document. The first literal ends in an open bracket so that
// the root's name can follow it, and the same name closes the document: root "Other" starts and
// ends with an Other element.
QByteArray automationDocument(const QByteArray& curves, const QByteArray& root = "Cadenzio")
{
    return R"(<?xml version="1.0" encoding="utf-8"?><)" + root + R"( version="1" type="AutomationData">)"
           + "<Automation Name=\"x\">" + curves + "</Automation></" + root + ">";
}

// The general ID is not set and keeps its default, as a plug-in parameter is addressed by chain,
// plug-in and parameter number. The tests use it both to create curves and as the expected value
// after reading.
AutomationTarget pluginTarget(const QString& chain, const QString& plugin, int parameter)
{
    AutomationTarget target;
    target.type = AutomationTarget::pluginParameter;
    target.trackId = chain;
    target.pluginId = plugin;
    target.pluginParamId = parameter;
    return target;
}

// Keeps the curve's own order, so comparing two results checks the order of the points as well as
// their values.
Points pointsOf(const AutomationCurve* curve)
{
    Points points;
    for (const AutomationPoint& point : curve->points())
        points.append({point.x, point.y});
    return points;
}

// The attributes of the data file's curve elements: name -> value, per curve.
QList<QMap<QString, QString>> curveAttributes(const QString& path)
{
    // The parsed nodes live only as long as these locals. Names and values are therefore copied
    // into QStrings, and the returned maps stay valid after both are gone.
    std::vector<char> buffer;
    XmlDocument document;
    QList<QMap<QString, QString>> curves;
    // An unreadable file gives an empty list. Callers compare the list's size before they index
    // into it, so this shows up as a failed check and not as an access out of range.
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return curves;
    // The root is taken by position, whatever its name. There is no null check on the way down: a
    // parsed file must have a root with an Automation child.
    const XmlNode* automation = document.first_node()->first_node("Automation");
    for (const XmlNode* curve = automation->first_node("AutomationCurve"); curve;
         curve = curve->next_sibling("AutomationCurve")) {
        QMap<QString, QString> attributes;
        for (const XmlAttribute* attribute = curve->first_attribute(); attribute;
             attribute = attribute->next_attribute())
            attributes.insert(QString::fromUtf8(attribute->name(), qsizetype(attribute->name_size())),
                              xmlAttributeText(attribute));
        curves.append(attributes);
    }
    return curves;
}

} // namespace

// A slot with a _data twin runs once for each row of it. Since every run makes a song of its own,
// no curve, file or folder carries over to the next.
class TestAutomationData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void curvesRoundTrip()
    {
        AutomationSong song;
        // This curve gets a colour, baseline and maximum of its own, while the pan curve below
        // keeps its defaults, so one file shows how both kinds are written.
        AutomationCurve* volume = song.loop->addCurve("Volume", ModelFixture::chainTarget("RoundKeys", 0));
        volume->curveColor = QColor(0x12, 0x34, 0xab);
        // The coordinates are binary fractions with few decimals, such as 0.125, so going through
        // decimal text cannot change them.
        volume->setPoint(0.0, 0.5);
        volume->setPoint(0.25, 0.125);
        volume->setPoint(1.0, 0.75);
        volume->setBaselineValue(0.625);
        volume->setMaxForVolume(1.5);
        AutomationCurve* pan = song.loop->addCurve("Pan", ModelFixture::chainTarget("RoundKeys", 2));
        pan->setPoint(0.5, 0.875);
        QVERIFY(song.loop->writeData("Records", {}));

        const QList<QMap<QString, QString>> written = curveAttributes(song.dataFile());
        QCOMPARE(written.size(), 2);
        QCOMPARE(written[0]["CurveName"], QString("Volume"));
        QCOMPARE(written[0]["CurveColor"], QString("#1234ab"));
        // Numbers are written with six decimals: 0.625 becomes 0.625000.
        QCOMPARE(written[0]["BaselineValue"], QString("0.625000"));
        QCOMPARE(written[0]["MaxForVolumeParam"], QString("1.500000"));
        QCOMPARE(written[0]["Type"], QString("2"));
        QCOMPARE(written[0]["TrackID"], QString("RoundKeys"));
        QCOMPARE(written[1]["GeneralID"], QString("2"));
        // A baseline that was never set is written as -1. That differs from a file without the
        // attribute, which reads as 1.0, as readingClampsAndTakesDefaults checks.
        QCOMPARE(written[1]["BaselineValue"], QString("-1.000000"));
        QCOMPARE(written[1]["MaxForVolumeParam"], QString("1.995262"));
        QVERIFY(!written[0].contains("PluginParameterName"));

        // The loop is created under another ID, so it is a separate one without curves. Taking the
        // ID sweep01 afterwards makes load read the file written above.
        AutomationLoop* read = song.addLoop("other01");
        read->loopID = "sweep01";
        song.load(read);
        QCOMPARE(read->curves.size(), size_t(2));
        QCOMPARE(read->curves[0]->name(), QString("Volume"));
        QCOMPARE(read->curves[0]->curveColor, QColor(0x12, 0x34, 0xab));
        QCOMPARE(read->curves[0]->target, ModelFixture::chainTarget("RoundKeys", 0));
        QCOMPARE(pointsOf(read->curves[0]), pointsOf(volume));
        QCOMPARE(read->curves[1]->target, ModelFixture::chainTarget("RoundKeys", 2));
        QCOMPARE(pointsOf(read->curves[1]), Points({{0.5, 0.875}}));
        QCOMPARE(read->curves[0]->baselineValue(), 0.625);
        QCOMPARE(read->curves[0]->maxForVolume(), 1.5);
    }

    void loopWithoutCurvesWritesAnEmptyAutomation()
    {
        AutomationSong song;
        QVERIFY(song.loop->writeData("Records", {}));
        // The element carries the data file's full path as its name and closes itself, as there
        // are no children to write.
        QVERIFY(fileBytes(song.dataFile()).contains("<Automation Name=\"" + song.dataFile().toUtf8() + "\"/>"));
        AutomationLoop* read = song.addLoop("other01");
        read->loopID = "sweep01";
        song.load(read);
        QVERIFY(read->curves.empty());
    }

    void readingClampsAndTakesDefaults()
    {
        AutomationSong song;
        song.writeDataFile(
            automationDocument(R"(<AutomationCurve CurveName="A" Type="2" TrackID="ClampKeys" GeneralID="0">)"
                               R"(<Point X="1.5" Y="0.5"/><Point X="0.5" Y="-0.2"/><Point X="0.25"/></AutomationCurve>)"
                               R"(<AutomationCurve CurveName="B"/>)"));
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(2));
        const AutomationCurve* a = song.loop->curves[0];
        // Three points go in and two come out. X 1.5 is clamped to 1.0 and Y -0.2 to 0.0, the
        // point without a Y is dropped, and the rest are ordered by X although the file lists the
        // larger one first.
        QCOMPARE(pointsOf(a), Points({{0.5, 0.0}, {1.0, 0.5}}));
        // Without a CurveColor attribute the colour stays invalid; no substitute colour is put in.
        QVERIFY(!a->curveColor.isValid());
        QCOMPARE(a->baselineValue(), 1.0);
        QCOMPARE(a->maxForVolume(), 1.99);
        // Each curve starts again from the defaults: no type after one with a type.
        const AutomationCurve* b = song.loop->curves[1];
        QCOMPARE(b->target.type, int(AutomationTarget::none));
        QCOMPARE(b->target.generalId, -1);
        QCOMPARE(b->target.pluginParamId, -1);
        QCOMPARE(b->target.trackId, QString());
    }

    // The second curve of a name is skipped with its points, also against the loop's own.
    void curvesOfATakenNameAreSkipped()
    {
        AutomationSong song;
        AutomationCurve* own = song.loop->addCurve("A", ModelFixture::chainTarget("SkipKeys", 0));
        own->setPoint(0.0, 0.25);
        song.writeDataFile(
            automationDocument(R"(<AutomationCurve CurveName="A"><Point X="0.5" Y="1"/></AutomationCurve>)"
                               R"(<AutomationCurve CurveName="B"><Point X="0.5" Y="1"/></AutomationCurve>)"
                               R"(<AutomationCurve CurveName="B"><Point X="0.75" Y="1"/></AutomationCurve>)"));
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(2));
        // The loop's own curve wins over the file's A, and the file's point at 0.5 is not merged
        // into it. Of the two curves named B the first in the file stays, hence X 0.5 and not 0.75
        // below.
        QCOMPARE(pointsOf(song.loop->curves[0]), Points({{0.0, 0.25}}));
        QCOMPARE(pointsOf(song.loop->curves[1]), Points({{0.5, 1.0}}));
    }

    // Long curves are built aside and join the loop in one short hold each, with their
    // colour, target, baseline and maximum: every point reads back exactly as written.
    void longCurvesJoinTheLoopInShortHolds()
    {
        constexpr int curves = 2;
        constexpr int count = 20000;
        AutomationSong song;
        QByteArray text;
        QList<Points> written;
        for (int c = 0; c < curves; ++c) {
            // arg replaces each %1, so curve 1 is named Long1 with colour #102031 and general ID
            // 1. The colour has six digits only while c is a single digit, so the number of curves
            // must stay at ten or below.
            text += QStringLiteral("<AutomationCurve CurveName=\"Long%1\" CurveColor=\"#10203%1\" BaselineValue=\"0.25\" "
                                   "MaxForVolumeParam=\"1.5\" Type=\"2\" TrackID=\"LongKeys\" GeneralID=\"%1\">")
                        .arg(c)
                        .toUtf8();
            Points points;
            for (int i = 0; i < count; ++i) {
                // X rises strictly from 0 in steps of 1/20000 and stays below 1, so no two points
                // share an X and none is clamped.
                const double x = double(i) / count;
                // The remainder runs from 0 to 100, which keeps Y between 0 and 1. For curve 1,
                // point 20 gives 141 % 101 = 40, so Y is 0.4.
                const double y = double((i * 7 + c) % 101) / 100.0;
                points.append({x, y});
                // Seventeen significant digits are enough for a double to read back as the same
                // value, which the exact comparison at the end needs.
                text += "<Point X=\"" + QByteArray::number(x, 'g', 17) + "\" Y=\"" + QByteArray::number(y, 'g', 17) + "\"/>";
            }
            text += "</AutomationCurve>";
            written.append(points);
        }
        song.writeDataFile(automationDocument(text));
        {
            // The probe lives only around the load, so holds taken while the song is set up do not
            // count. It judges the longest single hold, not their sum, and must be asked before it
            // goes out of scope.
            const LockHoldProbe probe(engineMutex);
            song.load(song.loop);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(song.loop->curves.size(), size_t(curves));
        for (int c = 0; c < curves; ++c) {
            const AutomationCurve* curve = song.loop->curves[size_t(c)];
            QCOMPARE(curve->name(), QStringLiteral("Long%1").arg(c));
            // A curve built outside the loop must still end up pointing to the loop it joined.
            QCOMPARE(curve->owner, song.loop);
            QCOMPARE(curve->curveColor, QColor(0x10, 0x20, 0x30 + c));
            QCOMPARE(curve->target, ModelFixture::chainTarget("LongKeys", c));
            QCOMPARE(curve->baselineValue(), 0.25);
            QCOMPARE(curve->maxForVolume(), 1.5);
            QCOMPARE(pointsOf(curve), written[c]);
        }
    }

    void anyRootIsReadAlike()
    {
        AutomationSong song;
        song.writeDataFile(automationDocument(R"(<AutomationCurve CurveName="A"/>)", "Other"));
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(1));
    }

    // A damaged file counts as a missing one: logged once, the loop keeps its curves.
    void malformedFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The first 60 bytes end inside the root's start tag, just before its type attribute, so
        // not even the root element is complete.
        QTest::newRow("cut short") << automationDocument(R"(<AutomationCurve CurveName="A"/>)").left(60);
        QTest::newRow("no markup") << QByteArray("just text");
        QTest::newRow("binary") << QByteArray("\x01\x02<\xff\xfe", 5);
    }
    void malformedFileChangesNothing()
    {
        QFETCH(QByteArray, text);
        AutomationSong song;
        song.loop->addCurve("Kept", ModelFixture::chainTarget("MalformedKeys", 0))->setPoint(0.5, 0.5);
        song.writeDataFile(text);
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(1));
        QCOMPARE(song.loop->curves[0]->name(), QString("Kept"));
        const QStringList lines = song.fixture.logReader.take();
        // One line for the whole file, and it must name the path so that a user can find the
        // damaged file.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].contains(song.dataFile()));
    }

    void badNumbersKeepTheDefaults()
    {
        AutomationSong song;
        song.writeDataFile(
            automationDocument(R"(<AutomationCurve CurveName="A" Type="two" BaselineValue="nan" TrackID="BadKeys">)"
                               R"(<Point X="0.5" Y="high"/><Point X="0.25" Y="0.5"/></AutomationCurve>)"));
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(1));
        const AutomationCurve* curve = song.loop->curves[0];
        QCOMPARE(curve->target.type, int(AutomationTarget::none));
        QCOMPARE(curve->baselineValue(), 1.0);
        // A point with one unreadable coordinate is dropped whole, not given a default Y, and
        // reading goes on with the next point.
        QCOMPARE(pointsOf(curve), Points({{0.25, 0.5}}));
        const QStringList lines = song.fixture.logReader.take();
        // One line for each bad value: the type, the baseline and the Y. TrackID is text and
        // cannot be a bad number.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.filter("attribute Type=\"two\" of element AutomationCurve").size() == 1);
        QVERIFY(lines.filter("attribute Y=\"high\" of element Point").size() == 1);
    }

    void missingFileChangesNothing()
    {
        AutomationSong song;
        song.loop->addCurve("Kept", ModelFixture::chainTarget("MissingKeys", 0));
        song.load(song.loop);
        QCOMPARE(song.loop->curves.size(), size_t(1));
        // Unlike a damaged file, a missing one is not logged.
        QVERIFY(song.fixture.logReader.take().isEmpty());
    }

    // A curve of a plug-in parameter records what the plug-in's class description says:
    // the parameter's title and the version of the module's audio class.
    void pluginParameterCurvesNameTheirParameter()
    {
        // Declared before the song so that it is destroyed after it: the chain keeps a pointer to
        // this catalogue.
        PluginCatalogue catalogue;
        auto* record = new PluginRecord;
        record->name = "Test Gain";
        record->active = true;
        record->path = QStringLiteral(CADENZIO_TEST_PLUGINS "/CadenzioGain.vst3");
        catalogue.records.push_back(record);
        AutomationSong song;
        song.fixture.context.useRecycleBin = false;
        FxChain* chain = song.fixture.addChain("Strings");
        // Must be set before addPlugin, which is given only the plug-in's name.
        chain->catalogue = &catalogue;
        PluginFx* gain = chain->addPlugin("Test Gain", false, true);
        QVERIFY(gain->editController);
        // Four ways to address a parameter: by the plug-in's ID, by its name, with a plug-in the
        // chain does not have, and with a chain the song does not have. The first two must
        // resolve, with parameter 0 titled Gain and 1 titled Mix.
        song.loop->addCurve("Gain", pluginTarget("Strings", gain->ID, 0));
        song.loop->addCurve("Mix", pluginTarget("Strings", "Test Gain", 1));
        song.loop->addCurve("Gone", pluginTarget("Strings", "No Such Plug-in", 0));
        song.loop->addCurve("Elsewhere", pluginTarget("Nowhere", gain->ID, 0));
        QVERIFY(song.loop->writeData("Records", {}));

        const QList<QMap<QString, QString>> written = curveAttributes(song.dataFile());
        QCOMPARE(written.size(), 4);
        QCOMPARE(written[0]["PluginParameterName"], QString("Gain"));
        QCOMPARE(written[0]["PluginVersion"], QString("1.2.3"));
        QCOMPARE(written[0]["PluginID"], gain->ID);
        QCOMPARE(written[1]["PluginParameterName"], QString("Mix"));
        // Curves whose target cannot be resolved are still written, as the size of four shows, but
        // without the two attributes that only the plug-in could supply.
        for (int i : {2, 3}) {
            QVERIFY(!written[i].contains("PluginParameterName"));
            QVERIFY(!written[i].contains("PluginVersion"));
        }
        AutomationLoop* read = song.addLoop("other01");
        read->loopID = "sweep01";
        song.load(read);
        // The recorded title and version are extra information: the target read back equals the
        // one the curve was created with.
        QCOMPARE(read->curves[0]->target, pluginTarget("Strings", gain->ID, 0));
    }
};

CADENZIO_TEST_MAIN(TestAutomationData)
#include "tst_automationdata.moc"
