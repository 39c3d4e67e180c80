// The GUI side of the engine's faults: what the engine block counted, told in the log.
#include "engine/enginefaults.h"
#include "model/song.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/audioclient.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/automationtarget.h"
#include "model/loopscripts.h"
#include "platform/winmm/midipassage.h"
#include "platform/winmm/mmsystem.h"

#include <QtGlobal>

namespace {

// The format message belongs to the program's run, not to one context.
std::atomic<bool> unsupportedFormatTold{false};

void reportUnsupportedFormat(EngineFaults& faults)
{
    const int32_t code = faults.unsupportedSampleTypeCode.load();
    // The order of the two tests matters: with code 0 the exchange is not reached, so a call
    // without a fault does not use up the one message of the run. The code itself is left in
    // place, and the flag keeps it from being told again.
    if (code == 0 || unsupportedFormatTold.exchange(true))
        return;
    const QString text = QStringLiteral("ASIO error! Data format not supported! Please send the error code below to "
                                        "the support address, so that this audio interface's format can be added. "
                                        "Error code: %1")
                             .arg(code);
    logMessage(text);
    qInfo("%s", qUtf8Printable(text));
}

// The count is the only argument passed to the format, so text must hold exactly one %u and no
// other conversion.
void reportCount(std::atomic<uint32_t>& counter, const char* text)
{
    // Reading and clearing are one atomic step, so a fault counted meanwhile is not lost: if 5 are
    // taken here and 2 more arrive, this call logs 5 and the next one 2.
    if (const uint32_t count = counter.exchange(0))
        logMessage(QString::asprintf(text, count), true);
}

void reportAutomationFailures(EngineFaults& faults)
{
    const uint32_t count = faults.automationFailures.exchange(0);
    // The target is taken out before the count is tested, so a call that finds no failures also
    // leaves no old target behind.
    const AutomationTargetState* state = faults.lastFailedAutomationTarget.exchange(nullptr);
    if (count == 0)
        return;
    // Only the last failing target is kept: five failures spread over three targets log one set of
    // param lines, then "(5 times)". Without a target the count is logged alone.
    if (state) {
        const AutomationTarget& target = state->target;
        logMessage(QString::asprintf("param.type = %d", target.type));
        logMessage(QStringLiteral("param.trackId = %1").arg(target.trackId));
        logMessage(QStringLiteral("param.pluginId = %1").arg(target.pluginId));
        logMessage(QString::asprintf("param.generalId = %d", target.generalId));
        logMessage(QString::asprintf("param.pluginParamId = %d", target.pluginParamId));
    }
    logMessage(QString::asprintf("   Failed to set parameter value (%u times)", count));
}

// The driver counts for the program's run, as the format message.
uint64_t virtualMidiCutsTold = 0;

// This counter is not cleared, so the part already told is subtracted: with 12 cut in all and 10
// told, 2 are logged.
void reportVirtualMidiCuts()
{
    const uint64_t cut = midiDriverStats().virtualEventsCut;
    if (cut == virtualMidiCutsTold)
        return;
    logMessage(QStringLiteral("%1 MIDI events sent to virtual devices were dropped: they would have come back to a "
                              "virtual device they had passed, or passed more than %2 of them (a loop of virtual "
                              "devices through chains)")
                   .arg(cut - virtualMidiCutsTold)
                   .arg(MidiPassage::maxDevices),
               true);
    // The total read above is stored, not a fresh one, so events cut since that read fall into the
    // next message.
    virtualMidiCutsTold = cut;
}

void reportSidechainFault(EngineFaults& faults)
{
    // Zero channels is a fault worth telling, so -1 stands for none. The exchange comes before the
    // flag test, which means later faults are still taken out, silently.
    const int32_t channels = faults.sidechainChannelCount.exchange(-1);
    if (channels < 0 || faults.sidechainFaultReported)
        return;
    faults.sidechainFaultReported = true;
    qInfo("Serious problem if shown may times!! fxcl->bufs.numInputs != 4 (%d)!", channels);
}

} // namespace

// Each report finds its own counter at rest and stays silent, so calling this at every timer tick
// costs no log lines while nothing goes wrong.
void EngineContext::reportEngineFaults()
{
    reportUnsupportedFormat(engineFaults);
    reportCount(engineFaults.nonFiniteOutputSamples,
                "%u output samples were not a number or infinite; they were played as silence");
    reportCount(engineFaults.nonFiniteTapeSamples,
                "Erratic value detected: %u samples of the master tape were not finite; they were recorded as silence");
    reportCount(engineFaults.tapeBlocksLost, "The master tape had no room for %u blocks; they were not recorded");
    reportCount(engineFaults.droppedAutomationValues,
                "%u automation values were left out: too many automation targets in one block");
    reportCount(engineFaults.missingTemporaryMarkers,
                "****************** Error em not found (%u temporary markers) this is not suppose to happen");
    reportCount(engineFaults.jamMarkersLacking, "%u jam passes found no temporary goto marker ready");
    reportCount(songInfo.midiEventPool.shortages, "%u loop MIDI events were lost: no room was ready for them");
    // droppedCount() hands out the counter itself, which reportCount clears like those in
    // engineFaults.
    reportCount(scriptHandOff.droppedCount(), "%u loop or marker scripts were not started: too many at once");
    reportCount(engineFaults.droppedLearnedCommands,
                "%u learned MIDI commands of loop playback were not run: too many at once");
    reportAutomationFailures(engineFaults);
    reportSidechainFault(engineFaults);
    reportVirtualMidiCuts();
    for (const std::vector<FxChain*>* chains : chainLists()) {
        for (const FxChain* chain : *chains) {
            for (const PluginFx* plugin : chain->plugins) {
                // Process faults are kept by each plug-in's audio client rather than in
                // engineFaults; a plug-in without a client is skipped.
                if (plugin->audioClient)
                    plugin->audioClient->reportProcessFault();
            }
        }
    }
}

bool EngineContext::reportLostBlocks()
{
    // These totals are read without being cleared; lostBlockWatch gets them with the current time
    // and decides whether they amount to an incident.
    const LostBlockWatch::Counts counts{asioDeviceManager.engineLockMisses.load(),
                                        asioDeviceManager.driverOverloads.load(),
                                        asioDeviceManager.restartSkippedBlocks.load()};
    const QString incident = lostBlockWatch.update(counts, clockNowMs());
    // An empty text means there is nothing to tell, so the caller gets true only when a warning
    // was logged.
    if (incident.isEmpty())
        return false;
    logWarning(incident);
    return true;
}

void EngineContext::forwardParameterChangesToControllers()
{
    for (const std::vector<FxChain*>* chains : chainLists()) {
        for (const FxChain* chain : *chains) {
            // Unlike the fault report, this loop does not test audioClient, so
            // applyOutputParameterChanges also runs for plug-ins that have none.
            for (PluginFx* plugin : chain->plugins)
                plugin->applyOutputParameterChanges();
        }
    }
}
