#include "engine/recorderfeed.h"

#include "engine/asiodriverstate.h"
#include "engine/enginecontext.h"
#include "engine/liverecorderfeed.h"
#include "engine/loopcapture.h"
#include "model/loop.h"

void playLiveRecorderRt(EngineContext& context)
{
    LiveRecorderFeed* recorder = context.liveRecorder;
    if (!recorder || !recorder->playing || !recorder->recordLoop)
        return;
    Loop* loop = recorder->recordLoop;
    // Without cycling, the block that reaches the play limit fades out, unless it wraps.
    const bool reachesLimit = loop->readPosition + asioDriverState.blockSize >= recorder->playLimit;
    const bool fadeOut = recorder->stopPending || (!recorder->cycle && reachesLimit && !recorder->wrap);
    playBlockToOutputs(loop, recorder->playTargets, recorder->playLimit, recorder->fadeInPending, fadeOut,
                       recorder->cycle, recorder->wrap);
    if (fadeOut)
        recorder->requestRefresh();
    recorder->processAudioBlock(false);
}

void recordLiveRecorderRt(EngineContext& context)
{
    LiveRecorderFeed* recorder = context.liveRecorder;
    if (!recorder || !recorder->recording || !recorder->recordLoop)
        return;
    Loop* loop = recorder->recordLoop;
    const int32_t before = loop->readPosition;
    recordBlock(context, loop, recorder->outputSource, recorder->fadeInPending, recorder->stopPending, recorder->wrap);
    if (recorder->stopPending)
        recorder->requestRefresh();
    recorder->processAudioBlock(loop->readPosition < before);
}
