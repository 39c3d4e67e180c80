/*
 * Tells which loops a recording wrote into by comparing each record loop's audio write count
 * before and after. keepTakes fills the watched list and recordChanges uses it up, so the two run
 * in that order around a recording. Loops are remembered by id, not pointer, and looked up again
 * afterwards.
 */
#include "model/recordingundo.h"

#include "engine/fxchain.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "model/undoaction.h"
#include "model/undolist.h"

#include <algorithm>

namespace {

Loop* findSongLoop(const std::vector<FxChain*>& chains, const QString& id)
{
    for (const FxChain* chain : chains) {
        if (Loop* loop = chain->track ? chain->track->findLoopById(id) : nullptr)
            return loop;
    }
    return nullptr;
}

// The loop as it was before a recording into an empty loop: its shape with silence.
std::unique_ptr<Loop> silentCopyOf(Loop* loop)
{
    // Copied after the recording, so the silence has the length the loop has now.
    std::unique_ptr<Loop> copy = UndoList::copyForUndo(loop);
    for (int32_t channel = 0; channel < copy->bufs.numChannels; ++channel)
        std::fill_n(copy->bufs.channels[channel], copy->bufs.numSamples, 0.0f);
    return copy;
}

} // namespace

RecordingUndo::RecordingUndo() = default;
RecordingUndo::~RecordingUndo() = default;

void RecordingUndo::keepTakes(const std::vector<FxChain*>& chains, double fromBeat)
{
    watched.clear();
    for (const FxChain* chain : chains) {
        if (!chain->track)
            continue;
        for (Loop* loop : chain->track->loops) {
            if (!loop->isRecordLoop())
                continue;
            const Loop::ContentWatch content = loop->watchContent(true);
            // The empty state is kept apart because a null take alone could also mean a loop out
            // of reach.
            Watched entry{loop->loopID, content.audioWrites, nullptr, !content.hasAudio};
            const bool reachable = !(loop->LockedState & Loop::audioLocked) && loop->endBeat > fromBeat;
            if (content.hasAudio && reachable)
                entry.take = UndoList::copyForUndo(loop);
            watched.push_back(std::move(entry));
        }
    }
}

void RecordingUndo::recordChanges(Song& song, const std::vector<FxChain*>& chains)
{
    std::vector<Watched> ended;
    // The swap leaves watched empty, so a second call records nothing.
    ended.swap(watched);
    bool grouped = false;
    for (Watched& entry : ended) {
        Loop* loop = findSongLoop(chains, entry.loopId);
        if (!loop || loop->watchContent(true).audioWrites == entry.audioWrites)
            continue;
        std::unique_ptr<Loop> before = entry.wasEmpty ? silentCopyOf(loop) : std::move(entry.take);
        // Without a take, or with one of another length, there is nothing that fits the loop's
        // present buffers.
        if (!before || before->bufs.numSamples != loop->bufs.numSamples)
            continue;
        // Opened at the first changed loop, so a recording that wrote nothing adds no empty group.
        if (!grouped) {
            song.undoList.beginGroup();
            grouped = true;
        }
        song.undoList.pushLoopChange(UndoAction::audioChange, loop, std::move(before), -1.0);
    }
    if (grouped)
        song.undoList.endGroup();
}
