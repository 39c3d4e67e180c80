#include "model/song.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/asiodriverstate.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/markerorder.h"
#include "model/songcontext.h"

#include <QDir>
#include <QMutexLocker>
#include <QTextCursor>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<float> loopDataThreshold{0.0f};

constexpr int32_t rampSamplesWithoutContext = 256;

// Room a list of markers made aside keeps beyond its markers: the block lays markers in
// that room (jam gotos) until the GUI timer makes more, so a list swapped in without it
// would be copied again at the next tick.
constexpr size_t markerListSpare = 64;

// Not positive (in single precision, so NaN too) is refused; the rest is clamped to the
// song settings' range (a tempo of a millionth of a beat a minute would make every beat
// of the metronome gigabytes long).
bool acceptTempo(double& bpm)
{
    const float single = float(bpm);
    if (!(single > 0.0f))
        return false;
    if (single > float(Song::maximumTempo))
        bpm = Song::maximumTempo;
    if (single < float(Song::minimumTempo))
        bpm = Song::minimumTempo;
    return true;
}

void publishVariable(SongContext* context, const char* name, const QString& value)
{
    if (context)
        context->publishVariable(name, value);
}

bool driverTimingKnown()
{
    return asioDriverState.sampleRate > 0.0 && asioDriverState.blockSize > 0;
}

} // namespace

Song::Song()
    : undoList(this)
    , combinedGoto(
          std::make_unique<EventMarker>(this, QStringLiteral("CombinedGoto"), EventMarker::temporaryGotoMarker, 0.0))
{
    combinedGoto->active = false;
    combinedGoto->showMarkerName = false;
    reset();
}

Song::~Song()
{
    combinedGoto->song = nullptr; // its context is being torn down with this song
    for (EventMarker* marker : markers)
        delete marker;
    QMutexLocker lock(&engineMutex);
    markers.clear();
}

void Song::reset()
{
    ++resetCount;
    outputGains.fill(1.0);
    outputPeaks.fill(0.0);
    metronomeOutput.fill(nullptr);
    metronomeOutputNames.fill(QString());
    metronomeMergedOutput.clear();
    songLength = 0.0;
    nbOfPixelForBar = 80.0;
    lyricsZoomFactor = 1.0f;
    metronomeRecordVolume = metronomeRecordVolumeBeforeMute = 1.0f;
    metronomePlayVolume = metronomePlayVolumeBeforeMute = 1.0f;
    nbMetronomeTickBeforeStartRecording = nbMetronomeTickAfterStartRecording = 0;
    nbMetronomeTickBeforeStartPlaying = nbMetronomeTickAfterStartPlaying = 0;
    metronomeAfterStart = metronomeCountIn = metronomeAlwaysOn = false;
    modified = modifiedSinceAutosave = false;
    horizontalScrollOffset = verticalScrollOffset = 0.0;
    resetTransport();
    if (context)
        context->requestViewRepaint();
}

void Song::resetTransport()
{
    tick = 0.0;
    samplePosition = 0;
    positionInBar = 0.0;
    afterStartTick = countInTick = countInStartTick = 0.0;
    clearAuxPosition();
    displayTick = 0.0;
    horizontalScrollOffset = 0.0;
    countInSamples = afterStartSamples = 0;
    lastJumpLandingBar = 0.0;
    currentMarker = nullptr;
    if (context)
        context->locateMidiClock(1.0);
}

double Song::tempoTaken(double bpm, double current)
{
    return acceptTempo(bpm) ? bpm : current;
}

double Song::tempoJudged(double bpm, double current)
{
    const double taken = tempoTaken(bpm, current);
    return float(bpm) > 0.0f ? std::min(bpm, taken) : taken;
}

std::optional<double> Song::tempoFromOutside(double bpm, const QString& source)
{
    double taken = bpm;
    if (!acceptTempo(taken)) {
        logMessage(QStringLiteral("%1: the tempo %2 is no tempo and is left out").arg(source).arg(bpm), true);
        return std::nullopt;
    }
    if (taken != bpm)
        logMessage(QStringLiteral("%1: the tempo %2 lies outside %3 to %4 BPM and is taken as %5")
                       .arg(source)
                       .arg(bpm)
                       .arg(minimumTempo)
                       .arg(maximumTempo)
                       .arg(taken),
                   true);
    return taken;
}

void Song::setTempo(double bpm)
{
    if (!acceptTempo(bpm))
        return;
    {
        const QMutexLocker lock(&engineMutex);
        storeTempoAndTiming(bpm);
    }
    refreshMarkerBeats();
    publishVariable(context, "tempo", QString::asprintf("%f", tempo));
}

void Song::storeTempoAndTiming(double bpm)
{
    tempo = currentTempo = bpm;
    if (driverTimingKnown()) {
        const double rate = asioDriverState.sampleRate;
        const int32_t block = asioDriverState.blockSize;
        beatsPerSample = bpm / (rate * 60.0);
        beatsPerBlock = block * beatsPerSample;
        if (numerator > 0)
            barsPerBlock = beatsPerBlock / numerator;
        blockSeconds = block / rate;
        rampSamples = context ? std::max(1, int32_t(context->bufferTransitionWidth * rate)) : rampSamplesWithoutContext;
        rampBeats = rampSamples * beatsPerSample;
        rampStep = 1.0 / rampSamples;
        blockStep = 1.0 / block;
    }
    setPosition(tick);
}

// A marker's beats follow the numerator, not the tempo: after a change of tempo alone
// nothing is walked (20 000 markers took 1.8 ms of one hold). After a change of numerator
// the markers are walked in short holds (one whole hold when the caller holds the lock).
void Song::refreshMarkerBeats()
{
    {
        const QMutexLocker lock(&engineMutex);
        if (numerator == markerBeatsNumerator)
            return;
        markerBeatsNumerator = numerator;
    }
    const auto refresh = [](size_t, EventMarker* marker) { marker->updateTicks(); };
    if (engineMutex.isHeldByCurrentThread()) {
        for (size_t i = 0; i < markers.size(); ++i)
            refresh(i, markers[i]);
        return;
    }
    visitMarkersInSteps(copyOfMarkerList(), refresh);
}

double Song::beatsPerSampleAt(double bpm) const
{
    if (!acceptTempo(bpm) || !driverTimingKnown())
        return beatsPerSample;
    return bpm / (asioDriverState.sampleRate * 60.0);
}

void Song::applyTempo(double bpm)
{
    if (!acceptTempo(bpm))
        return;
    {
        const QMutexLocker lock(&engineMutex);
        currentTempo = bpm;
        if (driverTimingKnown()) {
            beatsPerSample = bpm / (asioDriverState.sampleRate * 60.0);
            beatsPerBlock = asioDriverState.blockSize * beatsPerSample;
        }
        setPosition(tick);
    }
    refreshMarkerBeats();
}

double Song::getLowestTempo()
{
    if (lowestTempo == -1.0)
        updateLowestTempo();
    return lowestTempo;
}

void Song::updateLowestTempo()
{
    double lowest = computeTempoFromFirstRecordLoop ? double(freeTempoLowerLimit) : tempo;
    for (const EventMarker* marker : markers) {
        if (marker->active && marker->markerType == EventMarker::changeTempoMarker && marker->value2 < lowest)
            lowest = marker->value2;
    }
    lowestTempo = lowest;
}

void Song::setNumerator(int32_t n)
{
    {
        const QMutexLocker lock(&engineMutex);
        numerator = n;
    }
    publishVariable(context, "topNumber", QString::number(n));
}

void Song::setDenominator(int32_t d)
{
    {
        const QMutexLocker lock(&engineMutex);
        denominator = d;
    }
    publishVariable(context, "bottomNumber", QString::number(d));
}

void Song::setPosition(double beat)
{
    const QMutexLocker lock(&engineMutex);
    if (float(beatsPerBlock) == 0.0f || float(beatsPerSample) == 0.0f || !std::isfinite(beat))
        return;
    const double farthest = maximumBar * std::max(numerator, 1);
    beat = std::clamp(beat, -farthest, farthest);
    // A free-tempo song armed for recording cannot start before its first record loop.
    const Loop* first = context ? context->firstRecordLoop : nullptr;
    if (first && computeTempoFromFirstRecordLoop && freeTempoRecordArmed && float(first->startBeat) > float(beat))
        beat = first->startBeat;
    tick = beat;
    if (!running)
        startTick = beat;
    // On the samples' grid as beatsToSamples counts it: a beat a hair short of its sample
    // (a goto's landing, destination plus the samples after the marker) is that sample.
    samplePosition = int64_t(beat / beatsPerSample + 0.0001);
    updatePositionInBar();
    if (!running && context && numerator > 0)
        context->locateMidiClock(beat / numerator + 1.0);
}

// A position up to a tenth of a beat before a bar line already counts as the start of the
// next bar, and one bar is added, so the value lies in [numerator - 0.1, 2 x numerator - 0.1):
// the metronome chains play a two-bar tick pattern from it.
double Song::updatePositionInBar()
{
    const double s = beatsPerSample;
    if (s == 0.0)
        return 0.0;
    const int64_t n = int64_t(double(samplePosition) * s / s + 0.0001);
    const int64_t k = int64_t(0.1 / s + 0.0001);
    const int64_t m = int64_t(numerator / s + 0.0001);
    if (n >= 0 && m > 0)
        positionInBar = double(((n + k) % m) - k + m) * s;
    return positionInBar;
}

double Song::currentBar() const
{
    return numerator > 0 ? tick / numerator + 1.0 : 0.0;
}

double Song::currentBeat() const
{
    return double(samplePosition) * beatsPerSample;
}

// An edit that makes the song modified is one the looper view may show.
void Song::setModified(bool value)
{
    modified = modifiedSinceAutosave = value;
    if (value)
        noteChange();
}

void Song::setModifiedMain(bool value)
{
    modified = value;
    if (value)
        noteChange();
}

void Song::setModifiedAutosave(bool value)
{
    modifiedSinceAutosave = value;
}

QString Song::songFolder() const
{
    const QString folder = withoutExtension(songFilename);
    return folder == songFilename ? QString() : inDataFolder(folder);
}

QString Song::makeSongFolder() const
{
    const QString folder = songFolder();
    if (!folder.isEmpty())
        QDir().mkdir(folder);
    return folder;
}

double Song::barToBeat(double bar) const
{
    return numerator * (bar - 1.0);
}

int32_t Song::beatsToSamples(double beats) const
{
    return beatsPerSample != 0.0 ? int32_t(beats / beatsPerSample + 0.0001) : 0;
}

double Song::samplesToBeats(int64_t samples) const
{
    return double(samples) * beatsPerSample;
}

double Song::beatOnSampleGrid(double beats) const
{
    return beatsPerSample != 0.0 ? double(int64_t((beats + 1e-7) / beatsPerSample)) * beatsPerSample : beats;
}

double Song::barsToUnit(const Song* song, int unit, double bars)
{
    if (!song)
        return bars;
    switch (unit) {
    case unitTicks:
        return bars * song->numerator;
    case unitSeconds:
        return song->numerator * bars * 60.0 / song->tempo;
    case unitMilliseconds:
        return song->numerator * bars * 60000.0 / song->tempo;
    default:
        return bars;
    }
}

double Song::unitToBars(const Song* song, int unit, double value)
{
    if (!song || song->numerator <= 0)
        return value;
    switch (unit) {
    case unitTicks:
        return value / song->numerator;
    case unitSeconds:
        return value * song->tempo / (song->numerator * 60.0);
    case unitMilliseconds:
        return value * song->tempo / (song->numerator * 60000.0);
    default:
        return value;
    }
}

void Song::setMidiPreRecordBars(double bars)
{
    midiPreRecordBar = bars;
    if (beatsPerSample == 0.0)
        return;
    const int64_t samples = int64_t((numerator * bars + 1e-7) / beatsPerSample);
    midiPreRecordWindowBeats = double(samples) * beatsPerSample;
    midiPreRecordWindowBars = numerator > 0 ? midiPreRecordWindowBeats / numerator : 0.0;
}

void Song::updateMetronomeTickWindow()
{
    metronomeAfterStart = metronomeCountIn = metronomeAlwaysOn = false;
    if (freeTempoPending)
        return;
    if (recording || running) {
        const double before = recording ? nbMetronomeTickBeforeStartRecording : nbMetronomeTickBeforeStartPlaying;
        const double after = recording ? nbMetronomeTickAfterStartRecording : nbMetronomeTickAfterStartPlaying;
        const bool alwaysOn = recording ? recordMetronomeAlwaysOn : playMetronomeAlwaysOn;
        const double start = countInStartTick;
        const double block = beatsPerBlock;
        metronomeCountIn = countInTick < start + before - block;
        if (alwaysOn)
            metronomeAlwaysOn = true;
        else if (!metronomeCountIn && afterStartTick < after + start - block)
            metronomeAfterStart = true;
    }
    if (metronomeMode == 0)
        metronomeAfterStart = metronomeCountIn = metronomeAlwaysOn = false;
    else if (metronomeMode == 2)
        metronomeCountIn = false;
    if (context && context->looperMode == 1)
        metronomeAfterStart = metronomeCountIn = metronomeAlwaysOn = false;
}

// ---- Markers ----

bool Song::hasMarkerNamed(const std::vector<EventMarker*>& listed, const QString& name)
{
    return std::any_of(listed.begin(), listed.end(), [&](const EventMarker* marker) { return marker->markerName == name; });
}

EventMarker* Song::addMarker(const QString& name, int type, double bar, bool lock, const MarkerSetUp& setUp)
{
    return placeMarker(unusedMarkerName(name, lock), type, bar, lock, setUp);
}

// The names are compared on a copy of the list, with no lock held: only this thread names
// markers and deletes them (20 000 names took 0.7 ms of one hold).
QString Song::unusedMarkerName(const QString& name, bool lock) const
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    const std::vector<EventMarker*> copied = lock ? copyOfMarkerList() : std::vector<EventMarker*>();
    const std::vector<EventMarker*>& listed = lock ? copied : markers;
    QString candidate = name;
    for (int n = 1; hasMarkerNamed(listed, candidate); ++n)
        candidate = name + QString::number(n);
    return candidate;
}

EventMarker* Song::placeMarker(const QString& name, int type, double bar, bool lock, const MarkerSetUp& setUp)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    if (type == EventMarker::changeTempoMarker && running)
        return nullptr;
    auto* marker = new EventMarker(this, name, type, bar);
    if (type == EventMarker::lyricsLineMarker)
        marker->setValue2(float(bar));
    marker->setColorMarker();
    marker->setDestinationBarClamped(bar - 1.0);
    if (setUp)
        setUp(*marker);
    insertMarkerSorted(marker, lock);
    setModified(true);
    return marker;
}

// The place is found by halving: the list's length costs a move of pointers, not a
// comparison of markers each (a cache miss or two apiece). Markers moved in place (no
// marker given) are sorted aside after the hold, or by the window's timer when the caller
// holds the lock.
void Song::insertMarkerSorted(EventMarker* marker, bool lock)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    {
        LockIf guard(engineMutex, lock);
        if (marker) {
            if (markersNeedSorting.load(std::memory_order_relaxed))
                markers.push_back(marker);
            else
                markers.insert(std::upper_bound(markers.begin(), markers.end(), marker, compareMarkers), marker);
            noteChange();
            if (marker->song)
                marker->song->setModified(true);
        } else {
            markersReordered();
        }
        // Only a marker moved back by an undo asks for its lyrics tag.
        if (!marker || marker->refreshTag)
            refreshLyricsTags();
    }
    if (lock && !marker)
        sortMarkersAside();
}

std::span<EventMarker* const> Song::markersMaybeAt(double bar) const
{
    if (markersNeedSorting)
        return markers;
    const double beat = (bar - 1.0) * numerator;
    const MarkerWindows::Span span = markerWindows.near(*this, beat, beat);
    return std::span<EventMarker* const>(markers).subspan(span.first, span.last - span.first);
}

void Song::refreshLyricsTags()
{
    for (EventMarker* marker : markers) {
        if (!marker->refreshTag)
            continue;
        if (marker->markerType == EventMarker::lyricsLineMarker && marker->lyricsBlock.isValid()) {
            QTextCursor cursor(marker->lyricsBlock);
            cursor.movePosition(QTextCursor::StartOfBlock);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(lyricsLineWithTag(marker->lyricsBlock.text(), marker->markerBar, marker->value2));
            marker->setColorMarker();
        }
        marker->refreshTag = false;
        setModified(true);
    }
}

void Song::removeMarker(EventMarker* marker, bool lock)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    if (!marker)
        return;
    LockIf guard(engineMutex, lock);
    double end = 0.0;
    if (context) {
        end = marker->markerBar;
        if (marker->markerType == EventMarker::gotoMarker)
            end = std::max(float(marker->markerBar), float(marker->destinationBar));
    }
    const auto found = std::find(markers.begin(), markers.end(), marker);
    if (found != markers.end()) {
        markers.erase(found);
        setModified(true);
        // Nothing of the song may keep pointing at a marker that is gone.
        if (currentMarker == marker)
            currentMarker = nullptr;
        if (jamGotoMarker == marker)
            jamGotoMarker = nullptr;
        delete marker; // stops its script
    }
    if (context && float(end) == float(songLength))
        context->computeSongEnd();
}

// The copy's memory is made (and its pages touched) before the hold: a first touch of
// fresh memory is slow. Only this thread adds markers but for the few the block lays,
// which the spare room takes.
std::vector<EventMarker*> Song::copyOfMarkerList() const
{
    size_t count = 0;
    {
        const QMutexLocker locker(&engineMutex);
        count = markers.size();
    }
    std::vector<EventMarker*> copy(count + markerListSpare);
    const QMutexLocker locker(&engineMutex);
    copy.assign(markers.begin(), markers.end());
    return copy;
}

// The block retires and lays markers under the lock while the longer list is made: a
// list that changed meanwhile takes the markers in place instead.
void Song::appendMarkers(const std::vector<EventMarker*>& made)
{
    if (made.empty())
        return;
    const std::vector<EventMarker*> listed = copyOfMarkerList();
    std::vector<EventMarker*> longer;
    longer.reserve(listed.size() + made.size() + markerListSpare);
    longer.assign(listed.begin(), listed.end());
    longer.insert(longer.end(), made.begin(), made.end());
    {
        const QMutexLocker locker(&engineMutex);
        if (markers == listed)
            markers.swap(longer);
        else
            markers.insert(markers.end(), made.begin(), made.end());
        noteChange();
    }
    // longer, now the list it replaced, is freed after the lock is released.
}

// Each marker's destructor has everything that still points at it let go (its script
// stops), after the hold; the list left behind keeps the room the block lays markers in.
void Song::deleteAllMarkers()
{
    std::vector<EventMarker*> gone;
    gone.reserve(markerListSpare);
    {
        const QMutexLocker locker(&engineMutex);
        markers.swap(gone);
        currentMarker = nullptr;
        jamGotoMarker = nullptr;
        noteChange();
    }
    for (EventMarker* marker : gone)
        delete marker;
    if (context && !gone.empty())
        context->computeSongEnd();
}

EventMarker* Song::findMarkerById(const QString& id) const
{
    for (EventMarker* marker : markers) {
        if (marker->id == id)
            return marker;
    }
    return nullptr;
}

EventMarker* Song::findMarkerByIdentity(ObjectIdentity identity) const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [identity](const EventMarker* marker) { return marker->identity == identity; });
    return found == markers.end() ? nullptr : *found;
}

EventMarker* Song::findMarkerByIdOrName(const QString& text) const
{
    for (EventMarker* marker : markers) {
        if (marker->id == text || marker->markerName == text)
            return marker;
    }
    return nullptr;
}

double roundTempoToSampleGrid(double bpm)
{
    const double rate = asioDriverState.sampleRate;
    if (rate <= 0.0 || bpm <= 0.0)
        return bpm;
    int64_t samplesPerBeat = int64_t((60.0 / bpm) / (1.0 / rate));
    samplesPerBeat -= samplesPerBeat % 8;
    if (samplesPerBeat <= 0)
        return bpm;
    return 60.0 / (double(samplesPerBeat) * (1.0 / rate));
}

void setAudioThreshold(float value)
{
    loopDataThreshold = value;
}

float audioThreshold()
{
    return loopDataThreshold;
}
