/*
 * Converts automation values between the normalized 0 to 1 range, plain units and display text,
 * and keeps one shared state per target in a hash table. The functions of AutomationTargetTable
 * reach a single TargetTable through targetTable(); its lock guards the map, while the atomic
 * fields of a state carry the values. Volume conversions read the maximum gain from that table, so
 * changing the gain shifts the dB a normalized value stands for. A target has to be inserted
 * before the setters have any effect on it.
 */
#include "model/automationtarget.h"

#include <QReadWriteLock>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint64_t fnvOffset = 14695981039346656037ull;
constexpr uint64_t fnvPrime = 1099511628211ull;

// Xors each byte in before multiplying, which is the FNV-1a order; the product wraps modulo 2^64,
// as unsigned arithmetic defines.
uint64_t fnv1a(const void* data, size_t size)
{
    uint64_t hash = fnvOffset;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    return hash;
}

uint64_t fnv1a(int32_t value)
{
    return fnv1a(&value, sizeof value);
}

uint64_t fnv1a(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return fnv1a(utf8.constData(), size_t(utf8.size()));
}

// The shifted seed makes the order of the calls count, so swapping the texts of trackId and
// pluginId generally gives another hash.
void combine(uint64_t& seed, uint64_t hash)
{
    seed ^= hash + 0x9e3779b9 + (seed << 6) + (seed >> 2);
}

class TargetTable {
public:
    TargetTable()
    {
        states.max_load_factor(1.0f);
        states.rehash(8);
    }

    // Elements of an unordered map keep their address through rehashing.
    AutomationTargetState* insert(const AutomationTarget& target)
    {
        // Exclusive even if the target turns out to be present, because try_emplace may add an
        // element and rehash.
        QWriteLocker lock(&mutex);
        // The state is built in place inside the map: its atomic fields can be neither copied nor
        // moved.
        const auto [entry, inserted] = states.try_emplace(target);
        if (inserted)
            entry->second.target = target;
        return &entry->second;
    }

    // Calls use with the target's state under the shared lock; fallback when it is absent.
    template <typename Result, typename Use>
    Result with(const AutomationTarget& target, Result fallback, Use use)
    {
        // The lock stays held while use runs, so use must not call back into the table; an insert
        // from there would wait for this very reader.
        QReadLocker lock(&mutex);
        const auto found = states.find(target);
        return found != states.end() ? use(found->second) : fallback;
    }

    // Changes a field of the target's state; nothing for an absent target.
    template <typename Change>
    void change(const AutomationTarget& target, Change change)
    {
        // The shared lock is enough for this write: the map's structure stays as it is and the
        // changed field is atomic.
        QReadLocker lock(&mutex);
        const auto found = states.find(target);
        if (found != states.end())
            change(found->second);
    }

private:
    QReadWriteLock mutex;
    std::unordered_map<AutomationTarget, AutomationTargetState, AutomationTargetHash> states;
};

TargetTable& targetTable()
{
    static TargetTable table;
    return table;
}

double maximumGainOf(const AutomationTarget& target)
{
    return AutomationTargetTable::maximumGain(target);
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

size_t hashAutomationTarget(const AutomationTarget& target)
{
    // Covers the same five fields that operator== compares, so equal targets get equal hashes.
    uint64_t seed = fnv1a(target.type);
    combine(seed, fnv1a(target.generalId));
    combine(seed, fnv1a(target.trackId));
    combine(seed, fnv1a(target.pluginId));
    combine(seed, fnv1a(target.pluginParamId));
    return size_t(seed);
}

PluginParameterAccess* pluginParameterAccess = nullptr;

double AutomationTarget::toPlainValue(double normalized) const
{
    // With the default maximum gain, 1 gives 6 dB, 0.5 gives 20 * log10(0.25 * 1.995), about -6.04
    // dB, and 0 gives minus infinity.
    if (isVolume())
        return 20.0 * std::log10(normalized * normalized * maximumGainOf(*this));
    if (type == chain && generalId == pan)
        return (normalized - 0.5) * 200.0;
    double plain = normalized;
    if (type == pluginParameter && pluginParameterAccess)
        pluginParameterAccess->normalizedToPlain(*this, normalized, plain);
    return plain;
}

double AutomationTarget::toNormalizedValue(double plain) const
{
    if (isVolume()) {
        // Undoes the square: 0 dB at the default maximum gain is a ratio of 1 / 1.995 = 0.501,
        // whose root is 0.708. Levels above the maximum end at 1.
        const double ratio = std::pow(10.0, plain / 20.0) / maximumGainOf(*this);
        return std::sqrt(std::clamp(ratio, 0.0, 1.0));
    }
    if (isPan())
        return std::clamp(plain / 200.0 + 0.5, 0.0, 1.0);
    // Without an access, or when it answers false, the plain value is taken as normalized and
    // clamped; a plug-in's own answer is returned unclamped.
    double normalized = 0.0;
    if (type == pluginParameter && pluginParameterAccess
        && pluginParameterAccess->plainToNormalized(*this, plain, normalized))
        return normalized;
    return std::clamp(plain, 0.0, 1.0);
}

QString automationValueText(const AutomationTarget& target, double normalized)
{
    if (target.isVolume()) {
        const double db = target.toPlainValue(normalized);
        return std::fabs(db) < 1e-5 ? QStringLiteral("0 dB") : twoDecimals(db) + QStringLiteral(" dB");
    }
    if (target.isPan()) {
        const double pan = (normalized - 0.5) * 200.0;
        // 0.5004 gives 0.08 and reads as centred, while 0.25 gives -50 and so "50% Left".
        if (std::fabs(pan) < 0.1)
            return QStringLiteral("Center");
        return QString::number(std::fabs(pan), 'f', 0) + QStringLiteral("% ")
               + (pan < 0.0 ? QStringLiteral("Left") : QStringLiteral("Right"));
    }
    QString text;
    if (target.type == AutomationTarget::pluginParameter && pluginParameterAccess
        && pluginParameterAccess->valueText(target, normalized, text))
        return text;
    return twoDecimals(normalized);
}

namespace AutomationTargetTable {

AutomationTargetState* insert(const AutomationTarget& target)
{
    return targetTable().insert(target);
}

bool contains(const AutomationTarget& target)
{
    return targetTable().with(target, false, [](AutomationTargetState&) { return true; });
}

double baseline(const AutomationTarget& target)
{
    // -1 lies outside the normalized range; it also comes back for a present target without a
    // baseline, so only contains tells the two apart.
    return targetTable().with(target, -1.0, [](AutomationTargetState& state) { return state.baseline.load(); });
}

void setBaseline(const AutomationTarget& target, double value)
{
    targetTable().change(target, [value](AutomationTargetState& state) { state.baseline = value; });
}

double lastValue(const AutomationTarget& target)
{
    return targetTable().with(target, -1.0, [](AutomationTargetState& state) { return state.lastValue.load(); });
}

void setLastValue(const AutomationTarget& target, double value)
{
    targetTable().change(target, [value](AutomationTargetState& state) { state.lastValue = value; });
}

double maximumGain(const AutomationTarget& target)
{
    return targetTable().with(target, AutomationTargetState::defaultMaximumGain,
                              [](AutomationTargetState& state) { return state.maximumGain.load(); });
}

void setMaximumGain(const AutomationTarget& target, double value)
{
    targetTable().change(target, [value](AutomationTargetState& state) { state.maximumGain = value; });
}

bool isHeld(const AutomationTarget& target)
{
    return targetTable().with(target, false, [](AutomationTargetState& state) { return state.held.load(); });
}

void setHeld(const AutomationTarget& target, bool held)
{
    targetTable().change(target, [held](AutomationTargetState& state) { state.held = held; });
}

} // namespace AutomationTargetTable
