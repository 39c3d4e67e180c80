/*
 * Keeps a song's cross references in order: it searches the chains' tracks for loops and chains,
 * ties play loops to their record loops, and drops stored pointers to objects that go away. Nearly
 * all of it walks songChains in rack order, so that order decides ties between equal matches.
 * Relinking runs in two phases, a search that changes nothing and a step that applies the links
 * found, so the engine lock need only cover the second. The bulk lock changes and the stepwise
 * relinking take engineMutex themselves, the identity look-ups expect the caller to hold it, and
 * the other functions take no lock. The functions at the end do nothing beyond returning fixed
 * answers.
 */
#include "model/songcontext.h"

#include "engine/fxchain.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include "model/enginelocks.h"

#include <QHash>
#include <QLatin1String>
#include <QMutexLocker>

#include <algorithm>

SongContext::SongContext()
{
    songInfo.context = this;
}

SongContext::~SongContext()
{
    // The body runs before the members are destroyed, so songInfo no longer points back to this
    // object by the time its own destruction starts.
    songInfo.context = nullptr;
}

namespace {

bool isJamLocked(const Loop* loop)
{
    // Both bits must be set; a loop with only Record or only Done in its cycleState is still open
    // to the search for the first record loop.
    return (loop->cycleState & Loop::Record) && (loop->cycleState & Loop::Done);
}

// A chain the loop searches walk: it has a track, and is active when asked.
bool isSearched(const FxChain* chain, bool activeOnly)
{
    return chain->track && (!activeOnly || chain->isActive());
}

// The number the text writes in plain decimal (no sign, no leading zero, no spaces); -1
// for any other text.
int canonicalDecimal(const QString& text)
{
    // Nine digits at most keep the sum within an int: 999999999 fits, ten digits might not. "0"
    // passes and gives 0, while "02" gives -1; neither result equals a chain number, as those
    // start at 1.
    if (text.isEmpty() || text.size() > 9 || (text.size() > 1 && text.front() == QLatin1Char('0')))
        return -1;
    int number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

} // namespace

// An earlier loop that ends later than the candidate does not replace it, so the result
// depends on the scan order when one loop starts earlier but ends later than another.
Loop* SongContext::findFirstRecordLoop()
{
    Loop* candidate = nullptr;
    auto candidateStart = float(1e10);
    Loop* onSelected = nullptr;
    // Both starts begin at 1e10, beyond any real beat, so the first usable loop counts as earlier.
    auto onSelectedStart = float(1e10);
    for (FxChain* chain : songChains) {
        if (chain->chainType == FxChain::Kind::masterTapeChain || !isSearched(chain, true))
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop() || isJamLocked(loop) || loop->LockedState == Loop::fullyLocked)
                continue;
            const double start = loop->startBeat;
            const bool earlier = start < candidateStart;
            // A loop starting later than the candidate is passed over; one starting at the same
            // beat goes on, so that the shorter of the two can win below.
            if (!earlier && !(candidate && start == candidateStart))
                continue;
            // With a candidate of beats 4 to 12, a loop of 4 to 8 replaces it, as 12 > 8. A loop
            // of 0 to 16 does not, although it starts earlier, as 12 is not above 16.
            if (!candidate || candidate->endBeat > loop->endBeat) {
                candidate = loop;
                candidateStart = float(start);
            }
            if (chain->selected) {
                onSelected = loop;
                // Takes the candidate's start, not the loop's own, so a loop on a selected chain
                // that has just lost the comparison of ends still ties with the candidate.
                onSelectedStart = candidateStart;
            }
        }
    }
    // On equal starts the selected chain's loop wins. When nothing was usable both starts are
    // still 1e10 and the null onSelected is stored, which clears an earlier choice.
    firstRecordLoop = candidateStart < onSelectedStart ? candidate : onSelected;
    return firstRecordLoop;
}

Loop* SongContext::findFirstLoop(bool activeOnly) const
{
    Loop* first = nullptr;
    for (const FxChain* chain : songChains) {
        if (!isSearched(chain, activeOnly))
            continue;
        for (Loop* loop : chain->track->loops) {
            // The strict comparison keeps the first loop in rack order when several start at the
            // same bar.
            if (!first || loop->loopStart < first->loopStart)
                first = loop;
        }
    }
    return first;
}

Loop* SongContext::findLastLoop(bool activeOnly) const
{
    Loop* last = nullptr;
    for (const FxChain* chain : songChains) {
        if (!isSearched(chain, activeOnly))
            continue;
        for (Loop* loop : chain->track->loops) {
            // Here a tie goes to the later loop in rack order, the opposite of findFirstLoop.
            if (!last || loop->loopEnd >= last->loopEnd)
                last = loop;
        }
    }
    return last;
}

EventMarker* SongContext::findFirstActiveMarker() const
{
    EventMarker* first = nullptr;
    for (EventMarker* marker : songInfo.markers) {
        // Markers need not be sorted: the whole list is scanned, and of several active ones at the
        // same bar the first in the list is kept.
        if (marker->active && (!first || marker->markerBar < first->markerBar))
            first = marker;
    }
    return first;
}

EventMarker* SongContext::findLastActiveMarker() const
{
    EventMarker* last = nullptr;
    for (EventMarker* marker : songInfo.markers) {
        if (marker->active && (!last || marker->markerBar > last->markerBar))
            last = marker;
    }
    return last;
}

Loop* SongContext::findRecordLoopByName(FxChain* chain, const QString& chainText, const QString& name) const
{
    // A non-empty chainText replaces the given chain entirely: when it names no chain the result
    // is null, with no return to the chain passed in.
    if (!chainText.isEmpty())
        chain = findChainByName(chainText);
    if (!chain || !chain->track)
        return nullptr;
    for (Loop* loop : chain->track->loops) {
        if (loop->isRecordLoop() && loop->loopName == name)
            return loop;
    }
    return nullptr;
}

namespace {

// Relinking looks many names up on few tracks: each track's record loops are read once,
// into a table of the first of each name, so that n play loops cost n look-ups.
class RecordLoopIndex {
public:
    // The tables hold plain pointers and are never refreshed, so an index is good only while
    // chains, tracks and loop names stay unchanged. findPlayLoopLinks builds one for each call and
    // drops it at the end.
    explicit RecordLoopIndex(const SongContext& context)
        : context(context)
    {
    }

    // As SongContext::findRecordLoopByName.
    Loop* find(FxChain* chain, const QString& chainText, const QString& name)
    {
        if (!chainText.isEmpty())
            chain = chainNamed(chainText);
        if (!chain || !chain->track)
            return nullptr;
        auto table = tables.find(chain->track);
        if (table == tables.end())
            table = tables.insert(chain->track, tableOf(*chain->track));
        return table->value(name, nullptr);
    }

private:
    FxChain* chainNamed(const QString& text)
    {
        auto found = chains.find(text);
        // A text that names no chain is stored too, as null, so repeated misses also cost one
        // search only.
        if (found == chains.end())
            found = chains.insert(text, context.findChainByName(text));
        return *found;
    }

    static QHash<QString, Loop*> tableOf(const Track& track)
    {
        QHash<QString, Loop*> table;
        for (Loop* loop : track.loops) {
            // Inserting an existing key would replace its value; the check keeps the first loop of
            // a name, the one findRecordLoopByName returns.
            if (loop->isRecordLoop() && !table.contains(loop->loopName))
                table.insert(loop->loopName, loop);
        }
        return table;
    }

    const SongContext& context;
    QHash<const Track*, QHash<QString, Loop*>> tables;
    QHash<QString, FxChain*> chains;
};

// Play loops relinked under one hold of the lock: a few microseconds' work.
constexpr size_t loopsPerLockHold = 256;

} // namespace

// Changes no loop and lists every play loop of the given chains. A null recordLoop in an entry
// means that the present link stays, either because it was not to be replaced or because no record
// loop of that name was found.
std::vector<SongContext::PlayLoopLink> SongContext::findPlayLoopLinks(const std::vector<FxChain*>& chains, bool force,
                                                                      bool ownTrackFirst) const
{
    RecordLoopIndex index(*this);
    std::vector<PlayLoopLink> links;
    for (FxChain* chain : chains) {
        if (!chain || !chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isPlayLoop())
                continue;
            Loop* found = nullptr;
            if (force || !getLinkedRecordLoop(loop)) {
                // The track's id goes in as the text, so the chain is looked up by it; only an
                // empty id makes the index use the chain itself. When this finds nothing, the
                // track stored in the play loop is tried next.
                found = ownTrackFirst ? index.find(chain, chain->track->trackId, loop->loopName) : nullptr;
                if (!found)
                    found = index.find(chain, loop->recordLoopTrackID, loop->loopName);
            }
            links.push_back({loop, found});
        }
    }
    return links;
}

// Every play loop re-applies its offset, linked anew or not.
void SongContext::applyPlayLoopLinks(const std::vector<PlayLoopLink>& links, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        if (links[i].recordLoop)
            links[i].playLoop->setRecordLink(links[i].recordLoop);
        // Setting the offset to its own value looks idle, but it runs setOffsetBar again after the
        // link may have changed, so it must stay behind setRecordLink.
        links[i].playLoop->setOffsetBar(links[i].playLoop->offsetBar);
    }
}

void SongContext::relinkPlayLoops(bool force, bool ownTrackFirst)
{
    const std::vector<PlayLoopLink> links = findPlayLoopLinks(songChains, force, ownTrackFirst);
    applyPlayLoopLinks(links, 0, links.size());
}

void SongContext::relinkPlayLoopsOfChain(FxChain* chain, bool force, bool ownTrackFirst)
{
    const std::vector<PlayLoopLink> links = findPlayLoopLinks({chain}, force, ownTrackFirst);
    applyPlayLoopLinks(links, 0, links.size());
}

// The search runs before the lock is taken, and each batch then locks anew. With 600 play loops
// the holds cover 0 to 255, 256 to 511 and 512 to 599, and the engine can get the mutex in
// between. The loops in the list must stay alive until the last batch.
void SongContext::relinkPlayLoopsInSteps(bool force, bool ownTrackFirst)
{
    const std::vector<PlayLoopLink> links = findPlayLoopLinks(songChains, force, ownTrackFirst);
    for (size_t first = 0; first < links.size(); first += loopsPerLockHold) {
        const QMutexLocker locker(&engineMutex);
        applyPlayLoopLinks(links, first, std::min(links.size(), first + loopsPerLockHold));
    }
}

template <typename Visit>
void SongContext::forEachRecordLoop(Visit visit)
{
    for (FxChain* chain : songChains) {
        if (chain->track) {
            for (Loop* loop : chain->track->loops) {
                if (loop->isRecordLoop())
                    visit(*loop);
            }
        }
    }
}

void SongContext::lockAllRecordLoops()
{
    {
        const QMutexLocker locker(&engineMutex);
        // The bits are added to the present state, so partial locks already set are kept.
        forEachRecordLoop([](Loop& loop) { loop.setLockedState(loop.LockedState | Loop::fullyLocked, {}); });
    }
    // The inner block has released the mutex by now. The first record loop is chosen again because
    // fully locked loops are not eligible; while the song runs the earlier choice is left alone.
    if (!songInfo.running)
        findFirstRecordLoop();
}

bool SongContext::hasIndividuallyLockedLoops()
{
    bool found = false;
    forEachRecordLoop([&found](Loop& loop) { found = found || loop.savedLockedState != 0; });
    return found;
}

void SongContext::unlockAllRecordLoops(bool keepIndividualLocks)
{
    {
        const QMutexLocker locker(&engineMutex);
        forEachRecordLoop([keepIndividualLocks](Loop& loop) {
            // A loop gets its saved state back only if that shares a bit with fullyLocked;
            // otherwise it is unlocked completely, as every loop is when keepIndividualLocks is
            // false.
            const bool keep = keepIndividualLocks && (loop.savedLockedState & Loop::fullyLocked);
            loop.setLockedState(keep ? loop.savedLockedState : 0, {});
        });
    }
    if (!songInfo.running)
        findFirstRecordLoop();
}

// Locked loops keep their data: clearData honours the locks.
void SongContext::clearAllLoopsData()
{
    for (FxChain* chain : songChains) {
        if (chain->track) {
            for (Loop* loop : chain->track->loops)
                loop->clearData({});
        }
    }
}

// Only compares addresses and never reads the loop. A new member that stores a loop pointer
// belongs in this list, or it would go on pointing to the forgotten loop.
void SongContext::forgetLoop(const Loop* loop)
{
    for (Loop** reference :
         {&lastCreatedLoop, &lastCreatedRecordLoop, &lastCreatedPlayLoop, &firstRecordLoop, &freeTempoLoop}) {
        if (*reference == loop)
            *reference = nullptr;
    }
    if (masterTapeLoop == loop) {
        masterTapeLoop = nullptr;
        // The position belongs to the tape loop, so it goes back to 0 together with the pointer.
        masterTapePosition = 0;
    }
}

void SongContext::forgetMarker(const EventMarker* marker)
{
    if (lastCreatedMarker == marker)
        lastCreatedMarker = nullptr;
    if (songInfo.currentMarker == marker)
        songInfo.currentMarker = nullptr;
    if (songInfo.jamGotoMarker == marker)
        songInfo.jamGotoMarker = nullptr;
}

void SongContext::forgetChain(const FxChain* chain)
{
    if (masterTapeChain != chain)
        return;
    masterTapeChain = nullptr;
    masterTapeLoop = nullptr;
    masterTapePosition = 0;
}

// Every marker counts, active or not: an inactive marker is still on the timeline.
void SongContext::computeSongEnd()
{
    // Starting from 0 gives an empty song the length 0. Loops ending at bars 16 and 24 with a
    // marker at bar 32 give 32.
    double end = 0.0;
    for (const FxChain* chain : songChains) {
        if (chain->track) {
            for (const Loop* loop : chain->track->loops)
                end = std::max(end, loop->loopEnd);
        }
    }
    for (const EventMarker* marker : songInfo.markers)
        end = std::max(end, marker->markerBar);
    songInfo.songLength = end;
}

void SongContext::computeAllverticalSlots()
{
    bool changed = false;
    // updateRowCount stands first in the condition so that it runs for every chain; with changed
    // in front, the short circuit would skip all chains after the first change.
    for (FxChain* chain : songChains)
        changed = chain->track->updateRowCount(false) || changed;
    // The view shows the rows anew only when their count changed: a vertical zoom asks for
    // the slots every step and keeps its picture (stretched) when nothing else changed.
    if (changed)
        requestViewRepaint();
}

Loop* SongContext::findLoopByNameOrId(const QString& text) const
{
    for (const FxChain* chain : songChains) {
        if (Loop* loop = chain->track->findLoop(text))
            return loop;
    }
    return nullptr;
}

Loop* SongContext::findLoopByIdentity(ObjectIdentity identity) const
{
    // The assertion is compiled out of release builds, so holding the lock is the caller's duty.
    // The pointer returned should be used under that same hold.
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (const FxChain* chain : songChains) {
        if (!chain->track)
            continue;
        const std::vector<Loop*>& loops = chain->track->loops;
        const auto found = std::find_if(loops.begin(), loops.end(),
                                        [identity](const Loop* loop) { return loop->identity == identity; });
        if (found != loops.end())
            return *found;
    }
    return nullptr;
}

Track* SongContext::findTrackByIdentity(ObjectIdentity identity) const
{
    Q_ASSERT(engineMutex.isHeldByCurrentThread());
    for (const FxChain* chain : songChains) {
        if (chain->track && chain->track->identity == identity)
            return chain->track;
    }
    return nullptr;
}

Loop* SongContext::findLoopStartingAt(int loopType, double bar, bool skipLoopsWithContent) const
{
    for (const FxChain* chain : songChains) {
        if (!chain->isActive() || !chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            // Comparing as float absorbs tiny rounding differences of the doubles: 4.0 and
            // 4.00000001 count as the same bar.
            if (loop->loopType != loopType || float(loop->loopStart) != float(bar))
                continue;
            // An instrument chain records MIDI only: a MIDI lock locks it too.
            if ((loop->LockedState & Loop::audioLocked)
                || (chain->isInstrument && (loop->LockedState & Loop::midiLocked)))
                continue;
            if (skipLoopsWithContent) {
                // The pending jam loop may already hold MIDI events and still be returned, but
                // once it has audio it is skipped like the others.
                const bool onlyMidiOfPendingJam = !loop->hasAudio && loop == songInfo.pendingJamLoop;
                if (loop->hasAudio || (!loop->midiEvents.empty() && !onlyMidiOfPendingJam))
                    continue;
            }
            return loop;
        }
    }
    return nullptr;
}

Loop* SongContext::getLinkedRecordLoop(const Loop* playLoop) const
{
    return playLoop ? playLoop->linkedRecordLoop() : nullptr;
}

// The first chain in rack order that the text names in any of the three ways: a chain
// named "2" before chain number 2 wins over it.
// The engine block looks chains up every block: nothing here allocates.
FxChain* SongContext::findChainByName(const QString& text) const
{
    const int number = canonicalDecimal(text);
    for (size_t i = 0; i < songChains.size(); ++i) {
        FxChain* chain = songChains[i];
        // For the text "2" the number test matches at i = 1. Since -1 never equals i + 1, other
        // texts can match only by name or track id.
        if (chain->Name == text || (chain->track && chain->track->trackId == text) || number == int(i + 1))
            return chain;
    }
    return nullptr;
}

void SongContext::renamePlayLoopsAfterRecordLoops()
{
    const std::vector<FxChain*>& chains = songChains;
    const auto matches = [](const Track* track, const Loop* material) {
        // Compares addresses only, so the material is not read before it has been found in a
        // track, either as a loop or as some loop's best take.
        return std::any_of(track->loops.begin(), track->loops.end(),
                           [material](const Loop* loop) { return loop == material || loop->bestTake == material; });
    };
    for (FxChain* chain : chains) {
        for (Loop* playLoop : chain->track->loops) {
            if (!playLoop->isPlayLoop())
                continue;
            const Loop* material = playLoop->linkedRecordLoop();
            if (!material) {
                playLoop->loopName = Loop::unlinkedPlayLoopName;
                continue;
            }
            bool found;
            // An empty track id means that the material must be on the play loop's own track;
            // otherwise it must be on some other chain, and the own one does not count.
            if (playLoop->recordLoopTrackID.isEmpty()) {
                found = matches(chain->track, material);
            } else {
                found = std::any_of(chains.begin(), chains.end(), [&](const FxChain* other) {
                    return other != chain && matches(other->track, material);
                });
            }
            if (!found) {
                // The material is not where the play loop expects it, so the link is dropped and
                // none of its fields are copied.
                playLoop->resetPlayLink();
                continue;
            }
            playLoop->loopName = material->loopName;
            playLoop->useBestTake = material->useBestTake;
        }
    }
}

// Applies nothing and returns false for every target.
bool SongContext::setParameterFromAutomation(const AutomationTarget& target, double value)
{
    return false;
}

std::optional<PluginTargetDescription> SongContext::describePluginTarget(const AutomationTarget&) const
{
    return std::nullopt;
}

QString SongContext::chordAtBar(double) const
{
    return {};
}

void SongContext::locateMidiClock(double)
{
}

void SongContext::loopReadFromDocument()
{
}

// The answer is the same on every call, so loading is never stopped from here.
bool SongContext::keepLoading()
{
    return true;
}

void SongContext::publishVariable(const char* name, const QString& value)
{
}
