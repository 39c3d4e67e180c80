/*
 * Checks the XML text that chains and plug-ins write and the fields they end up with after reading
 * such text, including broken text. A fresh engine context is built for each test, and the helpers
 * put chains into its song. Reading goes from text through ParsedXml to readXml, and writing goes
 * from writeXml through a document to a byte array that is compared as plain text. Links to other
 * chains come in as names and need resolveChainLinks before their pointers are used. What the
 * reader tells is taken from the context's log, so several tests count its lines as well as
 * checking the fields.
 */
#include "app/midiassignment.h"
#include "engine/chainfile.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "files/xmlfile.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

#include <rapidxml/rapidxml_print.hpp>

#include <cstring>
#include <memory>
#include <string>

using namespace VST3;

namespace {

using Kind = FxChain::Kind;

// A document parsed from text; its buffer lives as long as it.
class ParsedXml {
public:
    // Copies the text, because rapidxml parses in place and writes into the characters it is
    // given. The caller's bytes stay as they were and can be used again.
    explicit ParsedXml(const QByteArray& text)
        : buffer(text.begin(), text.end())
    {
        // rapidxml takes no length and stops at the zero character, so the copy has to end with
        // one before it is parsed.
        buffer.push_back('\0');
        document.parse<0>(buffer.data());
    }
    // The element belongs to the document and its names and values point into the buffer, so it
    // must not be used after this object is gone. Null when no top-level element has the name.
    const XmlNode* first(const char* name) const { return document.first_node(name); }

private:
    // Declared before the document, so it is built first and destroyed last, and the document's
    // pointers into it stay valid throughout. It must not grow after the parse, since a
    // reallocation would leave them dangling.
    std::vector<char> buffer;
    XmlDocument document;
};

// Prints without indentation or line breaks, so that a test can look for several neighbouring
// elements as one unbroken string.
QByteArray printed(const XmlNode* element)
{
    std::string text;
    rapidxml::print(std::back_inserter(text), *element, rapidxml::print_no_indenting);
    return QByteArray::fromStdString(text);
}

// The document is the memory pool for the nodes that writeXml makes, so it has to outlive the
// printing. The returned bytes are a copy and depend on neither the document nor the chain.
QByteArray chainText(FxChain* chain, const ChainXmlWriteOptions& options = {})
{
    XmlDocument document;
    return printed(chain->writeXml(document, options));
}

QByteArray pluginText(const PluginFx* plugin)
{
    XmlDocument document;
    return printed(plugin->writeXml(document));
}

// The digits of the double's bytes in memory order, two per byte, upper case as the chunks are
// written. On a little-endian machine 0.5 gives 000000000000E03F. Two of these joined make a chunk
// of 16 bytes.
QByteArray hexOf(double value)
{
    QByteArray bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes.toHex().toUpper();
}

// A learned control with only the scope, event, name and mapped name set; the other fields keep
// their defaults. The scope must fit the place it is put in: the chain, a plug-in or one parameter
// of a plug-in.
MidiAssignment assignment(int scope, int index, const QByteArray& name)
{
    MidiAssignment made;
    made.scope = scope;
    made.eventId = index;
    made.name = name;
    made.mappedName = "Keys";
    return made;
}

} // namespace

// The chain and plug-in elements of song and chain files: written and read back equal,
// with the real state of the test plug-ins; damaged numbers and chunks are skipped and
// told.
class TestChainXml : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;

    // Adds an empty chain at the end of the song. It is built before the lock is taken, so
    // engineMutex covers just the change to the list. The order of calls is the order in the song,
    // which matters where two chains share a name.
    FxChain* newChain(const QString& name = "Fresh")
    {
        auto* chain = new FxChain(context.get(), &context->catalogue);
        chain->Name = name;
        QMutexLocker locker(&engineMutex);
        context->songChains.push_back(chain);
        return chain;
    }

    // Reads the element text into a new chain of the song.
    FxChain* readChain(const QByteArray& text, const ChainXmlReadOptions& options = {})
    {
        // The parsed text is gone when this function returns, so what the tests check afterwards
        // is what the chain itself holds. Links are still unresolved at that point.
        ParsedXml parsed(text);
        FxChain* chain = newChain();
        chain->readXml(parsed.first("ChainInfo"), "Records", options, "test.xml");
        return chain;
    }

    // A chain with something in every field the element carries.
    FxChain* richChain()
    {
        // The target of the send and of the sidechain is a chain of the same song, so that both
        // links can be found again by name after reading. A test that calls this has two chains,
        // "Reverb" and then "Keys".
        FxChain* target = newChain("Reverb");
        FxChain* chain = newChain("Keys");
        chain->numInputs = 2;
        chain->numOutputs = 1;
        chain->Input0 = "In 1";
        // A letter beyond ASCII shows whether names are written as UTF-8.
        chain->Input1 = QString::fromUtf8("Entrée 2");
        chain->Output0 = "Out0";
        chain->Volume = 0.5f;
        chain->VolumeBeforeMute = 0.75f;
        // A whole number of hundredths, since reading cuts the pan to that step. A value such as
        // -0.255 would come back as -0.25 and break the comparison of the two texts.
        chain->setPan(-0.25f);
        chain->notSolo = false;
        chain->activeStateBeforeSolo = false;
        chain->minMidiNumber = 12;
        chain->maxMidiNumber = 100;
        chain->midiTranspose = -3;
        chain->setColor("A0B1C2");
        chain->chainType = Kind::outputToOtherChain;
        chain->monitorModePlayRec = FxChain::monitorAlwaysOn;
        chain->monitorModePause = FxChain::whenTrackSelected;
        chain->midiAssignedActive = false;
        chain->visibleInLooperView = false;
        // The three taps cover first output only, both outputs and second output only. They carry
        // names without pointers, as the element stores names.
        chain->taps = {
            {nullptr, "Tap A", true, false}, {nullptr, "Tap B", true, true}, {nullptr, "Tap C", false, true}};
        chain->midiDevicesIn.push_back({"", "Keyboard", 0xFFFF, 0, 0});
        chain->midiDevicesOut.push_back({"", "Synth", 0xFFFF, 0, 0});
        chain->midiAssignments.push_back(assignment(MidiAssignment::chainScope, 2, "Volume"));
        {
            // The send is connected under engineMutex, and the inner block releases it before the
            // plug-ins are added.
            QMutexLocker locker(&engineMutex);
            chain->setOutputToChain(target, 0.5f);
        }
        PluginFx* gain = chain->addPlugin("Test Gain", false, true);
        // Away from the parameter's default of 0.5, so the value is written and a plug-in that was
        // merely created anew would not pass for one that was read back.
        gain->setParameterNormalized(0, 0.75);
        gain->midiAssignments.push_back(assignment(MidiAssignment::pluginScope, -1, "Bypass"));
        gain->midiAssignments.push_back(assignment(MidiAssignment::pluginParameterScope, 1, "Mix"));
        // Only the pointer is set here; the name in the written element is taken from the chain it
        // points to.
        gain->sidechainChains = {target};
        gain->alwaysOnTop = true;
        // The last argument is the active state: this second plug-in is added inactive, and the
        // read-back test looks for that.
        chain->addPlugin("Test Empty State", false, false);
        return chain;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        context->useRecycleBin = false; // every row's plug-ins start from their defaults
    }
    void cleanup() { context.reset(); }

    // Everything written reads back to the same element; links come back through the
    // resolver.
    void aChainReadsBackToTheSameElement()
    {
        const QByteArray written = chainText(richChain());
        FxChain* copy = readChain(written);
        // The copy was read as "Keys", the name of the original. It is set apart while links are
        // resolved and gets the name back before it is written, as the name is part of the
        // compared text.
        copy->Name = "Keys copy"; // the sends are found in the same song
        context->resolveChainLinks();
        // An undamaged element must be read and linked without a single line in the log.
        QVERIFY(context->logReader.take().isEmpty());
        QCOMPARE(copy->sends.size(), size_t(1));
        QCOMPARE(copy->sends[0].target->Name, QString("Reverb"));
        QCOMPARE(copy->plugins.size(), size_t(2));
        QCOMPARE(copy->plugins[0]->getParamNormalized(0), 0.75);
        QCOMPARE(copy->plugins[0]->sidechainChains, std::vector<FxChain*>{context->findChainByName("Reverb")});
        QVERIFY(!copy->plugins[1]->Active);
        QCOMPARE(copy->volumeSmoothed, (std::array<float, 2>{0.5f, 0.5f})); // no ramp from the old volume
        copy->Name = "Keys";
        QByteArray again = chainText(copy);
        // The copy's track has an id of its own.
        const QByteArray ownId = copy->track->trackId.toUtf8();
        // Two chains are called "Keys" by now, and the lookup has to give the original, which was
        // added first. If it gave the copy, the replacement below would change nothing and the
        // texts would differ in the track id.
        const QByteArray firstId = context->findChainByName("Keys")->track->trackId.toUtf8();
        QCOMPARE(again.replace(ownId, firstId), written);
    }

    // Compares literal pieces of the text, which a round trip cannot do: a change made alike in
    // writer and reader would still read back equal, but would no longer fit files already saved.
    void theElementKeepsItsOrderAndForms()
    {
        const QByteArray written = chainText(richChain());
        QVERIFY(written.contains("Volume=\"0.500000\" VolumeBeforeMute=\"0.750000\" Pan=\"-0.250000\""));
        // In the flag names the number before the dash is the output and the one after it is the
        // tap. TapTo0-0="1" and TapTo1-0="0" together say that tap 0 goes to the first output and
        // not to the second.
        QVERIFY(written.contains("numTapTo=\"3\" TapTo0=\"Tap A\" TapTo0-0=\"1\" TapTo1-0=\"0\" TapTo1=\"Tap B\""));
        // One string across four elements, so it checks their order and that nothing stands
        // between them.
        QVERIFY(written.contains("<outputToOtherChainName name=\"Reverb\" volume=\"0.500000\"/>"
                                 "<MidiDevicesIn MidiDevice=\"Keyboard\"/><MidiDevicesOut MidiDevice=\"Synth\"/>"
                                 "<MidiAssigned"));
        QVERIFY(written.contains(QString::fromUtf8("Input1=\"Entrée 2\"").toUtf8()));
        QVERIFY(written.contains("<sideChainInputs><sideChainInput chainName=\"Reverb\"/></sideChainInputs>"));
    }

    // The pan is kept in whole hundredths, cut toward zero, as the mixer's slider holds it.
    void thePanIsReadInHundredths_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<float>("pan");
        QTest::newRow("a third") << QByteArray("0.333333") << 0.33f;
        QTest::newRow("negative, cut toward zero") << QByteArray("-0.255000") << -0.25f;
        // In double precision 0.29 times 100 is slightly below 29, so a bare cut would give 0.28.
        // The row holds the reader to 0.29.
        QTest::newRow("just below in binary") << QByteArray("0.290000") << 0.29f;
        QTest::newRow("full right") << QByteArray("1.000000") << 1.0f;
    }

    void thePanIsReadInHundredths()
    {
        QFETCH(QByteArray, text);
        QFETCH(float, pan);
        FxChain* chain = readChain("<ChainInfo Pan=\"" + text + "\"/>");
        QCOMPARE(chain->Pan, pan);
        // The first gain falls only as the pan goes right: 0.33 leaves 0.67, full right leaves 0,
        // and -0.25 leaves it at 1. It also shows that reading updates the gains along with the
        // pan.
        QCOMPARE(chain->panGain[0], 1.0f - std::max(pan, 0.0f));
    }

    // Taps are counted up to the first missing index; one naming the chain's own output is
    // dropped, and the flags default by index.
    void tapsAreReadUpToTheFirstGap_data()
    {
        // An expected tap is its name, a colon, then the flags for the first and second output.
        // Without written flags tap 0 gets 10 and tap 1 gets 01.
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QStringList>("taps");
        // Index 1 is absent, so reading stops there and "C" at index 2 is not reached.
        QTest::newRow("gap after the first") << QByteArray("TapTo0=\"A\" TapTo2=\"C\"") << QStringList{"A:10"};
        // A dropped tap does not end the reading, and the next one keeps its own index: "B" gets
        // the default 01 of index 1 although it is the first tap in the list.
        QTest::newRow("own output dropped")
            << QByteArray("Output1=\"Out1\" TapTo0=\"Out1\" TapTo1=\"B\"") << QStringList{"B:01"};
        // A flag is on for a number other than zero, here 7, and off for 0.
        QTest::newRow("flags as written")
            << QByteArray("TapTo0=\"A\" TapTo0-0=\"0\" TapTo1-0=\"7\"") << QStringList{"A:01"};
        // The count says two but only one tap is there; the attributes themselves decide.
        QTest::newRow("numTapTo is not read") << QByteArray("numTapTo=\"2\" TapTo0=\"A\"") << QStringList{"A:10"};
    }

    void tapsAreReadUpToTheFirstGap()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QStringList, taps);
        FxChain* chain = readChain("<ChainInfo " + attributes + "/>");
        QStringList read;
        for (const ChainTap& tap : chain->taps)
            read << QStringLiteral("%1:%2%3").arg(tap.name).arg(int(tap.toFirstOutput)).arg(int(tap.toSecondOutput));
        QCOMPARE(read, taps);
    }

    // "shared::chain" names both; a shared name another chain has gets a number.
    void sharedNamesAreSplitAndMadeUnique_data()
    {
        // An empty "taken" means that no other chain has a shared name. Only the shared part is
        // made unique; the chain's own name stays as written.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("chainName");
        QTest::addColumn<QString>("sharedName");
        QTest::addColumn<bool>("shared");
        QTest::newRow("plain") << "Kit"
                               << ""
                               << "Kit"
                               << "" << false;
        QTest::newRow("shared") << "Drums::Kit A"
                                << ""
                                << "Kit A"
                                << "Drums" << true;
        QTest::newRow("taken") << "Drums::Kit A"
                               << "Drums"
                               << "Kit A"
                               << "Drums 2" << true;
        // A number already at the end is counted up, so "Drums 2" becomes "Drums 3" and not "Drums
        // 2 2".
        QTest::newRow("taken with a number") << "Drums 2::Kit A"
                                             << "Drums 2"
                                             << "Kit A"
                                             << "Drums 3" << true;
        // Only the first "::" splits, so the chain's own name may contain further ones.
        QTest::newRow("first separator") << "A::B::C"
                                         << ""
                                         << "B::C"
                                         << "A" << true;
    }

    void sharedNamesAreSplitAndMadeUnique()
    {
        QFETCH(QString, name);
        QFETCH(QString, taken);
        QFETCH(QString, chainName);
        QFETCH(QString, sharedName);
        QFETCH(bool, shared);
        // The other chain has to be in the song before the element is read, because the shared
        // name is compared with the existing ones during reading.
        if (!taken.isEmpty()) {
            FxChain* other = newChain("Other");
            other->isShared = true;
            other->sharedName = taken;
        }
        FxChain* chain = readChain("<ChainInfo Name=\"" + name.toUtf8() + "\"/>");
        QCOMPARE(chain->Name, chainName);
        QCOMPARE(chain->sharedName, sharedName);
        QCOMPARE(chain->isShared, shared);
    }

    // A song refers to the shared file and needs both names; the file itself carries only the
    // shared one. With both options set, the reference form wins.
    void aSharedChainIsNamedForWhereItIsWritten()
    {
        FxChain* chain = newChain("Kit A");
        chain->isShared = true;
        chain->sharedName = "Drums";
        QVERIFY(chainText(chain, {.referToSharedFile = true}).startsWith("<ChainInfo Name=\"Drums::Kit A\""));
        QVERIFY(chainText(chain, {.asSharedFile = true}).startsWith("<ChainInfo Name=\"Drums\""));
        QVERIFY(chainText(chain, {.referToSharedFile = true, .asSharedFile = true})
                    .startsWith("<ChainInfo Name=\"Drums::Kit A\""));
    }

    // What an element without an attribute or with odd values gives.
    void missingAndOddValues()
    {
        // Type 3 comes back as a standard chain, and the upper note limit that is not given stays
        // at 127, so such a chain takes the whole range.
        FxChain* chain = readChain("<ChainInfo Volume=\"0.5\" chainType=\"3\"/>");
        QVERIFY(!chain->Active); // no "Active": inactive
        QCOMPARE(chain->Volume, 0.5f);
        QCOMPARE(chain->chainType, Kind::standardChain);
        QCOMPARE(chain->maxMidiNumber, 127);
    }

    // A number that cannot be read keeps the field, is told, and the rest is read.
    void aDamagedNumberIsSkippedAndTold()
    {
        FxChain* chain = readChain("<ChainInfo Active=\"1\" Volume=\"loud\" midiTranspose=\"5\"/>");
        // 1.0 is what a new chain starts with; the unreadable text must not turn the volume into
        // 0.
        QCOMPARE(chain->Volume, 1.0f);
        QCOMPARE(chain->midiTranspose, 5);
        QVERIFY(chain->Active);
        const QStringList lines = context->logReader.take();
        QCOMPARE(lines.size(), 1);
        // The line has to name both the file and the attribute, or a user could not find the
        // damaged place.
        QVERIFY(lines[0].contains("test.xml") && lines[0].contains("Volume"));
    }

    // Learned controls equal to one the chain has are not read twice; a plug-in's are.
    void learnedControlsOfTheChainAreNotDoubled()
    {
        const QByteArray learned = "<MidiAssigned MidiLearnIndex=\"1\" MidiLearnMsg=\"963\"/>";
        // The same pair of equal controls stands once in the chain and once in its plug-in, so one
        // element shows both rules.
        ParsedXml parsed("<ChainInfo>" + learned + learned + "<Plugin Name=\"Test Gain\">" + learned + learned
                         + "</Plugin></ChainInfo>");
        FxChain* chain = newChain();
        // Two reads into the same chain offer it four equal controls, of which one stays. Each
        // read appends a new plug-in, and each plug-in keeps both of its two. readChain would not
        // do here, as it makes a new chain per call.
        chain->readXml(parsed.first("ChainInfo"), "Records", {}, "test.xml");
        chain->readXml(parsed.first("ChainInfo"), "Records", {}, "test.xml");
        QCOMPARE(chain->midiAssignments.size(), size_t(1));
        QCOMPARE(chain->midiAssignments[0].scope, int(MidiAssignment::chainScope));
        QCOMPARE(chain->plugins.size(), size_t(2)); // read twice, appended twice
        QCOMPARE(chain->plugins[0]->midiAssignments.size(), size_t(2));
        QCOMPARE(chain->plugins[0]->midiAssignments[0].scope, int(MidiAssignment::pluginScope));
    }

    // The shared file gave plug-ins and settings: the song's element only names, shares,
    // solos and activates.
    void theSharedPartOnly()
    {
        // Volume, output and plug-in are in the element on purpose, with values that differ from a
        // new chain's. If the option let one through, the checks below would see it.
        FxChain* chain = readChain("<ChainInfo Name=\"Drums::Kit\" Active=\"1\" notSolo=\"0\" Volume=\"0.25\" "
                                   "Output0=\"X\"><Plugin Name=\"Test Gain\"/></ChainInfo>",
                                   {.sharedPartOnly = true});
        QCOMPARE(chain->Name, QString("Kit"));
        QVERIFY(chain->Active && !chain->notSolo);
        QCOMPARE(chain->Volume, 1.0f);
        QVERIFY(chain->Output0.isEmpty() && chain->plugins.empty());
    }

    // The chunks are the plug-in's own getState; a parameter at its default and unlearned
    // is left out, a learned one is written with its assignment.
    void stateChunksAndParametersAsThePluginGivesThem()
    {
        PluginFx* gain = newChain()->addPlugin("Test Gain", false, true);
        gain->setParameterNormalized(0, 0.75);
        QByteArray text = pluginText(gain);
        QVERIFY(text.contains("<ControllerParameters Title=\"Gain\" ID=\"0\" Value=\"0.750000\"/>"));
        QVERIFY(!text.contains("Title=\"Mix\""));
        // No block is run here, and the component's chunk still holds the gain's default of 0.5
        // while the controller's chunk has the new 0.75. The two states are asked for separately;
        // neither may be filled in from the other.
        QVERIFY(text.contains("<DataComponentParameters DataSize=\"8\" Data=\"" + hexOf(0.5) + "\"/>"));
        // Two doubles make 16 bytes: the gain at 0.75, then the mix at its default of 1.0.
        QVERIFY(text.contains("<DataControllerParameters DataSize=\"16\" Data=\"" + hexOf(0.75) + hexOf(1.0) + "\"/>"));
        // The mix stays at its default; being learned is now the only reason for it to be written,
        // since its element has to carry the assignment.
        gain->midiAssignments.push_back(assignment(MidiAssignment::pluginParameterScope, 1, "Mix"));
        text = pluginText(gain);
        QVERIFY(
            text.contains("<ControllerParameters Title=\"Mix\" ID=\"1\" Value=\"1.000000\"><MidiAssigned "
                          "MidiLearnIndex=\"1\" MidiLearnScope=\"4\" InterfacePathID=\"0\" MidiLearnId=\"0\" "
                          "midiLearnName=\"Mix\""));
    }

    // A plug-in whose state is empty writes empty chunks; titles are UTF-8.
    void emptyStatesAndTitlesBeyondLatin1()
    {
        PluginFx* plugin = newChain()->addPlugin("Test Empty State", false, true);
        // Moved off its default, as otherwise the parameter would be left out and its title with
        // it.
        plugin->setParameterNormalized(1, 0.9);
        const QByteArray text = pluginText(plugin);
        QVERIFY(text.contains("<DataComponentParameters DataSize=\"0\" Data=\"\"/>"));
        QVERIFY(text.contains("<DataControllerParameters DataSize=\"0\" Data=\"\"/>"));
        QVERIFY(text.contains(QString::fromUtf8("Title=\"Tiefe \u2192 H\u00f6he\"").toUtf8()));
    }

    // The catalogue's state mode decides: chunks only (1, the default), values only (2),
    // or values then chunks (any other).
    void theStateModeChoosesWhatIsApplied_data()
    {
        // The value says 0.2 and both chunks say 0.9, so the gain read back tells which was
        // applied, or applied last.
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("gain");
        QTest::newRow("chunks") << 1 << 0.9;
        QTest::newRow("values") << 2 << 0.2;
        QTest::newRow("both, chunks last") << 0 << 0.9;
    }

    void theStateModeChoosesWhatIsApplied()
    {
        QFETCH(int, mode);
        QFETCH(double, gain);
        // Mode 1 needs no entry in the catalogue, so that row tests the default itself.
        if (mode != 1)
            context->catalogue.stateExceptions.push_back({"Test Gain", mode});
        FxChain* chain = readChain("<ChainInfo><Plugin Name=\"Test Gain\"><ControllerParameters ID=\"0\" "
                                   "Value=\"0.2\"/><DataComponentParameters DataSize=\"8\" Data=\""
                                   + hexOf(0.9) + "\"/><DataControllerParameters DataSize=\"16\" Data=\"" + hexOf(0.9)
                                   + hexOf(1.0) + "\"/></Plugin></ChainInfo>");
        QCOMPARE(chain->plugins[0]->getParamNormalized(0), gain);
    }

    // A chunk whose text does not hold what its size says, or that is no hexadecimal text,
    // never reaches the plug-in; the load goes on and tells it. Lower-case digits are read
    // as what they say.
    void aDamagedChunkIsSkippedAndTold_data()
    {
        // Only the component's chunk is given, yet the gain is read from the parameter, so a good
        // chunk has to show there too. 0.5 is the untouched default and means that the chunk was
        // not applied.
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("told");
        QTest::newRow("whole") << "DataSize=\"8\" Data=\"" + hexOf(0.9) + "\"" << 0.9 << false;
        QTest::newRow("lower case") << "DataSize=\"8\" Data=\"" + hexOf(0.9).toLower() + "\"" << 0.9 << false;
        // Nine bytes need 18 digits and the text has 16.
        QTest::newRow("size beyond the text") << "DataSize=\"9\" Data=\"" + hexOf(0.9) + "\"" << 0.5 << true;
        QTest::newRow("not hexadecimal") << "DataSize=\"8\" Data=\"" + QByteArray(16, 'Z') + "\"" << 0.5 << true;
        QTest::newRow("size no number") << "DataSize=\"eight\" Data=\"" + hexOf(0.9) + "\"" << 0.5 << true;
        // A size of zero is what a plug-in without state writes, so it is passed over without a
        // line in the log, even with text behind it.
        QTest::newRow("size zero") << "DataSize=\"0\" Data=\"" + hexOf(0.9) + "\"" << 0.5 << false;
        QTest::newRow("no data") << QByteArray("DataSize=\"8\"") << 0.5 << false;
    }

    void aDamagedChunkIsSkippedAndTold()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(double, gain);
        QFETCH(bool, told);
        FxChain* chain = readChain("<ChainInfo Active=\"1\"><Plugin Name=\"Test Gain\"><DataComponentParameters "
                                   + chunk + "/></Plugin></ChainInfo>");
        QCOMPARE(chain->plugins[0]->getParamNormalized(0), gain);
        QVERIFY(chain->Active);
        // One line at most for a damaged chunk, and the plug-in is still added with its defaults.
        QCOMPARE(context->logReader.take().size(), told ? 1 : 0);
    }

    // A parameter id is an unsigned 32-bit number; one that is not is skipped with its
    // learned controls and told.
    void parameterIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<int>("assignments");
        // 3000000000 is above the signed limit of 2147483647 but fits 32 unsigned bits; a reader
        // using a signed int would lose it. 4294967296 is 2^32, the first number that does not
        // fit.
        QTest::newRow("above 2^31") << QByteArray("3000000000") << 1;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << 0;
        QTest::newRow("no number") << QByteArray("gain") << 0;
    }

    void parameterIds()
    {
        QFETCH(QByteArray, id);
        QFETCH(int, assignments);
        FxChain* chain =
            readChain("<ChainInfo><Plugin Name=\"Test Gain\"><ControllerParameters Title=\"Far\" ID=\"" + id
                      + "\" Value=\"0.3\"><MidiAssigned MidiLearnIndex=\"7\"/>"
                        "</ControllerParameters></Plugin></ChainInfo>");
        const std::vector<MidiAssignment>& learned = chain->plugins[0]->midiAssignments;
        QCOMPARE(int(learned.size()), assignments);
        // Either the learned control is kept or one line is told: one assignment expects no lines,
        // none expects one.
        QCOMPARE(context->logReader.take().size(), 1 - assignments);
        if (assignments) {
            QCOMPARE(learned[0].scope, int(MidiAssignment::pluginParameterScope));
            // The assignment has no name of its own for the parameter; it takes the title of the
            // element around it.
            QCOMPARE(learned[0].parameterName, QByteArray("Far"));
        }
    }

    // A chain file holds one chain under a root of type "ChainFx", and reads back.
    void aChainFileOnItsOwn()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("Kit.xml");
        FxChain* chain = richChain();
        // The file is named for the shared name alone, so the chain's own name "Keys" is not in it
        // and the copy comes back as "Kit".
        chain->isShared = true;
        chain->sharedName = "Kit";
        QVERIFY(writeChainFile(path, *chain, false));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(text.contains("type=\"ChainFx\""));
        QVERIFY(text.contains("<ChainInfo Name=\"Kit\""));
        // The original still holds "Kit" as its shared name, but the file's name has no "::" and
        // is read as a plain one, so it gets no number.
        FxChain* copy = newChain();
        QVERIFY(readChainFile(path, *copy, {}));
        QCOMPARE(copy->Name, QString("Kit"));
        QCOMPARE(copy->plugins.size(), size_t(2));
        QCOMPARE(copy->plugins[0]->getParamNormalized(0), 0.75);
        // A file that is not there makes the call return false.
        QVERIFY(!readChainFile(folder.filePath("Missing.xml"), *copy, {}));
    }
};

// The generated moc code included after this needs the whole class, which is defined in a source
// file and not in a header, so that include stays at the end.
CADENZIO_TEST_MAIN(TestChainXml)
#include "tst_chainxml.moc"
