/*
 * Turns a choice of sources into a sorted list of driver channel numbers. The three modes look
 * their channels up differently, but each one adds them through addChannel, where range check,
 * order and uniqueness are enforced. Filling from arguments changes only the lists of one mode and
 * leaves resolvedChannels as it was, so a filled selection takes effect once
 * publishOutputSourceSelection has resolved it and swapped it in.
 */
#include "engine/outputsourceselection.h"

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

void addChannel(std::vector<int>& channels, int channel)
{
    if (!isDriverOutputChannel(channel))
        return;
    // The list stays sorted, so one search gives both the duplicate test and the insertion place:
    // with {0, 3}, channel 2 goes in before the 3, while a second 3 finds itself and adds nothing.
    const auto at = std::lower_bound(channels.begin(), channels.end(), channel);
    if (at == channels.end() || *at != channel)
        channels.insert(at, channel);
}

// The channel of the current driver's output port of that name; -1 without one.
int portChannel(EngineContext& context, const QString& name)
{
    const AudioPortMapping* port =
        context.asioDeviceManager.findOrCreatePort(name, AudioPortMapping::output, nullptr, false, false);
    // A missing port becomes a negative channel, which addChannel then drops, so callers need no
    // check of their own.
    return port ? port->channel : AudioPortMapping::unmapped;
}

} // namespace

bool isDriverOutputChannel(int channel)
{
    return channel >= 0 && channel < asioDriverState.outputBufferCount;
}

std::vector<int> resolveOutputChannels(const OutputSourceSelection& selection, EngineContext& context)
{
    std::vector<int> channels;
    switch (selection.mode) {
    case OutputSourceSelection::physicalOutputs:
        for (const std::vector<int>* side : {&selection.physicalLeft, &selection.physicalRight}) {
            for (int channel : *side)
                addChannel(channels, channel);
        }
        break;
    case OutputSourceSelection::mappedOutputs:
        for (const QStringList* side : {&selection.mappedLeft, &selection.mappedRight}) {
            for (const QString& name : *side)
                addChannel(channels, portChannel(context, name));
        }
        break;
    case OutputSourceSelection::trackOutputs:
        for (const QString& name : selection.trackNames) {
            // The loop goes on after a match: chains sharing a name all contribute their outputs.
            for (const FxChain* chain : context.songChains) {
                if (chain->Name != name)
                    continue;
                addChannel(channels, portChannel(context, chain->Output0));
                addChannel(channels, portChannel(context, chain->Output1));
            }
        }
        break;
    default:
        break;
    }
    return channels;
}

bool fillOutputSourceFromArguments(OutputSourceSelection& selection, int mode, const QStringList& arguments)
{
    // Tested before any list is cleared, so a refused call keeps the previous choice.
    if (mode < OutputSourceSelection::physicalOutputs || mode > OutputSourceSelection::mappedOutputs
        || arguments.isEmpty())
        return false;
    switch (mode) {
    case OutputSourceSelection::physicalOutputs:
        selection.physicalLeft.clear();
        selection.physicalRight.clear();
        break;
    case OutputSourceSelection::trackOutputs:
        selection.trackNames.clear();
        break;
    default:
        selection.mappedLeft.clear();
        selection.mappedRight.clear();
        break;
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool left = i % 2 == 0; // the first further argument is at position 1, an odd one
        if (mode == OutputSourceSelection::physicalOutputs) {
            const int channel = int(argument.toDouble());
            // The side follows the position, not the number of accepted values: 2, 5, -1, 7 gives
            // left {2} and right {5, 7}, the skipped -1 still using up a left position.
            if (channel >= 0)
                (left ? selection.physicalLeft : selection.physicalRight).push_back(channel);
        } else if (!argument.isEmpty()) {
            if (mode == OutputSourceSelection::trackOutputs)
                selection.trackNames.append(argument);
            else
                (left ? selection.mappedLeft : selection.mappedRight).append(argument);
        }
    }
    return true;
}

void publishOutputSourceSelection(OutputSourceSelection& target, OutputSourceSelection source, EngineContext& context)
{
    const QMutexLocker locker(&engineMutex);
    // Resolved inside the lock because the lookup walks the chains and the port list.
    source.resolvedChannels = resolveOutputChannels(source, context);
    std::swap(target, source);
    // The old lists go with source, after the lock.
}
