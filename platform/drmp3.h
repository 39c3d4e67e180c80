#pragma once

#include <cstddef>
#include <cstdint>

// The dr_mp3 decoder calls the program makes, backed by libmpg123: a whole MP3 stream
// held in memory, decoded to interleaved 32-bit floats. Lengths are exact: the encoder
// delay and padding that a LAME or Xing tag records are left out, as the encoder's input
// had them. Any thread, one decoder per thread.

struct drmp3 {
    uint32_t channels = 0;   // of the stream, known after drmp3_init_memory
    uint32_t sampleRate = 0; // Hz
    void* decoder = nullptr; // the decoder's own state
};

// Opens a decoder on size bytes at data, which must stay valid until drmp3_uninit.
// False when no MP3 frame is found (the decoder is then released).
bool drmp3_init_memory(drmp3* mp3, const void* data, size_t size);

// The number of PCM frames of the whole stream; scans it once, without decoding.
uint64_t drmp3_get_pcm_frame_count(drmp3* mp3);

// Decodes up to frames frames into output (frames x channels floats) and returns how many
// it decoded: fewer at the end of the stream, or where the stream changes its channel
// count or sample rate.
uint64_t drmp3_read_pcm_frames_f32(drmp3* mp3, uint64_t frames, float* output);

// Releases the decoder.
void drmp3_uninit(drmp3* mp3);
