#pragma once

#include <QStringList>

#include <vector>

// What the live recorder captures into its loop: driver output channels, the outputs of
// chains named here, or named output ports, each kind with its left and right sources.
// Owned by the recorder's dialog; the engine reads it every block.
struct CaptureSourceSelection {
    enum Kind { driverOutputs = 0, chainsByName = 1, outputPorts = 2 };

    int sourceKind = driverOutputs;
    std::vector<int> leftOutputs;  // driver output channels into the left channel
    std::vector<int> rightOutputs; // and into the right one
    QStringList chainNames;        // chains whose output is captured
    QStringList leftPorts;         // output ports into the left channel
    QStringList rightPorts;        // and into the right one
};
