#include "app/midiassignment.h"
#include "engine/sharedfields.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"

#include "testmain.h"

#include <functional>
#include <vector>

namespace {

// What a GUI-side access finds or leaves: the chain and the plug-in it works on.
struct Fields {
    FxChain chain;
    PluginFx plugin{nullptr, nullptr, QStringLiteral("Test Not Installed")};
};

MidiAssignment learned(int32_t data1)
{
    MidiAssignment assignment;
    assignment.data1 = data1;
    return assignment;
}

// One access of the GUI side to a field the block, the MIDI thread or a script's thread
// share under engineMutex; true when it read or wrote what it should.
struct Access {
    const char* name;
    std::function<bool(Fields&)> run;
};

const std::vector<Access>& accesses()
{
    static const std::vector<Access> all = {
        {"a chain's volume read",
         [](Fields& fields) {
             fields.chain.Volume = 0.5f;
             return chainVolume(fields.chain) == 0.5f;
         }},
        {"a chain's volume written",
         [](Fields& fields) {
             setChainVolume(fields.chain, 0.25f);
             return fields.chain.Volume == 0.25f;
         }},
        {"a chain's monitoring modes read",
         [](Fields& fields) {
             fields.chain.monitorModePlayRec = FxChain::monitorAlwaysOn;
             fields.chain.monitorModePause = FxChain::whenTrackSelected;
             return monitorModesOf(fields.chain)
                    == std::pair<int32_t, int32_t>(FxChain::monitorAlwaysOn, FxChain::whenTrackSelected);
         }},
        {"a plug-in switched off",
         [](Fields& fields) {
             fields.plugin.Active = true;
             fields.plugin.setActive(false);
             return !fields.plugin.Active;
         }},
        {"a plug-in's switch read",
         [](Fields& fields) {
             fields.plugin.Active = true;
             return pluginSwitchedOn(fields.plugin);
         }},
        {"whether a plug-in runs read",
         [](Fields& fields) {
             fields.plugin.Active = true;
             return !pluginRuns(fields.plugin); // no audio client: it does not run
         }},
        {"a learned list copied",
         [](Fields& fields) {
             fields.chain.midiAssignments = {learned(1), learned(2)};
             const std::vector<MidiAssignment> copy = copyOfLearnedList(fields.chain.midiAssignments);
             return copy.size() == 2 && copy[0].data1 == 1 && copy[1].data1 == 2;
         }},
        {"a learned entry taken out",
         [](Fields& fields) {
             fields.chain.midiAssignments = {learned(1), learned(2), learned(3)};
             const MidiAssignment taken = takeFromLearnedList(fields.chain.midiAssignments, 1);
             return taken.data1 == 2 && fields.chain.midiAssignments.size() == 2
                    && fields.chain.midiAssignments[1].data1 == 3;
         }},
    };
    return all;
}

} // namespace

// The GUI side reads and writes what other threads share under engineMutex in a hold of
// it, one hold an access (a probe counts this thread's holds). ThreadSanitizer sees the
// races an access without the lock would make; this sees the lock taken.
class TestHeldFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachAccessHoldsTheLock_data()
    {
        QTest::addColumn<int>("access");
        for (int n = 0; n < int(accesses().size()); ++n)
            QTest::newRow(accesses()[size_t(n)].name) << n;
    }
    void eachAccessHoldsTheLock()
    {
        QFETCH(int, access);
        Fields fields;
        LockHoldProbe probe(engineMutex);
        QVERIFY(accesses()[size_t(access)].run(fields));
        QCOMPARE(probe.holdCount(), 1);
    }
};

CADENZIO_TEST_MAIN(TestHeldFields)
#include "tst_heldfields.moc"
