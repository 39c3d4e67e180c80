/*
 * Copies a learned list, or moves one entry out of it, within one hold of engineMutex, so nobody
 * changes an entry halfway through.
 */
#include "model/learnedlists.h"

#include "model/enginelocks.h"

#include <QMutexLocker>

std::vector<MidiAssignment> copyOfLearnedList(const std::vector<MidiAssignment>& list)
{
    const QMutexLocker locker(&engineMutex);
    return list;
}

MidiAssignment takeFromLearnedList(std::vector<MidiAssignment>& list, size_t index)
{
    const QMutexLocker locker(&engineMutex);
    MidiAssignment taken = std::move(list[index]);
    list.erase(list.begin() + std::ptrdiff_t(index));
    return taken;
}
