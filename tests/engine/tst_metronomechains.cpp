/*
 * Builds metronome chains, ports, click files and automation targets on a test engine and checks
 * the state they leave behind. The tests share one context with a driver on top of it, made anew
 * by init before a test or data row and taken down by cleanup. A test sets up the song or adds
 * chains, calls the engine, then reads back loops, port pointers, texts or log lines; no audio
 * block is run. Where ports, their names or the metronome outputs are changed by hand, engineMutex
 * is held for the change and released before the checks.
 */
#include "app/messagelog.h"
#include "engine/fxchain.h"
#include "engine/metronomefiles.h"
#include "engine/pluginfx.h"
#include "engine/songdocument.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int32_t frames = 64;

// The macro has to expand to a string literal, since it is joined to the text after it at compile
// time. The clicks must already lie in the build folder when the tests run, or the copies made
// from here fail.
const QString builtSounds = QStringLiteral(CADENZIO_BUILD_DIR "/data/Sounds");
const QStringList clickNames{"Metronome-first-tick.wav", "Metronome-other-ticks.wav"};

// A program folder with the program's clicks in its data folder.
void makeProgramFolder(const QString& folder)
{
    // mkpath makes the parent folders too, so the folder passed in need not exist yet. QVERIFY
    // returns from the function it stands in, which is why this helper returns void.
    QVERIFY(QDir().mkpath(folder + "/data/Sounds"));
    // QFile::copy does not overwrite: it fails if the target exists, so the folder has to be a new
    // one.
    for (const QString& name : clickNames)
        QVERIFY(QFile::copy(builtSounds + "/" + name, folder + "/data/Sounds/" + name));
}

// The loudest sample of a loop's left channel.
float loudestSample(const Loop* loop)
{
    // Starting from zero, a loop without samples gives 0 and fails any threshold above it. Samples
    // count by magnitude: -0.6 and 0.4 give 0.6.
    float loudest = 0.0f;
    for (int32_t i = 0; i < loop->bufs.numSamples; ++i)
        loudest = std::max(loudest, std::fabs(loop->bufs.channels[0][i]));
    return loudest;
}

} // namespace

// The metronome chains, the port look-ups by mapped name and the binding of automation
// curves to targets named by text.
class TestMetronomeChains : public QObject {
    Q_OBJECT

private:
    // Declared before the driver, which is built on it: members go in reverse order, so the driver
    // is gone before its context even without cleanup.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;

    Song& song() { return context->songInfo; }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        // Taken out last, once context and driver exist, so that messages logged up to here do not
        // count as a test's own. The test of the missing plug-in relies on an exact number of
        // lines.
        messageLog().takeAll();
    }

    void cleanup()
    {
        // The driver was made from the context, so it has to go first.
        driver.reset();
        context.reset();
    }

    // One loop per beat: beats 0 and 1 hold the sounds, every bar's first beat plays the
    // first tick and the others the other ticks.
    void aFourFourMetronomeHoldsEightLoops()
    {
        context->createMetronomeChains(false, true);
        QCOMPARE(context->metronomeChains.size(), size_t(2));
        for (FxChain* chain : {context->metronomeRecordChain, context->metronomePlayChain}) {
            QCOMPARE(chain->chainType, FxChain::Kind::metronomeChain);
            const std::vector<Loop*>& loops = chain->track->loops;
            // Two bars of four beats. The two record loops at the front hold the sounds, and the
            // six play loops after them link back to one of the two.
            QCOMPARE(loops.size(), size_t(8));
            QVERIFY(loops[0]->isRecordLoop() && loops[1]->isRecordLoop());
            QCOMPARE(loops[0]->loopID, QString("MetronomeLoop0"));
            QCOMPARE(loops[0]->LockedState, int(Loop::fullyLocked));
            for (int beat = 2; beat < 8; ++beat) {
                QVERIFY(loops[size_t(beat)]->isPlayLoop());
                QCOMPARE(loops[size_t(beat)]->loopID, QString("MetronomeLoop%1").arg(beat));
                // Beat 4 opens the second bar, so it links to loop 0, the first tick. Beats 2, 3,
                // 5, 6 and 7 link to loop 1.
                QCOMPARE(loops[size_t(beat)]->recordLink, loops[beat == 4 ? 0 : 1]);
                // Positions count in bars from 1, with a beat being a quarter of a bar: beat 2
                // starts at 1.5, beat 4 at 2.0 and beat 7 at 2.75.
                QCOMPARE(loops[size_t(beat)]->loopStart, beat / 4.0 + 1.0);
            }
        }
        QCOMPARE(context->metronomeRecordChain->Name, QString("__MetronomeRecord__"));
        QCOMPARE(context->metronomePlayChain->Name, QString("__MetronomePlay__"));
    }

    // With no ticks before the start, the record chain gets 12 loops, three bars of four beats,
    // one bar more than without the setting. The play chain keeps its 8: the setting concerns
    // recording alone.
    void alwaysOnRecordingSpansTwoBarsAfterTheStart()
    {
        song().recordMetronomeAlwaysOn = true;
        song().nbMetronomeTickBeforeStartRecording = 0;
        context->createMetronomeChains(false, true);
        QCOMPARE(context->metronomeRecordChain->track->loops.size(), size_t(12));
        QCOMPARE(context->metronomePlayChain->track->loops.size(), size_t(8));
    }

    // Both rows are needed: the first catches a rebuild that marks the song as modified, the
    // second one that clears a mark already there.
    void rebuildingTheMetronomeLeavesTheModifiedFlags_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("unmodified") << false;
        QTest::newRow("modified") << true;
    }

    void rebuildingTheMetronomeLeavesTheModifiedFlags()
    {
        QFETCH(bool, modified);
        song().setModified(modified);
        // Two builds in a row, so the second one replaces chains that exist, with the first
        // argument given both ways.
        context->createMetronomeChains(true, true);
        context->createMetronomeChains(false, true);
        QCOMPARE(song().modified, modified);
        QCOMPARE(song().modifiedSinceAutosave, modified);
    }

    // Without stored outputs the metronome takes the driver's first two.
    void theMetronomeTakesTheFirstTwoOutputs()
    {
        context->createMetronomeChains(true, true);
        // Pointers are compared, not names: song, metronome chain and driver must refer to the
        // same port object. The chain also keeps the name as text, checked last.
        QCOMPARE(song().metronomeOutput[0], driver->port("Out0", AudioPortMapping::output));
        QCOMPARE(song().metronomeOutput[1], driver->port("Out1", AudioPortMapping::output));
        QCOMPARE(context->metronomePlayChain->outputPort[0], song().metronomeOutput[0]);
        QCOMPARE(context->metronomePlayChain->Output1, QString("Out1"));
    }

    // The program's clicks are stored relative to its folder; other files as they are.
    void storedClickFiles_data()
    {
        QTest::addColumn<QString>("path"); // "<program>" stands for the program's folder
        QTest::addColumn<QString>("stored");
        QTest::newRow("a click of the program") << "<program>/data/Sounds/Metronome-first-tick.wav"
                                                << "data/Sounds/Metronome-first-tick.wav";
        // The ".." has to be resolved before the path is made relative, or it would end up in the
        // song.
        QTest::newRow("a roundabout path into it") << "<program>/data/Sounds/../Sounds/Metronome-other-ticks.wav"
                                                   << "data/Sounds/Metronome-other-ticks.wav";
        // "database" begins with the letters of "data", so a comparison of the bare text would
        // take it for the data folder. The match has to end at a folder's boundary.
        QTest::newRow("a folder of the program named like data") << "<program>/database/click.wav"
                                                                 << "<program>/database/click.wav";
        QTest::newRow("the user's own click") << "/home/user/clicks/wood.wav"
                                              << "/home/user/clicks/wood.wav";
        QTest::newRow("another program's clicks") << "/opt/other/data/Sounds/Metronome-first-tick.wav"
                                                  << "/opt/other/data/Sounds/Metronome-first-tick.wav";
        QTest::newRow("none") << ""
                              << "";
    }
    void storedClickFiles()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        // This folder is not created by the test, and the files named in the rows are not either:
        // the stored form has to follow from the path's text.
        const QString program = "/opt/cadenzio";
        QCOMPARE(storedClickFile(path.replace("<program>", program), program), stored.replace("<program>", program));
    }

    // What a song stored leads to the program's clicks where it names them, in the forms
    // this program, its older builds and Windows wrote; other files stay as they were.
    void clickFilesFromStoredTexts_data()
    {
        QTest::addColumn<QString>("stored"); // "<other>" stands for a folder that exists
        QTest::addColumn<QString>("file");   // "<program>" stands for the program's folder
        QTest::newRow("relative") << "data/Sounds/Metronome-first-tick.wav"
                                  << "<program>/data/Sounds/Metronome-first-tick.wav";
        QTest::newRow("relative, Windows separators") << ".\\data\\Sounds\\Metronome-other-ticks.wav"
                                                      << "<program>/data/Sounds/Metronome-other-ticks.wav";
        // The stored folder does not exist, but the program has a click of that name in its own
        // data/Sounds, so the path is led there.
        QTest::newRow("a build folder that is gone") << "/gone/build/data/Sounds/Metronome-first-tick.wav"
                                                     << "<program>/data/Sounds/Metronome-first-tick.wav";
        // The folder is written "sounds" here. It has to match without regard to case, and the
        // result takes the program's own spelling, which matters on a case-sensitive file system.
        QTest::newRow("a Windows installation")
            << "C:\\Program Files\\Cadenzio\\data\\sounds\\Metronome-other-ticks.wav"
            << "<program>/data/Sounds/Metronome-other-ticks.wav";
        // The path has the right shape, but makeProgramFolder copies no such sound, so the stored
        // text is kept rather than turned into a path to nothing in the program's folder.
        QTest::newRow("a sound the program lacks") << "/gone/build/data/Sounds/Cowbell.wav"
                                                   << "/gone/build/data/Sounds/Cowbell.wav";
        // The program has a click of the same name, yet a stored file that exists takes precedence
        // over it.
        QTest::newRow("clicks that are there") << "<other>/data/Sounds/Metronome-first-tick.wav"
                                               << "<other>/data/Sounds/Metronome-first-tick.wav";
        QTest::newRow("the user's own click") << "/home/user/clicks/wood.wav"
                                              << "/home/user/clicks/wood.wav";
        QTest::newRow("relative, not the program's") << "clicks/wood.wav"
                                                     << "clicks/wood.wav";
        // It begins with "data/" but climbs out of that folder, so it is not joined to the
        // program's folder and comes back as it was stored.
        QTest::newRow("out of the data folder") << "data/../../etc/passwd"
                                                << "data/../../etc/passwd";
        QTest::newRow("none") << ""
                              << "";
    }
    void clickFilesFromStoredTexts()
    {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QTemporaryDir root;
        const QString program = root.filePath("program");
        const QString other = root.filePath("other");
        // Both folders hold the same two clicks, so only the path returned tells which one was
        // chosen.
        makeProgramFolder(program);
        makeProgramFolder(other);
        stored.replace("<other>", other);
        QCOMPARE(clickFileFromStored(stored, program), file.replace("<program>", program).replace("<other>", other));
    }

    // A song saved with the program's clicks still clicks once the program's folder has
    // moved: its metronome loops hold the clicks.
    void aSongStillClicksAfterTheProgramMoves()
    {
        QTemporaryDir root;
        const QString before = root.filePath("before");
        makeProgramFolder(before);
        // Set before the song is written: paths under this folder are the ones stored relative to
        // it, as the two checks of the written text show.
        context->factoryFolder = before;
        song().firstTickFile = defaultFirstTickFile(before);
        song().otherTicksFile = defaultOtherTicksFile(before);
        const QString path = root.filePath("Click.xml");
        QVERIFY(writeSongDocument(*context, path, {.withLoopData = false}));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.contains("firstTickFile=\"data/Sounds/Metronome-first-tick.wav\""));
        QVERIFY(text.contains("otherTicksFile=\"data/Sounds/Metronome-other-ticks.wav\""));

        const QString after = root.filePath("after");
        // From here on the old absolute paths lead nowhere, so clicks can only be found through
        // the new folder.
        QVERIFY(QDir().rename(before, after));
        context->factoryFolder = after;
        // Emptied so that the names checked below can only have come from the document.
        song().firstTickFile.clear();
        song().otherTicksFile.clear();
        SongDocument document;
        QCOMPARE(document.open(path), SongDocument::State::parsed);
        SongViewSettings view;
        readSongSettings(*context, document, view);
        QCOMPARE(song().firstTickFile, defaultFirstTickFile(after));
        QCOMPARE(song().otherTicksFile, defaultOtherTicksFile(after));
        context->createMetronomeChains(false, true);
        for (FxChain* chain : {context->metronomeRecordChain, context->metronomePlayChain}) {
            // Only the first two loops are looked at, as they hold the sounds; the others play
            // them through their links.
            for (const Loop* click : {chain->track->loops[0], chain->track->loops[1]}) {
                QVERIFY(click->hasAudio);
                // hasAudio alone would also pass for a buffer of zeros. The level shows that the
                // click's samples were really loaded.
                QVERIFY2(loudestSample(click) > 0.25f, qPrintable(click->loopID));
            }
        }
    }

    void aNameInUseIsDescribedByItsFirstUse()
    {
        addChain(*context, FxChain::Kind::standardChain, "In0", "", "Out0", "")->Name = "Keys";
        // Out0 now has two uses, the chain Keys and the metronome. The message for it must name
        // the chain, while Out1 is reported as the song's metronome output although a metronome
        // chain plays on it too.
        context->createMetronomeChains(true, true); // the metronome plays on Out0 and Out1
        QString message = "unchanged";
        QVERIFY(context->checkIoMappedNameInUse(message, "Out0"));
        QCOMPARE(message, QString("This IO mapped name (Out0) is used as Chain Output in chain Keys"));
        QVERIFY(context->checkIoMappedNameInUse(message, "Out1"));
        QCOMPARE(message, QString("This IO mapped name (Out1) is used as Metronome Output"));
        // Set back because the message still holds the text of the last use found. A name that is
        // free must leave the caller's text alone.
        message = "unchanged";
        QVERIFY(!context->checkIoMappedNameInUse(message, "In1"));
        QCOMPARE(message, QString("unchanged"));
    }

    // A port renamed under a chain is still that chain's port: the check finds it by the
    // port, and once the chains store the current names, by its new name too.
    void aRenamedPortStaysInUse()
    {
        FxChain* keys = addChain(*context, FxChain::Kind::standardChain, "In0", "", "Out0", "");
        keys->Name = "Keys";
        AudioPortMapping* port = keys->outputPort[0];
        QVERIFY(port);
        {
            QMutexLocker locker(&engineMutex);
            // Only the port changes its name; the chain still stores the text "Out0" and still
            // points to this port.
            port->mappedName = "Mains";
        }
        QString message;
        // By name alone nothing is found, since no stored text says "Mains" yet. Given the port as
        // well, the next check finds it through the chain's pointer.
        QVERIFY(!context->checkIoMappedNameInUse(message, "Mains"));
        QVERIFY(context->checkIoMappedNameInUse(message, "Mains", port));
        QCOMPARE(message, QString("This IO mapped name (Mains) is used as Chain Output in chain Keys"));
        {
            QMutexLocker locker(&engineMutex);
            // Copies the names of the bound ports into the chains' texts, so Output0 becomes
            // "Mains", while Input0 keeps "In0" because its port was not renamed.
            context->storeCurrentPortNames();
        }
        QCOMPARE(keys->Output0, QString("Mains"));
        QCOMPARE(keys->Input0, QString("In0"));
        QVERIFY(context->checkIoMappedNameInUse(message, "Mains"));
    }

    // The metronome chains keep the ports they were built with: a use even when the song's
    // metronome outputs have moved on.
    void aMetronomeChainsPortIsInUse()
    {
        context->createMetronomeChains(true, true); // on Out0 and Out1
        {
            QMutexLocker locker(&engineMutex);
            // Both the ports and their names are cleared, so the song's own setting can no longer
            // account for the use. What remains is the port held by the chains, and the record
            // chain is the one reported.
            song().metronomeOutput = {nullptr, nullptr};
            song().metronomeOutputNames = {QString(), QString()};
        }
        QString message;
        QVERIFY(context->checkIoMappedNameInUse(message, "Out1"));
        QCOMPARE(message, QString("This IO mapped name (Out1) is used as Chain Output in metronome chain "
                                  "__MetronomeRecord__"));
    }

    // After a driver restart a name the driver has no port for still gets one (unmapped);
    // after a change of the mapping it leaves the chain without.
    void rebindingCreatesMissingPortsOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("create");
        QTest::newRow("driver restart") << true;
        QTest::newRow("mapping change") << false;
    }

    void rebindingCreatesMissingPortsOnlyWhenAsked()
    {
        QFETCH(bool, create);
        // The driver has no port called "Gone", so the chain starts with a null input port, which
        // is checked before the rebinding.
        FxChain* chain = addChain(*context, FxChain::Kind::standardChain, "Gone", "", "Out0", "");
        QCOMPARE(chain->inputPort[0], nullptr);
        {
            const QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(create);
        }
        QCOMPARE(chain->inputPort[0] != nullptr, create);
        if (create)
            QCOMPARE(chain->inputPort[0]->channel, AudioPortMapping::unmapped);
        // Holds in both rows: a name the driver does have is bound to the driver's own port
        // whether or not missing ports are created.
        QCOMPARE(chain->outputPort[0], driver->port("Out0", AudioPortMapping::output));
    }

    // ---- Automation targets named by text ----

    void automationTargetsAreResolvedFromTexts_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("parameter");
        // In these rows 1 is the main output, 2 a chain and 3 a plug-in; the general id is 0 for
        // volume, 2 for pan and -1 where there is none.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("generalId");
        QTest::addColumn<bool>("found");
        // Chains are counted from 1 in the order they were added: Keys is 1 and Bass is 2.
        QTest::newRow("chain pan by number") << "2"
                                             << ""
                                             << "Pan" << 2 << 2 << true;
        QTest::newRow("chain volume") << "Bass"
                                      << ""
                                      << "volume" << 2 << 0 << true;
        // "Volume" and "volume" are both accepted, but the match is not free of case: all capitals
        // find nothing, though the type still says chain.
        QTest::newRow("chain, other capitalisation") << "Bass"
                                                     << ""
                                                     << "VOLUME" << 2 << -1 << false;
        // An unknown chain falls back to the main output, and the plug-in text is then ignored.
        QTest::newRow("no chain: main volume") << "Nowhere"
                                               << "Gain"
                                               << "Volume" << 1 << 0 << true;
        QTest::newRow("no chain: no main pan") << "Nowhere"
                                               << ""
                                               << "Pan" << 1 << -1 << false;
        QTest::newRow("plug-in the chain lacks") << "Bass"
                                                 << "Missing"
                                                 << "0" << 3 << -1 << false;
    }

    void automationTargetsAreResolvedFromTexts()
    {
        QFETCH(QString, track);
        QFETCH(QString, plugin);
        QFETCH(QString, parameter);
        QFETCH(int, type);
        QFETCH(int, generalId);
        QFETCH(bool, found);
        addChain(*context, FxChain::Kind::standardChain, "", "", "", "")->Name = "Keys";
        FxChain* bass = addChain(*context, FxChain::Kind::standardChain, "", "", "", "");
        bass->Name = "Bass";
        // Starts as the opposite of what is expected, so the check passes only if the call really
        // writes its result.
        bool resolved = !found;
        const AutomationTarget target = context->resolveAutomationParameter(track, plugin, parameter, resolved);
        QCOMPARE(target.type, type);
        QCOMPARE(target.generalId, generalId);
        QCOMPARE(resolved, found);
        // Main targets belong to no chain, so there is no track to compare. The rows of type 2 and
        // 3 all lead to Bass.
        if (type >= 2)
            QCOMPARE(target.trackId, bass->track->trackId);
    }

    // Volume values follow gain = maximum x value squared; a centred pan reads 0.5.
    void targetValuesFollowTheFaderLaws_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("value");
        QTest::newRow("maximum") << 1.0 << 1.0;
        QTest::newRow("a quarter") << 0.25 << 0.5;
        QTest::newRow("above the maximum") << 1.5 << 1.0;
    }

    // The value is the square root of the gain's share of the maximum: a quarter gives 0.5, as 0.5
    // squared is 0.25. A share of 1.5 would give about 1.22 and is held at 1.0.
    void targetValuesFollowTheFaderLaws()
    {
        QFETCH(double, fraction);
        QFETCH(double, value);
        FxChain* chain = addChain(*context, FxChain::Kind::standardChain, "", "", "", "");
        bool found = false;
        const AutomationTarget volume = context->resolveAutomationParameter("1", "", "Volume", found);
        const AutomationTarget pan = context->resolveAutomationParameter("1", "", "Pan", found);
        chain->Volume = float(AutomationTargetState::defaultMaximumGain * fraction);
        // The volume is stored as a float, so the value read back may be off by its rounding. The
        // pan of an untouched chain sits at the exact centre and is compared exactly.
        QVERIFY(std::fabs(context->getAutomationParameterValue(volume) - value) < 1e-6);
        QCOMPARE(context->getAutomationParameterValue(pan), 0.5);
    }

    // A new curve is flat at the present value; binding it again keeps its inner points.
    void aBoundCurveStartsFlatAtThePresentValue()
    {
        FxChain* chain = addChain(*context, FxChain::Kind::standardChain, "", "", "", "");
        chain->Name = "Keys";
        // A pan of 0.5 reads as 0.75, that is (0.5 + 1) / 2, just as the centre reads as 0.5.
        // Being off the centre, it shows that the curve takes the present value and not a default.
        chain->setPan(0.5f);
        // The cast relies on addLoop making an AutomationLoop when asked for Loop::automationLoop.
        auto* loop = static_cast<AutomationLoop*>(
            chain->track->addLoop("Auto", "A1", 1.0, 3.0, Loop::automationLoop, {.lockEngine = true}));
        // A target that is not found must leave nothing behind: no curve of that name is on the
        // loop afterwards.
        QVERIFY(!context->addAutomationCurve(loop, "Curve", "Keys", "Missing", "0", Qt::red));
        QCOMPARE(loop->findCurve("Curve"), nullptr);
        QVERIFY(context->addAutomationCurve(loop, "Curve", "Keys", "", "Pan", Qt::red));
        AutomationCurve* curve = loop->findCurve("Curve");
        QVERIFY(curve);
        QCOMPARE(curve->points().size(), size_t(2));
        QCOMPARE(curve->points()[0].y, 0.75);
        QCOMPARE(curve->points()[1].y, 0.75);
        QCOMPARE(curve->curveColor, QColor(Qt::red));
        curve->setPoint(0.5, 0.1);
        // The same curve is bound again, not a second one added. Its points are the two ends and
        // the inner one at 0.1, which must not be flattened to the present 0.75.
        QVERIFY(context->addAutomationCurve(loop, "Curve", "Keys", "", "Pan", Qt::blue));
        QCOMPARE(curve->points().size(), size_t(3));
        QCOMPARE(curve->points()[1].y, 0.1);
    }

    // A plug-in target out of reach has no value (NaN), and says so once, not every block.
    void aMissingPluginReadsAsNoValueLoggedOnce()
    {
        addChain(*context, FxChain::Kind::standardChain, "", "", "", "", &context->catalogue)->Name = "Keys";
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::isnan(context->getPluginParameterValue("Keys", "Missing", 0)));
        // An unknown chain gives NaN as well but adds no line, so the count below stays at the one
        // line from the first of the three reads.
        QVERIFY(std::isnan(context->getPluginParameterValue("Nowhere", "Missing", 0)));
        const QStringList lines = context->logReader.take();
        QCOMPARE(lines.count(), 1);
        QVERIFY(lines[0].contains("ERROR! setPluginParameterValue - Plugin [Missing] not found  on track [Keys]"));
    }

    void aParameterNumberAddressesItsId()
    {
        FxChain* chain = addChain(*context, FxChain::Kind::standardChain, "", "", "", "", &context->catalogue);
        chain->Name = "Keys";
        {
            const QMutexLocker locker(&engineMutex);
            chain->addPlugin("Test Gain", false, true);
        }
        PluginFx* plugin = nullptr;
        // The number is given as text, and spaces around it are ignored. The plug-in found comes
        // back through the last argument.
        QCOMPARE(context->findPluginParameterId("Keys", "Test Gain", " 3 ", plugin), 3);
        QCOMPARE(plugin, chain->plugins.front());
        plugin = nullptr;
        // An empty chain name still finds the plug-in by its own name, whereas the name of a chain
        // that does not exist gives -1.
        QCOMPARE(context->findPluginParameterId("", "Test Gain", "3", plugin), 3);
        QCOMPARE(context->findPluginParameterId("Nowhere", "Test Gain", "3", plugin), -1);
    }
};

// The class carries Q_OBJECT and is declared in a .cpp file, so the code moc generates for it has
// to be included here, after the class.
CADENZIO_TEST_MAIN(TestMetronomeChains)
#include "tst_metronomechains.moc"
