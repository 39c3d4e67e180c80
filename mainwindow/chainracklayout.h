#pragma once

#include "engine/fxchain.h"

#include <vector>

// The arithmetic of the chain racks and the track banks, apart from the widgets: which
// rack position each chain kind takes, how many strips share a row, how many banks the
// tracks fill and which number a chain shows in the current bank. Any thread.

// The most chains a rack holds: every way of adding one (a command, a key, a script, an
// interface's timer, a drop) stops there (WindowTarno2::addChainStrip), so that outside
// input cannot add tracks without end; laying out a full rack, as each addition does,
// takes a small part of a second.
inline constexpr int maximumChainsPerRack = 128;

// Rack positions of chains of the given kinds (in rack order): input buses first, then
// the tracks (every other kind), then output buses, then master buses, each group in rack
// order, with one empty position between two non-empty groups. used is one past the
// largest position taken (0 for no chain).
struct RackPositions {
    std::vector<int> positions;
    int used = 0;
};
RackPositions assignRackPositions(const std::vector<FxChain::Kind>& kinds);

// Strips per row when count strips are spread over rows rows: ceil(count / rows), rows of
// less than 1 counting as 1.
int stripsPerRow(int count, int rows);

// The track banks the chains and the sections fill, at most maxBanks; 0 when there is
// neither, or when the bank size is below 1 (no banks then).
int trackBanksNeeded(int chains, int sections, int perBank, int maxBanks);

// The 1-based number the chain at index shows in bank, or -1 when it lies outside the bank.
int bankRelativeChainNumber(int index, int perBank, int bank);

// Where each mixer strip goes in the mixer area: walking positions 0, 1, 2 ..., a position
// held by strip i (positions[i]) places it at the running x and adds widths[i]; a position
// no strip holds adds gapWidth. The walk ends once every strip is placed, or after the
// largest position taken, so repeated or unreachable positions cannot hold it. The result
// holds one x per strip, -1 for a strip whose position is negative.
std::vector<int> mixerStripOffsets(const std::vector<int>& positions, const std::vector<int>& widths, int gapWidth);
