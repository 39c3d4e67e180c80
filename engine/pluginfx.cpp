/*
 * Hosts one VST3 plug-in: finds its module through the catalogue, creates the component and
 * controller, arranges buses and buffers, and takes it all down in reverse dependence. Parameter
 * changes go both to the controller and to the audio client that feeds the component. Active,
 * beingSetUp and the channel buffers are shared with audio processing, so they change under
 * engineMutex once the instance is in use, while slow plug-in calls run outside it. Calls into
 * foreign code go through guards where a throw must not stop the rest. Timing statistics are
 * relaxed atomics, kept apart from that lock.
 */
#include "engine/pluginfx.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/componenthandler.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/hostapplication.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginguard.h"
#include "engine/pluginrecycling.h"
#include "engine/plugintext.h"
#include "model/enginelocks.h"
#include "model/enginemode.h"
#include "model/song.h"
#include "platform/vst3/memorystream.h"
#include "platform/vst3/uidtext.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace VST3;

namespace {

// Input buses of these exact names take a sidechain signal.
bool isSidechainBusName(const String128 name)
{
    // The match is exact and case-sensitive: "Aux #1" counts, "Aux #2" or "sidechain" does not.
    const QString text = pluginText(name);
    return text == QLatin1String("Sidechain") || text == QLatin1String("Aux") || text == QLatin1String("Aux #1");
}

// Runs one step of releasing a plug-in; what it throws is logged and the release goes on.
template <typename Step>
void releaseStep(const QString& name, Step&& step)
{
    // Catching each step by itself means a throw from one reference does not keep the later ones
    // from being released, and nothing escapes into the destructor that runs them.
    try {
        std::forward<Step>(step)();
    } catch (...) {
        logMessage(QStringLiteral("Oups, something went wrong with this plugin: %1").arg(name), true);
    }
}

} // namespace

// Every early return leaves an object without module, component or audio client. Such an object
// can still be held and queried: isActive() is false and the parameter methods fall back to their
// empty results.
PluginFx::PluginFx(EngineContext* engineContext, PluginCatalogue* pluginCatalogue, const QString& name)
    : catalogue(pluginCatalogue)
    , context(engineContext)
    , song(engineContext ? &engineContext->songInfo : nullptr)
    , Name(name)
{
    if (isBlacklistedPlugin(name)) {
        qWarning("Skipping blacklisted plugin %s", qPrintable(name));
        return;
    }
    if (catalogue)
        Path = catalogue->findActivePath(name, sidechainState);
    if (Path.isEmpty()) {
        qDebug("Plugin not found! %s", qPrintable(name));
        reportLoadError(QStringLiteral("Plugin  not found! Plugin name: [") + name + QStringLiteral("]"));
        return;
    }
    // Reached only with a path, so an instance that was blacklisted or not found gets no new ID
    // here.
    ID = QString::fromStdString(makeUniqueId());
    std::string error;
    // A module that cannot be loaded shows up as a null pointer and takes the error branch below.
    guardPluginCall(__LINE__, "fxchain", "VST3::Hosting::Module::create",
                    [&] { module = Hosting::Module::create(Path.toStdString(), error); });
    if (module) {
        loadClass();
        // Set even when loadClass() found no matching class. That case stays silent because
        // isActive() also asks for an audio client, which only a completed setup() creates.
        Active = true;
    } else {
        qDebug("Plugin has no module or was not found! Plugin name: [%s] Path: [%s]", qPrintable(name),
               qPrintable(Path));
        reportLoadError(QStringLiteral("Plugin has no module or was not found! Plugin name: [") + name
                        + QStringLiteral("] Path: [") + Path + QStringLiteral("]"));
    }
}

// Creates the audio processor class of this name from the module and sets it up.
void PluginFx::loadClass()
{
    // Comes before any class is created, since a plug-in may ask for its host context as soon as
    // it is initialized.
    useHostApplicationAsPluginContext();
    for (const Hosting::ClassInfo& info : module->getFactory().classInfos()) {
        // Category and name must both match: a module can hold several processors, and it also
        // lists classes such as edit controllers. The first match wins.
        if (info.category != kVstAudioEffectClass || QString::fromStdString(info.name) != Name)
            continue;
        plugProvider.reset();
        guardPluginCall(__LINE__, "fxchain", "PlugProvider", [&] {
            plugProvider = std::make_shared<Hosting::PlugProvider>(module->getFactory(), info, true);
        });
        CID = QString::fromStdString(classIdText(info.ID.bytes));
        break;
    }
    // Null when no class matched or the provider could not be built; everything after this needs
    // it.
    if (!plugProvider)
        return;
    // Beyond the guard of each bus: a plug-in that throws anywhere else in its set-up
    // stays in its chain and is never processed. The instance is in no chain yet, so the
    // block cannot reach it: its set-up, which takes a plug-in milliseconds, runs outside
    // engineMutex and the playing song goes on.
    bool sidechainFound = false;
    guardPluginCall(__LINE__, "fxchain", "setup", [&] { setup(Name, *plugProvider, sidechainFound); });
    // Runs after the setup guard, so it also gets a result when the plug-in failed halfway: the
    // flag then holds what the buses visited so far showed.
    learnSidechainState(sidechainFound);
    guardPluginCall(__LINE__, "fxchain", "getProcessContextRequirements", [&] {
        if (const IPtr<IProcessContextRequirements> requirements =
                queryInterface<IProcessContextRequirements>(component.get()))
            requirements->getProcessContextRequirements();
    });
    guardPluginCall(__LINE__, "fxchain", "findProgramChangeParameter", [&] { findProgramChangeParameter(); });
}

// The order matters: the component must exist before its buses are arranged, and the controller
// gets its handler before the audio client is created. Without a component it returns false with
// no audio client, which keeps the plug-in out of processing. sidechainFound is only ever raised
// here, so the caller starts it at false.
bool PluginFx::setup(const QString& name, Hosting::PlugProvider& provider, bool& sidechainFound)
{
    editController = provider.getController();
    component = provider.getComponent();
    if (!component)
        return false;
    // True when the component object is also its own edit controller, as opposed to a plug-in with
    // two separate objects.
    singleComponent = static_cast<bool>(queryInterface<IEditController>(component.get()));
    SpeakerArrangement wanted[2] = {kSpeakerArrStereo, kSpeakerArrStereo};
    setupBuses(kAudio, wanted, sidechainFound);
    setupBuses(kEvent, wanted, sidechainFound);
    componentHandler = std::make_unique<ComponentHandler>(this);
    if (editController)
        editController->setComponentHandler(componentHandler.get());
    const IPtr<IMidiMapping> midiMapping = queryInterface<IMidiMapping>(editController.get());
    audioClient = AudioClient::create(name, component.get(), midiMapping.get());
    double sampleRate = 0.0;
    int32_t blockSize = 0;
    {
        // A driver change writes the format under the lock.
        const QMutexLocker lock(&engineMutex);
        // Both values are copied in one locked section so that rate and block size belong to the
        // same format; the plug-in calls that use them then run without the lock.
        sampleRate = asioDriverState.sampleRate;
        blockSize = asioDriverState.blockSize;
    }
    audioClient->setSamplerate(sampleRate);
    audioClient->setBlockSize(blockSize);
    // The old position is kept before transportBeat restarts at 0.
    previousTransportBeat = transportBeat;
    audioClient->updateTransport(0.0, nullptr, true, true);
    transportBeat = 0.0;
    return true;
}

// Arranges and activates the buses of one media type. wanted: the input and output
// arrangements to ask for, updated from what the audio buses report.
void PluginFx::setupBuses(MediaType type, SpeakerArrangement wanted[2], bool& sidechainFound)
{
    const IPtr<IAudioProcessor> processor = queryInterface<IAudioProcessor>(component.get());
    // A negative count from a plug-in becomes 0; cast to size_t for the vectors below it would
    // otherwise ask for an enormous size.
    const int32_t counts[2] = {std::max(component->getBusCount(type, kInput), 0),
                               std::max(component->getBusCount(type, kOutput), 0)};
    // Arrangements are for audio buses only: a plug-in asked with the event-bus counts
    // takes them for its audio buses and switches channels off.
    tresult arranged = kResultFalse;
    if (type == kAudio && processor) {
        // Every bus is asked for the same arrangement. With 2 inputs and 1 output the plug-in
        // receives two stereo entries and one.
        std::vector<SpeakerArrangement> inputs(static_cast<size_t>(counts[kInput]), wanted[kInput]);
        std::vector<SpeakerArrangement> outputs(static_cast<size_t>(counts[kOutput]), wanted[kOutput]);
        arranged = processor->setBusArrangements(inputs.data(), counts[kInput], outputs.data(), counts[kOutput]);
    }
    if (type == kEvent && counts[kInput] > 0)
        hasEventInput = true;
    // Totals over all buses of a direction, including those left inactive: a stereo main input and
    // a mono sidechain give 3 input channels.
    int32_t channelSums[2] = {0, 0};
    for (BusDirection direction : {kInput, kOutput}) {
        for (int32_t index = 0; index < counts[direction]; ++index) {
            BusInfo info{};
            if (component->getBusInfo(type, direction, index, info) == kResultOk) {
                if (direction == kInput && isSidechainBusName(info.name))
                    sidechainFound = true;
                channelSums[direction] += info.channelCount;
                // Buses not marked as active by default are switched off explicitly instead of
                // being left as they are.
                const TBool activate = (info.flags & kDefaultActive) ? 1 : 0;
                guardPluginCall(__LINE__, "fxchain", "activateBus",
                                [&] { component->activateBus(type, direction, index, activate); });
            }
            // Starts from the wanted value, so a plug-in that reports failure without writing
            // anything leaves the request unchanged. When several buses report, the last one of a
            // direction decides.
            SpeakerArrangement arrangement = wanted[direction];
            if (type == kAudio && processor
                && (processor->getBusArrangement(direction, index, arrangement) == kResultOk || arranged != kResultOk))
                wanted[direction] = arrangement;
        }
    }
    // Only the audio pass allocates; the event pass would otherwise replace the buffers with ones
    // sized by event channels.
    if (type == kAudio)
        allocateBuffers(channelSums[kInput], channelSums[kOutput], asioDriverState.blockSize);
}

// The catalogue keeps whether the plug-in has a sidechain input, saved once it changes.
void PluginFx::learnSidechainState(bool sidechainFound)
{
    // The stored codes are 2 for a sidechain input and 1 for none. An unchanged code returns
    // early, which spares the catalogue a needless save.
    const int32_t learned = sidechainFound ? 2 : 1;
    if (sidechainState == learned || !context)
        return;
    context->setPluginSidechainState(Name, learned);
    if (sidechainFound)
        sidechainState = learned;
}

// Besides writing the log, raises a flag on the context so that code which did not create the
// plug-in can tell that a load failed.
void PluginFx::reportLoadError(const QString& text)
{
    qDebug("%s", qPrintable(text));
    logMessage(text, true);
    if (context)
        context->pluginLoadErrorFlag = true;
}

// First makes the instance unreachable, then dismantles it: the switch and the recycling pool are
// cleared under the lock, and the editor is closed while its controller still exists.
PluginFx::~PluginFx()
{
    {
        const QMutexLocker lock(&engineMutex);
        Active = false;
        removeFromRecyclingPool(this);
    }
    forgetKeptAlivePlugin(this);
    releaseEditor();
    releasePlugIn();
    if (module && module.use_count() > 1) {
        qWarning("PluginFx::~PluginFx - Skipping module.reset(), still %d references alive",
                 static_cast<int>(module.use_count()));
    }
    // Follows releasePlugIn() because the code of the released objects, destructors included,
    // lives in this module. If others still hold the module, only this instance's reference goes.
    module.reset();
    freeBuffers();
}

// The audio client goes first: it stops processing and deactivates the component, which
// must still be there for that.
void PluginFx::releasePlugIn()
{
    releaseStep(Name, [&] { audioClient.reset(); });
    // Cuts the way back to this object before the controller is released, since a plug-in may
    // still call its handler while it shuts down.
    if (componentHandler)
        componentHandler->plugin = nullptr;
    releaseStep(Name, [&] {
        if (editController)
            editController->setComponentHandler(nullptr);
    });
    releaseStep(Name, [&] { editController.reset(); });
    releaseStep(Name, [&] { component.reset(); });
    // The provider lets go after the controller and component references held here are dropped.
    releaseStep(Name, [&] {
        if (plugProvider)
            plugProvider->releasePlugIn();
    });
    plugProvider.reset();
    // Destroyed last, when the controller has been given a null handler and released, so that it
    // is not left with a pointer to a dead handler.
    componentHandler.reset();
}

bool PluginFx::isActive() const
{
    // Three conditions: switched on, fully set up, and not in the middle of a format or offline
    // change made by setUpOutsideTheLock().
    return Active && audioClient && !beingSetUp;
}

// Under the lock: the block reads the switch, and scripts switch it from their own thread.
void PluginFx::setActive(bool value)
{
    const QMutexLocker locker(&engineMutex);
    // Without a module the switch stays off whatever the caller asks.
    Active = value && module;
}

double PluginFx::getParamNormalized(ParamID id) const
{
    return editController ? editController->getParamNormalized(id) : 0.0;
}

// A normalized value lies in 0 ... 1 (a plain one that the controller maps outside it
// too): what lies beyond is held at the edge, and no number is no value.
bool PluginFx::setParameterNormalized(ParamID id, double value)
{
    // std::clamp would let NaN through, as its comparisons with the limits are both false, so it
    // is turned away first.
    if (std::isnan(value))
        return false;
    value = std::clamp(value, 0.0, 1.0);
    bool taken = false;
    // Controller and audio client are told separately because the controller only holds the
    // displayed value. Success means at least one took it: with an audio client the result is true
    // even if the controller refuses.
    if (editController)
        taken = editController->setParamNormalized(id, value) == kResultOk;
    if (audioClient) {
        audioClient->setParameter(id, value, 0);
        taken = true;
    }
    return taken;
}

// Unlike setParameterNormalized(), neither limits the value nor rejects NaN here, so the caller
// must pass 0 ... 1. The controller is told through the audio client instead of directly.
bool PluginFx::automateParameterRt(ParamID id, double value)
{
    if (!audioClient)
        return false;
    audioClient->setParameter(id, value, 0);
    audioClient->tellController(id, value);
    return true;
}

// Without a controller there is no scale to convert with, so the plain value is taken as already
// normalized: 0.4 stays 0.4 and 20 becomes 1.
bool PluginFx::setParameterPlain(ParamID id, double plainValue)
{
    const double normalized =
        editController ? editController->plainParamToNormalized(id, plainValue) : std::clamp(plainValue, 0.0, 1.0);
    return setParameterNormalized(id, normalized);
}

// Text that reads as a number is taken as the id without checking that such a parameter exists, so
// " 12 " gives 12 and a parameter titled "7" cannot be found by its title. Other text is compared
// with the titles, ignoring case but not surrounding spaces; the first match wins. -1 means not
// found, and ids above 2147483647 come back negative.
int32_t PluginFx::findParameterId(const QString& text) const
{
    bool isNumber = false;
    const int32_t number = text.trimmed().toInt(&isNumber);
    if (isNumber)
        return number;
    const int32_t count = editController ? editController->getParameterCount() : 0;
    for (int32_t index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (editController->getParameterInfo(index, info) == kResultOk
            && pluginText(info.title).compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<int32_t>(info.id);
    }
    return -1;
}

// Searches by id, since a parameter's id need not equal its index. An unknown id or a missing
// controller gives an empty string.
QString PluginFx::parameterTitle(ParamID id) const
{
    const int32_t count = editController ? editController->getParameterCount() : 0;
    for (int32_t index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (editController->getParameterInfo(index, info) == kResultOk && info.id == id)
            return pluginText(info.title);
    }
    return {};
}

// Takes the first parameter flagged for program changes. The id is reset to -1 beforehand, so
// after a false result only the id tells that there is none: step count and title keep their
// earlier values.
bool PluginFx::findProgramChangeParameter()
{
    programChangeParamId = -1;
    const int32_t count = editController ? editController->getParameterCount() : 0;
    for (int32_t index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (editController->getParameterInfo(index, info) == kResultOk
            && (info.flags & ParameterInfo::kIsProgramChange)) {
            programChangeParamId = static_cast<int32_t>(info.id);
            programChangeStepCount = info.stepCount;
            programChangeTitle = pluginText(info.title);
            return true;
        }
    }
    return false;
}

// Reads for example "512 samples (10.67 ms)" at 48000 Hz, from 512 * 1000 / 48000. A rate of 0,
// with no format known yet, shows 0.00 ms instead of dividing by zero.
QString PluginFx::latencyText() const
{
    const IPtr<IAudioProcessor> processor = queryInterface<IAudioProcessor>(component.get());
    if (!processor)
        return {};
    const uint32_t samples = processor->getLatencySamples();
    const double rate = asioDriverState.sampleRate;
    const double milliseconds = rate == 0.0 ? 0.0 : samples * 1000.0 / rate;
    return QString::number(samples) + (samples == 0 ? QStringLiteral(" sample (") : QStringLiteral(" samples ("))
           + QString::asprintf("%.2f", milliseconds) + QStringLiteral(" ms)");
}

// Both sides need a controller and an audio client, else nothing is copied. Parameters at their
// default in the source are skipped, so this plug-in keeps its own value for them at this step.
bool PluginFx::copyParametersFrom(PluginFx* other)
{
    if (!other || !editController || !audioClient || !other->editController || !other->audioClient)
        return false;
    const int32_t count = other->editController->getParameterCount();
    for (int32_t index = 0; index < count; ++index) {
        ParameterInfo info{};
        if (other->editController->getParameterInfo(index, info) != kResultOk)
            continue;
        const ParamValue value = other->editController->getParamNormalized(info.id);
        if (value == info.defaultNormalizedValue)
            continue; // a value that is not a number differs as well
        // Taken anew for every value, so audio processing waits for one parameter at most and not
        // for the whole list.
        const QMutexLocker lock(&engineMutex);
        editController->setParamNormalized(info.id, value);
        audioClient->setParameter(info.id, value, 0);
    }
    // State mode 2 in the catalogue marks plug-ins whose component state must not be carried over;
    // they get the parameter values alone. Without a catalogue the state is always transferred.
    if (!catalogue || catalogue->stateModeOf(Name) != 2)
        transferComponentState(*other);
    return true;
}

// Goes through a stream in memory. If the source cannot give its state, this component is left as
// it was.
void PluginFx::transferComponentState(PluginFx& other)
{
    guardPluginCall(__LINE__, "fxchain", "getState/setState", [&] {
        Hosting::MemoryStream stream;
        if (other.component->getState(&stream) != kResultOk)
            return;
        // getState() leaves the position at the end of what it wrote; without the rewind
        // setState() would find nothing to read.
        stream.seek(0, kIBSeekSet, nullptr);
        component->setState(&stream);
    });
}

// Routing, window flag and switch are copied even when the parameters could not be, as that result
// is not looked at.
bool PluginFx::copyFrom(PluginFx* other)
{
    if (!other)
        return false;
    copyParametersFrom(other);
    // The chain this plug-in sits in is left out of both sidechain lists, so a copy placed in one
    // of the source's sidechain chains does not listen to itself. Outside a chain all names are
    // taken.
    const QString ownChainName = chain ? chain->Name : QString();
    sidechainNames.clear();
    std::copy_if(other->sidechainNames.begin(), other->sidechainNames.end(), std::back_inserter(sidechainNames),
                 [&](const QString& source) { return !chain || source != ownChainName; });
    sidechainChains.clear();
    std::copy_if(other->sidechainChains.begin(), other->sidechainChains.end(), std::back_inserter(sidechainChains),
                 [&](const FxChain* source) { return source != chain; });
    alwaysOnTop = other->alwaysOnTop;
    const QMutexLocker locker(&engineMutex);
    Active = other->Active;
    return true;
}

// The replaced storage ends up in the local object and is freed on return.
void PluginFx::allocateBuffers(int32_t inputs, int32_t outputs, int32_t blockSize)
{
    OwnBuffers buffers = makeOwnBuffers(inputs, outputs, blockSize);
    exchangeOwnBuffers(buffers);
}

// Touches no member, so new buffers can be built ahead, without the lock, and handed over later. A
// block size of 0 or less gives the channel counts without any storage.
PluginFx::OwnBuffers PluginFx::makeOwnBuffers(int32_t inputs, int32_t outputs, int32_t blockSize)
{
    OwnBuffers buffers;
    buffers.inputChannels = inputs;
    buffers.outputChannels = outputs;
    if (blockSize <= 0)
        return buffers;
    buffers.blockSize = blockSize;
    // At least two channels each way, even for a mono plug-in or one without inputs, while
    // inputChannels and outputChannels keep the true counts.
    const int32_t inputCount = std::max(2, inputs);
    const int32_t outputCount = std::max(2, outputs);
    // One zeroed area holds all channels in a row. For 1 input, 2 outputs and 256 samples that is
    // 4 * 256 = 1024 floats: inputs start at 0 and 256, outputs at 512 and 768. It must not be
    // resized afterwards, as the pointers lead into it.
    buffers.samples.assign(static_cast<size_t>(inputCount + outputCount) * static_cast<size_t>(blockSize), 0.0f);
    for (int32_t c = 0; c < inputCount + outputCount; ++c) {
        float* channel = buffers.samples.data() + static_cast<size_t>(c) * static_cast<size_t>(blockSize);
        (c < inputCount ? buffers.inputs : buffers.outputs).push_back(channel);
    }
    return buffers;
}

// The vectors' storage changes hands without moving, so the channel pointers stay valid.
void PluginFx::exchangeOwnBuffers(OwnBuffers& buffers)
{
    // Saved before the field is overwritten with the old size, so that the caller gets back a
    // complete set of the previous buffers.
    const int32_t blockSize = buffers.blockSize;
    buffers.blockSize = ownBuffers.numSamples;
    ownSamples.swap(buffers.samples);
    ownInputs.swap(buffers.inputs);
    ownOutputs.swap(buffers.outputs);
    std::swap(inputChannels, buffers.inputChannels);
    std::swap(outputChannels, buffers.outputChannels);
    ownBuffers = blockSize > 0 ? VST3::Hosting::Buffers{ownInputs.data(), int32_t(ownInputs.size()), ownOutputs.data(),
                                                        int32_t(ownOutputs.size()), blockSize}
                               : VST3::Hosting::Buffers{};
}

// The cycle goes off around the set-up and on again after it, as for every format change.
void PluginFx::setUpForFormat(int32_t blockSize, double sampleRate, OwnBuffers& buffers)
{
    // The new buffers are swapped in by the finishing step, under the same lock that makes the
    // plug-in available again, so no block meets the new format with the old buffers. The caller
    // is left with the old ones to free outside the lock.
    setUpOutsideTheLock(
        [&](AudioClient& client) {
            client.setCycleActive(false);
            client.setProcessSetup(blockSize, sampleRate);
            client.setCycleActive(true);
        },
        [&] { exchangeOwnBuffers(buffers); });
}

void PluginFx::setOfflineProcessing(bool offline)
{
    setUpOutsideTheLock([offline](AudioClient& client) { client.setOffline(offline); }, [] {});
}

// beingSetUp is raised under the lock, which makes isActive() false before the lock is let go for
// the slow plug-in calls. Audio processing goes on meanwhile without this plug-in. finish runs
// under the lock even if there is no audio client, so it should stay short.
void PluginFx::setUpOutsideTheLock(const std::function<void(AudioClient&)>& setUp, const std::function<void()>& finish)
{
    if (AudioClient* client = audioClient.get()) {
        {
            const QMutexLocker lock(&engineMutex);
            beingSetUp = true;
        }
        setUp(*client);
    }
    const QMutexLocker lock(&engineMutex);
    finish();
    beingSetUp = false;
}

void PluginFx::freeBuffers()
{
    ownInputs.clear();
    ownOutputs.clear();
    ownSamples.clear();
    // The view holds pointers into the vectors just cleared, so it is emptied with them.
    ownBuffers = {};
}

// Each figure is loaded and stored in separate steps, so the calls must not overlap. The spread is
// a running one, measured from the mean that already includes the new call: 2 ms then 4 ms give a
// mean of 3 ms and a variance of (1 * 0 + 1 * 1) / 2 = 0.5 square milliseconds.
void PluginFx::addProcessTime(int64_t nanoseconds)
{
    const float seconds = static_cast<float>(nanoseconds / 1e9);
    const float total = totalProcessTime.load(std::memory_order_relaxed) + seconds;
    totalProcessTime.store(total, std::memory_order_relaxed);
    maxProcessTime.store(std::max(maxProcessTime.load(std::memory_order_relaxed), seconds), std::memory_order_relaxed);
    const int32_t n = processCallCount.load(std::memory_order_relaxed) + 1;
    processCallCount.store(n, std::memory_order_relaxed);
    const float mean = total / static_cast<float>(n);
    meanProcessTime.store(mean, std::memory_order_relaxed);
    const float deviation = seconds - mean;
    const float variance =
        (static_cast<float>(n - 1) * processTimeVariance.load(std::memory_order_relaxed) + deviation * deviation)
        / static_cast<float>(n);
    processTimeVariance.store(variance, std::memory_order_relaxed);
}

// The mean and the spread go too: a console refilled right after a reset would show the
// old spread beside a count of 0.
void PluginFx::resetProcessTimeStats()
{
    totalProcessTime.store(0.0f, std::memory_order_relaxed);
    maxProcessTime.store(0.0f, std::memory_order_relaxed);
    meanProcessTime.store(0.0f, std::memory_order_relaxed);
    processTimeVariance.store(0.0f, std::memory_order_relaxed);
    processCallCount.store(0, std::memory_order_relaxed);
}

// Without a song a block counts as one second, which keeps the percentages below defined.
double PluginFx::blockSeconds() const
{
    return song ? song->blockSeconds : 1.0;
}

// The longest call as a share of the time one block lasts: 2 ms in a 10 ms block is 20 percent.
double PluginFx::maxCpuPercent() const
{
    return maxProcessTime.load(std::memory_order_relaxed) * 100.0 / blockSeconds();
}

double PluginFx::meanCpuPercent() const
{
    const int32_t n = processCallCount.load(std::memory_order_relaxed);
    // With no calls counted, as after a reset, the result is 0 instead of a division by zero.
    return n == 0 ? 0.0 : totalProcessTime.load(std::memory_order_relaxed) * 100.0 / blockSeconds() / n;
}

double PluginFx::cpuStdDevPercent() const
{
    // The variance is in square seconds, so the factor 100 and the block time both enter squared.
    // A variance of 0.000001 with 10 ms blocks gives sqrt(0.01 / 0.0001) = 10 percent.
    return std::sqrt(processTimeVariance.load(std::memory_order_relaxed) * 10000.0 / (blockSeconds() * blockSeconds()));
}

// Entries match anywhere in the plug-in or vendor name, with case counting. Without a module there
// is no plug-in code to keep loaded, so the lists are not consulted.
bool PluginFx::isSafeToDelete() const
{
    if (!module)
        return true;
    for (const QString& entry : keepAlivePluginNames()) {
        if (Name.contains(entry)) {
            qDebug("Plugin %s not deleted because it is in problematic Plugin list (%s)! This is a big patch",
                   qPrintable(Name), qPrintable(entry));
            return false;
        }
    }
    const QString vendor = QString::fromStdString(module->getFactory().info().vendor);
    for (const QString& entry : keepAliveVendors()) {
        if (vendor.contains(entry)) {
            qDebug("Plugin %s not deleted because it is in problematic vendor list (%s)! This is a big patch",
                   qPrintable(Name), qPrintable(entry));
            return false;
        }
    }
    return true;
}

// True means the instance now sits in the pool and is to be kept for reuse; false leaves it with
// the caller. The pool holds a bare pointer, which the destructor takes out again.
bool PluginFx::parkForRecycling()
{
    if (!module || !context || !context->useRecycleBin || isPluginRecyclingDisabled(Name))
        return false;
    pluginRecyclingPool.push_back(this);
    // Only in the offline mode, and only with an audio client, is silence run through the
    // plug-in's own buffers.
    if (audioClient && offlineEngineMode())
        audioClient->primeWithSilence(ownBuffers);
    return true;
}
