/*
 * Differences between successive running counts feed two results: a ring of one-second slots
 * summed for the last minute, and an incident whose start counts are kept for its closing line.
 * That line appears only if updates go on after the losses stop.
 */
#include "engine/lostblockwatch.h"

#include <QStringList>

QString LostBlockWatch::update(const Counts& counts, int64_t nowMs)
{
    latestMs = nowMs;
    const int lost = counts.total() - seen.total();
    QString line;
    // The quiet that ends an incident may pass between two updates.
    if (inIncident && nowMs - incidentLastMs >= incidentGapMs) {
        // seen still holds the previous counts here, so losses arriving with this update stay out
        // of the line and open a new incident below.
        inIncident = false;
        line = incidentLine();
    }
    if (lost > 0) {
        const int64_t second = nowMs / 1000;
        const size_t slot = size_t(second % secondsKept);
        // Second 125 shares slot 5 with second 65, whose old losses must be cleared first.
        if (slotSecond[slot] != second) {
            slotSecond[slot] = second;
            slotLost[slot] = 0;
        }
        slotLost[slot] += lost;
        if (!inIncident) {
            inIncident = true;
            // The counts before this loss, so that the incident's first blocks are included.
            incidentStart = seen;
            incidentFirstMs = nowMs;
        }
        incidentLastMs = nowMs;
    }
    seen = counts;
    return line;
}

int LostBlockWatch::lastMinute() const
{
    const int64_t now = latestMs / 1000;
    int sum = 0;
    for (size_t slot = 0; slot < size_t(secondsKept); ++slot) {
        // Skips stale slots: at second 125 only 66 to 125 count.
        if (slotSecond[slot] > now - secondsKept && slotSecond[slot] <= now)
            sum += slotLost[slot];
    }
    return sum;
}

// What the incident lost and why, from the counts when it began to the counts now.
QString LostBlockWatch::incidentLine() const
{
    QStringList causes;
    const auto cause = [&](int count, const char* text) {
        if (count > 0)
            causes.append(QStringLiteral("%1 %2").arg(count).arg(QLatin1String(text)));
    };
    cause(seen.lockMisses - incidentStart.lockMisses, "found the engine busy");
    cause(seen.driverOverloads - incidentStart.driverOverloads, "missed by the audio driver (xruns)");
    cause(seen.restartSkipped - incidentStart.restartSkipped, "passed while the audio driver restarted");
    return QStringLiteral("The audio dropped out: %1 blocks lost within %2 s (%3)")
        .arg(seen.total() - incidentStart.total())
        .arg(double(incidentLastMs - incidentFirstMs) / 1000.0, 0, 'f', 1)
        .arg(causes.join(QStringLiteral(", ")));
}
