#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Loop;

// Stereo audio kept as a list of fixed-size chunks, for a recording that grows for as long
// as it lasts (the master tape, whose loop holds it in place of its buffer). Growing appends chunks made aside and exchanges the list
// of chunk pointers under the locks: what was written never moves and is never copied, so
// the time a growth takes does not depend on the length already recorded.
//
// Only the GUI thread changes the list; the block writes samples into the chunks under
// engineMutex. Other threads read under the locks (or as the loop's audio is read).
class ChunkedAudio {
public:
    // Frames of one chunk: 2^18, about 5.5 s at 48 kHz, 1 MiB a channel.
    static constexpr int chunkShift = 18;
    static constexpr int64_t chunkFrames = int64_t(1) << chunkShift;

    // New chunks, silent, made without a lock, and the list they make with the chunks there
    // are; exchanged by take, or freed with it when it was not.
    class Growth {
    public:
        Growth() = default;
        ~Growth();
        Growth(Growth&& other) noexcept;
        Growth& operator=(Growth&& other) noexcept;
        Growth(const Growth&) = delete;
        Growth& operator=(const Growth&) = delete;

        int64_t frames() const { return int64_t(list.size()) * chunkFrames; }
        // Copies count frames of source into channel of the grown list from first on.
        void write(int channel, int64_t first, const float* source, int64_t count);

    private:
        friend class ChunkedAudio;
        std::vector<float*> list;  // every chunk of the grown audio
        std::vector<float*> added; // the new ones, owned until taken
    };

    ChunkedAudio() = default;
    ~ChunkedAudio();
    ChunkedAudio(const ChunkedAudio&) = delete;
    ChunkedAudio& operator=(const ChunkedAudio&) = delete;

    bool empty() const { return chunks.empty(); }
    int64_t frames() const { return int64_t(chunks.size()) * chunkFrames; }
    int64_t chunkCount() const { return int64_t(chunks.size()); }
    // Where a chunk's channel begins (an address that stays while the audio lives).
    float* channelStart(int64_t chunk, int channel) const { return chunks[size_t(chunk)] + (channel == 0 ? 0 : chunkFrames); }

    // The chunks there are and silent ones to hold at least frames frames in all (none
    // when they are enough); nothing when memory runs out. GUI thread, without a lock.
    std::optional<Growth> grownTo(int64_t frames) const;
    // Makes the grown list this audio's (the old list goes back into growth and is freed
    // with it, without its chunks). Under engineMutex and loopBufferMutex.
    void take(Growth& growth);

    // Calls visit(samples, run, done) with each run of consecutive samples of channel from
    // first on, count frames at most (fewer beyond the chunks), in order; done counts the
    // frames before the run. Allocates nothing (the block writes through it).
    template <typename Visit>
    void forEachRun(int channel, int64_t first, int64_t count, Visit&& visit) const
    {
        runsOf(chunks, channel, first, count, visit);
    }
    // Copies count frames of channel from first on into target (not beyond the chunks).
    void copyTo(int channel, int64_t first, int64_t count, float* target) const;
    float sample(int channel, int64_t frame) const;

private:
    template <typename Visit>
    static void runsOf(const std::vector<float*>& list, int channel, int64_t first, int64_t count, Visit& visit)
    {
        const int64_t end = std::min(first + count, int64_t(list.size()) * chunkFrames);
        for (int64_t frame = std::max<int64_t>(first, 0); frame < end;) {
            const int64_t offset = frame & (chunkFrames - 1);
            const int64_t run = std::min(chunkFrames - offset, end - frame);
            visit(list[size_t(frame >> chunkShift)] + (channel == 0 ? 0 : chunkFrames) + offset, run, frame - first);
            frame += run;
        }
    }

    // Each chunk is one array: the left channel's frames, then the right's.
    std::vector<float*> chunks;
};

// A loop's audio in chunks: the master tape's once it records, kept beside the loop (its
// buffer is empty then) and freed with it. Only the GUI thread gives or takes a loop's
// chunks, under engineMutex and loopBufferMutex; the others read them under either lock.

// The loop's chunks; null for a loop that keeps its audio in its buffer.
ChunkedAudio* chunkedAudioOf(const Loop& loop);
// The loop keeps its audio in audio from now on. Under both locks.
void giveChunkedAudio(const Loop& loop, std::unique_ptr<ChunkedAudio> audio);
// The loop's deletion: its chunks go, under the locks when it has any.
void forgetChunkedAudio(const Loop& loop);
// Frames the loop's audio holds: its chunks, else its buffer (0 without a stereo one).
int64_t storedFrames(const Loop& loop);
