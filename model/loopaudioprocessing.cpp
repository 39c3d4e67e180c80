// A loop's audio processed as a whole on the GUI thread: stretched to a new tempo, shifted
// in pitch, analysed for its tempo (SoundTouch does these on interleaved stereo copies)
// and resampled to the engine rate.
#include "model/loop.h"

#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/loopmemory.h"
#include "model/song.h"

#include <BPMDetect.h>
#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

namespace {

constexpr int stretchChunkFrames = 4096;
constexpr int pitchChunkFrames = 16384;
// Compared with frames times percent, where percent runs to 100, so it stands for 1000 analysed
// frames: at 100 percent the loop needs 1000 frames, at 50 percent 2000.
constexpr double detectBpmMinimumSamples = 100000.0;

int engineSampleRate()
{
    // The fraction is dropped, and callers treat a result of zero or less as having no rate to
    // work with.
    return int(asioDriverState.sampleRate);
}

void logCaught(const std::exception& caught)
{
    logMessage(QString::asprintf("ERROR Catch! %s", caught.what()));
}

// Feeds the frames to the processor in chunks, flushing after the last one, and collects
// at most outputFrames frames of its output.
std::vector<float> processInChunks(soundtouch::SoundTouch& processor, const std::vector<float>& input,
                                   int32_t inputFrames, int32_t outputFrames, int chunkFrames)
{
    // Zero-filled at full length, so if the processor delivers fewer frames than asked for, the
    // tail is silence and the caller still gets outputFrames frames.
    std::vector<float> output(size_t(outputFrames) * 2, 0.0f);
    int32_t received = 0;
    for (int32_t first = 0; first < inputFrames; first += chunkFrames) {
        // The last chunk is the shorter rest: 10000 frames in chunks of 4096 go in as 4096, 4096
        // and 1808.
        const int32_t frames = std::min(chunkFrames, inputFrames - first);
        processor.putSamples(input.data() + size_t(first) * 2, uint(frames));
        if (first + frames >= inputFrames)
            processor.flush();
        // Drained after each chunk until the processor has nothing ready or the output is full.
        // Zero frames received only means that it wants more input, so the outer loop goes on.
        while (received < outputFrames) {
            const uint wanted = uint(std::min(chunkFrames, outputFrames - received));
            const uint got = processor.receiveSamples(output.data() + size_t(received) * 2, wanted);
            if (got == 0)
                break;
            received += int32_t(got);
        }
    }
    // Drops whatever the processor still holds beyond outputFrames.
    processor.clear();
    return output;
}

} // namespace

bool isUsableSampleRate(double rate)
{
    constexpr double minimumSampleRate = 1000.0;
    constexpr double maximumSampleRate = 768000.0;
    // Both limits are themselves allowed; infinities and NaN are refused.
    return std::isfinite(rate) && rate >= minimumSampleRate && rate <= maximumSampleRate;
}

// Nothing is checked here: the caller must have made sure that the buffer is stereo and that first
// + frames lies within it.
std::vector<float> Loop::interleavedCopy(int32_t first, int32_t frames) const
{
    std::vector<float> interleaved(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i) {
        interleaved[size_t(i) * 2] = bufs.channels[0][first + i];
        interleaved[size_t(i) * 2 + 1] = bufs.channels[1][first + i];
    }
    return interleaved;
}

void Loop::writeDeinterleaved(const std::vector<float>& interleaved, int32_t frames, AudioBuffer& target)
{
    // The shortest of the request, the target and the source decides, so neither side is overrun.
    // Target frames past that count keep what they held.
    frames = std::min({frames, target.numSamples, int32_t(interleaved.size() / 2)});
    for (int32_t i = 0; i < frames; ++i) {
        target.channels[0][i] = interleaved[size_t(i) * 2];
        target.channels[1][i] = interleaved[size_t(i) * 2 + 1];
    }
}

// The stretched audio is made aside at the loop's length for the song's tempo and takes the
// old audio's place, with the new length, in one exchange under the locks.
void Loop::timeStretch(float fromTempo, float toTempo, bool lockEngine)
{
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through to the
    // tempo ratio.
    if (toTempo == fromTempo || toTempo == lastStretchTempo || !(fromTempo > 0.0f) || !(toTempo > 0.0f))
        return;
    // A rendering that is missing or fails to load returns false, and the stretch below is then
    // made from the current audio.
    if (loadStretchedFromCache(toTempo, lockEngine))
        return;
    const LoopBoundsOptions bounds{.resize = true, .placeRow = true, .lockEngine = lockEngine};
    if (!hasAudio || !isStereoBuffer(bufs) || engineSampleRate() <= 0) {
        // With no audio to process, only the bounds are set again, and the tempo counts as
        // reached.
        setStartEnd(loopStart, loopEnd, bounds);
        lastStretchTempo = toTempo;
        return;
    }
    try {
        buildAsideAndSwap(
            [&] {
                std::optional<ResizedAudio> aside(prepareStartEnd(loopStart, loopEnd, {}));
                const int32_t oldFrames = bufs.numSamples;
                soundtouch::SoundTouch processor;
                processor.setChannels(2);
                processor.setSampleRate(uint(engineSampleRate()));
                // A ratio above 1 plays faster and gives fewer frames: from 100 to 125 is 1.25, so
                // 1000 frames become about 800. The result is cut or padded with silence to
                // aside->frames.
                processor.setTempo(toTempo / fromTempo);
                const std::vector<float> stretched = processInChunks(processor, interleavedCopy(0, oldFrames),
                                                                     oldFrames, aside->frames, stretchChunkFrames);
                if (!allocateAudio(aside->bufs, aside->frames))
                    return std::optional<ResizedAudio>();
                writeDeinterleaved(stretched, aside->frames, aside->bufs);
                aside->built = true;
                aside->copiesLoopAudio = false;
                aside->peaks = stalePeakCaches(aside->frames);
                return aside;
            },
            [&](ResizedAudio& aside) {
                // Only a stretch that ran marks the tempo as reached: a failed one is
                // tried again at the next change to that tempo.
                applyStartEnd(loopStart, loopEnd, bounds, aside);
                lastStretchTempo = toTempo;
                countAudioWrite();
            },
            {.engine = lockEngine});
    } catch (const std::bad_alloc&) {
        // No room for the copies: the loop stays as it was.
    } catch (const std::exception& caught) {
        logCaught(caught);
    }
}

// A rendering of the loop at that tempo, written before, replaces its audio.
bool Loop::loadStretchedFromCache(float toTempo, bool lockEngine)
{
    // Stale renderings are dropped before the search, so that none of them can be found by it.
    if (stretchCacheStale.load(std::memory_order_relaxed))
        forgetStaleRenderings();
    // The tempo must match exactly as a float; a nearby one counts as not cached.
    const auto cached = std::find_if(stretchCache.begin(), stretchCache.end(),
                                     [toTempo](const auto& entry) { return entry.first == toTempo; });
    if (cached == stretchCache.end())
        return false;
    const QString path = cached->second; // loading may empty the cache
    return loadWavFile(path, lockEngine);
}

void Loop::pitchShift(float semitones)
{
    if (semitones == 0.0f || !hasAudio || !isStereoBuffer(bufs) || engineSampleRate() <= 0)
        return;
    try {
        const int32_t frames = bufs.numSamples;
        soundtouch::SoundTouch processor;
        processor.setChannels(2);
        processor.setSampleRate(uint(engineSampleRate()));
        processor.setPitchSemiTones(semitones);
        // Rendered before replaceAudio is called, so an exception thrown here leaves the loop's
        // audio untouched. A pitch shift keeps the duration, hence the same frame count for input
        // and output.
        const std::vector<float> shifted =
            processInChunks(processor, interleavedCopy(0, frames), frames, frames, pitchChunkFrames);
        replaceAudio(
            [&](ResizedAudio& aside) {
                aside.copiesLoopAudio = false;
                aside.frames = totalBufferSize;
                aside.peaks = stalePeakCaches(aside.frames);
                aside.built = allocateAudio(aside.bufs, frames);
                if (aside.built)
                    writeDeinterleaved(shifted, frames, aside.bufs);
                return aside.built;
            },
            true);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& caught) {
        logCaught(caught);
    }
}

// Analyses the middle percent of the loop and returns 0 when no tempo is found. Each retry takes
// 85 percent of the previous share: 100, 85, 72.25 and so on.
float Loop::detectBpm(float percent)
{
    // A failing detection narrows the analysed middle until the limits end it with 0.
    while (hasAudio && isStereoBuffer(bufs) && engineSampleRate() > 0 && percent >= 1.0f && percent <= 100.0f
           && double(bufs.numSamples) * percent >= detectBpmMinimumSamples) {
        try {
            // The part left out is split evenly between both ends: at 50 percent of 1000000
            // frames, 250000 are skipped on each side and 500000 analysed.
            const int32_t skipped = int32_t((100.0f - percent) * double(bufs.numSamples) / 200.0);
            const int32_t frames = bufs.numSamples - 2 * skipped;
            const std::vector<float> middle = interleavedCopy(skipped, frames);
            soundtouch::BPMDetect detector(2, engineSampleRate());
            detector.inputSamples(middle.data(), frames);
            const float bpm = detector.getBpm();
            // Anything below 1 counts as no tempo found and leads to a narrower try.
            if (bpm >= 1.0f)
                return bpm;
        } catch (const std::bad_alloc&) {
            // Running out of memory or an exception ends the detection at once, without a narrower
            // try.
            return 0.0f;
        } catch (const std::exception& caught) {
            logCaught(caught);
            return 0.0f;
        }
        percent *= 0.85f;
    }
    return 0.0f;
}

bool Loop::resampleAudio(double fromRate, double toRate, LoopResampleOptions options)
{
    if (!isStereoBuffer(bufs) || bufs.numSamples <= 0)
        return false;
    if (!isUsableSampleRate(fromRate) || !isUsableSampleRate(toRate)) {
        logMessage(
            QStringLiteral("The audio of loop \"%1\" was not resampled: sample rate %2 Hz to %3 Hz is out of range")
                .arg(loopName)
                .arg(fromRate)
                .arg(toRate),
            true);
        return false;
    }
    // With keepBounds the length follows the loop's bounds at the song's tempo; otherwise it
    // follows the rates, so 44100 frames going from 44100 to 48000 Hz become 48000.
    const double wanted = options.keepBounds && song && song->beatsPerSample > 0.0
                              ? double(framesOfBounds(loopStart, loopEnd, song->numerator, song->beatsPerSample))
                              : double(bufs.numSamples) * toRate / fromRate;
    // Checked while still a double, because converting an out-of-range value to an integer is
    // undefined; the negated form also catches NaN.
    if (!(wanted >= 0.0 && wanted <= double(std::numeric_limits<int32_t>::max())))
        return false;
    return replaceAudio(
        [&](ResizedAudio& aside) {
            aside.copiesLoopAudio = false;
            // The resampling runs only once the buffer has been allocated, and built is true only
            // if both succeed.
            aside.built =
                allocateAudio(aside.bufs, int64_t(wanted)) && resampleStereoInto(bufs, toRate / fromRate, aside.bufs);
            // Taken from the new buffer rather than from wanted, whose fraction was dropped, so
            // that the length and the peak caches agree with the buffer.
            aside.frames = aside.bufs.numSamples;
            aside.peaks = stalePeakCaches(aside.frames);
            return aside.built;
        },
        options.lockEngine);
}
