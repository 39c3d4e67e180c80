/*
 * Integer arithmetic for placing strips and numbering banks; it keeps no state, so each result
 * depends on the arguments alone. assignRackPositions counts the chains of each group, derives the
 * group's first position, then hands positions out in input order. mixerStripOffsets takes
 * positions of that form and turns them into x coordinates, where an empty position becomes a gap.
 */
#include "mainwindow/chainracklayout.h"

#include <algorithm>
#include <array>

namespace {

// The enumerator order is the order of the groups in the rack, and groupCount sizes the arrays, so
// it must stay last.
enum RackGroup { inputGroup, trackGroup, outputGroup, masterGroup, groupCount };

RackGroup groupOf(FxChain::Kind kind)
{
    switch (kind) {
    case FxChain::Kind::inputBus:
        return inputGroup;
    case FxChain::Kind::outputBus:
        return outputGroup;
    case FxChain::Kind::masterBus:
        return masterGroup;
    default:
        return trackGroup;
    }
}

} // namespace

RackPositions assignRackPositions(const std::vector<FxChain::Kind>& kinds)
{
    std::array<int, groupCount> sizes{};
    for (FxChain::Kind kind : kinds)
        ++sizes[groupOf(kind)];
    // Each group starts one empty position after the last non-empty group before it.
    std::array<int, groupCount> next{};
    // Group sizes 2, 3, 0, 1 give the starts 0, 3, 7, 7: the empty group takes neither a position
    // nor a gap.
    int start = 0;
    for (int group = 0; group < groupCount; ++group) {
        next[size_t(group)] = start;
        if (sizes[size_t(group)] > 0)
            start += sizes[size_t(group)] + 1;
    }
    RackPositions result;
    result.positions.reserve(kinds.size());
    for (FxChain::Kind kind : kinds) {
        const int position = next[groupOf(kind)]++;
        result.positions.push_back(position);
        result.used = std::max(result.used, position + 1);
    }
    return result;
}

int stripsPerRow(int count, int rows)
{
    rows = std::max(rows, 1);
    return (count + rows - 1) / rows;
}

int trackBanksNeeded(int chains, int sections, int perBank, int maxBanks)
{
    if (perBank < 1)
        return 0;
    // The division rounds up: 17 chains in banks of 8 need (17 + 7) / 8 = 3 banks.
    const int needed = (std::max(chains, sections) + perBank - 1) / perBank;
    return std::max(0, std::min(needed, maxBanks));
}

int bankRelativeChainNumber(int index, int perBank, int bank)
{
    // In banks of 8, index 10 shows 10 - 8 + 1 = 3 in bank 1.
    const int number = index - perBank * bank + 1;
    return number >= 1 && number <= perBank ? number : -1;
}

std::vector<int> mixerStripOffsets(const std::vector<int>& positions, const std::vector<int>& widths, int gapWidth)
{
    std::vector<int> offsets(positions.size(), -1);
    const int last = positions.empty() ? -1 : *std::max_element(positions.begin(), positions.end());
    int x = 0;
    for (int position = 0; position <= last; ++position) {
        bool held = false;
        for (size_t i = 0; i < positions.size(); ++i) {
            if (positions[i] != position)
                continue;
            // x advances after each strip, so strips sharing a position stand side by side instead
            // of overlapping. widths needs an entry for every strip.
            offsets[i] = x;
            x += widths[i];
            held = true;
        }
        if (!held)
            x += gapWidth;
    }
    return offsets;
}
