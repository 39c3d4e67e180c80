#include "engine/outputsourceselection.h"

#include "engine/enginegraphfixture.h"
#include "model/enginelocks.h"
#include "testmain.h"

#include <QMutexLocker>

#include <memory>

// What the recorder and the export capture: the driver channels a choice amounts to, and
// the recorder command's arguments.
class TestOutputSourceSelection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver; // four outputs, ports "Out0" ... "Out3" on channels 0 ... 3

    std::vector<int> resolve(const OutputSourceSelection& selection)
    {
        QMutexLocker locker(&engineMutex);
        return resolveOutputChannels(selection, *context);
    }

    void addOutputPort(const QString& name, int channel)
    {
        context->asioDeviceManager.addPort(new AudioPortMapping("Test", channel, name, AudioPortMapping::output), true);
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 4, 64);
    }
    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // A new selection takes output 0 on the left and 1 on the right.
    void aNewSelectionTakesTheFirstPair()
    {
        const OutputSourceSelection selection;
        QCOMPARE(selection.mode, int(OutputSourceSelection::physicalOutputs));
        QCOMPARE(resolve(selection), std::vector<int>({0, 1}));
    }

    // Physical channels come once each, ascending; numbers the driver does not have (a
    // negative one, one at or beyond its four outputs) are left out.
    void physicalChannels_data()
    {
        QTest::addColumn<std::vector<int>>("left");
        QTest::addColumn<std::vector<int>>("right");
        QTest::addColumn<std::vector<int>>("resolved");
        QTest::newRow("sorted, once") << std::vector<int>{3, 1} << std::vector<int>{1} << std::vector<int>{1, 3};
        QTest::newRow("out of range") << std::vector<int>{-1, 4, 2} << std::vector<int>{33, 0}
                                      << std::vector<int>{0, 2};
        QTest::newRow("none") << std::vector<int>{} << std::vector<int>{} << std::vector<int>{};
    }
    void physicalChannels()
    {
        QFETCH(std::vector<int>, left);
        QFETCH(std::vector<int>, right);
        QFETCH(std::vector<int>, resolved);
        OutputSourceSelection selection;
        selection.physicalLeft = left;
        selection.physicalRight = right;
        QCOMPARE(resolve(selection), resolved);
    }

    // Mapped ports give their channels: two ports on one channel give it once; an unbound
    // port and an unknown name give none.
    void mappedPorts()
    {
        addOutputPort("Monitor", 3);
        addOutputPort("Phones", 3);
        addOutputPort("Nowhere", AudioPortMapping::unmapped);
        OutputSourceSelection selection;
        selection.mode = OutputSourceSelection::mappedOutputs;
        selection.mappedLeft = {"Monitor", "Nowhere"};
        selection.mappedRight = {"Phones", "Unknown", "Out1"};
        QCOMPARE(resolve(selection), std::vector<int>({1, 3}));
    }

    // A track gives the channels of its two output ports, every chain of that name counting.
    void trackOutputs()
    {
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "Out3");
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out0", "");
        FxChain* other = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out1", "Out1");
        context->songChains[0]->Name = "Keys";
        context->songChains[1]->Name = "Keys";
        other->Name = "Bass";
        OutputSourceSelection selection;
        selection.mode = OutputSourceSelection::trackOutputs;
        selection.trackNames = {"Keys"};
        QCOMPARE(resolve(selection), std::vector<int>({0, 2, 3}));
        selection.trackNames = {"Bass", "Gone"};
        QCOMPARE(resolve(selection), std::vector<int>({1}));
    }

    // The recorder command: odd positions go left, even ones right; negative channels and
    // empty names are skipped; the mode's lists start empty; a bad mode or no argument
    // changes nothing.
    void theRecorderCommandsArguments()
    {
        OutputSourceSelection selection;
        QVERIFY(fillOutputSourceFromArguments(selection, 0, {"4", "5", "-1", "7"}));
        QCOMPARE(selection.physicalLeft, std::vector<int>({4}));
        QCOMPARE(selection.physicalRight, std::vector<int>({5, 7}));
        QVERIFY(fillOutputSourceFromArguments(selection, 0, {"2.9"}));
        QCOMPARE(selection.physicalLeft, std::vector<int>({2}));
        QVERIFY(selection.physicalRight.empty());
        QVERIFY(fillOutputSourceFromArguments(selection, 2, {"Monitor", "", "Phones", "Side"}));
        QCOMPARE(selection.mappedLeft, QStringList({"Monitor", "Phones"}));
        QCOMPARE(selection.mappedRight, QStringList({"Side"}));
        QVERIFY(fillOutputSourceFromArguments(selection, 1, {"Keys", "", "Bass"}));
        QCOMPARE(selection.trackNames, QStringList({"Keys", "Bass"}));
        QVERIFY(!fillOutputSourceFromArguments(selection, 3, {"Keys"}));
        QVERIFY(!fillOutputSourceFromArguments(selection, 1, {}));
        QCOMPARE(selection.trackNames, QStringList({"Keys", "Bass"}));
        QCOMPARE(selection.physicalLeft, std::vector<int>({2}));
    }

    // Publishing swaps the whole record in with its channels resolved.
    void publishingResolves()
    {
        OutputSourceSelection live;
        OutputSourceSelection edited;
        edited.physicalLeft = {2};
        edited.physicalRight = {2, 9};
        publishOutputSourceSelection(live, edited, *context);
        QCOMPARE(live.physicalRight, std::vector<int>({2, 9}));
        QCOMPARE(live.resolvedChannels, std::vector<int>({2}));
    }
};

CADENZIO_TEST_MAIN(TestOutputSourceSelection)
#include "tst_outputsourceselection.moc"
