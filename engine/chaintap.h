#pragma once

#include <QString>

class AudioPortMapping;

// An output port whose audio an output bus takes in beside its own signal: the port by
// name, resolved to the port record of the running driver, and the bus channels it feeds.
struct ChainTap {
    AudioPortMapping* port = nullptr; // resolved from name; none while the driver has no such port
    QString name;                     // mapped name of the output port
    bool toFirstOutput = false;       // feeds the chain's left channel
    bool toSecondOutput = false;      // feeds the chain's right channel
};
