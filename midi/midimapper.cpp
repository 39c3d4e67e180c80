/*
 * Rewrites incoming short MIDI messages by a list of rules that may change while other threads
 * walk it. A change copies the current list under writerMutex, edits the copy and hands it to
 * publish, which swaps the pointer and waits before the old list is freed. Walkers take no mutex
 * but raise the readers counter first, so a walker may use the list only between that raise and
 * the matching drop.
 */
#include "midi/midimapper.h"

#include "app/numberfunctions.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace {

// A status a rule may test or give: a channel kind (low four bits clear) or a system byte.
bool isRuleStatus(int status)
{
    return status == MidiMapper::anyStatus || (status >= 0x80 && status <= 0xE0 && (status & 0x0F) == 0)
           || (status >= 0xF0 && status <= 0xFF);
}

bool isChannelMask(int mask)
{
    return mask > 0 && mask <= 0xFFFF;
}

} // namespace

MidiMapper::MidiMapper(uint64_t sourceDevice, int sourceStatus, int sourceChannelMask, int data1Min, int data1Max,
                       uint64_t targetDevice, int targetStatus, int targetChannelMask, int data1Base)
    : id(QByteArray::fromStdString(makeUniqueId()))
    , sourceDevice(sourceDevice)
    , sourceStatus(sourceStatus)
    , sourceChannelMask(sourceChannelMask)
    , data1Min(data1Min)
    , data1Max(data1Max)
    , targetDevice(targetDevice)
    , targetStatus(targetStatus)
    , targetChannelMask(targetChannelMask)
    , data1Base(data1Base)
{
}

QString MidiMapper::fault() const
{
    if (!isRuleStatus(sourceStatus) || !isRuleStatus(targetStatus))
        return QStringLiteral("a status must be -1, a channel message 128..224 in steps of 16 or a system byte "
                              "240..255 (%1, %2)")
            .arg(sourceStatus)
            .arg(targetStatus);
    if (!isChannelMask(sourceChannelMask) || !isChannelMask(targetChannelMask))
        return QStringLiteral("a channel mask must name at least one channel (%1, %2)")
            .arg(sourceChannelMask)
            .arg(targetChannelMask);
    // Without a data 1 test, apply neither reads data1Max nor shifts by data1Base, so neither is
    // checked.
    if (data1Min == anyData1)
        return QString();
    const bool range = data1Min >= 0 && data1Min <= data1Max && data1Max <= 127;
    // The top end is checked after the shift: 60..71 moved to 36 ends at 47 and passes, moved to
    // 120 it would end at 131 and is refused.
    if (!range || data1Max + data1Base - data1Min > 127 || data1Base < 0)
        return QStringLiteral("the data 1 range %1..%2 moved to %3 leaves 0..127")
            .arg(data1Min)
            .arg(data1Max)
            .arg(data1Base);
    return QString();
}

bool MidiMapper::apply(uint64_t& device, int& status, int& channel, int& data1) const
{
    if (device != sourceDevice)
        return false;
    if (sourceStatus != anyStatus && sourceStatus != status)
        return false;
    if (sourceChannelMask != anyChannel && lowestSetBit(uint16_t(sourceChannelMask)) != channel)
        return false;
    if (data1Min != anyData1 && (data1 < data1Min || data1 > data1Max))
        return false;
    // Writing starts only after the last test, so a rule that fails hands the next one the message
    // as it came.
    device = targetDevice;
    if (targetChannelMask != anyChannel)
        channel = lowestSetBit(uint16_t(targetChannelMask));
    if (targetStatus != anyStatus)
        status = targetStatus;
    // With the range 60..71 and base 36, note 64 becomes 64 + 36 - 60 = 40.
    if (data1Min != anyData1)
        data1 += data1Base - data1Min;
    return true;
}

MidiMapperList::MidiMapperList()
    : current(new Rules())
{
}

MidiMapperList::~MidiMapperList()
{
    // Does not wait for readers, so no thread may still be in apply or count by then.
    delete current.load();
}

QByteArray MidiMapperList::add(const MidiMapper& rule, QString& error)
{
    error = rule.fault();
    if (!error.isEmpty())
        return QByteArray();
    const QMutexLocker locker(&writerMutex);
    auto rules = std::make_unique<Rules>(*current.load());
    rules->push_back(rule);
    publish(std::move(rules));
    return rule.id;
}

void MidiMapperList::remove(const QByteArray& id)
{
    const QMutexLocker locker(&writerMutex);
    auto rules = std::make_unique<Rules>(*current.load());
    const auto removed = std::erase_if(*rules, [&id](const MidiMapper& rule) { return rule.id == id; });
    // When no rule had the id, the copy is dropped and the wait in publish is spared.
    if (removed > 0)
        publish(std::move(rules));
}

void MidiMapperList::removeAll()
{
    const QMutexLocker locker(&writerMutex);
    publish(std::make_unique<Rules>());
}

int MidiMapperList::count() const
{
    readers.fetch_add(1);
    const int size = int(current.load()->size());
    readers.fetch_sub(1);
    return size;
}

// A reader counts itself before it takes the list, so once the new list is in place a
// count of 0 means no one still walks the old one.
bool MidiMapperList::apply(uint64_t& device, int& status, int& channel, int& data1) const
{
    readers.fetch_add(1);
    const Rules& rules = *current.load();
    // Stops at the first match, so a rewritten message is not tested against the rules after it.
    const bool matched = std::any_of(
        rules.begin(), rules.end(), [&](const MidiMapper& rule) { return rule.apply(device, status, channel, data1); });
    readers.fetch_sub(1);
    return matched;
}

void MidiMapperList::publish(std::unique_ptr<const Rules> rules)
{
    // The exchange must come before the wait: a reader that counts itself later can then only find
    // the new list. The old one is freed when this owner goes out of scope, after the loop.
    const std::unique_ptr<const Rules> old(current.exchange(rules.release()));
    while (readers.load() != 0)
        QThread::yieldCurrentThread();
}
