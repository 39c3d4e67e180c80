// A track's loops written out as files: its MIDI as a Standard MIDI File (quantized and
// humanized as the track plays it, or raw) and its audio as a stereo WAV file. GUI thread.
#include "model/enginemode.h"
#include "model/track.h"

#include "app/midistatus.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using OwnedEvents = std::vector<std::unique_ptr<MidiEvent>>;

// Loops play their material; a material without length (an empty or missing record loop)
// has nothing to repeat and would divide by zero, so such a loop is left out.
struct ExportSource {
    const Loop* loop;
    // The loop itself when Track::loopMaterial gives null, so this pointer is set once
    // exportSourceOf has run.
    const Loop* material;
    double speed; // |playbackSpeed|
};

// Fills source in either case; only the result tells whether it may be used, so a caller must drop
// the loop on false. The positive length and speed it checks are the divisors in
// collectLoopEvents.
bool exportSourceOf(const Loop* loop, ExportSource& source)
{
    const Loop* material = Track::loopMaterial(loop);
    source = {loop, material ? material : loop, std::fabs(loop->playbackSpeed)};
    return source.material->lengthBars > 0.0 && source.speed > 0.0;
}

// The chain's name as a file name in the folder: separators cannot lead out of it.
QString exportPath(const QString& folder, const QString& chainName, const char* extension)
{
    QString name = chainName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QDir(folder).filePath(name + QLatin1String(extension));
}

// Other kinds, such as controllers, give false: they get no pull-back and start from their
// quantizedBar as it stands.
bool isQuantizedKind(const Track& track, const MidiEvent& event)
{
    return (event.isNoteOn() && track.quantizeNoteOn) || (event.isNoteOff() && track.quantizeNoteOff);
}

// The position a played event takes: its grid position pulled back by the strength, moved
// by the bias, and for note-ons shifted and scaled by the humanize values.
void placeAsPlayed(const Track& track, const Loop& loop, MidiEvent& event)
{
    const Song& song = *track.song;
    float quantized = event.quantizedBar;
    if (track.quantizeValue() >= 1e-6f) {
        // The share of the distance to the grid that stays: at strength 75 keep is 0.25, so an
        // event at bar 2.10 with its grid position at 2.00 lands at 2.025.
        const float keep = (100.0f - track.quantizeStrength) / 100.0f;
        const float pullBack = isQuantizedKind(track, event) ? (event.bar - quantized) * keep : 0.0f;
        quantized += pullBack;
        if (event.quantizedLengthBar != -1.0f) {
            const MidiEvent* partner = event.partner;
            const float partnerPullBack =
                partner && isQuantizedKind(track, *partner) ? (partner->bar - partner->quantizedBar) * keep : 0.0f;
            // The note's end moves by the partner's pull-back and its start by its own, so the
            // length changes by the difference; a length of -1 is left alone.
            event.quantizedLengthBar += partnerPullBack - pullBack;
        }
        quantized += track.humanizeBias;
        // Bars count from 1 and beats from 0: with a numerator of 4, bar 2.5 is beat 6.
        event.quantizedBeat = (quantized - 1.0f) * float(song.numerator);
    }
    if (event.isNoteOn() && track.humanizeRange != 0.0f) {
        // The second remainder keeps the index in range for a negative seed too. One loop uses the
        // same slot for all its notes, while the values come from each event.
        const size_t slot = size_t(((loop.randomSeed % MidiEvent::humanizeCount) + MidiEvent::humanizeCount)
                                   % MidiEvent::humanizeCount);
        float shift = track.humanizeRange * event.humanize[slot];
        if (event.partner && quantized > 0.0f) {
            const float length = std::fabs(event.quantizedLengthBar);
            shift = std::max(shift, float(loop.loopStart) - quantized);
            shift = std::min(shift, float(loop.loopEnd) - quantized - length);
        }
        quantized += shift;
        event.quantizedBeat = (quantized - 1.0f) * float(song.numerator);
    }
    if (event.isNoteOn() && track.humanizeVelocity != 0.0f) {
        const int random = engineRandom15(8191);
        // With 20 percent and a draw of 16384, a velocity of 100 becomes about 90.
        event.velocity *= 1.0f - track.humanizeVelocity / 100.0f * float(random) / 32767.0f;
    }
    // From here on bar alone carries the played position; collectLoopEvents sorts and repeats by
    // it. Without a grid it is still taken from quantizedBar.
    event.bar = quantized;
}

// The events of one loop as it plays them, repeated over its span; notes still open at
// its end are closed there.
void collectLoopEvents(const Track& track, const ExportSource& source, bool quantized, OwnedEvents& owned)
{
    const Loop& loop = *source.loop;
    const Loop& material = *source.material;
    int transpose = loop.midiNoteTranspose;
    if (loop.changeMidiPitchWithSpeed)
        transpose += ratioToSemitones(float(source.speed));
    OwnedEvents mapped;
    for (const MidiEvent* event : material.midiEvents) {
        // Transforming and placing change the event, so they work on a copy and the material's own
        // events stay as recorded.
        auto copy = std::make_unique<MidiEvent>(*event);
        loop.transformPlayEvent(copy.get(), transpose);
        if (quantized)
            placeAsPlayed(track, loop, *copy);
        mapped.push_back(std::move(copy));
    }
    // Placing can change the order. Note-ons and note-offs are counted in this order below, and
    // the stable sort keeps events of the same bar in their material order.
    std::stable_sort(mapped.begin(), mapped.end(), [](const auto& a, const auto& b) { return a->bar < b->bar; });

    // Notes sounding per note and channel. A count instead of a flag, because a note can be
    // started twice before its first note-off.
    std::array<std::array<int, midiChannelCount>, midiNoteCount> open{};
    // Events lie at the material's bars; a loop with a record link moves them to its own place in
    // the song.
    const double shift = loop.recordLink ? loop.loopStart - material.loopStart : 0.0;
    // Deliberately generous: 8 bars over a material of 2 at speed 1 give 6 passes where 4 fill the
    // span. The range test below drops what the extra passes produce.
    const int repeats = int((loop.lengthBars / material.lengthBars + 1.0) * source.speed + 1.5);
    for (int i = 0; i < repeats; ++i) {
        // One pass lasts the material's length divided by the speed: 2 bars at speed 2 take 1 bar.
        const double move = shift + i * material.lengthBars / source.speed;
        for (const auto& event : mapped) {
            const double bar = event->bar + move;
            // The end is exclusive, so a note-off exactly on loopEnd is dropped here and its note
            // is closed by the loop after the passes.
            if (bar < loop.loopStart || bar >= loop.loopEnd)
                continue;
            auto copy = std::make_unique<MidiEvent>(*event);
            // The copied link does not lead to the matching event of this pass, so it must not go
            // along.
            copy->partner = nullptr;
            copy->bar = float(bar);
            // Guards the table index only; an event outside the ranges is still exported, just not
            // counted.
            if (copy->channel >= 0 && copy->channel < midiChannelCount && copy->note >= 0
                && copy->note < midiNoteCount) {
                int& count = open[size_t(copy->note)][size_t(copy->channel)];
                if (copy->isNoteOn())
                    ++count;
                else if (copy->isNoteOff() && count > 0)
                    --count;
            }
            owned.push_back(std::move(copy));
        }
    }
    // Supplies the remaining fields of the closing note-offs. With no mapped events every count is
    // 0, so the null pointer is never dereferenced.
    const MidiEvent* model = mapped.empty() ? nullptr : mapped.front().get();
    for (int note = 0; note < midiNoteCount; ++note) {
        for (int channel = 0; channel < midiChannelCount; ++channel) {
            for (int n = open[size_t(note)][size_t(channel)]; n > 0; --n) {
                auto off = std::make_unique<MidiEvent>(*model);
                off->partner = nullptr;
                off->status = MidiStatus::noteOff;
                off->channel = channel;
                off->note = note;
                off->velocity = 0.0f;
                off->bar = float(loop.loopEnd);
                owned.push_back(std::move(off));
            }
        }
    }
}

bool exportMidi(const Track& track, const QString& folder, bool quantized)
{
    // Nothing to write counts as success, and no file is made.
    if (track.loops.empty())
        return true;
    // Owns the copies the raw pointers below refer to, so it has to live until the file is
    // written.
    OwnedEvents owned;
    for (const Loop* loop : track.loops) {
        ExportSource source;
        if (exportSourceOf(loop, source))
            collectLoopEvents(track, source, quantized, owned);
    }
    std::vector<MidiEvent*> events;
    for (const auto& event : owned)
        events.push_back(event.get());
    const Song& song = *track.song;
    double offsetBar = 0.0;
    MidiFile file(events);
    return file.write(exportPath(folder, track.name(), ".mid").toStdString(), 1.0, offsetBar, song.tempo,
                      song.numerator, song.denominator, false);
}

// Adds the audio a loop plays (from its material, at its offset and speed) into the mix
// buffer, whose first frame lies at firstSample of the song.
void mixLoopAudio(Loop* loop, const Loop& material, AudioBuffer& mix, int64_t firstSample, double beatsPerSample)
{
    const int32_t offset = loop->song ? loop->updatePlayOffsetSamples() : loop->playOffsetSamples;
    // The smaller of the stated and the allocated size, so that reads stay inside the buffer.
    const int32_t length = std::min(material.totalBufferSize, material.bufs.numSamples);
    if (loop->totalBufferSize <= 0 || length <= 0 || !isStereoBuffer(material.bufs))
        return;
    const double speed = std::fabs(loop->playbackSpeed);
    const bool backwards = loop->playbackSpeed < 0.0;
    // Relative to the mix. The small addition keeps a quotient like 95.9999999 from being cut to
    // sample 95 instead of 96.
    const int64_t start = int64_t(loop->startBeat / beatsPerSample + 0.0001) - firstSample;
    for (int32_t j = 0; j < loop->totalBufferSize && start + j < mix.numSamples; ++j) {
        if (start + j < 0)
            continue;
        const double u = j * speed;
        // With length 100 and offset 0 at speed -1, frames 0, 1 and 100 read samples 99, 98 and
        // 99. Forwards with offset 30 at speed 1, frame 80 reads 110, which wraps to 10. Fractions
        // are cut off, without interpolation.
        int64_t v = backwards ? length + offset - (int64_t(u) % length) - 1 : int64_t(offset + u);
        v %= length;
        if (v < 0)
            break;
        // Added, not assigned: overlapping loops sum up, with no scaling or limiting.
        for (int c = 0; c < 2; ++c)
            mix.channels[c][start + j] += material.bufs.channels[c][v];
    }
}

bool exportAudio(const Track& track, const QString& folder)
{
    if (track.loops.empty() || !track.song || track.song->beatsPerSample <= 0.0)
        return false;
    Song& song = *track.song;
    double first = track.loops.front()->loopStart;
    double last = track.loops.front()->loopEnd;
    // Every loop is looked at for the end, since an earlier loop can reach further than the last
    // one.
    for (const Loop* loop : track.loops) {
        first = std::min<double>(first, float(loop->loopStart));
        last = std::max<double>(last, float(loop->loopEnd));
    }
    // Sizing the mix like a loop must not mark the song as changed.
    const bool modified = song.modified;
    const bool modifiedSinceAutosave = song.modifiedSinceAutosave;
    // A local loop that belongs to no track and serves as the mix buffer; it must outlive the
    // WaveIO below, which is built on its buffers.
    Loop mix(&song, nullptr);
    mix.loopType = Loop::recordLoop;
    mix.setStartEnd(first, last, {.resize = true});
    // Put back to the earlier values rather than cleared, so real unsaved changes stay marked, and
    // done before the early return below.
    song.modified = modified;
    song.modifiedSinceAutosave = modifiedSinceAutosave;
    if (!isStereoBuffer(mix.bufs))
        return false;
    // Uses the same rounding as mixLoopAudio, so a loop starting where the mix starts gets frame
    // 0.
    const int64_t firstSample = int64_t(mix.startBeat / song.beatsPerSample + 0.0001);
    for (Loop* loop : track.loops) {
        ExportSource source;
        if (exportSourceOf(loop, source))
            mixLoopAudio(loop, *source.material, mix.bufs, firstSample, song.beatsPerSample);
    }
    WaveIO wave(mix.bufs);
    return wave.saveWave(exportPath(folder, track.name(), ".wav").toStdString(), int(asioDriverState.sampleRate), 32,
                         WaveIO::formatFloat);
}

} // namespace

bool Track::exportMidiQuantized(const QString& folder)
{
    return exportMidi(*this, folder, true);
}

bool Track::exportRawData(const QString& folder)
{
    const bool midiWritten = exportMidi(*this, folder, false);
    // The audio export stands first so that it runs even when the MIDI file failed; the other way
    // round, && would skip it.
    return exportAudio(*this, folder) && midiWritten;
}
