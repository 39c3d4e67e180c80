// WAV, MP3 and Standard MIDI Files dropped onto the looper view (or chosen with "Insert
// loop from file..."): each becomes a locked record loop at the bar under the pointer on
// the track under it. Audio takes the file's duration at the song's tempo and is brought
// to the engine rate sample by nearest sample; MIDI keeps its bar positions.

#include "looperview/myqopenglwidget.h"

#include "app/custommessagebox.h"
#include "app/droppedfiles.h"
#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "files/midifile.h"
#include "files/mp3io.h"
#include "files/waveio.h"
#include "mainwindow/windowtarno2.h"
#include "model/audiobuffer.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/midievent.h"
#include "model/song.h"
#include "model/track.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

bool mentions(const QString& text, const char* suffix)
{
    return text.contains(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The first local file a desktop drag carries (its URLs decoded), else its text.
QString dragText(const QMimeData* data)
{
    const QStringList files = droppedFilePaths(data);
    if (!files.isEmpty())
        return files.first();
    return data ? data->text() : QString();
}

// The local file a dropped or typed name stands for: a "file:" URL becomes its path.
QString localFileName(const QString& name)
{
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString local = QUrl::fromUserInput(name).toLocalFile();
        if (!local.isEmpty())
            return local;
    }
    return name;
}

// A temporary stereo buffer freed on every path.
struct ScopedBuffer {
    AudioBuffer buffer;
    ~ScopedBuffer() { freeStereoBuffer(buffer); }
};

// The frames a WAV file's data holds: the header's data size, but no more than the
// file's bytes (a damaged header may claim gigabytes); 0 for a header this program
// cannot load (no channels, bits or rate to divide by).
int64_t wavSourceFrames(const QString& path, const WavInfo& info)
{
    const bool channelsOk = info.numChannels == 1 || info.numChannels == 2;
    const bool bitsOk =
        info.bitsPerSample == 8 || info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == 32;
    if (!channelsOk || !bitsOk || !isUsableSampleRate(info.sampleRate)) {
        logMessage(QStringLiteral("The dropped WAV file \"%1\" has a header this program cannot read "
                                  "(%2 channels, %3 bits, %4 Hz) and was not inserted")
                       .arg(path)
                       .arg(info.numChannels)
                       .arg(info.bitsPerSample)
                       .arg(info.sampleRate),
                   true);
        return 0;
    }
    const int64_t bytes = info.presentDataSize;
    return bytes * 8 / (int64_t(info.numChannels) * info.bitsPerSample);
}

// The loop's length in bars for a duration at the song's tempo; 0 (logged) beyond the
// longest loop.
double barsForDuration(const Song* song, float seconds, const QString& path)
{
    const double bars = song->tempo * seconds / (song->numerator * 60.0);
    if (bars > Loop::maximumSpanBars) {
        logMessage(
            QStringLiteral("The dropped file \"%1\" lasts longer than the longest loop and was not inserted").arg(path),
            true);
        return 0.0;
    }
    return bars;
}

// The frames of an audio file and its duration (single precision, as the loop's length
// has always been computed); no frames for a file that cannot be inserted.
struct AudioFileShape {
    int64_t frames = 0;
    float seconds = 0.0f;
};

AudioFileShape wavShape(WaveIO& wave, const QString& path)
{
    const FileReadResult<WavInfo> header = wave.readHeader(path.toStdString());
    if (!header.ok())
        return {};
    const int64_t frames = wavSourceFrames(path, header.data);
    return {frames, frames > 0 ? float(frames) / float(header.data.sampleRate) : 0.0f};
}

AudioFileShape mp3Shape(const QString& path)
{
    const FileReadResult<Mp3Info> info = readMp3Info(path.toStdString());
    if (!info.ok() || info.data.sampleRate <= 0 || info.data.frames == 0 || info.data.frames > INT32_MAX)
        return {};
    return {int64_t(info.data.frames), float(info.data.frames) / float(info.data.sampleRate)};
}

} // namespace

void MyQOpenGLWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QString text = dragText(event->mimeData());
    if (mentions(text, ".mid") || mentions(text, ".wav") || mentions(text, ".mp3"))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyQOpenGLWidget::dragMoveEvent(QDragMoveEvent* event)
{
    takePointer(event);
    const QString text = dragText(event->mimeData());
    if (mentions(text, ".wav") || mentions(text, ".mp3") || (mentions(text, ".mid") && trackIndexAtPointer() != -1))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MyQOpenGLWidget::dropEvent(QDropEvent* event)
{
    takePointer(event);
    const int now = QTime::currentTime().msecsSinceStartOfDay();
    const int previous = previousDropTimeMs;
    previousDropTimeMs = now;
    // Some desktops deliver one drop twice: a second one at once is the same file.
    if (now >= previous && now - previous < minimumDropIntervalMs) {
        event->ignore();
        return;
    }
    const int trackIndex = trackIndexAtPointer();
    const float bar = float(snapBar(barAtX(pointer.x())));
    const QString text = dragText(event->mimeData());
    QString fileName = QUrl::fromUserInput(text.trimmed()).toLocalFile();
    if (fileName.isEmpty())
        fileName = text;
    if (mentions(text, ".mid"))
        insertMidiFileLoop(trackIndex, bar, fileName);
    else if (mentions(text, ".wav"))
        insertWavFileLoop(trackIndex, bar, fileName);
    else if (mentions(text, ".mp3"))
        insertMp3FileLoop(trackIndex, bar, fileName);
    else {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MyQOpenGLWidget::insertLoopFromFile(int trackIndex, float bar)
{
    const QString fileName = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Insert Loop From File"), QString(),
        QStringLiteral("Audio and MIDI Files (*.wav *.mp3 *.mid);;WAV Files (*.wav);;MP3 Files (*.mp3);;MIDI Files "
                       "(*.mid)"));
    if (fileName.isEmpty())
        return;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mid"))
        insertMidiFileLoop(trackIndex, bar, fileName);
    else if (suffix == QLatin1String("wav"))
        insertWavFileLoop(trackIndex, bar, fileName);
    else if (suffix == QLatin1String("mp3"))
        insertMp3FileLoop(trackIndex, bar, fileName);
}

FxChain* MyQOpenGLWidget::chainForInsertion(int& trackIndex)
{
    if (!chains || !song)
        return nullptr;
    if (trackIndex < 0) {
        if (!mainWindow || !mainWindow->addChain(QStringLiteral("New")))
            return nullptr;
        trackIndex = int(chains->size()) - 1;
    }
    if (trackIndex < 0 || trackIndex >= int(chains->size()))
        return nullptr;
    FxChain* chain = (*chains)[size_t(trackIndex)];
    if (!chain || !chain->track)
        return nullptr;
    selectChain(chain);
    return chain;
}

Loop* MyQOpenGLWidget::addInsertedLoop(FxChain* chain, double start)
{
    return chain->track->addLoop(getUniqueRecordName(), QString::fromStdString(makeUniqueId()), start, start + 1.0,
                                 Loop::recordLoop, {.sort = true, .lockEngine = true, .placeRow = true});
}

bool MyQOpenGLWidget::insertMidiFileLoop(int trackIndex, float bar, const QString& fileName)
{
    FxChain* chain = chainForInsertion(trackIndex);
    if (!chain)
        return false;
    Loop* loop = addInsertedLoop(chain, bar);
    const QString path = localFileName(fileName);
    // Read aside: the engine plays the loop's events meanwhile.
    std::vector<MidiEvent*> events;
    MidiFile file(events);
    const bool read =
        file.read(path.toStdString(), loop->loopStart, song->numerator, song->denominator, 0.0, song->currentTempo)
            .ok();
    if (!read) {
        qDeleteAll(events);
        showNonModalWarningBox(mainWindow, QStringLiteral("Warning"), QStringLiteral("Unable to load ") + fileName);
        chain->track->deleteLoop(loop, true);
        return false;
    }
    float lastBar = float(loop->loopStart);
    for (const MidiEvent* event : events)
        lastBar = std::max(lastBar, event->bar);
    double end = std::round(lastBar + 0.499999);
    if (end <= loop->loopStart)
        end = loop->loopStart + 1.0;
    {
        LockIf engineLock(engineMutex, true);
        loop->midiEvents.insert(loop->midiEvents.end(), events.begin(), events.end());
        loop->pairMidiNotes();
        loop->quantizeAllEvents(false);
    }
    loop->setStartEnd(loop->loopStart, end, {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
    LockIf engineLock(engineMutex, true);
    loop->setLockedState(Loop::midiLocked, {});
    chain->track->resetNoteRange();
    repaintRequested = true;
    return true;
}

// The decoded file is fitted into a buffer of the loop's length aside, which takes the
// place of the loop's in one short hold.
bool MyQOpenGLWidget::fillFromStereoBuffer(Loop* loop, const AudioBuffer& source, int64_t sourceFrames)
{
    const int32_t frames = loop->bufs.numSamples;
    if (!isStereoBuffer(loop->bufs) || frames <= 0 || sourceFrames <= 0)
        return false;
    return loop->replaceAudio(
        [&](Loop::ResizedAudio& aside) {
            if (!loop->silentAudio(aside, frames))
                return false;
            for (int32_t i = 0; i < frames; ++i) {
                const auto from = int64_t(double(i) * double(sourceFrames) / double(frames));
                aside.bufs.channels[0][i] = source.channels[0][from];
                aside.bufs.channels[1][i] = source.channels[1][from];
            }
            return true;
        },
        true);
}

bool MyQOpenGLWidget::insertWavFileLoop(int trackIndex, float bar, const QString& fileName)
{
    return insertAudioFileLoop(trackIndex, bar, fileName, AudioFileKind::wav);
}

bool MyQOpenGLWidget::insertMp3FileLoop(int trackIndex, float bar, const QString& fileName)
{
    return insertAudioFileLoop(trackIndex, bar, fileName, AudioFileKind::mp3);
}

bool MyQOpenGLWidget::insertAudioFileLoop(int trackIndex, float bar, const QString& fileName, AudioFileKind kind)
{
    FxChain* chain = chainForInsertion(trackIndex);
    if (!chain)
        return false;
    Loop* loop = addInsertedLoop(chain, std::max(1.0f, bar));
    const QString path = localFileName(fileName);
    ScopedBuffer source;
    WaveIO wave(source.buffer);
    const AudioFileShape shape = kind == AudioFileKind::wav ? wavShape(wave, path) : mp3Shape(path);
    const double bars = shape.frames > 0 ? barsForDuration(song, shape.seconds, path) : 0.0;
    bool loaded = bars > 0.0 && allocateStereoBuffer(source.buffer, shape.frames);
    if (loaded) {
        loop->setStartEnd(loop->loopStart, loop->loopStart + bars,
                          {.resize = true, .placeRow = true, .lockEngine = true, .continuity = true});
        const std::string file = path.toStdString();
        loaded = (kind == AudioFileKind::wav ? wave.loadWave(file).ok() : decodeMp3File(wave, file).ok())
                 && fillFromStereoBuffer(loop, source.buffer, shape.frames);
    }
    if (!loaded) {
        chain->track->deleteLoop(loop, true);
        return false;
    }
    loop->updateHasAudio(true);
    LockIf engineLock(engineMutex, true);
    loop->setLockedState(Loop::audioLocked, {});
    repaintRequested = true;
    return true;
}
