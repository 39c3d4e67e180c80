// A track's loops inside its chain element: the "trackRecordNPlayLoops" element with the
// track's MIDI settings and one "Loop" element per loop. The loops' content lives in their
// data files (loopdata.cpp, automationdata.cpp). GUI thread.
#include "model/track.h"

#include "app/messagelog.h"
#include "app/unreadablefiles.h"
#include "engine/fxchain.h"
#include "app/numberfunctions.h"
#include "app/textclassification.h"
#include "model/barreach.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/loopmemory.h"
#include "model/song.h"
#include "model/songcontext.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The looper view's rectangle while the user draws a new loop: never saved.
const QString drawingRectName = QStringLiteral("[Drawing Rect]");
// The writer and the reader share these two names, so changing one would leave the loops of songs
// already saved unread.
const char* const loopsElementName = "trackRecordNPlayLoops";
const char* const loopElementName = "Loop";
const QString recordsFolder = QStringLiteral("Records");

bool hasAttribute(const XmlNode* element, const char* name)
{
    return element->first_attribute(name) != nullptr;
}

// A single-precision number widened, as the bars and speeds have always been stored.
void readSingleAsDouble(const QString& source, const XmlNode* element, const char* name, double& value)
{
    // Going through single precision drops the further digits: a stored 0.1 comes back as the
    // double 0.10000000149011612. When the attribute is absent or unreadable, value keeps its own
    // double, since the rounded copy is not assigned.
    float single = float(value);
    if (hasAttribute(element, name) && readXmlNumber(source, element, name, single))
        value = double(single);
}

// Expects loopName to be set already by writeLoopsXml. midiOffsetBar is left to writeLoopScripts,
// because the data files have to be written in between.
void writeLoopSettings(XmlDocument& document, XmlNode* element, const Loop* loop)
{
    setXmlAttribute(document, element, "loopAlternativeName", loop->loopAlternativeName);
    setXmlAttribute(document, element, "loopID", loop->loopID);
    // Saved as a plain number that isKnownLoopType and addLoop take back, so renumbering the loop
    // types would misread existing documents.
    setXmlAttribute(document, element, "loopType", int(loop->loopType));
    // Read back by readLoopXml as the bits for setLockedState, not by readLoopSettings.
    setXmlAttribute(document, element, "LockedState", int(loop->LockedState));
    setXmlAttribute(document, element, "muteWhileRecording", int(loop->muteWhileRecording));
    setXmlAttribute(document, element, "muteWhileRecordingButNotPlaying", int(loop->muteWhileRecordingButNotPlaying));
    setXmlAttribute(document, element, "loopStart", loop->loopStart);
    setXmlAttribute(document, element, "loopEnd", loop->loopEnd);
    setXmlAttribute(document, element, "loopFadeIn", double(loop->loopFadeIn));
    setXmlAttribute(document, element, "loopFadeOut", double(loop->loopFadeOut));
    setXmlAttribute(document, element, "loopFadeInStartVolume", double(loop->loopFadeInStartVolume));
    setXmlAttribute(document, element, "loopFadeOutEndVolume", double(loop->loopFadeOutEndVolume));
    setXmlAttribute(document, element, "loopVolume", double(loop->loopVolume));
    setXmlAttribute(document, element, "loopOverdubRatio", double(loop->loopOverdubRatio));
    setXmlAttribute(document, element, "offsetBar", loop->offsetBar);
    // Left out when no custom colour is in use, because the reader turns it on by the attribute's
    // mere presence. HexRgb gives #rrggbb, so transparency is not stored.
    if (loop->useCustomColor)
        setXmlAttribute(document, element, "loopCustomColor", loop->displayColor().name(QColor::HexRgb));
    setXmlAttribute(document, element, "playbackSpeed", loop->playbackSpeed);
    setXmlAttribute(document, element, "changeMidiPitchWithSpeed", int(loop->changeMidiPitchWithSpeed));
    setXmlAttribute(document, element, "midiNoteTranspose", int(loop->midiNoteTranspose));
    setXmlAttribute(document, element, "delayUnity", loop->delayUnity);
}

// Written after the data files, since writing the MIDI file updates midiOffsetBar.
void writeLoopScripts(XmlDocument& document, XmlNode* element, const Loop* loop)
{
    setXmlAttribute(document, element, "midiOffsetBar", loop->midiOffsetBar);
    setXmlAttribute(document, element, "enterLoopScriptFilename", loop->enterLoopScriptFilename);
    setXmlAttribute(document, element, "enterLoopScriptArguments", loop->enterLoopScriptArguments);
    setXmlAttribute(document, element, "leaveLoopScriptFilename", loop->leaveLoopScriptFilename);
    setXmlAttribute(document, element, "leaveLoopScriptArguments", loop->leaveLoopScriptArguments);
    setXmlAttribute(document, element, "enterScriptApplyToLinkedPlayLoops",
                    int(loop->enterScriptApplyToLinkedPlayLoops));
    setXmlAttribute(document, element, "leaveScriptApplyToLinkedPlayLoops",
                    int(loop->leaveScriptApplyToLinkedPlayLoops));
}

// The id of a play loop's record loop when that lies on another track.
QString recordLoopTrackId(const Loop* loop, const Track* track)
{
    // An empty result makes writeLoopsXml leave the attribute out: the loop is no play loop, has
    // no linked record loop on a track, or plays one of this same track.
    if (!loop->isPlayLoop())
        return {};
    const Loop* recordLoop = loop->linkedRecordLoop();
    return recordLoop && recordLoop->track && recordLoop->track != track ? recordLoop->track->trackId : QString();
}

// Everything of a "Loop" element that addLoop did not set; the loop is new, so nothing
// reads it meanwhile.
void readLoopSettings(const QString& source, const XmlNode* element, Loop* loop)
{
    // Absent when the record loop is on the same track or there is none, see recordLoopTrackId.
    readXmlText(element, "recordLoopTrackID", loop->recordLoopTrackID);
    readXmlText(element, "loopAlternativeName", loop->loopAlternativeName);
    readXmlFlag(source, element, "muteWhileRecording", loop->muteWhileRecording);
    readXmlFlag(source, element, "muteWhileRecordingButNotPlaying", loop->muteWhileRecordingButNotPlaying);
    readXmlNumber(source, element, "loopFadeIn", loop->loopFadeIn);
    readXmlNumber(source, element, "loopFadeOut", loop->loopFadeOut);
    readXmlNumber(source, element, "loopFadeInStartVolume", loop->loopFadeInStartVolume);
    readXmlNumber(source, element, "loopFadeOutEndVolume", loop->loopFadeOutEndVolume);
    readXmlNumber(source, element, "loopVolume", loop->loopVolume);
    readXmlNumber(source, element, "loopOverdubRatio", loop->loopOverdubRatio);
    // The play loop is linked to its record loop later; until then only the size counts.
    readSingleAsDouble(source, element, "offsetBar", loop->offsetBar);
    // writeLoopSettings stores the signed value, so -2.5 in the document becomes 2.5 here.
    loop->offsetBar = std::fabs(loop->offsetBar);
    // The attribute's presence is the switch; there is no separate flag for it in the document.
    if (const XmlAttribute* color = element->first_attribute("loopCustomColor")) {
        loop->customColor = QColor(xmlAttributeText(color));
        loop->useCustomColor = true;
    }
    readSingleAsDouble(source, element, "playbackSpeed", loop->playbackSpeed);
    // Read as a number, so 0 means off and another value such as 1 or 0.5 means on. The loop's
    // present value goes in as 1.0 or 0.0 and comes out unchanged when nothing is read.
    double pitchWithSpeed = loop->changeMidiPitchWithSpeed ? 1.0 : 0.0;
    readXmlNumber(source, element, "changeMidiPitchWithSpeed", pitchWithSpeed);
    loop->changeMidiPitchWithSpeed = pitchWithSpeed != 0.0;
    // The fraction is cut off and the range limited before the cast, since converting a double
    // outside int32_t is undefined: -3.7 becomes -3 and 1e12 becomes 2147483647.
    double transpose = loop->midiNoteTranspose;
    if (readXmlNumber(source, element, "midiNoteTranspose", transpose))
        loop->midiNoteTranspose = int32_t(std::clamp(std::trunc(transpose), double(std::numeric_limits<int32_t>::min()),
                                                     double(std::numeric_limits<int32_t>::max())));
    readXmlText(element, "delayUnity", loop->delayUnity);
    readSingleAsDouble(source, element, "midiOffsetBar", loop->midiOffsetBar);
    readXmlText(element, "enterLoopScriptFilename", loop->enterLoopScriptFilename);
    readXmlText(element, "enterLoopScriptArguments", loop->enterLoopScriptArguments);
    readXmlText(element, "leaveLoopScriptFilename", loop->leaveLoopScriptFilename);
    readXmlText(element, "leaveLoopScriptArguments", loop->leaveLoopScriptArguments);
    readXmlFlag(source, element, "enterScriptApplyToLinkedPlayLoops", loop->enterScriptApplyToLinkedPlayLoops);
    readXmlFlag(source, element, "leaveScriptApplyToLinkedPlayLoops", loop->leaveScriptApplyToLinkedPlayLoops);
}

// A loop reaching or shifted towards a bar out of reach makes no loop: its length, offsets
// and repetitions would be walked bar by bar.
bool loopBarsWithinReach(const QString& source, const XmlNode* element)
{
    // Checked on the element before readLoopXml adds a loop. One bar out of reach refuses the
    // element even when the other three are fine.
    for (const char* name : {"loopStart", "loopEnd", "offsetBar", "midiOffsetBar"}) {
        if (!barAttributeWithinReach(source, element, name))
            return false;
    }
    return true;
}

// The number comes from a document and may be anything. A new loop type has to be added here too,
// or its loops are left out on loading.
bool isKnownLoopType(int32_t type)
{
    return type == Loop::recordLoop || type == Loop::playLoop || type == Loop::automationLoop;
}

// A loop id from a document, a new one for an absent or empty id; nothing, logged, for an
// id that cannot name data files.
std::optional<QString> loopIdFromDocument(const QString& source, const XmlNode* element, const QString& loopName)
{
    QString id;
    readXmlText(element, "loopID", id);
    // Tested before isSafeLoopId, so that an element without an id still makes a loop instead of
    // being refused.
    if (id.isEmpty())
        return QString::fromStdString(makeUniqueId());
    // The id becomes part of file names, see existingDataFiles. An unfit one is refused rather
    // than replaced, because a new id would cut the loop off from the data saved under the old
    // one.
    if (isSafeLoopId(id))
        return id;
    logMessage(QStringLiteral("%1: the loop \"%2\" has the id \"%3\", which cannot name its data files; "
                              "it is left out and kept in the song as it is")
                   .arg(source, loopName, id),
               true);
    return std::nullopt;
}

// The data files of a loop element's id in folder that exist, resolved.
QStringList existingDataFiles(const XmlNode* element, const QString& folder)
{
    QString id;
    readXmlText(element, "loopID", id);
    QStringList files;
    // The loop may have been left out for this very id; no path is then built from it and the list
    // stays empty.
    if (!isSafeLoopId(id))
        return files;
    // The id is appended directly, so folder has to end in a separator: "x/Records/" and the id
    // "k7" give "x/Records/k7.wav", "x/Records/k7.mid" and "x/Records/k7.xml".
    for (const char* suffix : {".wav", ".mid", ".xml"}) {
        const QString path = QString::fromStdString(resolvePath((folder + id + QLatin1String(suffix)).toStdString()));
        if (QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

} // namespace

// The element is allocated in the document's pool but not attached; that is up to the caller. A
// loop whose data cannot be written turns dataWritten off, while the remaining loops and the XML
// are still completed.
LoopsXml Track::writeLoopsXml(XmlDocument& document, LoopsXmlWriteOptions options)
{
    LoopsXml result;
    result.element = document.allocate_node(rapidxml::node_element, loopsElementName);
    writeSettingsXml(document, result.element);
    for (Loop* loop : loops) {
        if (loop->loopName == drawingRectName)
            continue;
        XmlNode* element = appendElement(document, result.element, loopElementName);
        setXmlAttribute(document, element, "loopName", loop->loopName);
        const QString otherTrackId = recordLoopTrackId(loop, this);
        if (!otherTrackId.isEmpty())
            setXmlAttribute(document, element, "recordLoopTrackID", otherTrackId);
        writeLoopSettings(document, element, loop);
        // Without options.writeData the loop's writeData is not called at all and just the XML is
        // built.
        if (options.writeData && !loop->writeData(recordsFolder, {.sharedAsTrack = options.sharedAsTrack}))
            result.dataWritten = false;
        writeLoopScripts(document, element, loop);
    }
    // These elements go behind the live loops, so a saved document can list its loops in another
    // order than the one it was read from.
    if (!writeLeftOutLoops(document, result.element, options))
        result.dataWritten = false;
    return result;
}

// Each element as it was read; its data files stay, or are copied into the song's new
// folder.
bool Track::writeLeftOutLoops(XmlDocument& document, XmlNode* parent, LoopsXmlWriteOptions options) const
{
    bool written = true;
    for (const LeftOutLoop& loop : leftOutLoops) {
        // The element goes back even when no data is written or no data file was found, so the
        // loop is not lost from the document.
        loop.element.appendTo(document, parent);
        if (!options.writeData || loop.dataFiles.isEmpty())
            continue;
        // The result has three cases: nothing for a shared track without a document, an empty text
        // for a song without a folder, and a real folder. Files are copied in the last case alone.
        const std::optional<QString> folder = loopDataWriteFolder(recordsFolder, options.sharedAsTrack);
        for (const QString& source : loop.dataFiles) {
            const QString target = folder.value_or(QString()) + QFileInfo(source).fileName();
            if (folder && !folder->isEmpty() && QDir().mkpath(*folder) && keepUnreadableFile(target, source) == false)
                written = false;
        }
    }
    return written;
}

// A real folder comes back with a trailing slash, since file names are appended directly: the song
// folder "/songs/A" and "Records" give "/songs/A/Records/". A missing value and an empty text are
// different answers, and callers have to tell them apart.
std::optional<QString> Track::loopDataWriteFolder(const QString& subfolder, bool sharedAsTrack) const
{
    if (sharedAsTrack) {
        const QString document = sharedTrackDocumentPath(chain ? chain->sharedName : QString());
        // An empty text would mean bare file names, as for an unsaved song, so a shared track
        // without a document gets no value instead.
        if (document.isEmpty())
            return std::nullopt;
        return loopDataFolder(document, subfolder);
    }
    // A song never saved has no folder: its files go under their bare names.
    const QString songFolder = song ? song->makeSongFolder() : QString();
    return songFolder.isEmpty() ? QString() : songFolder + QLatin1Char('/') + subfolder + QLatin1Char('/');
}

// quantizeBars is not written: applyQuantizeText works it out again from quantizeText on reading.
void Track::writeSettingsXml(XmlDocument& document, XmlNode* element) const
{
    setXmlAttribute(document, element, "quantizeText", quantizeText);
    setXmlAttribute(document, element, "quantizeNoteOn", int(quantizeNoteOn));
    setXmlAttribute(document, element, "quantizeNoteOff", int(quantizeNoteOff));
    setXmlAttribute(document, element, "quantizeStrength", double(quantizeStrength));
    setXmlAttribute(document, element, "humanizeRange", double(humanizeRange));
    setXmlAttribute(document, element, "humanizeBias", double(humanizeBias));
    setXmlAttribute(document, element, "humanizeVelocity", double(humanizeVelocity));
    setXmlAttribute(document, element, "doManageCCAndPitchWheelState", int(doManageCCAndPitchWheelState));
}

// Reads the track settings, then adds the loops to those the track already has. An element that
// readLoopXml refuses is kept aside for the next save. The list is out of order while the elements
// are read and is put right at the end.
void Track::readLoopsXml(const XmlNode* chainElement, const QString& subfolder, bool settingsOnly,
                         const QString& source)
{
    const XmlNode* element = chainElement ? chainElement->first_node(loopsElementName) : nullptr;
    if (!element)
        return;
    // Names the document in messages: the caller's source, else the track's own documentPath, else
    // the song's file name.
    QString where = source;
    if (where.isEmpty())
        where = documentPath.isEmpty() && song ? song->songFilename : documentPath;
    readSettingsXml(where, element);
    if (settingsOnly)
        return;
    // What every added loop would update for the whole track and song is updated once at
    // the end, so that a document's load grows with its loops, not with their square.
    SongContext* songContext = context();
    // The names of the record loops already on the track. readLoopXml adds to the set, so finding
    // a free name does not walk the loop list for each element.
    QSet<QString> recordNames;
    for (const Loop* loop : loops) {
        if (loop->isRecordLoop())
            recordNames.insert(loop->loopName);
    }
    for (const XmlNode* loop = element->first_node(loopElementName); loop; loop = loop->next_sibling(loopElementName)) {
        // Ends the reading but not the method: the loops added so far still have to be sorted and
        // their continuity updated.
        if (songContext && !songContext->keepLoading())
            break;
        // False covers a refused element as well as an addLoop that made no loop; both are kept
        // for the save.
        if (!readLoopXml(where, loop, subfolder, recordNames))
            keepLeftOutLoop(loop, subfolder);
        // Counts an element that was left out too, so the count follows the elements and not the
        // loops made.
        if (songContext)
            songContext->loopReadFromDocument();
    }
    // Sorted aside (only this thread changes the list): the lock covers the exchange.
    std::vector<Loop*> sorted = loops;
    // A stable sort keeps loops that compare equal in the order they had in the list.
    std::stable_sort(sorted.begin(), sorted.end(), compareLoopsByStart);
    {
        QMutexLocker lock(&engineMutex);
        // The new order and its continuity change in the same hold, so whoever takes engineMutex
        // does not meet one without the other. The old list's memory is freed after the hold, when
        // sorted goes out of scope.
        loops.swap(sorted);
        updateContinuity();
    }
    if (songContext && song && !song->running)
        songContext->findFirstRecordLoop();
}

// Reads the element alone and changes nothing on the track. The checks of readLoopXml are not
// repeated, so an element that will later be refused, for instance for its unknown type, is
// estimated as well.
void Track::estimateLoopsXml(const XmlNode* chainElement, LoopMemoryEstimate& estimate)
{
    const XmlNode* element = chainElement ? chainElement->first_node(loopsElementName) : nullptr;
    if (!element)
        return;
    // The numbers as readLoopXml takes them, without its log lines: it logs them itself.
    const auto number = [](const XmlNode* loop, const char* name) {
        const XmlAttribute* attribute = loop->first_attribute(name);
        bool ok = false;
        // An absent attribute or a text that is no number, such as "abc", counts as 0.
        const double value = attribute ? xmlAttributeText(attribute).toDouble(&ok) : 0.0;
        return ok ? value : 0.0;
    };
    for (const XmlNode* loop = element->first_node(loopElementName); loop; loop = loop->next_sibling(loopElementName))
        estimate.addLoop(float(number(loop, "loopStart")), float(number(loop, "loopEnd")),
                         std::trunc(number(loop, "loopType")) == double(Loop::recordLoop));
}

// quantizeText goes through applyQuantizeText instead of being read straight into the member, so
// that quantizeBars follows it.
void Track::readSettingsXml(const QString& source, const XmlNode* element)
{
    if (const XmlAttribute* text = element->first_attribute("quantizeText"))
        applyQuantizeText(xmlAttributeText(text));
    readXmlFlag(source, element, "quantizeNoteOn", quantizeNoteOn);
    readXmlFlag(source, element, "quantizeNoteOff", quantizeNoteOff);
    readXmlNumber(source, element, "quantizeStrength", quantizeStrength);
    readXmlNumber(source, element, "humanizeRange", humanizeRange);
    readXmlNumber(source, element, "humanizeBias", humanizeBias);
    readXmlNumber(source, element, "humanizeVelocity", humanizeVelocity);
    readXmlFlag(source, element, "doManageCCAndPitchWheelState", doManageCCAndPitchWheelState);
}

// Sets the text and the number derived from it together; assigning quantizeText alone would leave
// quantizeBars at the old value.
void Track::applyQuantizeText(const QString& text)
{
    quantizeText = text;
    quantizeBars = float(fractionToDouble(text.toStdString()));
}

// Its data files are kept from the saves as files that could not be read.
void Track::keepLeftOutLoop(const XmlNode* element, const QString& subfolder)
{
    // Needed below to find the data folder; readLoopXml may have returned before it filled
    // documentPath itself.
    if (documentPath.isEmpty() && song)
        documentPath = song->songFilename;
    // A chain shared as a track has its loop data beside the shared document, not beside the song.
    const QString document = chain && chain->isShared && chain->sharedAsTrack
                                 ? sharedTrackDocumentPath(chain->sharedName)
                                 : documentPath;
    // The element belongs to the parsed document, so a copy is taken that writeLeftOutLoops can
    // append to another document later. Without a document path no data files are looked for.
    LeftOutLoop kept{XmlElementCopy::of(element), {}};
    if (!document.isEmpty())
        kept.dataFiles = existingDataFiles(element, loopDataFolder(document, subfolder));
    for (const QString& file : kept.dataFiles)
        noteUnreadableFile(file);
    leftOutLoops.push_back(std::move(kept));
}

// Returns false when the element makes no loop, and the caller then keeps it. The checks come
// before addLoop, so a refused element leaves no half-read loop on the track.
bool Track::readLoopXml(const QString& source, const XmlNode* element, const QString& subfolder,
                        QSet<QString>& recordNames)
{
    if (!hasAttribute(element, "loopName"))
        return false;
    const QString name = xmlAttributeText(element->first_attribute("loopName"));
    const std::optional<QString> id = loopIdFromDocument(source, element, name);
    if (!id)
        return false;
    int32_t lockBits = 0;
    readXmlNumber(source, element, "LockedState", lockBits);
    // This sets the quantization of the whole track although it stands on a loop. It overrides the
    // value from readSettingsXml, and with several such loops the last one read wins.
    if (const XmlAttribute* text = element->first_attribute("quantizeText"))
        applyQuantizeText(xmlAttributeText(text));
    int32_t type = 0;
    float start = 0.0f;
    float end = 0.0f;
    // Without its type and bounds an element makes no loop; neither does an unknown type.
    if (!loopBarsWithinReach(source, element) || !hasAttribute(element, "loopType")
        || !readXmlNumber(source, element, "loopType", type)
        || !hasAttribute(element, "loopStart") || !readXmlNumber(source, element, "loopStart", start)
        || !hasAttribute(element, "loopEnd") || !readXmlNumber(source, element, "loopEnd", end))
        return false;
    if (!isKnownLoopType(type)) {
        logMessage(
            QStringLiteral("%1: the loop \"%2\" has the unknown type %3 and is skipped").arg(source, name).arg(type),
            true);
        return false;
    }
    // Written as a negation so that a bound that is not a number is refused too. A loop from bar 4
    // to bar 4 has no length and is refused as well.
    if (!(end > start))
        return false;
    // Play loops go by the name of the loop they play, so record loops alone are given a free
    // name.
    const bool record = type == Loop::recordLoop;
    const QString unique =
        record ? firstFreeName(name, [&](const QString& candidate) { return recordNames.contains(candidate); }) : name;
    // With oneOfMany the updates for the whole track are left to the caller, which is why
    // readLoopsXml sorts and updates the continuity after its last element.
    Loop* loop = addLoop(unique, *id, start, end, type, {.lockEngine = true, .oneOfMany = true});
    if (!loop)
        return false;
    // Entered at once, so that a later element with the same name gets a different one.
    if (record)
        recordNames.insert(unique);
    loop->setLockedState(lockBits, {.alsoSaved = true});
    readLoopSettings(source, element, loop);
    // loadLoopData needs the path, and a track read with its song may not have one yet.
    if (documentPath.isEmpty() && song)
        documentPath = song->songFilename;
    loadLoopData(documentPath, loop, subfolder, {.lockEngine = true, .force = true});
    // Comes after readLoopSettings, which reads the script file names and arguments.
    loop->registerLoopScripts();
    return true;
}
