#pragma once

#include <QStringList>

#include <vector>

class EngineContext;

// What the live audio recorder or the audio export captures: driver output channels (a
// list per side), whole tracks' outputs (chain names, stereo) or named output ports (a
// list per side). resolvedChannels are the driver output channels the choice amounts to.
// The audio thread reads the record once per block under engineMutex; the GUI changes it
// under the same lock (see publishOutputSourceSelection).
struct OutputSourceSelection {
    enum Mode : int { physicalOutputs = 0, trackOutputs = 1, mappedOutputs = 2 };

    int mode = physicalOutputs;
    std::vector<int> physicalLeft{0};
    std::vector<int> physicalRight{1};
    std::vector<int> resolvedChannels; // each once, ascending
    QStringList mappedLeft;
    QStringList mappedRight;
    QStringList trackNames;
};

// The driver output channels the selection amounts to, each once, in ascending order:
// physical channels as chosen, mapped ports and the chosen tracks' two output ports by the
// current driver's channel of the port of that name. A channel the running driver does
// not have (an unbound port's -1, a number from a script or an earlier, larger driver) is
// left out, so no consumer indexes a driver buffer with it. The caller holds engineMutex
// while the engine may read the port list.
std::vector<int> resolveOutputChannels(const OutputSourceSelection& selection, EngineContext& context);

// A driver output channel of the running driver: the check every consumer makes before
// indexing the driver's output buffers with a chosen channel.
bool isDriverOutputChannel(int channel);

// The live recorder command's arguments after the mode: the mode's lists are emptied,
// then filled in order. Physical: numbers (truncated), odd positions to the left, even to
// the right, negative ones skipped. Tracks: every non-empty name. Mapped: non-empty
// names, odd positions to the left, even to the right. Nothing changes for a mode outside
// 0..2 or without arguments (false).
bool fillOutputSourceFromArguments(OutputSourceSelection& selection, int mode, const QStringList& arguments);

// Replaces target by source with its channels resolved, under engineMutex: a block never
// sees the lists half rebuilt.
void publishOutputSourceSelection(OutputSourceSelection& target, OutputSourceSelection source, EngineContext& context);
