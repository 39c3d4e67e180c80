/*
 * Holds log lines in slots reserved up front, folds back-to-back repeats, and hands everything
 * over by swapping vectors under the lock.
 */
#include "app/messagequeue.h"

MessageQueue::MessageQueue(int capacity)
    : capacity(size_t(capacity))
{
    entries.reserve(this->capacity);
}

void MessageQueue::append(const QString& line)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Tested before the room check, so a full queue still counts repeats of its last line instead
    // of dropping them.
    if (!entries.empty() && entries.back().line == line)
        ++entries.back().count;
    else if (entries.size() < capacity)
        entries.push_back({line, 1});
    else
        ++droppedCount;
}

QStringList MessageQueue::takeAll()
{
    // The fresh slots are allocated here, outside the lock, so appenders never wait for it.
    std::vector<Entry> taken;
    taken.reserve(capacity);
    int dropped = 0;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // entries takes over the capacity reserved in taken, so push_back in append still has no
        // need to reallocate.
        entries.swap(taken);
        // Leaves droppedCount at 0 for the next round.
        std::swap(dropped, droppedCount);
    }
    QStringList lines;
    lines.reserve(qsizetype(taken.size()) + 1);
    for (const Entry& entry : taken) {
        lines.append(entry.count == 1 ? entry.line
                                      : QStringLiteral("%1 (repeated %2 times)").arg(entry.line).arg(entry.count));
    }
    if (dropped > 0)
        lines.append(QStringLiteral("%1 more log lines were dropped: they came faster than the log could show them.")
                         .arg(dropped));
    // The taken strings are released here, on the draining thread.
    return lines;
}

bool MessageQueue::isEmpty() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return entries.empty() && droppedCount == 0;
}
