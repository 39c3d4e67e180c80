/*
 * Silences plug-ins a few notes at a time by handing note-offs to FxChain::deliverMidiEvent, once
 * per channel. Inactive chains and plug-ins are skipped, and the calling thread must hold
 * engineMutex.
 */
#include "engine/midipanic.h"

#include "app/midistatus.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"

namespace {

void sendToPlugin(FxChain* chain, PluginFx* plugin, int status, int data1)
{
    for (int channel = 0; channel < midiChannelCount; ++channel) {
        bool delivered = false;
        FxChain::deliverMidiEvent(chain, plugin, nullptr, 0, status, channel, data1, 0.0f, 0, delivered, false, 0);
    }
}

} // namespace

void sendMidiPanicStep(const std::vector<FxChain*>& chains, int topNote, int count)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    if (count <= 0)
        return;
    for (FxChain* chain : chains) {
        if (!chain->isActive())
            continue;
        for (PluginFx* plugin : chain->plugins) {
            if (!plugin->isActive())
                continue;
            // With topNote 1 and count 3 this sends notes 1 and 0 and then stops, as the lower
            // bound cuts the step short.
            for (int note = topNote; note > topNote - count && note >= 0; --note) {
                sendToPlugin(chain, plugin, MidiStatus::noteOff, note);
                if (note == 0)
                    sendToPlugin(chain, plugin, MidiStatus::controller, sustainController);
            }
        }
    }
}
