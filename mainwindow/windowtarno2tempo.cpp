// Tempo and signature for the song and its loops, and tap tempo.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "app/timebase.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "model/loop.h"
#include "model/loopmemory.h"
#include "model/track.h"

#include <cmath>

namespace {

// Taps further than this from the newest one start a new run of taps.
constexpr double tapRunTolerance = 30.0;

} // namespace

void WindowTarno2::applyTempoAndSignature(double tempo, int32_t numerator, int32_t denominator, bool resizeBuffers,
                                          bool passOn)
{
    // Without a sample rate the request is dropped without a message.
    if (asioDriverState.sampleRate <= 0.0)
        return;
    if (numerator < 1 || denominator < 1) {
        logMessage(QStringLiteral("ERROR! Time signature refused: %1/%2").arg(numerator).arg(denominator), true);
        return;
    }
    Song& song = songInfo;
    // Compared as floats, so that a difference only a double can hold does not count as a tempo
    // change.
    const bool changed = float(tempo) != float(song.tempo);
    // Read before the engine applies the tempo, so that the loop pass below uses the state from
    // before the change.
    const bool freeTempoRuns = song.freeTempoPending;
    if (freeTempoRuns && !changed && numerator == song.numerator && denominator == song.denominator)
        return;
    const double before = song.tempo;
    // The memory check comes before anything is changed, so a refusal leaves song and loops as
    // they were.
    if (resizeBuffers && changed) {
        if (const QString refusal = songMemoryRefusal(tempo, {}); !refusal.isEmpty()) {
            logMessage(QStringLiteral("The tempo %1 is refused: %2").arg(tempo).arg(refusal), true);
            return;
        }
    }
    // The qualified name runs the base class's version. The loops follow afterwards because their
    // new bounds depend on the song's new values.
    EngineContext::applyTempoAndSignature(tempo, numerator, denominator, resizeBuffers, passOn);
    showTempoAndSignature(song.tempo);
    for (FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            // On a tempo change, record loops either keep their audio and get new bounds, or are
            // stretched from the old tempo. Audio-locked loops are stretched too, except the
            // master tape. The rest keep their bars and only refit their buffers.
            const bool stretchRecord = loop->isRecordLoop() && changed && !freeTempoRuns;
            const bool audioLocked = (loop->LockedState & Loop::audioLocked) && loop != masterTapeLoop;
            if (stretchRecord && loop->keepAudioOnTempoChange)
                fitBoundsToAudio(loop, resizeBuffers, passOn);
            else if (stretchRecord)
                loop->timeStretch(float(before), float(song.tempo), passOn);
            else if (audioLocked)
                loop->timeStretch(float(before), float(tempo), passOn);
            else
                loop->setStartEnd(loop->loopStart, loop->loopEnd, {.resize = resizeBuffers, .lockEngine = passOn});
        }
    }
}

// The loop's audio, unchanged, spans this many bars at the song's tempo now.
void WindowTarno2::fitBoundsToAudio(Loop* loop, bool resizeBuffers, bool passOn)
{
    // 96000 samples at 48000 Hz last 2 seconds: at 120 bpm that is 4 beats, or 1 bar with a
    // numerator of 4, and at 60 bpm half a bar.
    const double bars = double(loop->bufs.numSamples) * songInfo.beatsPerSample / songInfo.numerator;
    loop->setStartEnd(loop->loopStart, loop->loopStart + bars, {.resize = resizeBuffers, .lockEngine = passOn});
}

bool WindowTarno2::setTempo(float tempo, bool resizeBuffers, bool passOn)
{
    applyTempoAndSignature(tempo, songInfo.numerator, songInfo.denominator, resizeBuffers, passOn);
    return true;
}

// The first tap only starts the clock, and a tap within the same millisecond as the last
// one measures nothing: neither gives a tempo.
void WindowTarno2::tapTempo()
{
    const int32_t now = clockNowMs();
    const int32_t ms = now - lastTapMs;
    const bool first = lastTapMs < 0;
    // Stored before the early return, so that a tap which gives no tempo still becomes the
    // reference for the next.
    lastTapMs = now;
    if (first || ms < 1)
        return;
    const double bpm = 60000.0 / double(ms);
    const int size = int(tapTempoValues.size());
    // The values form a ring and tapCount is the slot being written: 500 ms gives 120 bpm.
    tapTempoValues[size_t(tapCount)] = bpm;
    double sum = 0.0;
    int count = 0;
    // Walks back from the newest tap, which always matches itself, so count is at least 1 for the
    // division. Adding size keeps the index from going negative. With 122, 118 and then 80, the
    // walk stops at 80 and the mean is 120.
    for (int k = 0; k < size; ++k) {
        const double value = tapTempoValues[size_t((tapCount - k + size) % size)];
        if (std::abs(value - bpm) > tapRunTolerance)
            break;
        sum += value;
        ++count;
    }
    tappedTempo = sum / count;
    tapCount = (tapCount + 1) % size;
}
