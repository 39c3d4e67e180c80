// Project files of another looping application: what the reader takes from the element
// table, what it leaves out, and damaged numbers.
#include "files/alkproject.h"

#include "infolines.h"
#include "logreader.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/alkprojects/") + name;
}

QStringList loopNames(const AlkTrack& track)
{
    QStringList names;
    for (const AlkLoop& loop : track.loops)
        names.append(loop.name);
    return names;
}

QStringList terminalTexts(const AlkChannel& channel)
{
    QStringList texts;
    for (const AlkTerminal& terminal : channel.terminals)
        texts.append(terminal.arrayName + "/" + terminal.bayName + "/" + terminal.terminalName + "/"
                     + terminal.terminalId);
    return texts;
}

} // namespace

class TestAlkProject : public QObject {
    Q_OBJECT

private:
    ScopedLogReader log;

private Q_SLOTS:
    void init() { log.take(); }

    // Tracks without a name and loops without a name or interval are left out; the loops
    // keep their order, bounds in beats, lock and transposition as written.
    void tracksAndLoopsAsWritten()
    {
        const AlkReadResult read = readAlkProject(fixture("routed.alk"));
        QCOMPARE(read.state, AlkReadState::parsed);
        const AlkProject& project = read.project;
        QCOMPARE(project.tempo, 96.5f);
        QCOMPARE(project.numerator, 3);
        QCOMPARE(project.denominator, 4);
        QCOMPARE(project.tracks.size(), size_t(2));
        const AlkTrack& guitar = project.tracks[0];
        QCOMPARE(guitar.name, QString("Guitar"));
        QCOMPARE(guitar.id, QString("t1"));
        QCOMPARE(guitar.color, QString("ff8000"));
        QCOMPARE(loopNames(guitar), QStringList({"Riff", "Riff again", "Open", "Loose"}));
        QCOMPARE(guitar.loops[0].locked, 1);
        QCOMPARE(guitar.loops[0].begin, 6.0f);
        QCOMPARE(guitar.loops[0].end, 12.0f);
        QCOMPARE(guitar.loops[1].recordLoopName, QString("Riff"));
        QCOMPARE(guitar.loops[1].pitchChgSemis, -2.7f);
        QCOMPARE(guitar.loops[3].locked, 0);
        QCOMPARE(project.tracks[1].name, QString("Keys"));
        QVERIFY(project.tracks[1].loops.empty());
        QVERIFY(log.take().isEmpty());
    }

    // Channels name their track by id: an unknown id is reported and left out, a channel
    // without one silently. Inserts without a named first plug-in add nothing; a bay
    // without terminal is left out.
    void mixerChannelsAndCables()
    {
        InfoLines info;
        const AlkReadResult read = readAlkProject(fixture("routed.alk"));
        QCOMPARE(info.lines, QStringList{"Track not found id = t404"});
        const std::vector<AlkMixerArray>& arrays = read.project.mixerArrays;
        QCOMPARE(arrays.size(), size_t(2));
        QCOMPARE(arrays[0].channels.size(), size_t(2));
        const AlkChannel& guitar = arrays[0].channels[0];
        QCOMPARE(guitar.chainName, QString("Guitar"));
        QCOMPARE(guitar.pluginNames, QStringList({"Test Gain", "Test Gain Aux"}));
        QCOMPARE(terminalTexts(guitar),
                 QStringList({"audio/out/Out/a1", "audio/in/In/a2", "midi/midi out/MOut/m1", "midi/midi in/MIn/m2"}));
        QCOMPARE(arrays[0].channels[1].chainName, QString("Keys"));
        QCOMPARE(arrays[0].cables.size(), size_t(8));
        const AlkCable& input = arrays[0].cables[3];
        QCOMPARE(input.source, QString("x1"));
        QCOMPARE(input.destination, QString("a2"));
        QCOMPARE(input.missingSourceTerminalName, QString("Mic 1"));
        QVERIFY(input.missingDestTerminalName.isEmpty());
        QCOMPARE(arrays[1].channels.size(), size_t(0));
        QCOMPARE(arrays[1].cables.size(), size_t(1));
    }

    // Numbers that are none keep their defaults, each named in a log line; the rest of
    // the file is read.
    void garbageNumbersKeepTheirDefaults()
    {
        const AlkReadResult read = readAlkProject(fixture("garbage.alk"));
        QCOMPARE(read.state, AlkReadState::parsed);
        const AlkProject& project = read.project;
        QCOMPARE(project.tempo, 120.0f);
        QCOMPARE(project.numerator, 4);
        QCOMPARE(project.denominator, 0); // "0x": its leading number
        QCOMPARE(project.tracks.size(), size_t(1));
        const std::vector<AlkLoop>& loops = project.tracks[0].loops;
        QCOMPARE(loops.size(), size_t(3));
        QCOMPARE(loops[0].locked, 0);
        QCOMPARE(loops[0].pitchChgSemis, 0.0f);
        QCOMPARE(loops[0].begin, 0.0f);
        QCOMPARE(loops[1].begin, 0.0f); // beyond single precision
        QCOMPARE(loops[1].end, 0.0f);   // "nan"
        QCOMPARE(loops[2].end, -1e30f);
        const QStringList lines = log.take();
        for (const char* attribute : {"bpm=\"fast\"", "numerator=\"three\"", "locked=\"yes\"", "pitchChgSemis=\"up\"",
                                      "begin=\"soon\"", "end=\"later\"", "begin=\"1e39\"", "end=\"nan\""}) {
            QVERIFY2(lines.filter(attribute).size() == 1, attribute);
        }
        QCOMPARE(lines.size(), 8);
    }

    void filesThatAreNoProject_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("state");
        QTest::newRow("empty") << QByteArray() << int(AlkReadState::notFoundOrEmpty);
        QTest::newRow("not XML") << QByteArray("bpm=120, tracks: 4") << int(AlkReadState::notAProject);
        QTest::newRow("no transport") << QByteArray("<project><tempo bpm=\"100\"/></project>")
                                      << int(AlkReadState::notAProject);
        QTest::newRow("transport below another element")
            << QByteArray("<project><mixer><transport bpm=\"90\"/></mixer></project>")
            << int(AlkReadState::notAProject);
    }
    void filesThatAreNoProject()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        QTemporaryDir folder;
        const QString path = folder.filePath("p.alk");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(int(readAlkProject(path).state), state);
        QCOMPARE(readAlkProject(folder.filePath("missing.alk")).state, AlkReadState::notFoundOrEmpty);
    }

    // Only the transport is needed: 120 BPM in 4/4 without tracks.
    void aTransportAloneIsAProject()
    {
        const AlkReadResult read = readAlkProject(fixture("transportonly.alk"));
        QCOMPARE(read.state, AlkReadState::parsed);
        QCOMPARE(read.project.tempo, 120.0f);
        QCOMPARE(read.project.numerator, 4);
        QCOMPARE(read.project.denominator, 4);
        QVERIFY(read.project.tracks.empty());
        QVERIFY(read.project.mixerArrays.empty());
    }

    // A project folder holds its project file under the folder's base name.
    void aProjectFolderNamesItsFile()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("Gig.alk"));
        QCOMPARE(alkProjectFileOf(folder.filePath("Gig.alk")), folder.filePath("Gig.alk/Gig project.alk"));
        QCOMPARE(alkProjectFileOf(folder.filePath("Gig.alk/")), folder.filePath("Gig.alk/Gig project.alk"));
        QCOMPARE(alkProjectFileOf(folder.filePath("Live.alk")), folder.filePath("Live.alk"));
    }
};

CADENZIO_TEST_MAIN(TestAlkProject)
#include "tst_alkproject.moc"
