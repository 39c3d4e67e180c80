#pragma once

#include "platform/osc/qoscmessage.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

// An OSC 1.0 bundle: a time tag and its elements, messages and nested bundles, in the
// order they came.
class QOscBundle {
public:
    // Bundles nested deeper than this are refused when read.
    static constexpr int maxDepth = 8;

    uint64_t timeTag() const { return time; }
    void setTimeTag(uint64_t ntpTime) { time = ntpTime; }
    const QList<QOscMessage>& messages() const { return messageElements; }
    const std::vector<QOscBundle>& bundles() const { return bundleElements; }
    void append(const QOscMessage& message) { messageElements.append(message); }
    void append(const QOscBundle& bundle) { bundleElements.push_back(bundle); }

    QByteArray package() const;
    // True when the packet starts as a bundle does ("#bundle").
    static bool isBundle(const QByteArray& packet);
    // Reads one bundle packet; false (bundle untouched) when it or an element is damaged.
    static bool read(const QByteArray& packet, QOscBundle& bundle, int depth = 0);

private:
    uint64_t time = 1; // "immediately"
    QList<QOscMessage> messageElements;
    std::vector<QOscBundle> bundleElements; // a vector: it may hold its own, incomplete, type
};
