#pragma once

#include "files/xmlelementcopy.h"
#include "files/xmlfile.h"
#include "model/audiobuffer.h"
#include "model/loopoptions.h"
#include "model/objectidentity.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AutomationLoop;
class FxChain;
class Loop;
class LoopMemoryEstimate;
class MidiEvent;
class Song;
class SongContext;
struct AudioBuffer;

// A grid choice of the track dialog: the value in bars and its name.
struct QuantizePreset {
    float bars;
    QString name;
};

// The quantize and humanize settings of a track, as the track dialog sets them together.
struct QuantizeSettings {
    double value = 0.0;      // the grid in bars (0 for none)
    bool noteOn = true;      // quantize note-ons
    bool noteOff = false;    // quantize note-offs
    float strength = 100.0f; // percent
    float range = 0.0f;      // humanize range in bars (its sign is dropped)
    float bias = 0.0f;       // humanize bias in bars
    float velocity = 0.0f;   // humanize velocity in percent
};

// What Track::writeLoopsXml writes besides the loops' element.
struct LoopsXmlWriteOptions {
    bool writeData = false;     // every record and automation loop's data files into "Records" too
    bool sharedAsTrack = false; // those files go to the chain's folder in "./Tracks"
};

// The result of Track::writeLoopsXml.
struct LoopsXml {
    XmlNode* element = nullptr; // "trackRecordNPlayLoops", in the document's pool, not attached
    bool dataWritten = true;    // every data file asked for was written (failures are logged)
};

// A MIDI controller or pitch-bend state seen on the chain's input.
struct HeldNote {
    uint64_t device = 0;
    int32_t status = 0; // MidiStatus::controller or MidiStatus::pitchBend
    int32_t data1 = 0;  // controller number, or the low byte of a pitch bend
    int32_t channel = 0;
    int32_t data2 = 0; // value
    float bar = 0.0f;  // song bar of the first capture
};

// The loop container of one chain: it owns the chain's record, play and automation loops,
// keeps them in timeline order, creates, finds, cuts, merges and removes them, and holds
// the chain's MIDI quantize and humanize settings, its note range and the controller
// states it has seen. The GUI edits it with lock flags (set: the operation takes
// engineMutex itself; unset: the caller holds it, which the operation asserts); the audio
// block walks its loops under engineMutex.
class Track {
public:
    // chainName points to the owning chain's name text.
    Track(FxChain* chain, Song* song, const QString* chainName);
    // Deletes every loop.
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Creates a loop (an AutomationLoop for type 6) on the track; record loop names are
    // made unique. It becomes the last created loop unless the chain is a metronome or the
    // master tape.
    Loop* addLoop(const QString& name, const QString& id, double start, double end, int type, LoopAddOptions options);
    // Appends an existing loop (undo, cut of automation loops).
    void insertLoop(Loop* loop, LoopInsertOptions options);
    // name, or name + " " + n with the first n no record loop of the track carries.
    QString makeUniqueLoopName(const QString& name) const;

    // Takes the loop off the track without deleting it (engineMutex then loopBufferMutex
    // when lock).
    void removeLoop(Loop* loop, bool lock);
    // Takes the loop off the track, deletes it and nulls the caller's reference.
    void deleteLoop(Loop*& loop, bool lock);
    // Takes the loop off the track into an undo record that keeps it.
    void removeLoopWithUndo(Loop* loop, bool lock);

    Loop* findLoopById(const QString& id) const;
    Loop* findLoop(const QString& text) const;
    Loop* loopAt(double bar) const;
    Loop* loopStartingAt(double bar) const;
    bool isRangeFree(double a, double b) const;

    // Cuts the loop at the bar: the new second part (null when refused). Audio and MIDI
    // after the bar move to it sample- and event-exact. With lockEngine the second part
    // and the first part's new buffer are built aside and put in place in one short hold.
    Loop* cutLoopAt(Loop* loop, double bar, const QString& name, bool lockEngine);
    AutomationLoop* cutAutomationLoopAt(AutomationLoop* loop, double bar, const QString& name, bool lockEngine);
    // Joins two touching loops of one type into the earlier one: the joined buffer is
    // built aside, the rest happens in one hold of engineMutex (when lockEngine) then
    // loopBufferMutex.
    bool mergeLoops(Loop* a, Loop* b, bool lockEngine);
    void updateContinuity();
    bool updateRowCount(bool replaceLoops);
    bool setCurrentRecordLoop(Loop* loop, bool alsoLastUsed);
    bool setCurrentPlayLoop(Loop* loop);
    // Takes the block state word its loops built this block (TrackBlockState bits): a
    // loop handing over to the next keeps the track inside, and a loop not taking part
    // leaves the kept state alone. Audio thread, under engineMutex.
    void mergeBlockState(int32_t flags, Loop* loop);
    uint32_t setFlags(uint32_t bits, bool on);

    // The quantize grid (as a fraction text) and the humanize settings; every record
    // loop's events are quantized again, aside (GUI thread, engineMutex not held).
    void setQuantizeSettings(const QuantizeSettings& settings);
    // New humanize values for every MIDI event of every loop (see Loop::reseedHumanize).
    void reseedHumanize();
    void resetNoteRange();
    // Widens the note range to the note.
    void widenNoteRange(int note);
    // MIDI thread, under engineMutex: remembers a controller or pitch-bend state.
    void addHeldNote(uint64_t device, int status, int data1, int channel, int data2);

    // The track's loops as the chain element's "trackRecordNPlayLoops" child: the track's
    // quantize and humanize settings, then one "Loop" per loop in list order (the looper
    // view's drawing rectangle "[Drawing Rect]" left out). GUI thread; engineMutex only
    // while each loop's content is copied for its data files.
    LoopsXml writeLoopsXml(XmlDocument& document, LoopsXmlWriteOptions options);
    // Reads the chain element's first "trackRecordNPlayLoops" child: the settings, and
    // unless settingsOnly its loops, appended and then sorted, each with its data files
    // from subfolder of the folder of documentPath (the song's document until set). A
    // "Loop" that makes no loop (no name, type, start or end, an end not after its start,
    // an unknown type, bars out of reach, an id that cannot name files, more than the
    // machine can hold) is left out, kept in leftOutLoops. A bad number keeps its default
    // and is logged naming source (the document; empty: documentPath or the song's
    // document), the element and the attribute. GUI thread.
    void readLoopsXml(const XmlNode* chainElement, const QString& subfolder, bool settingsOnly,
                      const QString& source = QString());
    // Adds every loop element readLoopsXml would read from the chain element to the
    // estimate, as it would build it, without building anything.
    static void estimateLoopsXml(const XmlNode* chainElement, LoopMemoryEstimate& estimate);

    // The folder the data files of the track's loops are written into ("" for bare names:
    // a song never saved); none when it cannot be named.
    std::optional<QString> loopDataWriteFolder(const QString& subfolder, bool sharedAsTrack) const;

    // Loads a loop's data files from the folder of documentPath; for a chain shared as a
    // track from the folder of its own document in "./Tracks" instead. A null loop is
    // ignored. GUI thread.
    void loadLoopData(const QString& documentPath, Loop* loop, const QString& subfolder, LoopLoadOptions options);

    // Writes the track's MIDI, quantized and humanized as it plays, as "<chain>.mid".
    bool exportMidiQuantized(const QString& folder);
    // Writes the MIDI unquantized as "<chain>.mid" and the audio as "<chain>.wav".
    bool exportRawData(const QString& folder);

    // The material a loop plays: itself for record and automation loops; for a play loop
    // its record loop, or that loop's best take when used and as long.
    static Loop* loopMaterial(const Loop* loop);
    bool isMetronomeTrack() const;
    // The program around the track's song; null for a track without one.
    SongContext* context() const;
    bool isMasterTapeTrack() const;
    QString name() const;
    // The quantize grid in bars (0 for none).
    float quantizeValue() const { return quantizeBars; }

    const QString* chainName = nullptr;
    QString trackId;
    const ObjectIdentity identity = newObjectIdentity(); // see ObjectIdentity
    QString documentPath; // the document the loops' data files belong to; the song's once read
    // A "Loop" element read that made no loop, kept as it was with the data files of its
    // id (resolved paths): writeLoopsXml writes it back and keeps those files. GUI thread.
    struct LeftOutLoop {
        XmlElementCopy element;
        QStringList dataFiles;
    };
    std::vector<LeftOutLoop> leftOutLoops;
    uint32_t flags = 0;   // bit 128: the chain is muted or being deactivated
    FxChain* chain = nullptr;
    std::vector<Loop*> loops; // owned, normally in timeline order
    Song* song = nullptr;
    QString quantizeText;
    bool quantizeNoteOn = true;
    bool quantizeNoteOff = false;
    float quantizeStrength = 100.0f; // percent
    float humanizeRange = 0.0f;      // bars
    float humanizeBias = 0.0f;       // bars
    float humanizeVelocity = 0.0f;   // percent
    bool doManageCCAndPitchWheelState = true;
    int32_t blockState = 0; // combined block flags of the loops
    int32_t keptBlockState = 0;
    Loop* currentRecordLoop = nullptr;
    Loop* currentPlayLoop = nullptr;
    Loop* lastUsedLoop = nullptr;
    int32_t rowCount = 0;
    int32_t noteMin = 127;
    int32_t noteMax = -1;
    std::vector<QuantizePreset> quantizePresets;
    std::vector<QuantizePreset> sortedQuantizePresets;
    std::vector<HeldNote> heldNotes;

private:
    void writeSettingsXml(XmlDocument& document, XmlNode* element) const;
    void readSettingsXml(const QString& source, const XmlNode* element);
    void applyQuantizeText(const QString& text);
    // recordNames: the record loops' names on the track, kept up to date for the next loop.
    void keepLeftOutLoop(const XmlNode* element, const QString& subfolder);
    bool writeLeftOutLoops(XmlDocument& document, XmlNode* parent, LoopsXmlWriteOptions options) const;
    // Whether the element made a loop.
    bool readLoopXml(const QString& source, const XmlNode* element, const QString& subfolder,
                     QSet<QString>& recordNames);
    // name, or name + " " + n with the first n for which taken(candidate) is false.
    static QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& taken);
    // The song's references to a new loop; the first record loop is looked for again unless
    // the caller does it once for many loops.
    void finishAddingLoop(Loop* loop, bool oneOfMany);
    // Steps of the edits above. Aside, before the hold: the second part of a cut, with room
    // for eventCount events (the loop's when the edit began).
    std::unique_ptr<Loop> newCutPart(const Loop* loop, double bar, const QString& name, size_t eventCount);
    // The samples of the loop that the second part takes, none unless both have buffers.
    static std::optional<SampleRun> cutTailRun(const Loop* loop, const Loop* second);
    static void moveCutMidi(Loop* loop, Loop* second, double bar);
    // Outside the hold, on copies of the loop's events: the part takes those after the
    // bar; the loop's are returned.
    static std::vector<MidiEvent*> splitCutMidiAside(std::vector<MidiEvent*> copies, Loop* part, double bar);
    void joinCurves(AutomationLoop* a, const AutomationLoop* b, double lengthA, double lengthB);
    void forgetLoop(Loop* loop);

    float quantizeBars = 0.0f;
};
