/*
 * Turns the state of a loop, marker or jam into the pen, text, line width or sample peak that the
 * view needs before it draws. Pens are chosen in two steps: chooseLoopPen settles locks and jam
 * states first, then penByType goes by the loop's type. The functions keep no state of their own;
 * what they write is the loop's peak cache, which waveformColumnPeak fills block by block as
 * columns ask for it.
 */
#include "looperview/loopdrawing.h"

#include "model/automationloop.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The pen of a loop by its type, with the pen that stands for recording given.
LoopPenChoice penByType(const Loop* loop, LoopPen recordingPen, bool editingBlink)
{
    switch (loop->loopType) {
    case drawnRecordLoop:
        return {recordingPen, true};
    case drawnPlayLoop:
        return {LoopPen::play, false};
    case Loop::recordLoop:
        if (loop->muteWhileRecording)
            return {LoopPen::muteWhileRecordAndPlay, true};
        if (loop->muteWhileRecordingButNotPlaying)
            return {LoopPen::muteWhileRecord, true};
        return {recordingPen, true};
    case Loop::playLoop:
        return {LoopPen::play, false};
    case drawnAutomationLoop:
        return {LoopPen::automationActive, false};
    case Loop::automationLoop: {
        if (editingBlink)
            return {LoopPen::automationEditing, false};
        // The cast is unchecked: it relies on this loop type being carried by AutomationLoop
        // objects. A loop still being drawn by the mouse has its own case above and does not get
        // here.
        const auto* automation = static_cast<const AutomationLoop*>(loop);
        return {automation->active ? LoopPen::automationActive : LoopPen::automationInactive, false};
    }
    default:
        return {LoopPen::none, false};
    }
}

} // namespace

LoopPenChoice chooseLoopPen(const Loop* loop, bool editingBlink)
{
    // Bits outside fullyLocked are masked off, so they cannot defeat the equality tests below.
    const int locks = loop->LockedState & Loop::fullyLocked;
    if (locks == Loop::fullyLocked)
        return {LoopPen::locked, true};
    // Done, finished, lock and resume all carry the 8 bit.
    if (loop->cycleState & Loop::Done)
        return {LoopPen::temporaryLocked, true};
    if (locks == Loop::audioLocked)
        return {LoopPen::audioLocked, true};
    if (locks == Loop::midiLocked)
        return {LoopPen::midiLocked, true};
    if (loop->isOverdubbing()) {
        // The overdub pen replaces the plain recording pen alone: a record loop that mutes keeps
        // its mute pen, and a play loop its play pen.
        LoopPenChoice choice = penByType(loop, LoopPen::overdub, editingBlink);
        // While overdubbing, even a play loop shows its own buffers, where penByType had said
        // false; a loop that is not drawn stays false.
        choice.ownContent = choice.pen != LoopPen::none;
        return choice;
    }
    return penByType(loop, LoopPen::record, editingBlink);
}

float waveformColumnPeak(Loop* source, int channel, int32_t first, int32_t count, double samplesPerPixel,
                         int subSampling)
{
    Q_ASSERT(loopBufferMutex.isHeldByCurrentThread());
    const AudioBuffer& buffer = source->bufs;
    if (channel < 0 || channel >= buffer.numChannels || first < 0 || count <= 0)
        return 0.0f;
    const float* samples = buffer.channels[channel];
    // A range that starts past the last sample leaves the loops below without a step, and the peak
    // is 0.
    const int32_t end = std::min(first + count, buffer.numSamples);
    const auto scan = [&](int32_t from, int32_t to) {
        float peak = 0.0f;
        for (int32_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    };
    if (samplesPerPixel <= Loop::peakStride) {
        // With both starting at 0, the larger of -low and high is the absolute peak even when the
        // samples share one sign: -0.5 to -0.2 gives low -0.5, high 0 and peak 0.5.
        float low = 0.0f;
        float high = 0.0f;
        const int32_t stride = std::max(1, subSampling);
        for (int32_t i = first; i < end; i += stride) {
            low = std::min(low, samples[i]);
            high = std::max(high, samples[i]);
        }
        return std::max(-low, high);
    }
    std::vector<float>& cache = source->peakCaches[size_t(std::min(channel, 1))];
    constexpr int32_t block = Loop::peakStride;
    float peak = 0.0f;
    int32_t i = first;
    while (i < end) {
        const int32_t index = i / block;
        const int32_t blockStart = index * block;
        // Only a block lying entirely in the range may use the cache. For first 100 and count 200,
        // samples 100 to 127 are scanned, blocks 2 and 3 (128 to 255) come from the cache, and 256
        // to 299 are scanned.
        const bool whole = blockStart == i && blockStart + block <= end;
        if (whole && size_t(index) < cache.size()) {
            // An absolute peak cannot be negative, so a value below 0 marks a stale entry. Any
            // other value is used without looking at the samples, so code that changes them has to
            // mark the entry again.
            if (cache[size_t(index)] < 0.0f)
                cache[size_t(index)] = scan(blockStart, blockStart + block);
            peak = std::max(peak, cache[size_t(index)]);
            i += block;
        } else {
            const int32_t to = std::min(end, blockStart + block);
            peak = std::max(peak, scan(i, to));
            i = to;
        }
    }
    return peak;
}

QString markerCaption(const EventMarker* marker)
{
    if (marker->markerType == EventMarker::changeTempoMarker)
        return QString::number(marker->value2, 'g', 6) + QStringLiteral(" BPM");
    return marker->showMarkerName ? marker->markerName : QString();
}

QString pendingJamCaption(int nextState)
{
    switch (nextState) {
    case Loop::Idle:
        return QStringLiteral("Off");
    case Loop::Record:
        return QStringLiteral("Record");
    case Loop::Overdub:
        return QStringLiteral("Overdub");
    case Loop::Finished:
        return QStringLiteral("Unlock");
    case Loop::Lock:
        return QStringLiteral("Lock");
    case Loop::Resume:
        return QStringLiteral("Resume");
    default:
        return {};
    }
}

QString loopLabelSuffix(const Loop* loop)
{
    QStringList parts;
    if (loop->offsetBar != 0.0)
        parts << QStringLiteral("delay:") + QString::number(loop->offsetBar, 'g', 6);
    if (loop->playbackSpeed != 1.0)
        parts << QStringLiteral("speed:") + QString::number(loop->playbackSpeed, 'g', 6);
    if (loop->midiNoteTranspose != 0)
        parts << QStringLiteral("tr:") + QString::number(loop->midiNoteTranspose);
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" [") + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

int midiLineWidth(float rowInnerHeight, int noteMin, int noteMax)
{
    const double span = noteMax - noteMin;
    // A single note counts as two rows, otherwise each note of the range is one. A height of 100
    // with notes 60 to 65 gives 60 / 6 = 10; with one note it gives 30, cut to 13.
    const double s = span < 0.5 ? 2.0 : span + 1.0;
    return std::clamp(int(rowInnerHeight * 0.6 / s), 5, 13);
}

QPolygonF columnReducedPolyline(const QPolygonF& points)
{
    QPolygonF reduced;
    reduced.reserve(std::min<qsizetype>(points.size(), 4096));
    for (qsizetype first = 0; first < points.size();) {
        const double column = std::floor(points[first].x());
        qsizetype last = first;
        qsizetype lowest = first; // largest y: lowest on screen
        qsizetype highest = first;
        while (last + 1 < points.size() && std::floor(points[last + 1].x()) == column) {
            ++last;
            if (points[last].y() > points[lowest].y())
                lowest = last;
            if (points[last].y() < points[highest].y())
                highest = last;
        }
        // The indices never decrease, so comparing neighbours is enough to drop repeats. Heights
        // 5, 6, 7 in one column give 0, 0, 2, 2 and keep two points; a lone point is kept once.
        qsizetype kept[] = {first, std::min(lowest, highest), std::max(lowest, highest), last};
        for (size_t i = 0; i < 4; ++i) {
            if (i == 0 || kept[i] != kept[i - 1])
                reduced.append(points[kept[i]]);
        }
        first = last + 1;
    }
    return reduced;
}
