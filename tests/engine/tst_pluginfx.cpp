/*
 * Exercises the hosting of VST3 plug-ins end to end: an instance is created from the catalogue of
 * a fixture session, driven through parameters, blocks, copies and driver changes, and then
 * checked from both sides. The host side is read from the PluginFx fields and the session log, the
 * plug-in side from the probe record that the test plug-ins fill in. Parameter edits and note
 * events are queued first and reach the processor only when a block runs, so the tests process one
 * block before they read points or events from the probe.
 */
#include "engine/audioclient.h"
#include "engine/componenthandler.h"
#include "engine/fxchain.h"
#include "engine/hostapplication.h"
#include "engine/midipanic.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "platform/asio/nullasiodriver.h"
#include "platform/vst3/memorystream.h"

#include "pluginfixtures.h"
#include "testmain.h"

#include <QRegularExpression>

#include <memory>

using namespace VST3;

namespace {

// The instance works with the session's context and catalogue by reference, so the session must
// outlive it. The tests declare the session first, which makes C++ destroy it last.
std::unique_ptr<PluginFx> makePlugin(PluginSession& session, const QString& name)
{
    return std::make_unique<PluginFx>(session.context(), &session.catalogue(), name);
}

// One block of the plug-in's own buffers through its audio client.
bool processOnce(PluginFx& plugin)
{
    return plugin.audioClient->process(plugin.ownBuffers, 0);
}

// Reads the gain from the processor's saved state, not from the controller, so a test can tell the
// two apart. It works only for a plug-in whose state begins with a raw ParamValue.
double componentGain(PluginFx& plugin)
{
    Hosting::MemoryStream stream;
    plugin.component->getState(&stream);
    ParamValue value = 0.0;
    // Copying the bytes avoids reading a double through a char pointer that may not be aligned for
    // it.
    std::memcpy(&value, stream.getData(), sizeof value);
    return value;
}

} // namespace

// Qt Test runs the private slots as tests. A slot with the suffix _data fills a table, and the
// slot of the same name then runs once per row, fetching its columns by name.
class TestPluginFx : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createsAnInstanceFromTheCatalogue()
    {
        PluginSession session;
        const auto gain = makePlugin(session, "Test Gain");
        QVERIFY(gain->module);
        QVERIFY(gain->plugProvider);
        QVERIFY(gain->component);
        QVERIFY(gain->editController);
        // The gain has a separate component and controller, unlike the tone below, where one
        // object serves as both.
        QVERIFY(!gain->singleComponent);
        QVERIFY(gain->isActive());
        QCOMPARE(gain->Path, testBundle("CadenzioGain"));
        QCOMPARE(gain->CID, QString("C4D20001111122223333444455556666"));
        QCOMPARE(gain->ID.size(), 20);
        QVERIFY(!gain->hasEventInput);
        // Both stereo input buses count, 2 + 2 = 4, although the second one is not activated. The
        // buffers must have room for it all the same.
        QCOMPARE(gain->inputChannels, 4);
        QCOMPARE(gain->outputChannels, 2);
        QCOMPARE(gain->ownBuffers.numInputs, 4);
        QCOMPARE(gain->ownBuffers.numOutputs, 2);
        QCOMPARE(gain->ownBuffers.numSamples, 256);
        QCOMPARE(gain->programChangeParamId, -1);
        // 64 samples at 48000 Hz are 64 / 48000 = 0.00133 s.
        QCOMPARE(gain->latencyText(), QString("64 samples (1.33 ms)"));

        const TestPlugins::ProbeRecord* probe = probeOf(*gain);
        QCOMPARE(probe->setupCalls, 1);
        QCOMPARE(probe->lastSetup.maxSamplesPerBlock, 256);
        QCOMPARE(probe->lastSetup.sampleRate, 48000.0);
        QCOMPARE(probe->arrangementCalls, 1); // the audio buses only
        const auto& audio = probe->arrangements[0];
        QCOMPARE(audio.numIns, 2);
        QCOMPARE(audio.numOuts, 1);
        QCOMPARE(audio.firstInput, kSpeakerArrStereo);
        QCOMPARE(audio.firstOutput, kSpeakerArrStereo);
        // One call per bus, inputs before outputs: the main input, the sidechain input, the
        // output. The inactive bus gets an explicit call with state off too.
        QCOMPARE(probe->busActivationCount, 3);
        const auto& activations = probe->busActivations;
        QVERIFY(activations[0].type == kAudio && activations[0].direction == kInput && activations[0].state);
        QVERIFY(activations[1].index == 1 && !activations[1].state); // the sidechain bus is not active by default
        QVERIFY(activations[2].direction == kOutput && activations[2].state);

        // The transport starts at beat 0, as after a jump.
        QCOMPARE(gain->transportBeat, 0.0);
        QCOMPARE(gain->previousTransportBeat, -10.0);
        QVERIFY(gain->audioClient->processContext.state & ProcessContext::kProjectTimeMusicValid);
        QVERIFY(processOnce(*gain));
        QVERIFY(session.log().isEmpty());
    }

    // A sidechain input is an input bus named "Sidechain", "Aux" or "Aux #1". The catalogue
    // learns the answer once and the configuration files are saved then, not again.
    void learnsWhetherThereIsASidechain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("catalogued");
        QTest::addColumn<int>("kept");
        QTest::newRow("Sidechain") << "Test Gain" << 2 << 2;
        QTest::newRow("Aux #1") << "Test Gain Aux" << 2 << 2;
        // The two columns differ here. The catalogue stores 1 for a known "no", while the instance
        // that did the looking keeps 0. The second instance reads the catalogue's answer and so
        // has 1.
        QTest::newRow("Aux 1 is none") << "Test Gain Plain" << 1 << 0;
    }
    void learnsWhetherThereIsASidechain()
    {
        QFETCH(QString, name);
        QFETCH(int, catalogued);
        QFETCH(int, kept);
        PluginSession session;
        const auto first = makePlugin(session, name);
        // The result is used without a null check, so each name in the table must be in the
        // catalogue.
        QCOMPARE(session.catalogue().findByName(name, 0)->Sidechain, catalogued);
        QCOMPARE(first->sidechainState, kept);
        QVERIFY(QFile::exists(session.path("MyPluginList.xml")));
        // With the file gone, its absence after the second instance shows that no second save took
        // place.
        QFile::remove(session.path("MyPluginList.xml"));
        const auto second = makePlugin(session, name);
        QCOMPARE(second->sidechainState, catalogued);
        QVERIFY(!QFile::exists(session.path("MyPluginList.xml")));
    }

    void readsTheParametersOfATone()
    {
        PluginSession session;
        const auto tone = makePlugin(session, "Test Tone");
        QVERIFY(tone->singleComponent);
        QVERIFY(tone->hasEventInput);
        // Its event bus is no audio bus: the arrangement names its audio buses alone.
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->arrangementCalls, 1);
        QCOMPARE(probe->arrangements[0].numIns, 0);
        QCOMPARE(probe->arrangements[0].numOuts, 1);
        QCOMPARE(tone->inputChannels, 0);
        // The plug-in has no input channels, yet its own buffers have two: fewer than two inputs
        // are raised to a pair, while the four of the gain stay four.
        QCOMPARE(tone->ownBuffers.numInputs, 2);
        QCOMPARE(tone->latencyText(), QString("0 sample (0.00 ms)"));
        QCOMPARE(tone->programChangeParamId, 2);
        // In VST3 a step count of 7 means eight discrete values, 0 to 7.
        QCOMPARE(tone->programChangeStepCount, 7);
        QCOMPARE(tone->programChangeTitle, QString("Program"));
        // Text that is a number, with blanks around it ignored, is taken as the id. Other text is
        // matched against the titles without regard to case, and -1 means no match.
        QCOMPARE(tone->findParameterId(" 12 "), 12);
        QCOMPARE(tone->findParameterId("cutoff"), 3);
        QCOMPARE(tone->findParameterId("CUTOFF"), 3);
        QCOMPARE(tone->findParameterId("Resonance"), -1);
        QCOMPARE(tone->parameterTitle(3), QString("Cutoff"));
        QVERIFY(tone->parameterTitle(99).isEmpty());
        QCOMPARE(tone->getParamNormalized(1), 0.8);
    }

    // A parameter edit reaches the controller at once and the processor with the next block.
    void setsParametersOnControllerAndProcessor()
    {
        PluginSession session;
        const auto tone = makePlugin(session, "Test Tone");
        // The new value is readable from the controller right away, but the probe sees a point
        // only after the block below has run.
        QVERIFY(tone->setParameterNormalized(3, 0.3));
        QCOMPARE(tone->getParamNormalized(3), 0.3);
        QVERIFY(processOnce(*tone));
        const TestPlugins::ProbeRecord* probe = probeOf(*tone);
        QCOMPARE(probe->pointCount, 1);
        // QCOMPARE needs both sides to have the same type, hence the ParamID around the literal.
        QCOMPARE(probe->points[0].id, ParamID(3));
        QCOMPARE(probe->points[0].value, 0.3);

        const auto gain = makePlugin(session, "Test Gain");
        // The plain value is turned into a normalized one over the range of the parameter: 1.5 of
        // 0..2 gives 1.5 / 2 = 0.75.
        QVERIFY(gain->setParameterPlain(0, 1.5)); // plain gain 0..2
        QCOMPARE(gain->getParamNormalized(0), 0.75);
    }

    void plainValuesWithoutControllerAreClamped()
    {
        PluginSession session;
        const auto thrower = makePlugin(session, "Test Thrower");
        QVERIFY(!thrower->editController);
        // With no controller there is no range to convert with, so the plain value is taken as
        // normalized and limited: 7.0 becomes 1.0. The call still succeeds.
        QVERIFY(thrower->setParameterPlain(0, 7.0));
        // Without a controller there is nothing to read back, and the answer is 0.0 even though a
        // change is waiting.
        QCOMPARE(thrower->getParamNormalized(0), 0.0);
        ParamID id = 0;
        ParamValue value = 0;
        int32_t offset = 0;
        // No block has run yet, so the change is still in the queue to the processor and can be
        // taken out here directly.
        QVERIFY(thrower->audioClient->paramTransferrer.getNextChange(id, value, offset));
        QCOMPARE(value, 1.0);
        QCOMPARE(thrower->findParameterId("Gain"), -1);
    }

    // The plug-in's own edits go through the host's component handler to both sides.
    void componentHandlerForwardsThePluginsEdits()
    {
        PluginSession session;
        const auto tone = makePlugin(session, "Test Tone");
        // This is the pointer the plug-in itself was given, so the edit below takes the same way
        // as one made in the plug-in.
        IComponentHandler* handler = probeOf(*tone)->componentHandler;
        QVERIFY(handler);
        QCOMPARE(handler->performEdit(5, 0.6), kResultOk);
        QCOMPARE(tone->getParamNormalized(5), 0.6);
        // The edit must also have been queued for the processor, which only a processed block can
        // show.
        QVERIFY(processOnce(*tone));
        QCOMPARE(probeOf(*tone)->points[0].id, ParamID(5));
        QCOMPARE(handler->beginEdit(5), kNotImplemented);
        QCOMPARE(handler->endEdit(5), kNotImplemented);
        QCOMPARE(handler->restartComponent(0), kNotImplemented);
        void* object = nullptr;
        QCOMPARE(handler->queryInterface(IComponentHandler::iid.bytes, &object), kResultOk);
        QCOMPARE(object, static_cast<void*>(handler));
        QCOMPARE(handler->queryInterface(IEditController::iid.bytes, &object), kNoInterface);
        // A handler with no plug-in behind it must refuse the edit rather than follow the null
        // pointer.
        ComponentHandler orphan(nullptr);
        QCOMPARE(orphan.performEdit(5, 0.1), kNotImplemented);
    }

    // Plug-ins ask the handler for these and some give up without an answer: each is an
    // object of its own whose functions are not implemented.
    void componentHandlerAnswersItsExtensions()
    {
        ComponentHandler handler(nullptr);
        // Gives null unless the query succeeded, so one null check in the tests below covers a
        // refused interface as well as a missing object.
        const auto answer = [&](const Uid& iid) {
            void* object = nullptr;
            const tresult result = handler.queryInterface(iid.bytes, &object);
            return result == kResultOk ? object : nullptr;
        };
        // The query hands out a void pointer, so the cast is right only if it is cast to the very
        // interface that was asked for.
        auto* handler2 = static_cast<IComponentHandler2*>(answer(IComponentHandler2::iid));
        QVERIFY(handler2);
        QCOMPARE(handler2->setDirty(1), kNotImplemented);
        QCOMPARE(handler2->requestOpenEditor("editor"), kNotImplemented);
        QCOMPARE(handler2->startGroupEdit(), kNotImplemented);
        QCOMPARE(handler2->finishGroupEdit(), kNotImplemented);
        auto* progress = static_cast<IProgress*>(answer(IProgress::iid));
        QVERIFY(progress);
        IProgress::ID id = 0;
        QCOMPARE(progress->start(IProgress::UIBackgroundTask, nullptr, id), kNotImplemented);
        QCOMPARE(progress->finish(id), kNotImplemented);
        auto* busActivation = static_cast<IComponentHandlerBusActivation*>(answer(IComponentHandlerBusActivation::iid));
        QVERIFY(busActivation);
        QCOMPARE(busActivation->requestBusActivation(kAudio, kInput, 1, 1), kNotImplemented);
        auto* controller2 = static_cast<IEditController2*>(answer(IEditController2::iid));
        QVERIFY(controller2);
        QCOMPARE(controller2->openAboutBox(1), kNotImplemented);
        QVERIFY(answer(IVst3ToVst2Wrapper::iid));
        // Each is its own object, not the handler seen through another table.
        QVERIFY(static_cast<void*>(handler2) != static_cast<void*>(&handler));
        QVERIFY(!answer(IMidiMapping::iid));
        QVERIFY(!answer(IConnectionPoint::iid));
    }

    // Plug-ins ask the host for their messages and attribute lists; nothing else is made.
    void hostApplicationMakesMessages()
    {
        HostApplication host;
        String128 name{};
        QCOMPARE(host.getName(name), kResultOk);
        QCOMPARE(std::u16string(name), std::u16string(u"Cadenzio"));
        // createInstance takes the class id and the interface id as 16 raw chars that are not
        // const, so the constant ids are copied into local arrays. They are not terminated
        // strings.
        char messageId[16];
        char listId[16];
        char unknownId[16];
        std::memcpy(messageId, IMessage::iid.bytes, 16);
        std::memcpy(listId, IAttributeList::iid.bytes, 16);
        std::memcpy(unknownId, IComponentHandler::iid.bytes, 16);
        void* object = nullptr;
        QCOMPARE(host.createInstance(messageId, messageId, &object), kResultOk);
        auto* message = static_cast<IMessage*>(object);
        QVERIFY(message && message->getAttributes());
        // A created object comes with one reference that belongs to the caller, who has to release
        // it.
        message->release();
        QCOMPARE(host.createInstance(listId, listId, &object), kResultOk);
        QVERIFY(static_cast<IAttributeList*>(object)->setInt("x", 1) == kResultOk);
        static_cast<IAttributeList*>(object)->release();
        // The class is known but does not offer the requested interface, which gives kNoInterface.
        // An unknown class gives kResultFalse below.
        QCOMPARE(host.createInstance(messageId, listId, &object), kNoInterface);
        // Before this call the variable still held the address of the released list, so null here
        // proves that a failed call clears its output.
        QVERIFY(!object);
        QCOMPARE(host.createInstance(unknownId, unknownId, &object), kResultFalse);
        QVERIFY(!object);
    }

    // A component and its separate controller are connected, and what one sends the other
    // receives: the host makes the message the processor fills with its latency.
    void processorAndControllerExchangeMessages()
    {
        PluginSession session;
        const auto gain = makePlugin(session, "Test Gain");
        const auto controllerProbe = queryInterface<TestPlugins::ITestProbe>(gain->editController.get());
        QVERIFY(controllerProbe);
        // One message arrived at the controller, carrying the same 64 samples that latencyText()
        // shows for this plug-in.
        QCOMPARE(controllerProbe->probeRecord()->messages, 1);
        QCOMPARE(controllerProbe->probeRecord()->processorLatency, int64_t(64));
        QCOMPARE(probeOf(*gain)->connections, 1);
    }

    // What activateBus throws is caught and logged, and the set-up goes on; what the
    // plug-in throws while it is released is logged too.
    void survivesAThrowingPlugin()
    {
        PluginSession session;
        // Expected warnings must be announced before the call that emits them, and Qt Test fails
        // the test if an announced one does not come.
        QTest::ignoreMessage(QtWarningMsg, "std::runtime_error exception in activateBus: activateBus refused");
        QTest::ignoreMessage(QtWarningMsg, "Unknown exception from activateBus");
        auto thrower = makePlugin(session, "Test Thrower");
        QVERIFY(thrower->audioClient);
        QVERIFY(thrower->isActive());
        // Both buses were tried: the exception from the first did not keep the second from being
        // activated.
        QCOMPARE(probeOf(*thrower)->busActivationCount, 2);
        // One line per bus, the same line twice: the log folds them.
        const QStringList log = session.log();
        QCOMPARE(log.size(), 1);
        QVERIFY(QRegularExpression("^ERROR: Catched exception at \\d+ fxchain \\(repeated 2 times\\)$")
                    .match(log.first())
                    .hasMatch());
        // Destroyed while the session is alive, so that the log can still be read afterwards. The
        // next check expects the new line alone: lines already read are not returned again.
        thrower.reset(); // its terminate throws
        QCOMPARE(session.log(), QStringList{"ERROR: Oups, something went wrong with this plugin: Test Thrower"});
    }

    void instancesWithoutModuleOrClass_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasModule");
        QTest::addColumn<QString>("error");
        // A blacklisted plug-in is skipped with a Qt warning only. It leaves no log entry and does
        // not raise the load error flag.
        QTest::newRow("blacklisted") << "Moss Equalizer Pro" << false << "";
        QTest::newRow("not catalogued") << "Nowhere" << false << "ERROR: Plugin  not found! Plugin name: [Nowhere]";
        // The path depends on the session's folder, so the test replaces %1 when it runs.
        QTest::newRow("module missing") << "No Module" << false
                                        << "ERROR: Plugin has no module or was not found! Plugin name: [No Module] "
                                           "Path: [%1]";
        // The module loads but has no such class. Active is therefore true while isActive() is
        // false, as there is no audio client, and nothing is logged.
        QTest::newRow("class missing") << "Other Name" << true << "";
    }
    void instancesWithoutModuleOrClass()
    {
        QFETCH(QString, name);
        QFETCH(bool, hasModule);
        QFETCH(QString, error);
        PluginSession session;
        if (name.startsWith("Moss"))
            QTest::ignoreMessage(QtWarningMsg, "Skipping blacklisted plugin Moss Equalizer Pro");
        const auto plugin = makePlugin(session, name);
        QCOMPARE(bool(plugin->module), hasModule);
        QCOMPARE(plugin->Active, hasModule);
        QVERIFY(!plugin->audioClient);
        QVERIFY(!plugin->isActive());
        // Switching on must not change an instance that has no module: Active stays false there.
        plugin->setActive(true);
        QCOMPARE(plugin->Active, hasModule);
        const QStringList log = session.log();
        error.replace("%1", session.path("Missing.vst3"));
        QCOMPARE(log, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(session.window->pluginLoadErrorFlag, !error.isEmpty());
        QVERIFY(plugin->latencyText().isEmpty());
    }

    // Instances of one module share it; the last one to go unloads it.
    void sharesItsModuleWithTheOtherInstances()
    {
        PluginSession session;
        // Without this check a bundle left loaded by something else would go unnoticed until the
        // last line of the test.
        QVERIFY(!isBundleLoaded("CadenzioTone"));
        auto first = makePlugin(session, "Test Tone");
        auto second = makePlugin(session, "Test Tone");
        QCOMPARE(first->module, second->module);
        QTest::ignoreMessage(QtWarningMsg, "PluginFx::~PluginFx - Skipping module.reset(), still 2 references alive");
        first.reset();
        QVERIFY(isBundleLoaded("CadenzioTone"));
        // The remaining instance must still run its code after the first has gone, which fails if
        // the module was unloaded too early.
        QVERIFY(processOnce(*second));
        second.reset();
        QVERIFY(!isBundleLoaded("CadenzioTone"));
    }

    void keepsProcessingStatistics()
    {
        PluginSession session;
        // The percentages below are shares of this block length of 10 ms.
        session.window->songInfo.blockSeconds = 0.01;
        const auto gain = makePlugin(session, "Test Gain");
        // Times are added in nanoseconds and kept in seconds: 1000000 and 3000000 become 0.001 and
        // 0.003, with a mean of 0.002 and a maximum of 0.003.
        gain->addProcessTime(1000000);
        gain->addProcessTime(3000000);
        QCOMPARE(gain->processCallCount.load(), 2);
        QCOMPARE(gain->meanProcessTime.load(), 0.002f);
        QCOMPARE(gain->maxProcessTime.load(), 0.003f);
        QVERIFY(qAbs(gain->processTimeVariance.load() - 5e-7f) < 1e-11f);
        // 0.003 s of a 0.01 s block is 30 percent, and the mean of 0.002 s is 20 percent. Float
        // storage calls for a tolerance.
        QVERIFY(qAbs(gain->maxCpuPercent() - 30.0) < 1e-4);
        QVERIFY(qAbs(gain->meanCpuPercent() - 20.0) < 1e-4);
        // The root of 5e-7 is about 0.000707 s, which is 7.07 percent of the block, or the root of
        // 50.
        QVERIFY(qAbs(gain->cpuStdDevPercent() - std::sqrt(50.0)) < 1e-3);
        gain->resetProcessTimeStats();
        QCOMPARE(gain->processCallCount.load(), 0);
        QCOMPARE(gain->maxProcessTime.load(), 0.0f);
        QCOMPARE(gain->meanCpuPercent(), 0.0);
        // No spread of the calls before the reset stays beside a count of 0.
        QCOMPARE(gain->meanProcessTime.load(), 0.0f);
        QCOMPARE(gain->cpuStdDevPercent(), 0.0);
    }

    void allocatesItsOwnBuffers()
    {
        PluginSession session;
        const auto gain = makePlugin(session, "Test Gain");
        gain->allocateBuffers(1, 6, 128);
        QCOMPARE(gain->inputChannels, 1);
        QCOMPARE(gain->outputChannels, 6);
        // One input channel still gets a pair of buffers, while inputChannels keeps the 1 that was
        // asked for.
        QCOMPARE(gain->ownBuffers.numInputs, 2);
        QCOMPARE(gain->ownBuffers.numOutputs, 6);
        QCOMPARE(gain->ownBuffers.numSamples, 128);
        // Touches the last sample of the last channel, so a memory checker would report an
        // allocation that is too small.
        gain->ownBuffers.outputs[5][127] = 1.0f;
        // A block size of 0 frees the buffers: no channels are left and the pointer is null.
        gain->allocateBuffers(2, 2, 0);
        QCOMPARE(gain->ownBuffers.numInputs, 0);
        QVERIFY(!gain->ownBuffers.inputs);
    }

    // A driver of another block size and rate: every chain and its plug-ins follow it, and
    // the song's block timing with them.
    void aNewDriverFormatReachesChainsAndPlugins()
    {
        PluginSession session;
        WindowTarno2& window = *session.window;
        auto* chain = new FxChain(session.context(), &session.catalogue());
        // The restart reaches chains through this list, so the chain has to be in it beforehand.
        window.songChains.push_back(chain);
        PluginFx* gain = chain->addPlugin("Test Gain", false, true);
        TestPlugins::ProbeRecord* probe =
            VST3::queryInterface<TestPlugins::ITestProbe>(gain->component.get())->probeRecord();

        // The format must be set before the restart, which loads the driver and reads it. Rate and
        // block size both differ from the session's 48000 and 256, so stale values would show.
        setNullDriverFormat({96000.0, 128, 2, 2});
        window.asioDeviceManager.currentDriverName = "Null";
        window.restartAsioDriver();
        QVERIFY(window.asioDeviceManager.isDriverLoaded());
        QCOMPARE(probe->lastSetup.maxSamplesPerBlock, 128);
        QCOMPARE(probe->lastSetup.sampleRate, 96000.0);
        QCOMPARE(gain->ownBuffers.numSamples, 128);
        QCOMPARE(gain->ownBuffers.numInputs, 4);
        for (const AudioBuffer* buffers : {&chain->processBuffers, &chain->outputBuffers, &chain->receiveBuffers})
            QCOMPARE(buffers->numSamples, 128);
        QCOMPARE(chain->processBuffers.numChannels, 2);
        QCOMPARE(window.chainsBlockSize.load(), 128);
        // 128 samples at 96000 Hz last 0.00133 s, and at 120 beats a minute, two a second, that
        // makes about 0.00267 beats.
        QCOMPARE(session.song()->beatsPerBlock, 128 * 120.0 / (60.0 * 96000.0));
        window.asioDeviceManager.stopDriver();
        // The format is not part of the session, so it is put back for the tests that follow,
        // after the driver has been stopped.
        setNullDriverFormat({});
    }

    // One panic step: note-offs on every channel for the notes from the counter down, to
    // the active plug-ins of the active chains only.
    void midiPanicStep_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<bool>("chainActive");
        QTest::addColumn<bool>("pluginActive");
        QTest::addColumn<QList<int>>("notes");
        // A step covers three notes, the count passed to sendMidiPanicStep: 127, 126 and 125.
        QTest::newRow("from the top") << 127 << true << true << QList<int>{127, 126, 125};
        // The step ends early at note 0 instead of going on to negative pitches.
        QTest::newRow("down to note 0") << 1 << true << true << QList<int>{1, 0};
        QTest::newRow("idle counter") << -1 << true << true << QList<int>{};
        QTest::newRow("inactive chain") << 127 << false << true << QList<int>{};
        QTest::newRow("inactive plug-in") << 127 << true << false << QList<int>{};
    }
    void midiPanicStep()
    {
        QFETCH(int, counter);
        QFETCH(bool, chainActive);
        QFETCH(bool, pluginActive);
        QFETCH(QList<int>, notes);
        PluginSession session;
        auto* chain = new FxChain(session.context(), &session.catalogue());
        session.window->songChains.push_back(chain);
        PluginFx* tone = chain->addPlugin("Test Tone", false, pluginActive);
        tone->allocateBuffers(tone->inputChannels, tone->outputChannels, 256);
        chain->Active = chainActive;
        session.song()->midiPanicCounter = counter;

        {
            // The lock covers the panic step alone; the scope ends it before the block is
            // processed.
            const QMutexLocker engineBlock(&engineMutex); // held as the engine block holds it
            sendMidiPanicStep(session.window->songChains, session.song()->midiPanicCounter, 3);
        }
        // Runs for the inactive rows as well: had any event been queued for the plug-in, this
        // block would deliver it to the probe.
        QVERIFY(processOnce(*tone));
        const TestPlugins::ProbeRecord* probe =
            VST3::queryInterface<TestPlugins::ITestProbe>(tone->component.get())->probeRecord();
        QList<int> pitches;
        for (int i = 0; i < probe->eventCount; ++i) {
            const Event& event = probe->events[i];
            QCOMPARE(event.type, uint16_t(Event::kNoteOffEvent));
            // The events come grouped by note, 16 in a row for channels 0 to 15, so the index
            // modulo 16 is the channel.
            QCOMPARE(event.noteOff.channel, int16_t(i % 16));
            // Taking channel 0 alone lists each note once, in the order sent.
            if (event.noteOff.channel == 0)
                pitches << event.noteOff.pitch;
        }
        // Three notes make 3 * 16 = 48 events, two make 32 and an empty list none.
        QCOMPARE(probe->eventCount, int(notes.size()) * 16);
        QCOMPARE(pitches, notes);
    }

    // Parameter values that differ from their defaults are copied, and the component state
    // unless the catalogue restores the plug-in by its parameters only.
    void copiesParametersAndState_data()
    {
        QTest::addColumn<int>("stateMode");
        QTest::addColumn<double>("gain");
        // Mode 1 copies the state, so the copy's processor has the source's 0.9. Mode 2 leaves the
        // state out and the processor stays at its default of 0.5.
        QTest::newRow("with the state") << 1 << 0.9;
        QTest::newRow("parameters only") << 2 << 0.5;
    }
    void copiesParametersAndState()
    {
        QFETCH(int, stateMode);
        QFETCH(double, gain);
        PluginSession session;
        session.catalogue().stateExceptions = {{"Test Gain", stateMode}};
        const auto source = makePlugin(session, "Test Gain");
        const auto copy = makePlugin(session, "Test Gain");
        // Set on the controller directly, so nothing is queued for the source's processor. The
        // copy has to find the difference from the default by reading the controller.
        source->editController->setParamNormalized(1, 0.25);
        ParamValue state = 0.9;
        Hosting::MemoryStream stream(reinterpret_cast<const char*>(&state), sizeof state);
        // Changes only the source's processor. Its controller still has 0.5 for parameter 0, which
        // tells a copied state from a copied parameter.
        source->component->setState(&stream);
        QVERIFY(copy->copyParametersFrom(source.get()));
        QCOMPARE(copy->getParamNormalized(1), 0.25);
        // The source's controller never heard of the 0.9, so parameter 0 is at its default and is
        // not copied, in either mode.
        QCOMPARE(copy->getParamNormalized(0), 0.5);
        QCOMPARE(componentGain(*copy), gain);
        QVERIFY(processOnce(*copy));
        QCOMPARE(probeOf(*copy)->pointCount, 1); // only the changed parameter went to the processor
        QVERIFY(!copy->copyParametersFrom(nullptr));
    }

    void copiesAnInstanceOfADuplicatedChain()
    {
        PluginSession session;
        FxChain own(session.context(), &session.catalogue());
        FxChain other(session.context(), &session.catalogue());
        own.Name = "Own";
        other.Name = "Other";
        PluginFx* copy = own.addPlugin("Test Gain", false, true);
        const auto source = makePlugin(session, "Test Gain");
        // Names and chains are parallel lists: an entry has the same index in both, and copying
        // must drop it from both.
        source->sidechainNames = {"Own", "Other"};
        source->sidechainChains = {&own, &other};
        source->alwaysOnTop = true;
        source->Active = false;
        QVERIFY(copy->copyFrom(source.get()));
        // The entry for the chain that holds the copy is left out, so the copy does not take its
        // own chain as sidechain source. The other one stays.
        QCOMPARE(copy->sidechainNames, std::vector<QString>{"Other"});
        QCOMPARE(copy->sidechainChains, std::vector<FxChain*>{&other});
        QVERIFY(copy->alwaysOnTop);
        // The copy was added as active, so this shows that the source's state replaces it.
        QVERIFY(!copy->Active);
        QVERIFY(!copy->copyFrom(nullptr));
    }

    // Paths never count from the current folder, so loading leaves it as it is.
    void leavesTheWorkingFolderAlone()
    {
        PluginSession session;
        const QString before = QDir::currentPath();
        const auto tone = makePlugin(session, "Test Tone");
        QVERIFY(tone);
        QCOMPARE(QDir::currentPath(), before);
    }
};

// The class uses Q_OBJECT in a .cpp file, so the moc output is included below, after the class
// definition it needs. Without it the meta-object code would be missing at link time.
CADENZIO_TEST_MAIN(TestPluginFx)
#include "tst_pluginfx.moc"
