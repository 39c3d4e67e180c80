#include "app/numberfunctions.h"

#include "app/textfunctions.h"

#include <QByteArray>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <unordered_set>
#include <utility>

namespace {

std::string hexDigits(uint32_t value, bool upperCase)
{
    char text[9];
    std::snprintf(text, sizeof text, upperCase ? "%02X" : "%02x", value);
    return text;
}

// Out-of-range and not-a-number values would be undefined behaviour in a plain cast.
int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

int nibbleShift(int n)
{
    return int(unsigned(n) % 16u) * 4;
}

// A generator of our own rather than rand(): anyone may reseed rand(), which would
// replay earlier identifiers.
std::mutex randomMutex;

std::mt19937_64& randomGenerator()
{
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seeds{device(), device(), device(), device()};
        return std::mt19937_64(seeds);
    }();
    return generator;
}

// The caller holds randomMutex.
std::string drawHexByte()
{
    return hexDigits(uint32_t(randomGenerator()() & 0x7f), false);
}

std::string localTimeDigits()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMddhhmmss").toStdString();
}

} // namespace

double dbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

double gainToDb(double gain)
{
    return 20.0 * std::log10(gain);
}

double square(double x)
{
    return x * x;
}

int ratioToSemitones(float ratio)
{
    const float semitones = std::log2(ratio) * 12.0f;
    if (!std::isfinite(semitones))
        return 0;
    return int(double(semitones) + 0.5);
}

int noteIndex(const std::string& name)
{
    for (int i = 0; i < 12; ++i) {
        if (name == sharpNoteNames[i] || name == flatNoteNames[i])
            return i;
    }
    return -1;
}

std::string canonicalNoteName(const std::string& name, int semitones)
{
    const int index = noteIndex(name);
    if (index < 0)
        return "?" + name + "?";
    // Reducing the semitones first keeps the sum from overflowing.
    const int moved = ((index + semitones % 12) % 12 + 12) % 12;
    return midiNoteName(moved, false, false);
}

// The spellings the note tables lack, as the notes they sound.
static std::string enharmonicRoot(const std::string& root)
{
    static const std::array<std::pair<const char*, const char*>, 4> spellings{
        {{"Cb", "B"}, {"E#", "F"}, {"Fb", "E"}, {"B#", "C"}}};
    for (const auto& [spelled, note] : spellings) {
        if (root == spelled)
            return note;
    }
    return root;
}

// The length of a chord's root (a letter A..G with an optional "#" or "b"), 0 when the
// text does not start with one.
static size_t chordRootLength(const std::string& text)
{
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return 0;
    return text.size() > 1 && (text[1] == '#' || text[1] == 'b') ? 2 : 1;
}

std::string transposeChordName(const std::string& chord, int semitones)
{
    const size_t rootLength = chordRootLength(chord);
    if (semitones == 0 || rootLength == 0)
        return chord;
    return canonicalNoteName(enharmonicRoot(chord.substr(0, rootLength)), semitones) + chord.substr(rootLength);
}

std::string midiNoteName(int note, bool withOctave, bool withFlat)
{
    if (note < 0 || note > 127)
        return {};
    std::string sharp(sharpNoteNames[note % 12]);
    std::string flat(flatNoteNames[note % 12]);
    if (withOctave) {
        const std::string octave = std::to_string(note / 12 - 1);
        sharp += octave;
        flat += octave;
    }
    if (withFlat && sharp != flat)
        return sharp + "/" + flat;
    return sharp;
}

std::string hexByte(int value)
{
    return hexDigits(uint32_t(value), true);
}

std::string convertWords(const std::string& text, const std::function<std::string(const std::string&)>& convert)
{
    std::string result;
    for (const std::string& word : tokenizeCommandLine(text, false, true)) {
        if (!result.empty())
            result += ' ';
        result += convert(word);
    }
    return result;
}

std::string decimalsToHexBytes(const std::string& text)
{
    return convertWords(text, [](const std::string& word) {
        return hexByte(truncateToInt(QByteArray::fromStdString(word).toDouble())) + "h";
    });
}

std::string bytesToHex(const std::string& text)
{
    std::string result;
    for (const char byte : text) {
        if (!result.empty())
            result += ' ';
        result += hexDigits(uint8_t(byte), false);
    }
    return result;
}

namespace {

// xorshift64* on one atomic word: lock-free for the audio thread (std::rand takes the C
// library's lock), and seeded once per run (nothing seeded rand(), so every run of the
// program drew the same "random" humanize values).
std::atomic<uint64_t> rand15State{[] {
    std::random_device device;
    return (uint64_t(device()) << 32 | device()) | 1u;
}()};

uint64_t xorshift(uint64_t x)
{
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x;
}

} // namespace

int rand15()
{
    uint64_t state = rand15State.load(std::memory_order_relaxed);
    uint64_t next = xorshift(state);
    while (!rand15State.compare_exchange_weak(state, next, std::memory_order_relaxed))
        next = xorshift(state);
    return int((next * 0x2545F4914F6CDD1Dull) >> 49);
}

void seedRand15(uint64_t seed)
{
    rand15State = seed != 0 ? seed : 1; // xorshift stays at 0 forever
}

std::string randomHexByte()
{
    const std::lock_guard lock(randomMutex);
    return drawHexByte();
}

std::string makeUniqueId()
{
    const std::lock_guard lock(randomMutex);
    // Random parts handed out in the current second: 21 random bits alone would let
    // identifiers made in a burst collide now and then.
    static std::string second;
    static std::unordered_set<std::string> usedThisSecond;
    for (;;) {
        // The time is read again on every draw, so that a second whose random parts are
        // all used up ends the loop when it is over.
        const std::string now = localTimeDigits();
        if (now != second) {
            second = now;
            usedThisSecond.clear();
        }
        std::string random = drawHexByte() + drawHexByte() + drawHexByte();
        if (usedThisSecond.insert(random).second)
            return now + random;
    }
}

int nibbleCounter(uint64_t word, int n)
{
    return int((word >> nibbleShift(n)) & 0xf);
}

void incrementNibbleCounter(uint64_t& word, int n)
{
    const int shift = nibbleShift(n);
    if (((word >> shift) & 0xf) < 0xf)
        word += uint64_t(1) << shift;
}

void decrementNibbleCounter(uint64_t& word, int n)
{
    const int shift = nibbleShift(n);
    if (((word >> shift) & 0xf) > 0)
        word -= uint64_t(1) << shift;
}

int lowestSetBit(uint16_t mask)
{
    return mask == 0 ? 0 : std::countr_zero(mask);
}

void increaseTextSize(float& size, float maximum)
{
    size = std::min(size + 1.0f, maximum);
}

void decreaseTextSize(float& size)
{
    size = std::max(size - 1.0f, 6.0f);
}

uint16_t clampToUint16NonZero(int value)
{
    const uint16_t mask = value > 0xffff ? 0xffff : uint16_t(value);
    return mask == 0 ? 0xffff : mask;
}

uint32_t floatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}
