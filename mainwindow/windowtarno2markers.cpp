// Markers the window makes and removes for the menu, the commands, the scripts and jam
// mode; the selected section's getters; section jumps and the next-bar command.
#include "mainwindow/windowtarno2.h"

#include "app/modalloops.h"
#include "app/timebase.h"
#include "dialogs/dialogmarkerproperties.h"
#include "dialogs/editedobject.h"
#include "engine/fxchain.h"
#include "looperview/mousemodes.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

const QString endResumeMarkerName = QStringLiteral("_TemporaryEndResumeMarker_");
const QString sectionJumpMarkerName = QStringLiteral("GoToOnce");
// A section further away than this is no candidate for the end of the current one.
constexpr float farthestSectionBars = 10000000.0f;

bool isSectionType(const EventMarker* marker)
{
    return marker->markerType == EventMarker::sectionMarker || marker->markerType == EventMarker::lyricsLineMarker;
}

} // namespace

// --- New markers ---

bool WindowTarno2::editNewMarker(EventMarker* marker)
{
    DialogMarkerProperties dialog(marker, &songChains, this, false);
    return runModal(dialog) == QDialog::Accepted;
}

// A marker deleted while its dialog is open (the dialog tells so) has nothing left to
// record or take back.
bool WindowTarno2::confirmNewMarker(EventMarker* added)
{
    const EditedMarker edited(added);
    const bool accepted = editNewMarker(added);
    EventMarker* marker = edited.findQuietly();
    if (!marker)
        return false;
    if (accepted) {
        if (marker->markerType == EventMarker::scriptMarker)
            marker->attachScript();
        songInfo.undoList.pushMarkerAction(UndoAction::addMarker, marker, double(clockNowMs()));
        return true;
    }
    songInfo.removeMarker(marker, true);
    return false;
}

void WindowTarno2::addMarkerAtPlayPosition(const QString& name, int type, const QString& scriptFile,
                                           const QString& scriptArguments)
{
    Song& song = songInfo;
    if (song.numerator < 1)
        return;
    // While the song runs the navigation commands move the start tick, not the play head.
    const double beats = song.running ? song.startTick : song.tick;
    const double bar = beats / song.numerator + 1.0;
    if (bar < 1.0)
        return;
    const auto setUp = [&](EventMarker& marker) {
        if (type == EventMarker::scriptMarker) {
            marker.setScriptArguments(scriptArguments);
            marker.setTrackOrScriptFile(scriptFile);
        }
    };
    if (EventMarker* marker = song.addMarker(name, type, bar, true, setUp))
        confirmNewMarker(marker);
    if (looperView)
        looperView->MouseMode(selectMode);
}

void WindowTarno2::addScriptMarker(const QString& scriptFile, const QString& scriptArguments)
{
    addMarkerAtPlayPosition(QStringLiteral("Script"), EventMarker::scriptMarker, scriptFile, scriptArguments);
}

void WindowTarno2::addSectionMarker()
{
    addMarkerAtPlayPosition(QStringLiteral("Section"), EventMarker::sectionMarker, QString(), QString());
}

void WindowTarno2::on_actionAdd_marker_triggered()
{
    if (EventMarker* marker = songInfo.addMarker(QStringLiteral("New Marker"), EventMarker::stopMarker, 2.0, true))
        confirmNewMarker(marker);
}

void WindowTarno2::on_actionEdit_selected_marker_properties_triggered()
{
    if (looperView && looperView->selectedMarkers.size() == 1)
        editMarkerProperties(looperView->selectedMarkers.front(), &songChains, this, false);
}

// --- Jam mode's temporary markers ---

EventMarker* WindowTarno2::addTemporaryEndResumeMarker(Loop* loop, bool lock)
{
    if (!loop || songInfo.numerator == 0)
        return nullptr;
    return songInfo.addMarker(endResumeMarkerName, EventMarker::temporaryEndResumeMarker, loop->loopEnd, lock);
}

// A goto from the loop's end back to its start, placed by the looper view: over a selection
// the loop belongs to, it spans the whole selection.
EventMarker* WindowTarno2::addTemporaryGotoMarker(const QString& name, Loop* loop, bool lock)
{
    if (!loop || !looperView)
        return nullptr;
    return looperView->addGotoMarker(name, loop, lock ? 1 : 0, EventMarker::temporaryGotoMarker);
}

// --- Removing markers ---

uint32_t WindowTarno2::deleteMarkers(bool lock, int type)
{
    Q_ASSERT(lock || engineMutex.isHeldByCurrentThread());
    std::vector<EventMarker*> gone;
    {
        // Out of the song and out of the song's own references in one step, so that the
        // engine block never meets a freed marker; the views forget each as it is deleted.
        LockIf guard(engineMutex, lock);
        std::vector<EventMarker*>& markers = songInfo.markers;
        const auto goes = [type](const EventMarker* marker) { return type == 0 || marker->markerType == type; };
        std::copy_if(markers.begin(), markers.end(), std::back_inserter(gone), goes);
        std::erase_if(markers, goes);
        if (std::find(gone.begin(), gone.end(), songInfo.currentMarker) != gone.end())
            songInfo.currentMarker = nullptr;
        if (std::find(gone.begin(), gone.end(), songInfo.jamGotoMarker) != gone.end())
            songInfo.jamGotoMarker = nullptr;
    }
    pendingSectionBar = 0.0f;
    nextSection = 0;
    structureUpdateRequested = true;
    for (EventMarker* marker : gone)
        delete marker; // unregisters its script name; the window and its view forget it
    return uint32_t(gone.size());
}

// --- The selected section ---

float WindowTarno2::getSelectedSectionStart(bool& found, bool updateView)
{
    updateSongStructureView(updateView);
    const int index = lastSelectedSection();
    if (index < 0)
        return 0.0f;
    found = true;
    return float(sectionMarkers[size_t(index)]->markerBar);
}

QString WindowTarno2::getSelectedSectionName(bool& found, bool updateView)
{
    updateSongStructureView(updateView);
    const int index = lastSelectedSection();
    if (index < 0)
        return QString();
    found = true;
    return sectionMarkers[size_t(index)]->markerName;
}

// The 0-based number of the selected section, -1 when none is selected.
int32_t WindowTarno2::getSelectedSectionNum(bool& found, bool updateView)
{
    updateSongStructureView(updateView);
    const int index = lastSelectedSection();
    if (index >= 0)
        found = true;
    return index;
}

// As the script variable selectedSectionEnd: the start of the section after the selected
// one, the last section's own start for the last; 0 when none is selected.
float WindowTarno2::getSelectedSectionEnd(bool& found, bool updateView)
{
    updateSongStructureView(updateView);
    if (sectionMarkers.empty())
        return 0.0f;
    found = true;
    const int index = lastSelectedSection();
    return index >= 0 ? float(sectionEnd(index)) : 0.0f;
}

// --- Section jumps ---

float WindowTarno2::endOfCurrentSection(const std::vector<EventMarker*>& candidates) const
{
    const Song& song = songInfo;
    const float current = float(song.tick / std::max(song.numerator, 1) + 1.0);
    const EventMarker* next = nullptr;
    for (const EventMarker* marker : candidates) {
        const float distance = float(marker->markerBar) - current;
        if (distance > 0.0f && distance < farthestSectionBars && (!next || marker->markerBar < next->markerBar))
            next = marker;
    }
    if (next)
        return float(next->markerBar);
    float lastLoopEnd = 0.0f;
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        for (const Loop* loop : chain->track->loops)
            lastLoopEnd = std::max(lastLoopEnd, float(loop->loopEnd));
    }
    if (lastLoopEnd > current)
        return lastLoopEnd;
    return std::floor(current) + 1.0f;
}

void WindowTarno2::goToSectionMarkerAtEndOfCurrentSection(EventMarker* section, float fromBar)
{
    if (!section || !isSectionType(section))
        return;
    Song& song = songInfo;
    if (!song.running) {
        setTick(section->beat, true);
        return;
    }
    // A later jump replaces a pending one, and jam mode's temporary gotos give way too.
    deleteMarkers(true, EventMarker::temporaryGotoMarker);
    setNextStateToResume(true);
    auto* marker = new EventMarker(&song, sectionJumpMarkerName, EventMarker::temporaryGotoMarker, fromBar);
    marker->deleteAfterUse = true;
    marker->setDestinationBar(float(section->markerBar));
    marker->updateTicks();
    {
        const QMutexLocker locker(&engineMutex);
        song.loopUsedForJam = nullptr;
        song.pendingJamLoop = nullptr;
        song.insertMarkerSorted(marker, false);
    }
    pendingSectionBar = float(section->markerBar);
    structureUpdateRequested = true;
}

void WindowTarno2::goToSelectedSectionMarkerAtEndOfCurrentSection()
{
    if (sectionMarkers.empty())
        return;
    int index = preprocessSelectSectionMarker();
    if (index < 0) {
        const auto selected = std::find_if(sectionMarkers.begin(), sectionMarkers.end(),
                                           [](const EventMarker* marker) { return marker->selected; });
        index = selected == sectionMarkers.end() ? 0 : int(selected - sectionMarkers.begin());
    }
    EventMarker* section = sectionMarkers[size_t(index) % sectionMarkers.size()];
    goToSectionMarkerAtEndOfCurrentSection(section, endOfCurrentSection(sectionMarkers));
}

void WindowTarno2::jumpToSection(int number)
{
    if (sectionMarkers.empty())
        return;
    // The per-track jump shortcuts address the sections of the current track bank.
    const int32_t index = number + nbOfTrackInBank * currentTrackBank;
    std::vector<EventMarker*> candidates;
    for (EventMarker* marker : sectionMarkers) {
        if (marker->active && isSectionType(marker))
            candidates.push_back(marker);
    }
    if (index < 0 || size_t(index) >= candidates.size())
        return;
    goToSectionMarkerAtEndOfCurrentSection(candidates[size_t(index)], endOfCurrentSection(candidates));
}

// --- The play head ---

void WindowTarno2::nextBar()
{
    Song& song = songInfo;
    // A song without a time signature has no bars to step through.
    if (song.numerator < 1)
        return;
    const auto beats = int64_t(std::floor(double(song.numerator) + song.tick));
    const double target = double(beats - beats % song.numerator);
    const QMutexLocker locker(&engineMutex);
    if (song.running)
        song.startTick = target;
    else
        setTick(target, true);
}
