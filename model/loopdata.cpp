// A loop's data files: its audio as a WAV file and its MIDI as a Standard MIDI File,
// named after the loop's id in a folder next to the song document. GUI thread.
#include "model/loop.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/stagedsave.h"
#include "app/unreadablefiles.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/asideswap.h"
#include "model/enginelocks.h"
#include "model/heldbackrecording.h"
#include "model/loopdatapaths.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtAlgorithms>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// What keeps a WAV file's samples from becoming loop audio, or empty when nothing does.
QString unloadableWavFault(const WavInfo& info)
{
    if (info.numChannels != 1 && info.numChannels != 2)
        return QStringLiteral("%1 channels").arg(info.numChannels);
    if (info.bitsPerSample != 8 && info.bitsPerSample != 16 && info.bitsPerSample != 24 && info.bitsPerSample != 32)
        return QStringLiteral("%1 bits per sample").arg(info.bitsPerSample);
    if (!isUsableSampleRate(info.sampleRate))
        return QStringLiteral("the sample rate %1 Hz").arg(info.sampleRate);
    return {};
}

bool refuseUnloadableWav(const QString& path, const WavInfo& info)
{
    const QString fault = unloadableWavFault(info);
    if (fault.isEmpty())
        return false;
    logMessage(QStringLiteral("The WAV file \"%1\" has %2 and was not loaded").arg(path, fault), true);
    return true;
}

// A data file the loop has no content for: an unreadable file it came from is kept (or
// copied to the song's new folder); any other file is stale and deleted with the save.
bool keepOrRemoveDataFile(const QString& path, const QString& unreadSource)
{
    if (const std::optional<bool> kept = keepUnreadableFile(path, unreadSource))
        return *kept;
    return StagedSave::removeFile(path);
}

// The events copied after copies, with no pointer into the live list (the MIDI writer
// sorts what it is given).
void appendEventCopies(const std::vector<MidiEvent*>& events, std::vector<MidiEvent>& copies)
{
    for (const MidiEvent* event : events) {
        copies.emplace_back(*event);
        copies.back().partner = nullptr;
    }
}

// The loop's events as they are now, in one allocation. They are copied aside
// (copyEventsAside), and a short hold checks that nothing changed since; after a first
// copy that notes overtook, the recording is held back. Otherwise they are copied under
// engineMutex into room made before the hold: the block never grows the list beyond its
// capacity.
std::vector<MidiEvent> copyEvents(const Loop& loop)
{
    Loop::ContentWatch watch = loop.watchContent(true);
    HeldBackRecording recording{&loop};
    for (int attempt = 1; attempt <= midiEditTries; ++attempt) {
        if (attempt > 1)
            recording.start();
        std::vector<MidiEvent*> aside = loop.copyEventsAside(watch);
        bool still = false;
        {
            const QMutexLocker lock(&engineMutex);
            still = !loop.midiChangedSince(watch);
            // What waited comes after this copy, as if played a moment later.
            if (still)
                recording.release();
        }
        if (still) {
            std::vector<MidiEvent> copies;
            copies.reserve(aside.size());
            appendEventCopies(aside, copies);
            deleteEventList(aside);
            return copies;
        }
        deleteEventList(aside);
    }
    size_t room = 0;
    {
        const QMutexLocker lock(&engineMutex);
        room = loop.midiEvents.capacity();
    }
    std::vector<MidiEvent> copies;
    copies.reserve(room);
    const QMutexLocker lock(&engineMutex);
    appendEventCopies(loop.midiEvents, copies);
    recording.release();
    return copies;
}

// Records what a load found of a data file: refused (kept from every save, its path
// remembered for copies), read, or not looked at (nothing changes).
void noteUnreadData(QString& unread, std::optional<bool> refused, const QString& path)
{
    if (!refused)
        return;
    const QString resolved = QString::fromStdString(resolvePath(path.toStdString()));
    if (*refused) {
        noteUnreadableFile(resolved);
        unread = resolved;
    } else {
        forgetUnreadableFile(resolved);
        unread.clear();
    }
}

} // namespace

struct Loop::DataFiles {
    DataFiles() = default;
    ~DataFiles()
    {
        for (MidiEvent* event : events)
            event->partner = nullptr;
        qDeleteAll(events);
    }
    DataFiles(const DataFiles&) = delete;
    DataFiles& operator=(const DataFiles&) = delete;

    std::optional<ResizedAudio> audio; // the new audio (silence for a loop whose MIDI alone was found)
    bool hasAudio = false;             // audio holds a file's samples
    bool replaceMidi = false;          // events replace the loop's MIDI
    std::vector<MidiEvent*> events;    // owned; the loop's old events after the exchange
    double midiOffsetBar = 0.0;
};

// A file of another rate is read at its own rate and then resampled to frames. Nothing
// for a damaged header or a file the reader refuses.
std::optional<Loop::ResizedAudio> Loop::decodeWavAside(const QString& path, const WavInfo& info, int32_t frames) const
{
    if (refuseUnloadableWav(path, info))
        return std::nullopt;
    const double engineRate = asioDriverState.sampleRate;
    const uint32_t fileRate = info.sampleRate;
    const bool resample = fileRate != uint32_t(engineRate);
    ResizedAudio aside;
    aside.copiesLoopAudio = false;
    AudioBuffer read;
    const int64_t fileFrames = resample ? int64_t(double(frames) * fileRate / engineRate) : frames;
    if (!(resample ? allocateStereoBuffer(read, fileFrames) : allocateAudio(read, fileFrames)))
        return std::nullopt;
    WaveIO wave(read);
    bool ok = wave.loadWave(path.toStdString()).ok();
    if (ok && resample) {
        ok = allocateAudio(aside.bufs, frames)
             && resampleStereoInto(read, double(int(engineRate)) / fileRate, aside.bufs);
    } else {
        std::swap(aside.bufs, read);
    }
    freeStereoBuffer(read);
    if (!ok)
        return std::nullopt;
    aside.built = true;
    aside.frames = aside.bufs.numSamples;
    aside.peaks = stalePeakCaches(aside.frames);
    return aside;
}

std::unique_ptr<Loop> Loop::scratchTwin() const
{
    auto twin = std::make_unique<Loop>(song, nullptr);
    twin->track = track;
    twin->loopType = loopType;
    twin->loopStart = loopStart;
    twin->loopEnd = loopEnd;
    twin->startSeconds = startSeconds;
    twin->endSeconds = endSeconds;
    twin->startBeat = startBeat;
    twin->endBeat = endBeat;
    twin->lengthBars = lengthBars;
    twin->lengthBeats = lengthBeats;
    twin->lengthBeatsOnGrid = lengthBeatsOnGrid;
    twin->lengthSeconds = lengthSeconds;
    twin->totalBufferSize = totalBufferSize;
    twin->LockedState = LockedState;
    return twin;
}

// A damaged file's events read before the damage stay: they are paired like the others,
// so that every note the loop plays ends.
bool Loop::readMidiAside(const QString& path, DataFiles& files) const
{
    const std::unique_ptr<Loop> twin = scratchTwin();
    MidiFile file(twin->midiEvents);
    const FileReadResult<> read =
        file.read(path.toStdString(), loopStart, song->numerator, song->denominator, midiOffsetBar, song->currentTempo);
    twin->pairMidiNotes();
    {
        // Quantizing looks for a goto at the loop's end among the song's markers, which
        // the block changes: the twin quantizes with what one hold saw.
        const QMutexLocker lock(&engineMutex);
        twin->gotoAtEndSeen = twin->gotoMarkerAtEnd(false);
    }
    twin->quantizeAllEvents(false);
    files.events.swap(twin->midiEvents);
    // Room for what the block records into the loop, as keepMidiRoom keeps it.
    files.events.reserve(files.events.size() + midiRoom);
    files.midiOffsetBar = midiOffsetBar;
    twin->track = nullptr; // the twin's end must not touch the track
    return read.ok();
}

void Loop::installDataFiles(DataFiles& files)
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread() && loopBufferMutex.isHeldByCurrentThread());
    if (files.audio) {
        swapInAudio(*files.audio);
        updateHasAudio(files.hasAudio);
    }
    if (files.replaceMidi) {
        releaseHeldNotes();
        midiEvents.swap(files.events);
        midiOffsetBar = files.midiOffsetBar;
        if (track)
            track->resetNoteRange();
        noteContentChange();
    }
    if (midiEvents.empty() && !hasAudio)
        firstSoundOffset = lastSoundOffset = -1.0f;
    if (!isOnMetronomeChain())
        song->setModifiedMain(true);
}

// Everything is read and decoded aside, without a lock; the loop's content is exchanged
// under the locks in one step, and the old content freed after them.
void Loop::loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions options)
{
    bool loaded = false;
    if (isRecordLoop() && isSafeLoopId(loopID) && asioDriverState.sampleRate > 0.0 && !documentPath.isEmpty()) {
        const QString folder = loopDataFolder(documentPath, subfolder);
        const QString wavPath = folder + loopID + QStringLiteral(".wav");
        std::optional<bool> wavRefused;  // whether a WAV file there kept its audio from the loop
        std::optional<bool> midiRefused; // the same for the MIDI file
        buildAsideAndSwap(
            [&] {
                auto files = std::make_unique<DataFiles>();
                bool headerRead = false;
                if (options.force || !(LockedState & audioLocked)) {
                    const FileReadResult<WavInfo> header = WaveIO(bufs).readHeader(wavPath.toStdString());
                    headerRead = header.ok();
                    if (headerRead) {
                        // The unlocked content is cleared before the file's is taken in.
                        files->audio = decodeWavAside(wavPath, header.data, bufs.numSamples);
                        files->hasAudio = files->audio.has_value();
                        if (!files->audio && audioClearable(true)) {
                            files->audio.emplace();
                            if (!silentAudio(*files->audio, bufs.numSamples))
                                files->audio.reset();
                        }
                        files->replaceMidi = !(LockedState & midiLocked);
                    }
                    wavRefused = (headerRead || !header.inaccessible) && !files->hasAudio;
                }
                const QString midiPath =
                    QString::fromStdString(resolvePath((folder + loopID + QStringLiteral(".mid")).toStdString()));
                if ((options.force || !(LockedState & midiLocked)) && QFileInfo::exists(midiPath)) {
                    // A loop of MIDI alone has no audio any more.
                    if (!headerRead && audioClearable(true)) {
                        files->audio.emplace();
                        if (!silentAudio(*files->audio, bufs.numSamples))
                            files->audio.reset();
                    }
                    midiRefused = !readMidiAside(midiPath, *files);
                    files->replaceMidi = true;
                    headerRead = true;
                }
                loaded = headerRead;
                if (!loaded)
                    files.reset();
                return files;
            },
            [this](DataFiles& files) { installDataFiles(files); }, {.engine = options.lockEngine});
        if (loaded)
            forgetStaleRenderings();
        noteUnreadData(unreadData.audio, wavRefused, wavPath);
        noteUnreadData(unreadData.events, midiRefused, folder + loopID + QStringLiteral(".mid"));
        unreadData.eventWrites = contentWrites.load(std::memory_order_relaxed);
    }
    if (options.reportErrors && !loaded) {
        const QString text = QStringLiteral("Unable to load audio or MIDI data for loop \"%1\" on track \"%2\"")
                                 .arg(loopName, track ? track->name() : QString());
        logMessage(text, true);
        qDebug().noquote() << text;
    }
}

// The loop is cleared first. The file's samples are decoded aside at the new length and
// take the loop's place, with its new bounds, in one exchange under the locks.
bool Loop::loadWavFile(const QString& path, bool lockEngine)
{
    if (!song || song->numerator <= 0 || asioDriverState.sampleRate <= 0.0 || !isRecordLoop())
        return false;
    // Every refusal comes before the loop lets go of what it holds.
    const FileReadResult<WavInfo> header = WaveIO(bufs).readHeader(path.toStdString());
    if (!header.ok() || refuseUnloadableWav(path, header.data))
        return false;
    const WavInfo& info = header.data;
    if (info.presentDataSize < uint64_t(info.numChannels) * info.bitsPerSample / 8) {
        logMessage(QStringLiteral("The WAV file \"%1\" holds no samples and was not loaded").arg(path), true);
        return false;
    }
    // The loop is sized from the samples the file holds, not from what its header declares:
    // a few hundred bytes must never size a loop of gigabytes.
    const float seconds = float(info.presentDataSize) * 8.0f
                          / (float(info.numChannels) * float(info.bitsPerSample) * float(info.sampleRate));
    const double bars = double(seconds) * song->tempo / (song->numerator * 60.0);
    const double end = loopStart + bars;
    if (!(bars <= maximumSpanBars)) {
        logMessage(QStringLiteral("The WAV file \"%1\" lasts %2 bars, more than a loop may (%3), and was not loaded")
                       .arg(path)
                       .arg(bars, 0, 'f', 1)
                       .arg(maximumSpanBars),
                   true);
        return false;
    }
    clearData({.force = true});
    const LoopBoundsOptions bounds{.resize = true, .lockEngine = lockEngine};
    const bool decoded =
        buildAsideAndSwap([&] { return decodeWavAside(path, info, prepareStartEnd(loopStart, end, {}).frames); },
                          [&](ResizedAudio& aside) {
                              applyStartEnd(loopStart, end, bounds, aside);
                              pendingClearFrom = -1;
                              countAudioWrite();
                              updateHasAudio(true);
                          },
                          {.engine = lockEngine});
    if (!decoded)
        setStartEnd(loopStart, end, bounds);
    forgetStaleRenderings();
    return true;
}

bool Loop::writeData(const QString& subfolder, LoopWriteOptions options)
{
    if (!isRecordLoop() && !isAutomationLoop())
        return true;
    if (!isSafeLoopId(loopID)) {
        logMessage(QStringLiteral("The data of loop \"%1\" was not written: its id \"%2\" cannot name a file")
                       .arg(loopName, loopID),
                   true);
        return false;
    }
    const std::optional<QString> folder = dataWriteFolder(subfolder, options.sharedAsTrack);
    if (!folder)
        return false;
    if (!folder->isEmpty() && !QDir().mkpath(*folder)) {
        logMessage(QStringLiteral("Cannot create the loop data folder \"%1\"").arg(*folder), true);
        return false;
    }
    return writeDataFiles(*folder + loopID, options.addToTempoFiles);
}

std::optional<QString> Loop::dataWriteFolder(const QString& subfolder, bool sharedAsTrack) const
{
    if (!track) {
        logMessage(QStringLiteral("The data of loop \"%1\" was not written: it belongs to no track").arg(loopName), true);
        return std::nullopt;
    }
    return track->loopDataWriteFolder(subfolder, sharedAsTrack);
}

bool Loop::writeDataFiles(const QString& basePath, bool addToTempoFiles)
{
    const bool audioWritten = writeAudioFile(basePath + QStringLiteral(".wav"), addToTempoFiles);
    const bool midiWritten = writeMidiFile(basePath + QStringLiteral(".mid"));
    return audioWritten && midiWritten;
}

bool Loop::writeAudioFile(const QString& path, bool addToTempoFiles)
{
    if (!hasAudio)
        return keepOrRemoveDataFile(path, unreadData.audio);
    // Without a running engine the rate of the samples is unknown: a file of rate 0 could
    // never be loaded, so the previous file stays.
    const int rate = int(asioDriverState.sampleRate);
    if (rate <= 0) {
        logMessage(QStringLiteral("The audio of loop \"%1\" was not written: no audio engine runs").arg(loopName),
                   true);
        return false;
    }
    AudioBuffer copy;
    if (!setAsideUnreadableFile(path) || !copyAudioForWriting(copy))
        return false;
    const bool written = WaveIO(copy).saveWave(path.toStdString(), rate, 32, WaveIO::formatFloat);
    freeStereoBuffer(copy);
    if (written && addToTempoFiles) {
        if (stretchCacheStale.load(std::memory_order_relaxed))
            forgetStaleRenderings();
        if (recordedTempo == -1.0f) {
            stretchCache.clear();
            recordedTempo = float(song->tempo);
        }
        stretchCache.emplace_back(float(song->tempo), path);
    }
    return written;
}

// Only this (the GUI) thread replaces the buffer; a block that records into the loop writes
// samples meanwhile. The copy is read aside and brought up to date in one short hold, so
// the file holds the samples of one moment.
bool Loop::copyAudioForWriting(AudioBuffer& copy) const
{
    const int32_t frames = bufs.numSamples;
    if (!isStereoBuffer(bufs) || !allocateStereoBuffer(copy, frames)) {
        logMessage(QStringLiteral("The audio of loop \"%1\" could not be copied for writing").arg(loopName), true);
        return false;
    }
    const ContentWatch watch = watchContent(true);
    const SampleRun samples{.count = frames};
    readSamplesAside(samples, copy, watch.audioWritable);
    const QMutexLocker lock(&engineMutex);
    refreshSamples(samples, copy, watch.audioWrites);
    return true;
}

bool Loop::writeMidiFile(const QString& path)
{
    std::vector<MidiEvent> copies = copyEvents(*this);
    // Events read from a damaged file are only its first part: while nobody changed them,
    // the file stays as it is.
    const bool asReadFromUnreadable =
        !unreadData.events.isEmpty() && contentWrites.load(std::memory_order_relaxed) == unreadData.eventWrites;
    if (copies.empty())
        return keepOrRemoveDataFile(path, unreadData.events);
    if (asReadFromUnreadable) {
        if (const std::optional<bool> kept = keepUnreadableFile(path, unreadData.events))
            return *kept;
    }
    if (!setAsideUnreadableFile(path))
        return false;
    std::vector<MidiEvent*> events;
    events.reserve(copies.size());
    for (MidiEvent& event : copies)
        events.push_back(&event);
    double offset = midiOffsetBar;
    // No time signature in the file: a bar is four quarter notes there, and the reader
    // counts bars the same way.
    const bool written =
        MidiFile(events).write(path.toStdString(), loopStart, offset, song->tempo, song->numerator, -1, false);
    if (written) {
        QMutexLocker lock(&engineMutex);
        midiOffsetBar = offset;
    }
    return written;
}
