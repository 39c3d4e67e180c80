#include "model/songcontext.h"

#include "engine/fxchain.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include <QLatin1String>

#include <algorithm>

SongContext::SongContext()
{
    songInfo.context = this;
}

SongContext::~SongContext()
{
    songInfo.context = nullptr;
}

void SongContext::findFirstRecordLoop()
{
    Loop* first = nullptr;
    bool firstOnSelectedTrack = false;
    for (FxChain* chain : songChains) {
        if (!chain->isActive() || chain->chainType == FxChain::Kind::masterTapeChain)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop() || loop->LockedState == Loop::fullyLocked)
                continue;
            const bool earlier =
                !first || loop->loopStart < first->loopStart
                || (loop->loopStart == first->loopStart
                    && (loop->loopEnd < first->loopEnd
                        || (loop->loopEnd == first->loopEnd && chain->selected && !firstOnSelectedTrack)));
            if (earlier) {
                first = loop;
                firstOnSelectedTrack = chain->selected;
            }
        }
    }
    firstRecordLoop = first;
}

void SongContext::forgetLoop(const Loop* loop)
{
    for (Loop** reference :
         {&lastCreatedLoop, &lastCreatedRecordLoop, &lastCreatedPlayLoop, &firstRecordLoop, &freeTempoLoop}) {
        if (*reference == loop)
            *reference = nullptr;
    }
    if (masterTapeLoop == loop) {
        masterTapeLoop = nullptr;
        masterTapePosition = 0;
    }
}

void SongContext::forgetChain(const FxChain* chain)
{
    if (masterTapeChain != chain)
        return;
    masterTapeChain = nullptr;
    masterTapeLoop = nullptr;
    masterTapePosition = 0;
}

void SongContext::computeSongEnd()
{
    double end = 0.0;
    for (const FxChain* chain : songChains) {
        for (const Loop* loop : chain->track->loops)
            end = std::max(end, loop->loopEnd);
    }
    for (const EventMarker* marker : songInfo.markers) {
        if (marker->active)
            end = std::max(end, marker->markerBar);
    }
    songInfo.songLength = end;
}

void SongContext::computeAllverticalSlots()
{
    for (FxChain* chain : songChains)
        chain->track->updateRowCount(false);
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

Loop* SongContext::findLoopStartingAt(int loopType, double bar, bool skipLoopsWithContent) const
{
    for (const FxChain* chain : songChains) {
        if (!chain->isActive() || !chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (loop->loopType != loopType || float(loop->loopStart) != float(bar))
                continue;
            if (loop->LockedState == Loop::fullyLocked || loop->LockedState == Loop::audioLocked)
                continue;
            if (skipLoopsWithContent) {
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

FxChain* SongContext::findChainByName(const QString& text) const
{
    for (FxChain* chain : songChains) {
        if (chain->Name == text || chain->track->name() == text)
            return chain;
    }
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber && number >= 1 && number <= int(songChains.size()))
        return songChains[size_t(number - 1)];
    return nullptr;
}

void SongContext::renamePlayLoopsAfterRecordLoops()
{
    const std::vector<FxChain*>& chains = songChains;
    const auto matches = [](const Track* track, const Loop* material) {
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
            if (playLoop->recordLoopTrackID.isEmpty()) {
                found = matches(chain->track, material);
            } else {
                found = std::any_of(chains.begin(), chains.end(), [&](const FxChain* other) {
                    return other != chain && matches(other->track, material);
                });
            }
            if (!found) {
                playLoop->resetPlayLink();
                continue;
            }
            playLoop->loopName = material->loopName;
            playLoop->useBestTake = material->useBestTake;
        }
    }
}

bool SongContext::setParameterFromAutomation(const AutomationTarget& target, double value)
{
    return false;
}

std::optional<PluginTargetDescription> SongContext::describePluginTarget(const AutomationTarget&) const
{
    return std::nullopt;
}

void SongContext::publishVariable(const char* name, const QString& value)
{
}
