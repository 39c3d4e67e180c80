#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

// The lines of the message log on their way from any thread (the audio and MIDI threads
// among them) to the GUI thread. Appending never waits for the GUI: the lock is held only
// to copy one implicitly shared string into a preallocated slot, or to swap the slots out.
// The queue is bounded: a burst folds repeated lines and, once full, counts what it drops.
class MessageQueue {
public:
    explicit MessageQueue(int capacity = 1000);

    // Any thread. No allocation: the slots are reserved and a QString copy shares its data.
    void append(const QString& line);

    // GUI thread: every queued line, oldest first. A line repeated back to back comes once
    // with its count; lines lost to a full queue are reported by a line of their own.
    QStringList takeAll();

    bool isEmpty() const;

private:
    struct Entry {
        QString line;
        int count = 1;
    };

    const size_t capacity;
    mutable std::mutex mutex;
    std::vector<Entry> entries; // guarded by mutex; never grows beyond its reserved capacity
    int droppedCount = 0;       // guarded by mutex
};
