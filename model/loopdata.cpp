// A loop's data files: its audio as a WAV file and its MIDI as a Standard MIDI File,
// named after the loop's id in a folder next to the song document. GUI thread.
#include "model/loop.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <memory>

namespace {

// The audio is copied a slice at a time, each under engineMutex, so that a long loop never
// holds up the audio block.
constexpr int32_t framesPerLockedCopy = 32768;
// A buffer replaced while it is copied is copied again, at most this many times.
constexpr int audioCopyAttempts = 8;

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

// A data file the loop no longer has content for; a missing one is no error.
bool removeStaleFile(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return true;
    logMessage(QStringLiteral("Cannot delete the stale loop data file \"%1\": %2").arg(path, file.errorString()), true);
    return false;
}

// The events as they are now, copied under engineMutex: the audio and MIDI threads add
// events to a recording loop meanwhile, and the MIDI writer sorts what it is given.
std::vector<std::unique_ptr<MidiEvent>> copyEvents(const std::vector<MidiEvent*>& events)
{
    std::vector<std::unique_ptr<MidiEvent>> copies;
    QMutexLocker lock(&engineMutex);
    copies.reserve(events.size());
    for (const MidiEvent* event : events) {
        copies.push_back(std::make_unique<MidiEvent>(*event));
        copies.back()->partner = nullptr;
    }
    return copies;
}

} // namespace

// Loads the file's samples into the buffer; a file of another rate is read at its own rate
// and then resampled, keeping the loop's bars. A damaged header loads nothing.
bool Loop::loadWavSamples(const QString& path, const WavInfo& info, bool lockEngine)
{
    if (refuseUnloadableWav(path, info))
        return false;
    const double engineRate = asioDriverState.sampleRate;
    const uint32_t fileRate = info.sampleRate;
    if (fileRate != uint32_t(engineRate))
        resizeBuffer(int32_t(double(totalBufferSize) * fileRate / engineRate), lockEngine);
    WaveIO wave(bufs);
    if (!wave.loadWave(path.toStdString()).ok())
        return false;
    if (fileRate != uint32_t(engineRate))
        resampleAudio(fileRate, double(int(engineRate)), {.keepBounds = true, .lockEngine = lockEngine});
    invalidatePeaks(0, totalBufferSize);
    updateHasAudio(true);
    return true;
}

// A damaged file's events read before the damage stay: they are paired like the others,
// so that every note the loop plays ends.
bool Loop::loadMidiFile(const QString& path)
{
    MidiFile file(midiEvents);
    const FileReadResult<> read =
        file.read(path.toStdString(), loopStart, song->numerator, song->denominator, midiOffsetBar, song->currentTempo);
    pairMidiNotes();
    quantizeAllEvents(false);
    noteContentChange();
    return read.ok();
}

void Loop::loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions options)
{
    bool loaded = false;
    if (isRecordLoop() && isSafeLoopId(loopID) && asioDriverState.sampleRate > 0.0 && !documentPath.isEmpty()) {
        const QString folder = loopDataFolder(documentPath, subfolder);
        bool headerRead = false;
        if (options.force || !(LockedState & audioLocked)) {
            const QString wavPath = folder + loopID + QStringLiteral(".wav");
            const FileReadResult<WavInfo> header = WaveIO(bufs).readHeader(wavPath.toStdString());
            headerRead = header.ok();
            if (headerRead) {
                clearData({.force = true});
                loadWavSamples(wavPath, header.data, options.lockEngine);
                loaded = true;
            }
        }
        const QString midiPath =
            QString::fromStdString(resolvePath((folder + loopID + QStringLiteral(".mid")).toStdString()));
        if ((options.force || !(LockedState & midiLocked)) && QFileInfo::exists(midiPath)) {
            if (!headerRead)
                clearData({.force = true});
            loadMidiFile(midiPath);
            loaded = true;
        }
    }
    if (options.reportErrors && !loaded) {
        const QString text = QStringLiteral("Unable to load audio or MIDI data for loop \"%1\" on track \"%2\"")
                                 .arg(loopName, track ? track->name() : QString());
        logMessage(text, true);
        qDebug().noquote() << text;
    }
}

bool Loop::loadWavFile(const QString& path, bool lockEngine)
{
    if (!song || song->numerator <= 0 || asioDriverState.sampleRate <= 0.0 || !isRecordLoop())
        return false;
    clearData({.force = true});
    const FileReadResult<WavInfo> header = WaveIO(bufs).readHeader(path.toStdString());
    if (!header.ok() || refuseUnloadableWav(path, header.data))
        return false;
    const WavInfo& info = header.data;
    const float seconds =
        float(info.dataSize) * 8.0f / (float(info.numChannels) * float(info.bitsPerSample) * float(info.sampleRate));
    const double bars = double(seconds) * song->tempo / (song->numerator * 60.0);
    setStartEnd(loopStart, loopStart + bars, {.resize = true, .lockEngine = lockEngine});
    loadWavSamples(path, info, lockEngine);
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
    if (sharedAsTrack) {
        const FxChain* owner = chain();
        const QString document = sharedTrackDocumentPath(owner ? owner->sharedName : QString());
        if (document.isEmpty())
            return std::nullopt;
        return loopDataFolder(document, subfolder);
    }
    // A song never saved has no folder: its files go under their bare names.
    const QString songFolder = song ? song->makeSongFolder() : QString();
    return songFolder.isEmpty() ? QString() : songFolder + QLatin1Char('/') + subfolder + QLatin1Char('/');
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
        return removeStaleFile(path);
    // Without a running engine the rate of the samples is unknown: a file of rate 0 could
    // never be loaded, so the previous file stays.
    const int rate = int(asioDriverState.sampleRate);
    if (rate <= 0) {
        logMessage(QStringLiteral("The audio of loop \"%1\" was not written: no audio engine runs").arg(loopName),
                   true);
        return false;
    }
    AudioBuffer copy;
    if (!copyAudioForWriting(copy))
        return false;
    const bool written = WaveIO(copy).saveWave(path.toStdString(), rate, 32, WaveIO::formatFloat);
    freeStereoBuffer(copy);
    if (written && addToTempoFiles) {
        if (recordedTempo == -1.0f) {
            stretchCache.clear();
            recordedTempo = float(song->tempo);
        }
        stretchCache.emplace_back(float(song->tempo), path);
    }
    return written;
}

bool Loop::copyAudioForWriting(AudioBuffer& copy) const
{
    for (int attempt = 0; attempt < audioCopyAttempts; ++attempt) {
        float** channels = nullptr;
        int32_t frames = 0;
        {
            QMutexLocker lock(&engineMutex);
            channels = isStereoBuffer(bufs) ? bufs.channels : nullptr;
            frames = bufs.numSamples;
        }
        if (!channels || !allocateStereoBuffer(copy, frames))
            break;
        bool unchanged = true;
        for (int32_t first = 0; unchanged && first < frames; first += framesPerLockedCopy) {
            QMutexLocker lock(&engineMutex);
            unchanged = bufs.channels == channels && bufs.numSamples == frames;
            const int32_t count = std::min(framesPerLockedCopy, frames - first);
            for (int c = 0; unchanged && c < 2; ++c)
                std::copy_n(bufs.channels[c] + first, count, copy.channels[c] + first);
        }
        if (unchanged)
            return true;
        freeStereoBuffer(copy);
    }
    logMessage(QStringLiteral("The audio of loop \"%1\" could not be copied for writing").arg(loopName), true);
    return false;
}

bool Loop::writeMidiFile(const QString& path)
{
    const std::vector<std::unique_ptr<MidiEvent>> copies = copyEvents(midiEvents);
    if (copies.empty())
        return removeStaleFile(path);
    std::vector<MidiEvent*> events;
    events.reserve(copies.size());
    for (const std::unique_ptr<MidiEvent>& event : copies)
        events.push_back(event.get());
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
