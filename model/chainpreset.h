#pragma once

// The mixer state of one chain as a preset button keeps it, and a button's list of them in
// the order of the song chains when it was stored. Chains are found again by name.

#include <QString>

#include <cstdint>
#include <vector>

struct ChainPreset {
    QString name;
    bool notSolo = true;
    bool activeState = true;
    bool activeStateBeforeSolo = true;
    bool visibleInLooperView = true;
    bool fxConsoleVisible = false;
    float volume = 1.0f;
    float volumeBeforeMute = 1.0f;
    float pan = 0.0f;
    int32_t monitorModePlayRecPause = 0; // a new chain's: only in record loops
    int32_t monitorModeStopped = 2;      // a new chain's: always on
};

using ChainPresetList = std::vector<ChainPreset>;
