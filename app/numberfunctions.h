#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Small numeric functions shared by the engine, the dialogs and the script commands:
// decibels, semitones, MIDI note names, hexadecimal texts of MIDI bytes, object
// identifiers, the engine's held-note counters and a few bit and range helpers. Texts
// are UTF-8. Everything here is pure and re-entrant except the random functions, which
// share one private generator behind a lock and may be called from any thread.

// Note names of the pitch classes 0..11, in sharp and in flat spelling.
inline constexpr std::array<std::string_view, 12> sharpNoteNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                                 "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::array<std::string_view, 12> flatNoteNames{"C",  "Db", "D",  "Eb", "E",  "F",
                                                                "Gb", "G",  "Ab", "A",  "Bb", "B"};

// 10 ^ (dB / 20).
double dbToGain(double db);
// 20 x log10(gain): minus infinity for 0, not a number for a negative gain.
double gainToDb(double gain);
double square(double x);

// Whole semitones of a playback-speed ratio: 12 x log2(ratio) in single precision plus
// 0.5, truncated toward zero, so 2 gives 12 and 0.5 gives -11. A ratio that is not
// positive and finite gives 0.
int ratioToSemitones(float ratio);

// The pitch class 0..11 of a sharp or flat note name (exact case), or -1.
int noteIndex(const std::string& name);
// The sharp name of the note moved by the semitones ("Db", 0 gives "C#"); an unknown
// name comes back between two "?".
std::string canonicalNoteName(const std::string& name, int semitones);
// A chord name ("Am7", "F#m/C#") moved by the semitones: its root (a letter A..G with an
// optional "#" or "b"; "Cb", "E#", "Fb" and "B#" count as the notes they sound) takes its
// sharp name; the rest, a slash and its bass included, is kept, as the lyrics sheet
// transposes its chord lines. A chord that does not start with a root, and any chord
// moved by 0, comes back unchanged.
std::string transposeChordName(const std::string& chord, int semitones);
// The name of MIDI note 0..127, optionally with its octave (60 is C4) and with the flat
// spelling after a "/" where it differs (C#4/Db4); empty text outside 0..127.
std::string midiNoteName(int note, bool withOctave, bool withFlat);

// Upper-case hexadecimal of the value's 32-bit pattern, at least two digits (0A, 100,
// FFFFFFFF for -1).
std::string hexByte(int value);
// Applies convert to every blank- or tab-separated word of the text (double quotes
// removed) and joins the results with single blanks.
std::string convertWords(const std::string& text, const std::function<std::string(const std::string&)>& convert);
// Every word read as a decimal number (0 when it is none), truncated toward zero, as
// hexByte followed by "h": "144 60 100" gives "90h 3Ch 64h".
std::string decimalsToHexBytes(const std::string& text);
// Every byte of the text as two lower-case hexadecimal digits, separated by blanks.
std::string bytesToHex(const std::string& text);

// A value 0..32767, the range the loop model's random formulas are written for, from a
// generator of the program's own, seeded once per run and independent of the C library's
// rand(). Lock-free: any thread, the audio thread too.
int rand15();
// Restarts rand15's sequence from the seed, so that a run can be repeated.
void seedRand15(uint64_t seed);

// Two lower-case hexadecimal digits of a random value 00..7f. Any thread.
std::string randomHexByte();
// The identifier text of tracks, loops, markers, plug-in instances and automation curves:
// the local time as yyyyMMddhhmmss, then three randomHexByte values (20 characters). It
// never repeats within a process: the random part is drawn again when this second has
// already used it. Any thread; independent of the C library's rand().
std::string makeUniqueId();

// The 4-bit counter n (0..15, taken modulo 16) of a word of 16 counters, at bits 4n..4n+3:
// its value, and one up or down. The engine counts note-ons still waiting for their
// note-off in them. The counter saturates: incrementing 15 and decrementing 0 leave the
// word unchanged.
int nibbleCounter(uint64_t word, int n);
void incrementNibbleCounter(uint64_t& word, int n);
void decrementNibbleCounter(uint64_t& word, int n);

// The index of the lowest set bit; 0 for an empty mask (the same as for bit 0).
int lowestSetBit(uint16_t mask);

// One point larger, at most the maximum.
void increaseTextSize(float& size, float maximum);
// One point smaller, at least 6.
void decreaseTextSize(float& size);

// A 16-bit channel mask from a stored integer: above 65535 gives 65535, otherwise its
// low 16 bits, and 0 (no channel) means all channels, 65535.
uint16_t clampToUint16NonZero(int value);

// The IEEE bit pattern of the float, as 32-bit float WAV data stores it.
uint32_t floatBits(float value);
