#include "app/messagelog.h"
#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationcurve.h"
#include "model/automationloop.h"
#include "model/automationtarget.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "model/track.h"

#include "enginegraphfixture.h"
#include "testmain.h"

#include <cmath>
#include <memory>

namespace {

constexpr int32_t frames = 64;

AutomationTarget pluginTarget(const QString& chain, const QString& plugin, int32_t parameter)
{
    AutomationTarget target;
    target.type = AutomationTarget::pluginParameter;
    target.trackId = chain;
    target.pluginId = plugin;
    target.pluginParamId = parameter;
    return target;
}

// Every test uses targets of its own: the target table lives as long as the process.
QString uniqueName(const char* name)
{
    return QString::fromLatin1(name) + QString::fromLatin1(QTest::currentTestFunction())
           + QString::fromLatin1(QTest::currentDataTag());
}

} // namespace

class TestPluginAutomation : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* synth = nullptr;
    PluginFx* gain = nullptr;

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        synth = addChain(*context, FxChain::Kind::standardChain, "In0", "", "Out0", "", &context->catalogue);
        synth->Name = uniqueName("Synth");
        gain = synth->addPlugin("Test Gain", false, true);
        messageLog().takeAll();
    }

    void cleanup()
    {
        driver.reset();
        context.reset();
    }

    // A plug-in parameter converts through its plug-in's controller (the gain's plain
    // value is twice the normalized one) and reads with the plug-in's own text; found by
    // the plug-in's name or its instance id.
    void conversionsGoThroughThePlugIn_data()
    {
        QTest::addColumn<bool>("byId");
        QTest::newRow("by name") << false;
        QTest::newRow("by instance id") << true;
    }

    void conversionsGoThroughThePlugIn()
    {
        QFETCH(bool, byId);
        const AutomationTarget target = pluginTarget(synth->Name, byId ? gain->ID : QString("Test Gain"), 0);
        QCOMPARE(target.toPlainValue(0.25), 0.5);
        QCOMPARE(target.toNormalizedValue(1.5), 0.75);
        QCOMPARE(automationValueText(target, 0.25), QString("0.50 units"));
        QCOMPARE(context->getAutomationParameterValue(target), 0.5);
    }

    // Out of reach, the normalized value stands for itself.
    void anUnreachableParameterKeepsItsValue()
    {
        const AutomationTarget target = pluginTarget(synth->Name, "No Such Plug-in", 0);
        QCOMPARE(target.toPlainValue(0.25), 0.25);
        QCOMPARE(target.toNormalizedValue(1.5), 1.0);
        QCOMPARE(automationValueText(target, 0.25), QString("0.25"));
        QVERIFY(std::isnan(context->getAutomationParameterValue(target)));
    }

    // A value set from automation reaches the controller and, through the parameter
    // queue, the processor at the next block; the same value again is not sent again.
    void anAutomationValueReachesControllerAndProcessor()
    {
        const AutomationTarget target = pluginTarget(synth->Name, "Test Gain", 0);
        QVERIFY(context->setParameterFromAutomation(target, 0.25));
        QCOMPARE(gain->getParamNormalized(0), 0.25);
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        const TestPlugins::ProbeRecord* probe = probeOf(*gain);
        QCOMPARE(probe->pointCount, 1);
        QCOMPARE(probe->points[0].value, 0.25);
        QCOMPARE(driver->output(0)[0], 0.25f);
        QVERIFY(context->setParameterFromAutomation(target, 0.25));
        driver->runBlock();
        QCOMPARE(probe->pointCount, 1);
    }

    // An automation loop drives the plug-in from inside the block: the curve's value at
    // the song's position reaches the processor through its parameter queue before it
    // processes; the controller, never called from the block, learns it on the GUI side.
    void anAutomationLoopDrivesThePlugInInTheBlock()
    {
        AutomationLoop* loop = static_cast<AutomationLoop*>(
            synth->track->addLoop("Auto", "auto", 1, 2, Loop::automationLoop, {.lockEngine = true}));
        AutomationCurve* curve = loop->addCurve("Gain", pluginTarget(synth->Name, "Test Gain", 0));
        curve->setPoint(0.0, 0.25);
        curve->setPoint(1.0, 0.25);
        context->songInfo.running = true;
        driver->fillInput(0, 0.5f);
        const double before = gain->getParamNormalized(0);
        QVERIFY(before != 0.25);
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.25f);
        QCOMPARE(probeOf(*gain)->points[probeOf(*gain)->pointCount - 1].value, 0.25);
        QCOMPARE(gain->getParamNormalized(0), before);
        context->forwardParameterChangesToControllers();
        QCOMPARE(gain->getParamNormalized(0), 0.25);
        QCOMPARE(curve->targetState->lastValue.load(), 0.25);
        // While the curve editor has the loops, they rest.
        curve->setPoint(0.0, 1.0);
        curve->setPoint(1.0, 1.0);
        context->automationCurveEditorOpen = true;
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.25f);
        context->automationCurveEditorOpen = false;
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 1.0f);
    }

    // "Disable loop" silences an automation loop's curves: the block leaves the plug-in
    // alone until the loop is enabled again.
    void aDisabledAutomationLoopDrivesNothing()
    {
        auto* loop = static_cast<AutomationLoop*>(
            synth->track->addLoop("Auto", "auto", 1, 2, Loop::automationLoop, {.lockEngine = true}));
        AutomationCurve* curve = loop->addCurve("Gain", pluginTarget(synth->Name, "Test Gain", 0));
        curve->setPoint(0.0, 0.25);
        curve->setPoint(1.0, 0.25);
        {
            QMutexLocker locker(&engineMutex);
            loop->active = false;
        }
        context->songInfo.running = true;
        driver->fillInput(0, 0.5f);
        driver->runBlock();
        QCOMPARE(probeOf(*gain)->pointCount, 0);
        QVERIFY(driver->output(0)[0] != 0.25f);
        {
            QMutexLocker locker(&engineMutex);
            loop->active = true;
        }
        driver->runBlock();
        QCOMPARE(driver->output(0)[0], 0.25f);
    }

    // A target the block cannot reach is counted there and told from the GUI side with its
    // fields, once per report; the block itself logs nothing.
    void anUnreachableTargetInTheBlockIsToldFromTheGuiSide()
    {
        AutomationLoop* loop = static_cast<AutomationLoop*>(
            synth->track->addLoop("Auto", "auto", 1, 2, Loop::automationLoop, {.lockEngine = true}));
        AutomationCurve* curve = loop->addCurve("Gone", pluginTarget(synth->Name, "Gone", 7));
        curve->setPoint(0.0, 0.5);
        context->songInfo.running = true;
        for (int block = 0; block < 3; ++block)
            driver->runBlock();
        QVERIFY(messageLog().takeAll().isEmpty());
        context->reportEngineFaults();
        QCOMPARE(messageLog().takeAll(),
                 QStringList({"param.type = 3", "param.trackId = " + synth->Name, "param.pluginId = Gone",
                              "param.generalId = -1", "param.pluginParamId = 7",
                              "   Failed to set parameter value (3 times)"}));
        context->reportEngineFaults();
        QVERIFY(messageLog().takeAll().isEmpty());
    }
};

CADENZIO_TEST_MAIN(TestPluginAutomation)
#include "tst_pluginautomation.moc"
