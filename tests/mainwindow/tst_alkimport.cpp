// Projects of another looping application imported into the window's song: tempo and
// signature, chains with colours, empty loops, plug-ins by name and the routing.
#include "app/mididevicemapping.h"
#include "engine/chainsend.h"
#include "mainwindow/windowtarno2form.h"
#include "model/song.h"

#include "chainnames.h"
#include "infolines.h"
#include "songsession.h"
#include "testmain.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/alkprojects/") + name;
}

QStringList mappedNames(const std::vector<MidiDeviceMapping>& mappings)
{
    QStringList names;
    for (const MidiDeviceMapping& mapping : mappings)
        names.append(QString::fromStdString(mapping.deviceMappedName));
    return names;
}

} // namespace

class TestAlkImport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;

    FxChain* chain(const QString& name) const { return window->findChainByName(name); }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        session->log();
    }
    void cleanup()
    {
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Tempo, signature, a chain per named track with its colour, and a "Master track" per
    // mixer array that has cables into "Master".
    void tempoSignatureChainsAndColours()
    {
        InfoLines info;
        QVERIFY(window->openAlkProject(fixture("routed.alk")));
        QCOMPARE(window->songInfo.tempo, 96.5);
        QCOMPARE(window->songInfo.numerator, 3);
        QCOMPARE(window->songInfo.denominator, 4);
        QCOMPARE(chainNames(window->songChains), QStringList({"Guitar", "Keys", "Master track", "Master track 2"}));
        QCOMPARE(chain("Guitar")->chainColor, QString("ff8000"));
        QCOMPARE(chain("Keys")->chainColor, QString("0080ff"));
        QVERIFY(info.lines.contains("Track not found id = t404"));
        QCOMPARE(window->looperView->zoomMode, 1);
    }

    // Beats become bars through the numerator (3/4: beats 6 to 12 are bars 3 to 5); a
    // locked loop locks audio and MIDI; the play loop plays its record loop, transposed by
    // its semitones truncated toward zero.
    void loopsFromBeats()
    {
        QVERIFY(window->openAlkProject(fixture("routed.alk")));
        const std::vector<Loop*>& loops = chain("Guitar")->track->loops;
        QCOMPARE(loops.size(), size_t(4));
        Loop* riff = window->findRecordLoopByName(chain("Guitar"), QString(), "Riff");
        QVERIFY(riff);
        QCOMPARE(riff->loopStart, 3.0);
        QCOMPARE(riff->loopEnd, 5.0);
        QCOMPARE(riff->LockedState, int(Loop::fullyLocked));
        Loop* open = window->findRecordLoopByName(chain("Guitar"), QString(), "Open");
        QVERIFY(open);
        QCOMPARE(open->LockedState, 0);
        Loop* loose = window->findRecordLoopByName(chain("Guitar"), QString(), "Loose");
        QVERIFY(loose);
        QCOMPARE(loose->LockedState, 0);
        QCOMPARE(loose->loopStart, 9.0);
        QCOMPARE(loose->loopEnd, 10.0);
        const auto play = std::find_if(loops.begin(), loops.end(), [](const Loop* loop) { return loop->isPlayLoop(); });
        QVERIFY(play != loops.end());
        QCOMPARE((*play)->linkedRecordLoop(), riff);
        QCOMPARE((*play)->loopStart, 5.0);
        QCOMPARE((*play)->loopEnd, 7.0);
        QCOMPARE((*play)->midiNoteTranspose, -2);
        QCOMPARE((*play)->playbackSpeed, 1.0);
        QVERIFY(chain("Keys")->track->loops.empty());
    }

    // Plug-ins by name in insert order; two cables from an audio terminal give two
    // outputs, a third replaces the second; a cable into a terminal gives its input; MIDI
    // terminals give MIDI outputs and inputs; "Master" routes into the "Master track".
    void pluginsAndRouting()
    {
        QVERIFY(window->openAlkProject(fixture("routed.alk")));
        FxChain* guitar = chain("Guitar");
        QCOMPARE(pluginNames(guitar), QStringList({"Test Gain", "Test Gain Aux"}));
        QCOMPARE(guitar->Output0, QString("Speakers L"));
        QCOMPARE(guitar->Output1, QString("Headphones"));
        QCOMPARE(guitar->numOutputs, 2);
        QCOMPARE(guitar->Input0, QString("Mic 1"));
        QCOMPARE(mappedNames(guitar->midiDevicesOut), QStringList{"Synth"});
        QCOMPARE(mappedNames(guitar->midiDevicesIn), QStringList{"Keyboard"});
        QVERIFY(guitar->midiDevicesIn[0].includeMidiEvents.eventController);
        FxChain* keys = chain("Keys");
        QCOMPARE(keys->chainType, FxChain::Kind::outputToOtherChain);
        QCOMPARE(keys->sends.size(), size_t(1));
        QCOMPARE(keys->sends[0].target, chain("Master track"));
        QCOMPARE(keys->sends[0].gain, 1.0f);
        QVERIFY(keys->Output0.isEmpty());
    }

    // Only a transport: 120 BPM in 4/4 and nothing else.
    void aTransportAloneSetsTheTempo()
    {
        window->songInfo.setTempo(90.0);
        QVERIFY(window->openAlkProject(fixture("transportonly.alk")));
        QCOMPARE(window->songInfo.tempo, 120.0);
        QCOMPARE(window->songInfo.numerator, 4);
        QVERIFY(window->songChains.empty());
    }

    // Numbers that are none keep their defaults (logged); a signature the program cannot
    // count in keeps 4/4 (logged); loops with bars out of order get a bar of length.
    void garbageNumbersImportSafely()
    {
        QVERIFY(window->openAlkProject(fixture("garbage.alk")));
        QCOMPARE(window->songInfo.tempo, 120.0);
        QCOMPARE(window->songInfo.numerator, 4);
        QCOMPARE(window->songInfo.denominator, 4);
        const std::vector<Loop*>& loops = chain("Bass")->track->loops;
        QCOMPARE(loops.size(), size_t(3));
        for (const Loop* loop : loops) {
            QVERIFY(std::isfinite(loop->loopStart) && std::isfinite(loop->loopEnd));
            QCOMPARE(loop->loopEnd - loop->loopStart, 1.0);
            QCOMPARE(loop->LockedState, 0);
        }
        const QStringList lines = session->log();
        QVERIFY(!lines.filter("bpm=\"fast\"").isEmpty());
        QVERIFY(!lines.filter("time signature 4/0 cannot be used").isEmpty());
    }

    // A loop whose begin, or whose end after its begin, lies beyond the song's last bar is
    // left out and logged naming the file and the loop; the others are imported.
    void loopsBeyondTheLastBarAreLeftOut()
    {
        QVERIFY(window->openAlkProject(fixture("farbars.alk")));
        QStringList loops;
        for (const Loop* loop : chain("Keys")->track->loops)
            loops << loop->loopName + "@" + QString::number(loop->loopStart) + "-" + QString::number(loop->loopEnd);
        QCOMPARE(loops, (QStringList{"Kept@1-3", "At the last bar@49999-50000"}));
        const QString log = session->log().join('\n');
        for (const char* name : {"\"Far begin\"", "\"Far end\"", "\"Past the last bar\""})
            QVERIFY2(log.contains(fixture("farbars.alk") + ": the loop " + name), qPrintable(log));
    }

    // A missing file is told; a file that is no project is refused silently.
    void refusedFiles()
    {
        QVERIFY(!window->openAlkProject(session->path("missing.alk")));
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY(SongAnswers::messages[0].startsWith("File not found: File "));
        QVERIFY(SongAnswers::messages[0].endsWith("missing.alk not found or empty!"));
        QVERIFY(!window->openAlkProject(fixture("notaproject.alk")));
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY(window->songChains.empty());
    }

    // A project whose loops would need more memory than the machine has is refused before
    // anything of it is built (an absurdly slow tempo once ended the program here).
    void aProjectTheMachineCannotHoldBuildsNothing()
    {
        QByteArray text = "<project><transport bpm=\"0.000001\"/><array><track name=\"Bass\" id=\"b1\"><sequence>";
        for (int i = 0; i < 50; ++i)
            text += "<loop name=\"Take " + QByteArray::number(i) + "\"><Doubleinterval begin=\"0\" end=\"4\"/></loop>";
        text += "</sequence></track></array></project>";
        const QString path = session->path("Huge.alk");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const double tempo = window->songInfo.tempo;
        QVERIFY(!window->openAlkProject(path));
        QVERIFY(window->songChains.empty());
        QCOMPARE(window->songInfo.tempo, tempo);
        QCOMPARE(SongAnswers::messages.size(), 1);
        QVERIFY2(SongAnswers::messages[0].startsWith("Not enough memory: "), qPrintable(SongAnswers::messages[0]));
    }

    // Open closes the song first; Add joins the project to it.
    void openAndAddFromTheFileMenu()
    {
        window->addChain("Old");
        SongAnswers::files = {fixture("routed.alk"), fixture("routed.alk")};
        SongAnswers::buttons = {QMessageBox::No};
        window->on_actionOpen_triggered();
        QCOMPARE(chainNames(window->songChains), QStringList({"Guitar", "Keys", "Master track", "Master track 2"}));
        window->on_actionAdd_triggered();
        QCOMPARE(window->songChains.size(), size_t(8));
        QCOMPARE(window->songChains[4]->Name, QString("Guitar 2"));
    }
};

CADENZIO_TEST_MAIN(TestAlkImport)
#include "tst_alkimport.moc"
