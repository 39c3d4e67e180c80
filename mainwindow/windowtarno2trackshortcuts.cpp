// The per-track commands of the registry: twelve blocks of 2048 ids from 5096, one id per
// track (or section), so that each track of a bank can have its own key or learned control.
#include "mainwindow/windowtarno2.h"

#include "commands/myqshortcut.h"
#include "commands/shortcutentry.h"

#include <QMutexLocker>

#include <array>

namespace {

constexpr int32_t firstTrackBlockBase = 5095;
constexpr int32_t trackBlockSize = 2048;
constexpr int32_t lastTrackNumber = 128;
constexpr int32_t sectionJumpCount = 48;

enum TrackBlock {
    muteBlock,
    selectBlock,
    volumeBlock,
    panBlock,
    armRecordBlock,
    armOverdubBlock,
    recordBlock,
    overdubBlock,
    lockBlock,
    sectionJumpBlock,
    armLockBlock,
    cleanBlock,
};

struct TrackBlockRow {
    const char* name;      // the track number is appended
    const char* slot;      // SLOT() signature taking the track index; null for value-only
    Qt::Modifier modifier; // with the digit keys for tracks 1 to 10; none for the others
};

// In id order: block k has the base 5095 + 2048 k.
const std::array<TrackBlockRow, 12> trackBlocks{{
    {"Toggle Soft Mute track ", SLOT(toggleMuteTrack(int)), Qt::ALT},
    {"Select track ", SLOT(selectTrack(int)), Qt::CTRL},
    {"Set volume for track ", nullptr, Qt::Modifier(0)},
    {"Set pan for track ", nullptr, Qt::Modifier(0)},
    {"Jam Mode: Arm Record for Track ", SLOT(jamArmRecordTrack(int)), Qt::Modifier(0)},
    {"Jam Mode: Arm Overdub for Track ", SLOT(jamArmOverdubTrack(int)), Qt::Modifier(0)},
    {"Jam Mode: Record on Track ", SLOT(jamRecordTrack(int)), Qt::Modifier(0)},
    {"Jam Mode: Overdub on Track ", SLOT(jamOverdubTrack(int)), Qt::Modifier(0)},
    {"Jam Mode: Lock Track ", SLOT(jamLockTrack(int)), Qt::Modifier(0)},
    {"Jump to section ", SLOT(jumpToSection(int)), Qt::Modifier(0)},
    {"Jam Mode: Arm Lock for Track ", SLOT(jamArmLockTrack(int)), Qt::Modifier(0)},
    {"Jam Mode: Clean Record loop on Track ", SLOT(jamCleanTrack(int)), Qt::Modifier(0)},
}};

// The blocks whose entries follow the bank size, in the order they are made.
constexpr std::array<TrackBlock, 10> bankedBlocks{muteBlock,      selectBlock,     volumeBlock,  panBlock,
                                                  armRecordBlock, armOverdubBlock, armLockBlock, recordBlock,
                                                  overdubBlock,   lockBlock};

int32_t blockBase(int block)
{
    return firstTrackBlockBase + trackBlockSize * block;
}

QKeySequence defaultTrackKey(const TrackBlockRow& row, int32_t number)
{
    if (row.modifier == 0 || number > 10)
        return QKeySequence();
    return QKeySequence(row.modifier | Qt::Key(Qt::Key_0 + number % 10));
}

QString entryName(int block, int32_t number)
{
    if (block == sectionJumpBlock)
        return QStringLiteral("Jump to section %1 at end of current section").arg(number);
    return QString::fromLatin1(trackBlocks[size_t(block)].name) + QString::number(number);
}

} // namespace

void WindowTarno2::createTrackShortcuts()
{
    const auto makeEntries = [this](int block, int32_t count) {
        const TrackBlockRow& row = trackBlocks[size_t(block)];
        for (int32_t number = 1; number <= count; ++number) {
            const int32_t id = blockBase(block) + number;
            if (ShortcutEntry* entry = findShortcutById(id)) {
                entry->listed = true;
                continue;
            }
            const QString name = entryName(block, number);
            registerShortcut(
                row.slot ? new ShortcutEntry(name, id, defaultTrackKey(row, number), this, row.slot, number - 1, true)
                         : new ShortcutEntry(name, id));
        }
    };
    for (TrackBlock block : bankedBlocks)
        makeEntries(block, nbOfTrackInBank);
    makeEntries(sectionJumpBlock, sectionJumpCount);
    makeEntries(cleanBlock, nbOfTrackInBank);
    for (TrackBlock block : bankedBlocks) {
        for (int32_t number = std::max(nbOfTrackInBank, 0) + 1; number <= lastTrackNumber; ++number) {
            if (ShortcutEntry* entry = findShortcutById(blockBase(block) + number))
                entry->listed = false;
        }
    }
}

// id is a per-track command's id: its block names the command, its place in the block the
// track (or section) as the key's method receives it. The clean block takes every id
// above it up to the script links.
void WindowTarno2::runTrackCommand(int32_t id, float value)
{
    const int32_t block = std::min((id - blockBase(0) - 1) / trackBlockSize, int32_t(cleanBlock));
    const int index = int(id - blockBase(block) - 1);
    switch (block) {
    case muteBlock:
        toggleMuteTrack(index);
        break;
    case selectBlock:
        selectTrack(index, true);
        break;
    case volumeBlock:
        setTrackVolume(index, controllerGain(value));
        break;
    case panBlock:
        setPanTrack(index, value * 2.0 / 127.0 - 1.0);
        break;
    case armRecordBlock:
        jamArmRecordTrack(index);
        break;
    case armOverdubBlock:
        jamArmOverdubTrack(index);
        break;
    case recordBlock:
        jamRecordTrack(index);
        break;
    case overdubBlock:
        jamOverdubTrack(index);
        break;
    case lockBlock:
        jamLockTrack(index);
        break;
    case sectionJumpBlock:
        jumpToSection(index);
        break;
    case armLockBlock:
        jamArmLockTrack(index);
        break;
    default:
        jamCleanTrack(index);
        break;
    }
}
