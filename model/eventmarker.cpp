/*
 * Builds, copies and edits markers, and derives their beats, destination, colour and rank from
 * type, bar and value1. The constructor and assignFrom fill the plain fields and then call
 * updateTicks, which turns bars into beats with the song's numerator and stretches the song if
 * needed. Without a song these steps fall back to doing nothing, so a marker can exist unattached.
 * The free functions at the end order markers, sort types into classes and write the tag of a
 * lyrics line.
 */
#include "model/eventmarker.h"

#include "app/messagelog.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "model/enginelocks.h"
#include "model/markerorder.h"
#include "model/song.h"
#include "model/songcontext.h"
#include "preferences/colorpalette.h"
#include "script/myscriptengine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct MarkerColorName {
    int type;
    const char* paletteName;
};

// Lyrics line markers are left out, because applyColorOfType picks their colour before it searches
// this table. An active marker of another type not listed here is turned into noType.
constexpr MarkerColorName markerColors[] = {
    {EventMarker::noType, "No Type Marker"},
    {EventMarker::stopMarker, "Stop Marker"},
    {EventMarker::pauseMarker, "Pause Marker"},
    {EventMarker::gotoMarker, "Goto Marker"},
    {EventMarker::changeTempoMarker, "Change Tempo Marker"},
    {EventMarker::temporaryGotoMarker, "Temporary Marker"},
    {EventMarker::temporaryEndResumeMarker, "Temporary Marker"},
    {EventMarker::jamMarker, "Jam Marker"},
    {EventMarker::sectionMarker, "Section Marker"},
    {EventMarker::temporaryLockLoopMarker, "Temporary Marker"},
    {EventMarker::scriptMarker, "Script Marker"},
    {EventMarker::functionMarker, "Function Marker"},
    {EventMarker::temporaryScriptMarker, "Temporary Marker"},
    {EventMarker::temporaryFunctionMarker, "Temporary Marker"},
    {EventMarker::temporaryStopMarker, "Temporary Marker"},
    {EventMarker::temporaryPauseMarker, "Temporary Marker"},
    {EventMarker::temporarySectionMarker, "Temporary Marker"},
};

// The sort rank of a type is its index here.
constexpr std::array<int, 20> priorityOrder{1, 4096, 2,  8192, 4,   2050, 2051,  2048, 2049, 64,
                                            8, 16,   32, 128,  256, 513,  16384, 512,  1024, 0};

const QColor lyricsMarkerAtItsLineColor(212, 85, 0);
const QColor lyricsMarkerMovedColor(216, 162, 0);

bool showsNameByDefault(int type)
{
    // The range from 2048 to 2051 covers the script and function markers with their temporary
    // forms.
    return type == EventMarker::sectionMarker || type == EventMarker::lyricsLineMarker
           || (type >= EventMarker::scriptMarker && type <= EventMarker::temporaryFunctionMarker)
           || type == EventMarker::temporarySectionMarker;
}

} // namespace

EventMarker::EventMarker(Song* song, const QString& name, int type, double bar)
    : markerName(name)
    , markerType(type)
    , markerBar(bar)
    , song(song)
    , id(QString::fromStdString(makeUniqueId()))
{
    updateTicks();
    // Must run before setMarkerPriority: an unknown type becomes noType here and then gets the
    // rank 19 of noType, not the fallback 20.
    setColorMarker();
    setMarkerPriority();
    if (song && song->context)
        song->context->lastCreatedMarker = this;
    showMarkerName = showsNameByDefault(markerType);
}

EventMarker::EventMarker(const EventMarker& source)
{
    assignFrom(&source, {.newId = true});
}

EventMarker::~EventMarker()
{
    if (!scriptKey.isEmpty())
        scriptEngine.stopScript(scriptKey);
    if (song && song->context)
        song->context->forgetMarker(this);
}

void EventMarker::assignFrom(const EventMarker* source, MarkerCopyOptions options)
{
    if (!source)
        return;
    LockIf guard(engineMutex, options.lock);
    markerType = source->markerType;
    markerName = source->markerName;
    // Set before makeNameUnique, which searches the markers of this song.
    song = source->song;
    if (options.makeUniqueName)
        makeNameUnique();
    id = options.newId ? QString::fromStdString(makeUniqueId()) : source->id;
    lyricsBlock = source->lyricsBlock;
    jamChain = source->jamChain;
    rulerRow = source->rulerRow;
    isScriptColor = source->isScriptColor;
    destinationBar = source->destinationBar;
    destinationBeat = source->destinationBeat;
    selected = source->selected;
    markerBar = source->markerBar;
    showMarkerName = source->showMarkerName;
    color = source->color;
    priority = source->priority;
    beat = source->beat;
    armed = source->armed;
    deleteAfterUse = source->deleteAfterUse;
    refreshTag = source->refreshTag;
    active = source->active;
    activeBeforeToggle = source->activeBeforeToggle;
    trackName = source->trackName;
    scriptArguments = source->scriptArguments;
    value1 = source->value1;
    value2 = source->value2;
    value3 = source->value3;
    savedBar = source->savedBar;
    savedDestination = source->savedDestination;
    // The source's key is not taken over, or the destructor of this marker would stop the script
    // of the source.
    scriptKey.clear();
    // Overwrites the beats and the destination copied above with values worked out from the bar,
    // value1 and the song's numerator; without a song the copied values stay.
    updateTicks();
    noteChange();
}

void EventMarker::noteChange() const
{
    if (song)
        song->noteChange();
}

// Compares with every other marker of the song but not with itself, so a marker already in the
// list keeps a name that is free. With "A" and "A#" taken, "A" becomes "A##".
void EventMarker::makeNameUnique()
{
    if (!song)
        return;
    const auto taken = [this](const QString& name) {
        return std::any_of(song->markers.begin(), song->markers.end(),
                           [&](const EventMarker* other) { return other != this && other->markerName == name; });
    };
    while (taken(markerName))
        markerName += QLatin1Char('#');
    noteChange();
}

void EventMarker::updateTicks()
{
    if (!song)
        return;
    if (song->currentMarker == this)
        song->currentMarker = nullptr;
    // Bars count from 1 and beats from 0: with numerator 4, bar 3 is beat 8.
    beat = (markerBar - 1.0) * song->numerator;
    // The destination follows value1, so a destinationBar written on its own is lost at the next
    // call; change value1 to move it.
    destinationBar = value1;
    destinationBeat = (value1 - 1.0) * song->numerator;
    // The song length only grows here. The destination counts for a plain Goto marker, not for a
    // temporary one.
    song->songLength = std::max(song->songLength, markerBar);
    if (markerType == gotoMarker)
        song->songLength = std::max(song->songLength, destinationBar);
    noteChange();
}

void EventMarker::setDestinationBar(double bar)
{
    value1 = bar;
    updateTicks();
}

void EventMarker::setDestinationBarClamped(double bar)
{
    // Both fields are written because updateTicks returns at once without a song and would leave
    // destinationBar behind. A bar of 0.25 becomes 1.
    destinationBar = value1 = std::max(bar, 1.0);
    updateTicks();
}

void EventMarker::setValue2(float value)
{
    value2 = value;
    noteChange();
}

void EventMarker::setValue3(float value)
{
    value3 = value;
}

void EventMarker::setTrackOrScriptFile(const QString& text)
{
    trackName = text;
}

void EventMarker::setLockedLoopName(const QString& text)
{
    // The same field that setTrackOrScriptFile writes, so each of the two replaces the text of the
    // other.
    trackName = text;
}

void EventMarker::setScriptArguments(const QString& text)
{
    scriptArguments = text;
}

void EventMarker::toggleActiveState()
{
    // Switching off records that the marker was active; switching on restores the recorded state,
    // so a marker whose activeBeforeToggle is false stays inactive.
    if (active) {
        activeBeforeToggle = true;
        active = false;
    } else {
        active = activeBeforeToggle;
    }
    noteChange();
}

void EventMarker::saveBarAndDestination()
{
    savedBar = markerBar;
    savedDestination = destinationBar;
}

// Compares the colour before and after, so that refreshing the colours after a palette change
// counts only the markers that really look different.
void EventMarker::setColorMarker()
{
    const QColor before = color;
    applyColorOfType();
    if (color != before)
        noteChange();
}

void EventMarker::applyColorOfType()
{
    // An inactive marker is drawn in the colour of noType while its real type is kept for when it
    // becomes active again.
    const int effectiveType = active ? markerType : int(noType);
    if (effectiveType == lyricsLineMarker) {
        // value2 is the bar the lyrics line gives itself. Both are compared in single precision,
        // so 5.0 and 5.00000001 count as the same bar.
        color = float(markerBar) == float(value2) ? lyricsMarkerAtItsLineColor : lyricsMarkerMovedColor;
        return;
    }
    for (const MarkerColorName& entry : markerColors) {
        if (entry.type == effectiveType) {
            color = colorPalette.color(QString::fromUtf8(entry.paletteName));
            if (effectiveType == scriptMarker || effectiveType == functionMarker)
                isScriptColor = true;
            return;
        }
    }
    logMessage(QString::asprintf("EventMarker::setColorMarker type %d - [%d] : Not implemented yet!!!", markerType, 0));
    // Reached only by an active marker, since an inactive one looks up noType, which the table
    // has. The type is changed after the message, which still names the old one, and the colour
    // stays as it was.
    markerType = noType;
}

// Finds the type in priorityOrder and takes its index: a stop marker (2) gets rank 2 and a Goto
// marker (8) rank 10, so at the same bar the stop sorts first.
void EventMarker::setMarkerPriority()
{
    const auto found = std::find(priorityOrder.begin(), priorityOrder.end(), markerType);
    if (found != priorityOrder.end()) {
        priority = int32_t(found - priorityOrder.begin());
        return;
    }
    priority = int32_t(priorityOrder.size());
    logMessage(QString::asprintf("EventMarker::setMarkerPriority Marker type %d - [%d] : Not implemented yet!!!",
                                 markerType, 0));
}

ScriptLoadOrigin EventMarker::scriptOrigin() const
{
    return {QStringLiteral("Script marker"), song ? song->songFolder() : QString()};
}

void EventMarker::attachScript()
{
    scriptEngine.reloadScriptFromFile(scriptKey, trackName, scriptArguments, scriptOrigin());
}

int32_t EventMarker::sampleTick() const
{
    return song ? song->beatsToSamples(beat) : 0;
}

double EventMarker::beatOnSampleGrid() const
{
    return song ? song->beatOnSampleGrid(beat) : beat;
}

double EventMarker::destinationBeatOnSampleGrid() const
{
    return song ? song->beatOnSampleGrid(destinationBeat) : destinationBeat;
}

bool compareMarkers(const EventMarker* a, const EventMarker* b)
{
    // Two nulls give false both ways, as a sort requires of equal elements.
    if (!a || !b)
        return !a && b;
    return orderedBefore(markerOrder(a), markerOrder(b));
}

// A Goto marker at bar 9.5 with destination 3.2 gives 3, while a stop marker at 7.9 gives 7.
int markerRulerKey(const EventMarker* marker)
{
    // A bar beyond any int (a marker dragged or typed far) must not overflow the conversion.
    const auto wholeBar = [](double bar) {
        // NaN is tested first because std::clamp passes it through, and converting it to int is
        // undefined.
        return std::isnan(bar) ? 0 : int(std::clamp(bar, -Song::maximumBar, Song::maximumBar));
    };
    const int bar = wholeBar(marker->markerBar);
    if (marker->markerType == EventMarker::gotoMarker || marker->markerType == EventMarker::changeTempoMarker)
        return std::min(bar, wholeBar(marker->destinationBar));
    return bar;
}

// For example 2049 gives 2048, 64 gives 1 and 4096 gives 4097. The temporary lock loop marker
// (513) gets no extra 1 and gives 512, the class of the section marker.
int markerTypeClass(int type)
{
    const bool temporary = type == EventMarker::temporaryGotoMarker || type == EventMarker::temporaryEndResumeMarker
                           || type == EventMarker::temporaryStopMarker || type == EventMarker::temporaryPauseMarker
                           || type == EventMarker::temporarySectionMarker;
    return (type / 256) * 256 + (temporary ? 1 : 0);
}

// Differs from isTemporaryOrInternalMarker in the temporary lock loop marker, which has no undo
// record either. Temporary script and function markers do get one.
bool isUndoableMarkerType(int type)
{
    switch (type) {
    case EventMarker::temporaryGotoMarker:
    case EventMarker::temporaryEndResumeMarker:
    case EventMarker::temporaryLockLoopMarker:
    case EventMarker::temporaryStopMarker:
    case EventMarker::temporaryPauseMarker:
    case EventMarker::temporarySectionMarker:
        return false;
    default:
        return true;
    }
}

QString lyricsLineWithTag(const QString& line, double bar, double lineBar)
{
    std::string text = line.toStdString();
    float value = 0.0f;
    float relative = 0.0f;
    float second = 0.0f;
    std::string tag;
    if (parseBracketTag(text, tag, value, relative, second))
        text = tag;
    const QString barText = float(bar) == float(lineBar) ? QString() : QStringLiteral("%1").arg(bar);
    const QString secondText = QStringLiteral("%1").arg(double(second));
    QString tagPart;
    if (!barText.isEmpty() || secondText != QLatin1String("0")) {
        tagPart = QLatin1Char('{') + barText;
        if (second > 0.0f)
            tagPart += QLatin1Char(':') + secondText;
        tagPart += QLatin1Char('}');
    }
    // Both parts go in through one arg call, so a "%1" inside the lyrics is not replaced.
    return QStringLiteral("[%1%2]").arg(tagPart, QString::fromStdString(text));
}

bool isTemporaryOrInternalMarker(int type)
{
    return type == EventMarker::temporaryGotoMarker || type == EventMarker::temporaryEndResumeMarker
           || type == EventMarker::temporaryStopMarker || type == EventMarker::temporaryPauseMarker
           || type == EventMarker::temporarySectionMarker;
}
