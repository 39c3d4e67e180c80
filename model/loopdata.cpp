// A loop's data files: its audio as a WAV file and its MIDI as a Standard MIDI File,
// named after the loop's id in a folder next to the song document. GUI thread.
#include "model/loop.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "files/midifile.h"
#include "files/waveio.h"
#include "model/song.h"
#include "model/track.h"

#include <QFileInfo>
#include <QtDebug>

#include <cmath>

namespace {

// "<document path without its extension>/<subfolder>/".
QString dataFolder(const QString& documentPath, const QString& subfolder)
{
    const int dot = documentPath.lastIndexOf(QLatin1Char('.'));
    return (dot >= 0 ? documentPath.left(dot) : documentPath) + QLatin1Char('/') + subfolder + QLatin1Char('/');
}

} // namespace

// Loads the file's samples into the buffer; a file of another rate is read at its own rate
// and then resampled, keeping the loop's bars. A damaged rate loads nothing.
bool Loop::loadWavSamples(const QString& path, uint32_t fileRate, bool lockEngine)
{
    const double engineRate = asioDriverState.sampleRate;
    if (fileRate != uint32_t(engineRate)) {
        if (!isUsableSampleRate(fileRate)) {
            logMessage(QStringLiteral("The WAV file \"%1\" has the sample rate %2 Hz and was not loaded")
                           .arg(path)
                           .arg(fileRate),
                       true);
            return false;
        }
        resizeBuffer(int32_t(double(totalBufferSize) * fileRate / engineRate), lockEngine);
    }
    WaveIO wave(bufs);
    if (!wave.loadWave(path.toStdString()).ok())
        return false;
    if (fileRate != uint32_t(engineRate))
        resampleAudio(fileRate, double(int(engineRate)), {.keepBounds = true, .lockEngine = lockEngine});
    updateHasAudio(true);
    return true;
}

bool Loop::loadMidiFile(const QString& path)
{
    MidiFile file(midiEvents);
    const FileReadResult<> read =
        file.read(path.toStdString(), loopStart, song->numerator, song->denominator, midiOffsetBar, song->currentTempo);
    if (!read.ok())
        return false;
    pairMidiNotes();
    quantizeAllEvents(false);
    return true;
}

void Loop::loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions options)
{
    bool loaded = false;
    if (isRecordLoop() && !loopID.isEmpty() && asioDriverState.sampleRate > 0.0 && !documentPath.isEmpty()) {
        const QString folder = dataFolder(documentPath, subfolder);
        bool headerRead = false;
        if (options.force || !(LockedState & audioLocked)) {
            const QString wavPath = folder + loopID + QStringLiteral(".wav");
            const FileReadResult<WavInfo> header = WaveIO(bufs).readHeader(wavPath.toStdString());
            headerRead = header.ok();
            if (headerRead) {
                clearData({.force = true});
                loadWavSamples(wavPath, header.data.sampleRate, options.lockEngine);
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
    if (!header.ok())
        return false;
    const WavInfo& info = header.data;
    const float bitsPerSecond = float(info.numChannels) * float(info.bitsPerSample) * float(info.sampleRate);
    if (!(bitsPerSecond > 0.0f)) {
        logMessage(QStringLiteral("The WAV file \"%1\" has no duration and was not loaded").arg(path), true);
        return false;
    }
    const float seconds = float(info.dataSize) * 8.0f / bitsPerSecond;
    const double bars = double(seconds) * song->tempo / (song->numerator * 60.0);
    setStartEnd(loopStart, loopStart + bars, {.resize = true, .lockEngine = lockEngine});
    loadWavSamples(path, info.sampleRate, lockEngine);
    return true;
}
