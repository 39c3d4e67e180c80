#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A rewrite rule that scripts put in front of all MIDI input: a short message of one
// device (of a status, a channel, a range of data 1) is made to look as if it came from
// another device, with another status, channel or data 1 base. Data 2 is never touched.
class MidiMapper {
public:
    static constexpr int anyStatus = -1;
    static constexpr int anyChannel = 0xFFFF; // as a source: any; as a target: keep
    static constexpr int anyData1 = -1;

    MidiMapper(uint64_t sourceDevice, int sourceStatus, int sourceChannelMask, int data1Min, int data1Max,
               uint64_t targetDevice, int targetStatus, int targetChannelMask, int data1Base);

    // Why the rule cannot be used (a status that is neither a channel kind 0x80..0xE0 nor
    // a system byte, a channel mask without a channel, a data 1 range or shift that
    // leaves 0..127); empty when it can.
    QString fault() const;

    // True when the message matched; then device, status, channel and data1 hold the
    // rewritten message. A failing test changes nothing.
    bool apply(uint64_t& device, int& status, int& channel, int& data1) const;

    QByteArray id;
    uint64_t sourceDevice;
    int sourceStatus;
    int sourceChannelMask;
    int data1Min;
    int data1Max;
    uint64_t targetDevice;
    int targetStatus;
    int targetChannelMask;
    int data1Base;
};

// The rules in force, in order; the first that matches a message rewrites it. Scripts
// add and remove rules on their threads while the MIDI input (the MIDI input thread, and
// the commands that play MIDI on theirs) applies them: every change publishes a
// new immutable list and frees the old one only once no reader walks it, so the walk
// takes no lock, never allocates and never sees a rule half made or freed.
class MidiMapperList {
public:
    MidiMapperList();
    ~MidiMapperList();
    MidiMapperList(const MidiMapperList&) = delete;
    MidiMapperList& operator=(const MidiMapperList&) = delete;

    // Appends a usable rule and returns its id; a rule with a fault is refused: the
    // returned id is empty and error says why.
    QByteArray add(const MidiMapper& rule, QString& error);
    // Removes every rule of that id (nothing when no rule has it); removeAll, every rule.
    void remove(const QByteArray& id);
    void removeAll();
    int count() const;

    // The first matching rule rewrites the message; false when none matched.
    bool apply(uint64_t& device, int& status, int& channel, int& data1) const;

private:
    using Rules = std::vector<MidiMapper>;
    // Publishes rules and waits for the readers of the list it replaces before freeing it.
    void publish(std::unique_ptr<const Rules> rules);

    mutable QMutex writerMutex; // one change at a time
    std::atomic<const Rules*> current;
    mutable std::atomic<int> readers{0};
};
