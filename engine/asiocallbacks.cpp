#include "engine/asiocallbacks.h"

#include "engine/asiodriverstate.h"
#include "engine/engineblock.h"
#include "engine/enginecontext.h"

#include <QCoreApplication>

namespace {

constexpr int32_t engineAsioVersion = 2;

bool isSupportedSelector(int32_t selector)
{
    switch (selector) {
    case kAsioEngineVersion:
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
    case kAsioSupportsTimeCode:
    case kAsioSupportsInputMonitor:
    case kAsioOverload:
        return true;
    default:
        return false;
    }
}

// Any driver thread: only the flag and one posted call; every driver call of the reset
// happens on the GUI thread.
void handOffDriverReset()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!EngineContext::current() || !application)
        return;
    if (driverResetPending.exchange(true))
        return; // a reset is already on its way
    // The context is looked up again on the GUI thread: it may be gone by then.
    QMetaObject::invokeMethod(
        application,
        [] {
            if (EngineContext* context = EngineContext::current())
                context->handleDriverReset();
            else
                driverResetPending.exchange(false);
        },
        Qt::QueuedConnection);
}

} // namespace

void bufferSwitch(int32_t index, ASIOBool processNow)
{
    ASIOTime timeInfo{};
    if (ASIOGetSamplePosition(&timeInfo.timeInfo.samplePosition, &timeInfo.timeInfo.systemTime) == ASE_OK)
        timeInfo.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    bufferSwitchTimeInfo(&timeInfo, index, processNow);
}

int32_t asioMessage(int32_t selector, int32_t value, void*, double*)
{
    switch (selector) {
    case kAsioSelectorSupported:
        return isSupportedSelector(value) ? 1 : 0;
    case kAsioEngineVersion:
        return engineAsioVersion;
    case kAsioResetRequest:
        handOffDriverReset();
        return 1;
    case kAsioOverload:
        // Counted for the lost-block display, whatever thread the driver tells it on.
        if (EngineContext* context = EngineContext::current())
            context->asioDeviceManager.driverOverloads.fetch_add(1, std::memory_order_relaxed);
        return 1;
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    default: // kAsioBufferSizeChange and kAsioSupportsTimeCode among them
        return 0;
    }
}

void sampleRateDidChange(ASIOSampleRate)
{
}
