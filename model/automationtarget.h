#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>

// What an automation curve drives: the main volume (type 1, generalId 0), a chain's
// volume or pan (type 2, generalId 0 or 2, trackId the chain's name) or a plug-in
// parameter (type 3: trackId, pluginId, pluginParamId). A value type compared field by
// field. Values travel normalized to [0, 1].
class AutomationTarget {
public:
    enum Type { none = 0, global = 1, chain = 2, pluginParameter = 3 };
    enum GeneralId { volume = 0, pan = 2 };

    bool operator==(const AutomationTarget& other) const = default;

    // The plain value of a normalized one: dB for volumes, percent for pans, the
    // plug-in's units for parameters (through pluginParameterAccess).
    double toPlainValue(double normalized) const;
    // The normalized value of a plain one.
    double toNormalizedValue(double plain) const;
    bool isVolume() const { return (type == global || type == chain) && generalId == volume; }
    bool isPan() const { return (type == global || type == chain) && generalId == pan; }

    int32_t type = none;
    int32_t generalId = -1;
    QString trackId;
    QString pluginId;
    int32_t pluginParamId = -1;
};

// How the model reaches a plug-in parameter's own conversions and texts: the plug-ins
// live in the engine, which installs one (pluginParameterAccess). Each call answers false
// when the target's chain, plug-in or edit controller cannot be reached. GUI thread.
class PluginParameterAccess {
public:
    virtual ~PluginParameterAccess() = default;
    virtual bool normalizedToPlain(const AutomationTarget& target, double normalized, double& plain) const = 0;
    virtual bool plainToNormalized(const AutomationTarget& target, double plain, double& normalized) const = 0;
    virtual bool valueText(const AutomationTarget& target, double normalized, QString& text) const = 0;
};

// The installed access, or null: a parameter's normalized value then stands for itself.
extern PluginParameterAccess* pluginParameterAccess;

// The display text of a normalized value: "6.00 dB", "0 dB", "50% Left", "Center" ...
QString automationValueText(const AutomationTarget& target, double normalized);

// The stable hash of a target: FNV-1a 64-bit of each field, combined.
size_t hashAutomationTarget(const AutomationTarget& target);

struct AutomationTargetHash {
    size_t operator()(const AutomationTarget& target) const { return hashAutomationTarget(target); }
};

// The shared state of one target in the process-wide target table. A state never moves
// and is never removed, so a curve keeps a pointer to it (resolved on the GUI thread) and
// the audio thread reads and writes it without the table's lock: its fields are atomic.
struct AutomationTargetState {
    static constexpr double defaultMaximumGain = 1.995262314968; // +6 dB
    AutomationTarget target;                                     // whose state this is; set once
    std::atomic<double> baseline{-1.0};                          // value outside the automation loops; -1 none
    std::atomic<double> lastValue{-1.0};                         // last value applied
    std::atomic<bool> held{false};                               // the looper view holds it for capture
    std::atomic<double> maximumGain{defaultMaximumGain};         // full-scale gain of a volume target
};

// The process-wide target table: one state per target, created on first use and never
// removed. Guarded by a reader-writer lock of its own (shared for look-ups and field
// changes, exclusive for insertion) that is never held while another lock is taken.
namespace AutomationTargetTable {
// Inserts the target with the default state unless present; returns its state, which
// stays valid for the life of the process.
AutomationTargetState* insert(const AutomationTarget& target);
bool contains(const AutomationTarget& target);
double baseline(const AutomationTarget& target); // -1 when absent
void setBaseline(const AutomationTarget& target, double value);
double lastValue(const AutomationTarget& target); // -1 when absent
void setLastValue(const AutomationTarget& target, double value);
double maximumGain(const AutomationTarget& target); // the default when absent
void setMaximumGain(const AutomationTarget& target, double value);
bool isHeld(const AutomationTarget& target); // false when absent
void setHeld(const AutomationTarget& target, bool held);
} // namespace AutomationTargetTable
