#pragma once

#include "engine/chaintap.h"

#include <QString>

#include <vector>

class AudioPortMapping;

// One chain of the song (a track or a bus): so far its named audio ports and the port
// records they resolve to, its name and its activity. The main window keeps chains in its
// song, persistent and metronome chain vectors; the engine reads the ports under
// engineMutex, and the main window re-binds them by name whenever the port list changes.
class FxChain {
public:
    // The chain's activity; an inactive chain is skipped by the engine.
    bool isActive() const;

    AudioPortMapping* inputPort[2] = {nullptr, nullptr};  // left, right; resolved from Input0, Input1
    QString Input0;                                       // name of the left input port; empty when none
    QString Input1;                                       // name of the right input port
    std::vector<ChainTap> taps;                           // output ports tapped into an output bus
    AudioPortMapping* outputPort[2] = {nullptr, nullptr}; // left, right; resolved from Output0, Output1
    QString Output0;                                      // name of the left output port
    QString Output1;                                      // name of the right output port
    QString Name = QStringLiteral("NotNamedYet");         // the chain's name
    bool Active = true;                                   // see isActive
};
