#include "engine/audioclient.h"
#include "engine/editorplatform.h"
#include "engine/editorwindow.h"
#include "engine/pluginfx.h"
#include "platform/vst3/memorystream.h"

#include "pluginfixtures.h"
#include "stderrcapture.h"
#include "testmain.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace VST3;

// The host against plug-ins it did not build: real bundles made by others' tool-chains
// (the VST 3 SDK's samples, DPF examples), kept beside the project. Each is scanned into
// the catalogue, set up at 48000 Hz and 256 frames, fed audio (and notes where it takes
// them), given a parameter, saved and restored, and closed.

namespace {

// The folder beside the project, unless the environment names another (the suite checks
// what happens when it is missing).
const QString thirdPartyFolder =
    qEnvironmentVariable("CADENZIO_THIRD_PARTY_PLUGINS", QStringLiteral(CADENZIO_THIRD_PARTY_PLUGINS));
constexpr int32_t frames = 256;

// A session whose catalogue holds what the scan of the folder found.
struct ThirdPartySession : PluginSession {
    ThirdPartySession()
    {
        catalogue().pluginFolders = {thirdPartyFolder};
        catalogue().scan(false, false, nullptr);
    }
    std::unique_ptr<PluginFx> plugin(const QString& name)
    {
        return std::make_unique<PluginFx>(context(), &catalogue(), name);
    }
};

void fillInputs(PluginFx& plugin, const std::function<float(int32_t channel, int32_t frame)>& sample)
{
    const Hosting::Buffers& buffers = plugin.ownBuffers;
    for (int32_t c = 0; c < buffers.numInputs; ++c) {
        for (int32_t i = 0; i < buffers.numSamples; ++i)
            buffers.inputs[c][i] = sample(c, i);
    }
}

float sine(int32_t block, int32_t frame)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * (block * frames + frame) / 48000.0));
}

// The loudest output sample; infinity when any is not finite.
float loudestOutput(const PluginFx& plugin)
{
    float loudest = 0.0f;
    const Hosting::Buffers& buffers = plugin.ownBuffers;
    for (int32_t c = 0; c < std::min(buffers.numOutputs, plugin.outputChannels); ++c) {
        for (int32_t i = 0; i < buffers.numSamples; ++i) {
            const float sample = buffers.outputs[c][i];
            loudest = std::isfinite(sample) ? std::max(loudest, std::abs(sample)) : INFINITY;
        }
    }
    return loudest;
}

Hosting::MidiClientEvent note(uint8_t type, uint8_t pitch, uint8_t velocity, int64_t offset)
{
    return {type, 0, pitch, velocity, offset};
}

// Runs blocks of a sine (and a note in the first block where the plug-in takes events);
// the loudest output sample of them all.
float runBlocks(PluginFx& plugin, int32_t count)
{
    float loudest = 0.0f;
    for (int32_t block = 0; block < count; ++block) {
        fillInputs(plugin, [block](int32_t, int32_t frame) { return sine(block, frame); });
        if (plugin.hasEventInput && block == 0) {
            plugin.audioClient->onEvent(note(Hosting::MidiClientEvent::NoteOn, 60, 100, 0), 0);
            plugin.audioClient->onEvent(note(Hosting::MidiClientEvent::NoteOff, 60, 0, 128), 0);
        }
        if (!plugin.audioClient->process(plugin.ownBuffers, block * frames))
            return -1.0f;
        plugin.audioClient->outputEventList.clear();
        loudest = std::max(loudest, loudestOutput(plugin));
    }
    return loudest;
}

// The first parameter a user would move (automatable; not read-only, hidden, bypass or
// program change) and two values it can take: a step for stepped ones.
struct UserParameter {
    int32_t id = -1;
    double first = 0.3;
    double second = 0.7;
};

UserParameter firstUserParameter(PluginFx& plugin)
{
    IEditController* controller = plugin.editController.get();
    const int32_t unwanted = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden | ParameterInfo::kIsBypass
                             | ParameterInfo::kIsProgramChange;
    for (int32_t index = 0; controller && index < controller->getParameterCount(); ++index) {
        ParameterInfo info{};
        if (controller->getParameterInfo(index, info) != kResultOk || !(info.flags & ParameterInfo::kCanAutomate)
            || (info.flags & unwanted))
            continue;
        if (info.stepCount > 0)
            return {static_cast<int32_t>(info.id), 1.0 / info.stepCount, 0.0};
        return {static_cast<int32_t>(info.id)};
    }
    return {};
}

struct SavedState {
    Hosting::MemoryStream component;
    Hosting::MemoryStream controller;
};

void save(PluginFx& plugin, SavedState& state)
{
    QCOMPARE(plugin.component->getState(&state.component), kResultOk);
    plugin.editController->getState(&state.controller);
}

// As a song is read back: the component's state, then the controller learns it and its own.
void restore(PluginFx& plugin, SavedState& state)
{
    state.component.seek(0, kIBSeekSet, nullptr);
    QCOMPARE(plugin.component->setState(&state.component), kResultOk);
    state.component.seek(0, kIBSeekSet, nullptr);
    plugin.editController->setComponentState(&state.component);
    state.controller.seek(0, kIBSeekSet, nullptr);
    plugin.editController->setState(&state.controller);
}

} // namespace

class TestThirdPartyPlugins : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A continuous-integration machine must have the plug-ins: there a missing folder fails
    // instead of skipping everything unseen. A user's machine skips, and says so.
    void initTestCase()
    {
        if (QFileInfo(thirdPartyFolder).isDir())
            return;
        const QString missing = "No third-party plug-ins to test against: " + thirdPartyFolder + " is not there";
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(qPrintable(missing + " (CI=true: the continuous integration must test them)"));
        QSKIP(qPrintable(missing));
    }
    void cleanup()
    {
        EditorHost::Platform::instance().releaseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Classes that name no vendor of their own (the SDK's samples) show their factory's.
    void theCatalogueListsEveryClassWithAVendor()
    {
        ThirdPartySession session;
        QStringList names;
        for (const PluginRecord* record : session.catalogue().records) {
            names.append(record->name);
            QVERIFY2(!record->vendor.isEmpty(), qPrintable(record->name));
        }
        names.sort();
        QCOMPARE(names, QStringList({"ADelay", "AGain SideChain VST3", "AGain VST3", "MidiThrough", "Parameters"}));
        QCOMPARE(session.catalogue().findByName("AGain VST3", 0)->vendor, QString("Steinberg Media Technologies"));
        QCOMPARE(session.catalogue().findByName("Parameters", 0)->vendor, QString("DISTRHO"));
        QStringList vendors;
        session.catalogue().collectDistinct(1, vendors);
        QCOMPARE(vendors, QStringList({"DISTRHO", "Steinberg Media Technologies"}));
    }

    void everyPlugInGoesThroughItsLife_data()
    {
        QTest::addColumn<QString>("name");
        ThirdPartySession session;
        for (const PluginRecord* record : session.catalogue().records)
            QTest::newRow(qPrintable(record->name)) << record->name;
    }
    void everyPlugInGoesThroughItsLife()
    {
        QFETCH(QString, name);
        ThirdPartySession session;
        StderrCapture errors;
        auto plugin = session.plugin(name);
        QVERIFY(plugin->isActive());
        QVERIFY(plugin->editController);
        QCOMPARE(plugin->audioClient->sampleRate, 48000.0);
        QCOMPARE(plugin->ownBuffers.numSamples, frames);

        const float loudest = runBlocks(*plugin, 20);
        QVERIFY2(loudest >= 0.0f && loudest <= 4.0f, qPrintable(QString::number(loudest)));

        const UserParameter parameter = firstUserParameter(*plugin);
        const bool hasParameter = parameter.id >= 0;
        if (hasParameter) {
            QVERIFY(plugin->setParameterNormalized(parameter.id, parameter.first));
            QVERIFY(runBlocks(*plugin, 2) >= 0.0f);
            QVERIFY(std::abs(plugin->getParamNormalized(parameter.id) - parameter.first) < 0.01);
        }
        // Saved, moved and restored: the saved value comes back. (Without a parameter there
        // is nothing to see come back; DPF's MidiThrough even refuses its own one-byte state.)
        if (hasParameter) {
            SavedState state;
            save(*plugin, state);
            plugin->setParameterNormalized(parameter.id, parameter.second);
            QVERIFY(runBlocks(*plugin, 2) >= 0.0f);
            restore(*plugin, state);
            QVERIFY(std::abs(plugin->getParamNormalized(parameter.id) - parameter.first) < 0.01);
        }
        const float afterRestore = runBlocks(*plugin, 4);
        QVERIFY(afterRestore >= 0.0f && afterRestore <= 4.0f);

        plugin.reset();
        QVERIFY2(session.log().isEmpty(), qPrintable(session.log().join('\n')));
        // Plug-ins that assert or find the host at fault say so on standard error.
        for (const QString& line : errors.finish()) {
            QVERIFY2(!line.contains("assert", Qt::CaseInsensitive) && !line.contains("warning", Qt::CaseInsensitive),
                     qPrintable(line));
        }
    }

    void againScalesByItsGain()
    {
        ThirdPartySession session;
        const auto plugin = session.plugin("AGain VST3");
        QCOMPARE(plugin->findParameterId("Gain"), 0);
        QVERIFY(plugin->setParameterNormalized(0, 0.25));
        fillInputs(*plugin, [](int32_t channel, int32_t frame) { return channel == 0 ? 0.5f : -0.25f + frame * 0.0f; });
        QVERIFY(plugin->audioClient->process(plugin->ownBuffers, 0));
        QCOMPARE(plugin->ownBuffers.outputs[0][100], 0.125f);
        QCOMPARE(plugin->ownBuffers.outputs[1][100], -0.0625f);
    }

    // The sample's processor tells its controller when it is switched on and off; the
    // controller says on standard error what it received.
    void againsControllerHearsItsProcessor()
    {
        ThirdPartySession session;
        StderrCapture errors;
        auto plugin = session.plugin("AGain VST3");
        plugin.reset();
        const QStringList lines = errors.finish();
        QVERIFY2(lines.contains("[AGainController] received: AGain::setActive (true)"), qPrintable(lines.join('\n')));
        QVERIFY(lines.contains("[AGainController] received: AGain::setActive (false)"));
    }

    void adelayDelaysByItsDelay()
    {
        ThirdPartySession session;
        const auto plugin = session.plugin("ADelay");
        QVERIFY(plugin->setParameterNormalized(100, 1.0 / 64.0));
        std::vector<float> left;
        for (int32_t block = 0; block < 4; ++block) {
            fillInputs(*plugin, [block](int32_t, int32_t frame) { return block == 0 && frame == 0 ? 1.0f : 0.0f; });
            QVERIFY(plugin->audioClient->process(plugin->ownBuffers, block * frames));
            left.insert(left.end(), plugin->ownBuffers.outputs[0], plugin->ownBuffers.outputs[0] + frames);
        }
        const auto peak = std::max_element(left.begin(), left.end());
        QCOMPARE(peak - left.begin(), 750);
        QCOMPARE(*peak, 1.0f);
    }

    // An effect without event buses hears its audio arrangement, not "no buses": both of
    // its channels pass.
    void parametersPassesBothChannels()
    {
        ThirdPartySession session;
        const auto plugin = session.plugin("Parameters");
        for (int32_t block = 0; block < 3; ++block) {
            fillInputs(*plugin, [block](int32_t channel, int32_t frame) {
                return channel == 0 ? sine(block, frame) : -sine(block, frame) / 2;
            });
            QVERIFY(plugin->audioClient->process(plugin->ownBuffers, block * frames));
            for (int32_t c = 0; c < 2; ++c) {
                for (int32_t i = 0; i < frames; ++i)
                    QCOMPARE(plugin->ownBuffers.outputs[c][i], plugin->ownBuffers.inputs[c][i]);
            }
        }
    }

    void midiThroughPassesNotes()
    {
        ThirdPartySession session;
        const auto plugin = session.plugin("MidiThrough");
        QVERIFY(plugin->hasEventInput);
        plugin->audioClient->onEvent(note(Hosting::MidiClientEvent::NoteOn, 64, 100, 10), 0);
        plugin->audioClient->onEvent(note(Hosting::MidiClientEvent::NoteOff, 64, 0, 200), 0);
        QVERIFY(plugin->audioClient->process(plugin->ownBuffers, 0));
        Hosting::EventList& out = plugin->audioClient->outputEventList;
        QCOMPARE(out.getEventCount(), 2);
        Event on{};
        Event off{};
        out.getEvent(0, on);
        out.getEvent(1, off);
        QCOMPARE(on.type, uint16_t(Event::kNoteOnEvent));
        QCOMPARE(on.sampleOffset, 10);
        QCOMPARE(on.noteOn.pitch, int16_t(64));
        QCOMPARE(on.noteOn.velocity * 127.0f, 100.0f);
        QCOMPARE(off.type, uint16_t(Event::kNoteOffEvent));
        QCOMPARE(off.sampleOffset, 200);
        QCOMPARE(off.noteOff.pitch, int16_t(64));
    }

    // Plug-ins with a view open their editor in our window; those without offer none.
    void editorsOpenWhereThereIsAView_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasView");
        QTest::addColumn<QString>("title");
        QTest::newRow("Parameters") << "Parameters" << true << "Parameters - Audio: 2 IN, 2 OUT - 0 sample (0.00 ms)";
        QTest::newRow("AGain VST3") << "AGain VST3" << false << "";
        QTest::newRow("ADelay") << "ADelay" << false << "";
    }
    void editorsOpenWhereThereIsAView()
    {
        QFETCH(QString, name);
        QFETCH(bool, hasView);
        QFETCH(QString, title);
        ThirdPartySession session;
        auto plugin = session.plugin(name);
        plugin->showEditor();
        QCOMPARE(plugin->editorOpen, hasView);
        QCOMPARE(bool(plugin->editorWindow), hasView);
        if (hasView) {
            QVERIFY(QTest::qWaitForWindowExposed(plugin->editorWindow->widget()));
            QCOMPARE(plugin->editorWindow->widget()->windowTitle(), title);
            QVERIFY(!plugin->editorWindow->getContentSize().isEmpty());
            QVERIFY(plugin->editorWindow->widget()->close());
            QVERIFY(!plugin->editorWindow);
        }
        plugin.reset();
        QVERIFY2(session.log().isEmpty(), qPrintable(session.log().join('\n')));
    }
};

CADENZIO_TEST_MAIN(TestThirdPartyPlugins)
#include "tst_thirdpartyplugins.moc"
