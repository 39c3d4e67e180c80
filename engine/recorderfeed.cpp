/*
 * Runs the live recorder's share of one engine block, playing its take or recording into it. Each
 * function leaves at once unless the recorder is in the matching mode, hands the take's loop to a
 * block routine, asks for a refresh when the run is ending, and calls processAudioBlock last, even
 * without a buffer.
 */
#include "engine/recorderfeed.h"

#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/liverecorderfeed.h"
#include "engine/loopcapture.h"
#include "model/loop.h"

void playLiveRecorderRt(EngineContext& context)
{
    LiveRecorderFeed* recorder = context.liveRecorder;
    if (!recorder || !recorder->playing)
        return;
    if (recorder->hasBuffer()) {
        Loop* loop = recorder->recordLoop();
        const bool wrapped = recorder->wrapped;
        const bool cycling = recorder->cycling;
        const int32_t length = recorder->recordedLength;
        // A stop request ends the run even while cycling. Otherwise, with a take of 1000 samples
        // and blocks of 256, position 768 reaches 1024 and ends it.
        bool end = recorder->stopRequested;
        if (!wrapped && length == 0) {
            end = true; // an empty take plays nothing
        } else {
            // Without cycling, the block that reaches the take's end fades out and ends the run.
            if (!wrapped && !cycling && loop->readPosition + asioDriverState.blockSize >= length)
                end = true;
            playBlockToOutputs(loop, recorder->outputSource(), length, recorder->startPending, end, wrapped, cycling);
        }
        if (end)
            recorder->requestRefresh();
    }
    recorder->processAudioBlock(false);
}

void recordLiveRecorderRt(EngineContext& context)
{
    LiveRecorderFeed* recorder = context.liveRecorder;
    if (!recorder || !recorder->recording)
        return;
    if (recorder->hasBuffer()) {
        Loop* loop = recorder->recordLoop();
        const int32_t before = loop->readPosition;
        recordBlock(context, loop, recorder->outputSource(), recorder->startPending, recorder->stopRequested,
                    recorder->cycling);
        if (recorder->stopRequested)
            recorder->requestRefresh();
        // recordBlock moves readPosition, so a lower position than before means the loop started
        // over within this block.
        recorder->processAudioBlock(loop->readPosition < before);
    } else {
        recorder->processAudioBlock(false);
    }
}
