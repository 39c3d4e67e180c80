/*
 * Stores long stereo recordings in fixed-size chunks and finds a loop's chunks through one list of
 * loop and audio pairs. Growth has two phases: grownTo builds a longer pointer list aside, which
 * write may fill, and take swaps it in under both locks. Until then the Growth owns its new
 * chunks, afterwards the ChunkedAudio does.
 */
#include "model/chunkedaudio.h"

#include "model/enginelocks.h"
#include "model/loop.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace {

// The loops that keep their audio in chunks: the master tape of each song, if any.
std::vector<std::pair<const Loop*, std::unique_ptr<ChunkedAudio>>> chunkedLoops;

auto findChunked(const Loop& loop)
{
    // Matches by address, so an entry must go before its loop does: a later loop at the same
    // address would find it.
    return std::find_if(chunkedLoops.begin(), chunkedLoops.end(),
                        [&loop](const auto& entry) { return entry.first == &loop; });
}

void freeChunks(std::vector<float*>& chunks)
{
    for (float* chunk : chunks)
        delete[] chunk;
    chunks.clear();
}

} // namespace

ChunkedAudio::Growth::~Growth()
{
    freeChunks(added);
}

ChunkedAudio::Growth::Growth(Growth&& other) noexcept
    : list(std::move(other.list))
    , added(std::exchange(other.added, {}))
{
}

ChunkedAudio::Growth& ChunkedAudio::Growth::operator=(Growth&& other) noexcept
{
    if (this != &other) {
        freeChunks(added);
        list = std::move(other.list);
        added = std::exchange(other.added, {});
    }
    return *this;
}

void ChunkedAudio::Growth::write(int channel, int64_t first, const float* source, int64_t count)
{
    // A range across chunks comes in several runs: 100 frames from 262100 on give 44 with done 0,
    // then 56 with done 44.
    auto copy = [source](float* samples, int64_t run, int64_t done) { std::copy_n(source + done, run, samples); };
    runsOf(list, channel, first, count, copy);
}

ChunkedAudio::~ChunkedAudio()
{
    freeChunks(chunks);
}

// Zeroed as they are made: the pages are touched here, not by the block's first write.
std::optional<ChunkedAudio::Growth> ChunkedAudio::grownTo(int64_t frames) const
{
    std::optional<Growth> growth(std::in_place);
    // Rounds up to whole chunks and never shrinks: 262145 frames want 2, but an audio of 3 keeps
    // 3.
    const int64_t wanted = std::max((frames + chunkFrames - 1) / chunkFrames, chunkCount());
    for (int64_t i = chunkCount(); i < wanted; ++i) {
        float* chunk = new (std::nothrow) float[size_t(2 * chunkFrames)]();
        if (!chunk)
            return std::nullopt; // the growth frees the chunks made so far
        growth->added.push_back(chunk);
    }
    growth->list.reserve(size_t(wanted));
    growth->list = chunks;
    growth->list.insert(growth->list.end(), growth->added.begin(), growth->added.end());
    return growth;
}

void ChunkedAudio::take(Growth& growth)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread() && loopBufferMutex.isHeldByCurrentThread());
    // The growth must stem from the present list; chunks taken since it was made would drop out of
    // the list. Swapping allocates nothing under the locks.
    chunks.swap(growth.list);
    growth.added.clear(); // owned by this audio now
}

void ChunkedAudio::copyTo(int channel, int64_t first, int64_t count, float* target) const
{
    forEachRun(channel, first, count,
               [target](const float* samples, int64_t run, int64_t done) { std::copy_n(samples, run, target + done); });
}

float ChunkedAudio::sample(int channel, int64_t frame) const
{
    if (frame < 0 || frame >= frames())
        return 0.0f;
    // Frame 262150 is offset 6 of chunk 1.
    return channelStart(frame >> chunkShift, channel)[frame & (chunkFrames - 1)];
}

ChunkedAudio* chunkedAudioOf(const Loop& loop)
{
    const auto found = findChunked(loop);
    return found == chunkedLoops.end() ? nullptr : found->second.get();
}

void giveChunkedAudio(const Loop& loop, std::unique_ptr<ChunkedAudio> audio)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread() && loopBufferMutex.isHeldByCurrentThread());
    chunkedLoops.emplace_back(&loop, std::move(audio));
}

void forgetChunkedAudio(const Loop& loop)
{
    if (findChunked(loop) == chunkedLoops.end())
        return;
    // Declared outside the locked scope, so the chunks are freed after the locks are released.
    std::unique_ptr<ChunkedAudio> gone;
    {
        const LockEngineAndBuffers locks(true);
        const auto found = findChunked(loop);
        gone = std::move(found->second);
        chunkedLoops.erase(found);
    }
}

int64_t storedFrames(const Loop& loop)
{
    if (const ChunkedAudio* chunks = chunkedAudioOf(loop))
        return chunks->frames();
    return isStereoBuffer(loop.bufs) ? loop.bufs.numSamples : 0;
}
