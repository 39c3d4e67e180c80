/*
 * Collects MIDI messages, fired shortcuts and reconnected devices from several threads and hands
 * them to the console in batches. Posts made inside an audio block go to the lock-free ring; the
 * others are copied into the filling batch under midiConsoleMutex. takeBatch swaps that batch with
 * the consumer's and then appends what the ring holds. The consumer must clear the batch it got
 * before it takes the next, because the same object then becomes the one being filled.
 */
#include "engine/midiconsolefeed.h"

#include "app/timebase.h"
#include "engine/enginecontext.h"
#include "engine/fxchainmidi.h"
#include "model/longholds.h"

#include <QMutexLocker>

#include <algorithm>
#include <thread>

QMutex midiConsoleMutex;

namespace {

// Made with the process, so that no producer makes it (and its rooms) on the audio thread.
MidiConsoleFeed processFeed;

// A producer on the MIDI input thread may not wait for the GUI; the holders keep the lock for a
// copy at most, so a few tries nearly always find it free.
constexpr int lockTries = 64;

} // namespace

bool MidiConsoleBatch::empty() const
{
    // Bytes need no test of their own, since they are only added together with a message.
    return messageCount == 0 && triggeredCount == 0 && inConnected.empty() && outConnected.empty();
}

std::vector<int> MidiConsoleBatch::messageBytes(const MidiConsoleMessage& message) const
{
    const auto* first = bytes.data() + message.firstByte;
    // Each byte is widened as unsigned, so 0x90 becomes 144. The result is a copy and outlives the
    // batch's clearing.
    return std::vector<int>(first, first + message.byteCount);
}

void MidiConsoleBatch::clear()
{
    // Runs before the counts are reset, because triggeredCount says how many slots hold texts to
    // let go. Messages and bytes can stay as they are: the counts alone decide what is valid.
    std::fill_n(triggered.begin(), triggeredCount, MidiAssignment());
    messageCount = byteCount = triggeredCount = 0;
    inConnected.clear();
    outConnected.clear();
}

MidiConsoleFeed::MidiConsoleFeed()
    : filling(std::make_unique<MidiConsoleBatch>())
    , taken(std::make_unique<MidiConsoleBatch>())
    , blockRing(std::make_unique<MidiConsoleRing>())
{
}

MidiConsoleFeed::~MidiConsoleFeed() = default;

float MidiConsoleFeed::songTick()
{
    const EngineContext* context = EngineContext::current();
    return context ? float(liveSongBeat(context->songInfo)) : 0.0f;
}

// On true the caller holds midiConsoleMutex and must unlock it on every path out, as no locker
// object does it.
bool MidiConsoleFeed::lockQueues()
{
    for (int i = 0; i < lockTries; ++i) {
        if (midiConsoleMutex.tryLock())
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Returns false so that a producer can count the loss and report it in one expression, as in "push
// || dropped()".
bool MidiConsoleFeed::dropped()
{
    droppedItems.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool MidiConsoleFeed::postMessage(uint64_t inHandle, uint64_t outHandle, const uint8_t* bytes, int count,
                                  uint32_t timestampMs, float tick)
{
    if (!shown() || !bytes || count <= 0)
        return false;
    if (AudioBlockScope::active())
        return blockRing->pushMessage(inHandle, outHandle, bytes, size_t(count), timestampMs, tick) || dropped();
    if (!lockQueues())
        return dropped();
    MidiConsoleBatch& batch = *filling;
    const auto length = size_t(count);
    // Both rooms are tested before anything is written, so a refused message leaves the batch
    // unchanged. With 32760 of the 32768 bytes used, a message of 9 bytes is refused even if a
    // message slot is free.
    if (batch.messageCount == MidiConsoleBatch::messageRoom || MidiConsoleBatch::byteRoom - batch.byteCount < length) {
        midiConsoleMutex.unlock();
        return dropped();
    }
    MidiConsoleMessage& message = batch.messages[batch.messageCount++];
    // The message starts at the byte count as it was before its own bytes, so byteCount may only
    // grow after this.
    message = {inHandle, outHandle, uint32_t(batch.byteCount), uint32_t(length), timestampMs, tick};
    std::copy_n(bytes, length, batch.bytes.begin() + std::ptrdiff_t(batch.byteCount));
    batch.byteCount += length;
    midiConsoleMutex.unlock();
    return true;
}

bool MidiConsoleFeed::postTriggeredShortcut(const MidiAssignment& association, const LiveMidiEvent& event,
                                            int32_t shownScope)
{
    const int channel = channelChoice.load(std::memory_order_relaxed);
    // The event's channel counts from 0 and the choice from 1: choice 10 takes event.channel 9,
    // and choice 0 takes every channel.
    if (!shown() || !showShortcuts.load(std::memory_order_relaxed) || (channel != 0 && channel != event.channel + 1))
        return false;
    const uint32_t now = uint32_t(clockMsSinceStart());
    const float tick = songTick();
    // The copy only shares the association's texts; it carries the event and its time.
    const auto carryEvent = [&](MidiAssignment& copy) {
        copy.device = event.device;
        copy.msg = event.msg;
        copy.status = event.status;
        copy.channel = event.channel;
        copy.data1 = event.data1;
        copy.value = event.value;
        copy.scope = shownScope;
        copy.consoleTime = now;
        copy.consoleBeat = tick;
    };
    if (AudioBlockScope::active())
        return blockRing->pushTriggered(association, carryEvent) || dropped();
    if (!lockQueues())
        return dropped();
    MidiConsoleBatch& batch = *filling;
    if (batch.triggeredCount == MidiConsoleBatch::shortcutRoom) {
        midiConsoleMutex.unlock();
        return dropped();
    }
    // The slot was emptied by the consumer.
    MidiAssignment& copy = batch.triggered[batch.triggeredCount++];
    // The whole association is copied first; the other way round it would overwrite the event's
    // fields.
    copy = association;
    carryEvent(copy);
    midiConsoleMutex.unlock();
    return true;
}

bool MidiConsoleFeed::postDeviceConnected(uint64_t inHandle, uint64_t outHandle, const QString& deviceName,
                                          uint32_t timestampMs, float tick)
{
    if (!shown() || !showMidiEvents.load(std::memory_order_relaxed))
        return false;
    const DeviceConnectedEntry entry{deviceName, inHandle, outHandle, timestampMs, tick};
    // Unlike the other posts this one waits for the lock, so a device entry is not dropped when
    // the queues are busy.
    const QMutexLocker locker(&midiConsoleMutex);
    (inHandle != 0 ? filling->inConnected : filling->outConnected).push_back(entry);
    return true;
}

MidiConsoleBatch& MidiConsoleFeed::takeBatch()
{
    {
        const QMutexLocker locker(&midiConsoleMutex);
        // Only the pointers change places, so the lock is held briefly however full the batch is.
        std::swap(filling, taken);
    }
    // Needs no lock, as taken now belongs to the consumer alone. Ring items land behind the queued
    // ones, whatever their times, and those that find no room left in the batch count as dropped.
    if (const size_t lost = blockRing->drainInto(*taken))
        droppedItems.fetch_add(uint32_t(lost), std::memory_order_relaxed);
    return *taken;
}

MidiConsoleFeed& midiConsoleFeed()
{
    return processFeed;
}
