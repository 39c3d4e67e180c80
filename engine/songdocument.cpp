/*
 * Writes the song and the persistent chains as XML documents and reads them back. Loading starts
 * with SongDocument::open, which keeps the parsed tree and its ProjectInfo element;
 * estimateLoopMemory, readSongSettings and readChainElements all start from that element, so they
 * need an open that returned State::parsed. Settings go into context.songInfo and the view, while
 * chains are appended to the list the caller passes. Tick counts and time signatures that cannot
 * be used are logged and replaced, and the load goes on.
 */
#include "engine/songdocument.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/midistatus.h"
#include "app/textclassification.h"
#include "engine/audioportmapping.h"
#include "engine/chainfile.h"
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/metronomefiles.h"
#include "model/barreach.h"
#include "model/enginelocks.h"
#include "model/loop.h"
#include "model/loopdatapaths.h"
#include "model/loopmemory.h"
#include "model/midievent.h"
#include "model/track.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

constexpr int metronomeMergedOutputLimit = 32;
// estimateLoopMemory repeats these two limits as 32.0, so they have to change together.
constexpr int largestNumerator = 32;
constexpr int largestDenominator = 32;

QByteArray indexed(const char* stem, int index)
{
    return QByteArray(stem) + QByteArray::number(index);
}

// Attribute names live in the document's pool, as the printer reads them later.
const char* pooledName(XmlDocument& document, const QByteArray& name)
{
    // The extra byte takes the closing zero along, so the pooled copy is a complete C string.
    return document.allocate_string(name.constData(), size_t(name.size()) + 1);
}

void writeMetronomePorts(XmlDocument& document, XmlNode* info, const Song& song)
{
    for (int slot = 0; slot < int(song.metronomeOutput.size()); ++slot) {
        const AudioPortMapping* port = song.metronomeOutput[size_t(slot)];
        // A slot without a port falls back to the name remembered from loading, so an assignment
        // whose port could not be had survives the next save.
        const QString name = port ? port->mappedName : song.metronomeOutputNames[size_t(slot)];
        if (!name.isEmpty())
            setXmlAttribute(document, info, pooledName(document, indexed("metronomeOutput", slot)), name);
    }
    // The number advances only for ports that are written: with A, null and B in the list, A gets
    // 0 and B gets 1. readMetronomePorts stops at the first missing number, so a gap would cut off
    // the ports behind it.
    int index = 0;
    for (const AudioPortMapping* port : song.metronomeMergedOutput) {
        if (port)
            setXmlAttribute(document, info, pooledName(document, indexed("metronomeMergedOutput", index++)),
                            port->mappedName);
    }
}

void writeSongSettings(XmlDocument& document, XmlNode* info, const EngineContext& context, const QString& path,
                       const SongViewSettings& view)
{
    const Song& song = context.songInfo;
    setXmlAttribute(document, info, "Name", path);
    // SongDocument::open refuses a document without this attribute, so it is written even when the
    // song has no chains.
    setXmlAttribute(document, info, "numChains", int(context.songChains.size()));
    setXmlAttribute(document, info, "tempo", song.tempo);
    setXmlAttribute(document, info, "nbMetronomeTickBeforeStartRecording", song.nbMetronomeTickBeforeStartRecording);
    setXmlAttribute(document, info, "nbMetronomeTickAfterStartRecording", song.nbMetronomeTickAfterStartRecording);
    setXmlAttribute(document, info, "nbMetronomeTickBeforeStartPlaying", song.nbMetronomeTickBeforeStartPlaying);
    setXmlAttribute(document, info, "nbMetronomeTickAfterStartPlaying", song.nbMetronomeTickAfterStartPlaying);
    setXmlAttribute(document, info, "recordMetronomeAlwaysOn", int(song.recordMetronomeAlwaysOn));
    setXmlAttribute(document, info, "playMetronomeAlwaysOn", int(song.playMetronomeAlwaysOn));
    setXmlAttribute(document, info, "metronomeRecordVolume", double(song.metronomeRecordVolume));
    setXmlAttribute(document, info, "metronomePlayVolume", double(song.metronomePlayVolume));
    setXmlAttribute(document, info, "metronomeRecordVolumeBeforeMute", double(song.metronomeRecordVolumeBeforeMute));
    setXmlAttribute(document, info, "metronomePlayVolumeBeforeMute", double(song.metronomePlayVolumeBeforeMute));
    setXmlAttribute(document, info, "metronomeMergedAudioVolume", double(song.metronomeMergedAudioVolume));
    setXmlAttribute(document, info, "nbOfPixelForBar", song.nbOfPixelForBar);
    setXmlAttribute(document, info, "lyricsZoomFactor", double(song.lyricsZoomFactor));
    setXmlAttribute(document, info, "inLoopView", int(view.inLoopView));
    // Both click files are stored in the form storedClickFile gives them relative to the factory
    // folder; readSongSettings turns them back with clickFileFromStored and the same folder.
    setXmlAttribute(document, info, "firstTickFile", storedClickFile(song.firstTickFile, context.factoryFolder));
    setXmlAttribute(document, info, "otherTicksFile", storedClickFile(song.otherTicksFile, context.factoryFolder));
    setXmlAttribute(document, info, "markerRegionBehavior", song.markerRegionBehavior);
    writeMetronomePorts(document, info, song);
    setXmlAttribute(document, info, "numerator", song.numerator);
    setXmlAttribute(document, info, "denominator", song.denominator);
    setXmlAttribute(document, info, "midiPreRecordBar", song.midiPreRecordBar);
    setXmlAttribute(document, info, "computeTempoFromFirstRecordLoop", int(song.computeTempoFromFirstRecordLoop));
    setXmlAttribute(document, info, "freeTempoLowerLimit", double(song.freeTempoLowerLimit));
    setXmlAttribute(document, info, "pluginsNbRows", view.pluginsNbRows);
    setXmlAttribute(document, info, "showLyricsAndChords", int(view.showLyricsAndChords));
    setXmlAttribute(document, info, "alwaysShowLyricsAndChordsZoomedIn", int(view.alwaysShowLyricsAndChordsZoomedIn));
    setXmlAttribute(document, info, "zoomMode", view.zoomMode);
    setXmlAttribute(document, info, "chainHeight", view.chainHeight);
}

// Every chain's element, its loops and their data files; false when a data file failed.
bool appendChains(XmlDocument& document, XmlNode* info, const std::vector<FxChain*>& chains, bool withLoopData)
{
    // One flag serves all chains: it starts out true and each chain's writer gets its address. A
    // failure does not stop the loop, so the chains after it are still written, and the result is
    // known only at the end.
    bool dataWritten = true;
    for (FxChain* chain : chains) {
        ChainXmlWriteOptions options;
        options.includeTrack = true;
        options.loopDataFiles = withLoopData;
        options.referToSharedFile = true;
        options.dataWritten = &dataWritten;
        info->append_node(chain->writeXml(document, options));
    }
    return dataWritten;
}

// A number attribute as the readers take it, without their log line; fallback when it is
// missing or no number.
double quietNumber(const XmlNode* info, const char* name, double fallback)
{
    const XmlAttribute* attribute = info->first_attribute(name);
    // Stays false when the attribute is missing, so a missing attribute and an unreadable one both
    // end in the fallback.
    bool ok = false;
    const double value = attribute ? xmlAttributeText(attribute).toDouble(&ok) : fallback;
    return ok ? value : fallback;
}

// Goes through a double so that a fraction or a huge number still gives a usable integer: "4.7"
// becomes 4, and 1e12 becomes 2147483647. The clamp has to come before the cast, because casting a
// double outside the int32_t range is undefined. Without the attribute the fallback comes back
// unchanged.
int readTruncatedInteger(const QString& source, const XmlNode* info, const char* name, int32_t fallback)
{
    double value = fallback;
    if (info->first_attribute(name))
        readXmlNumber(source, info, name, value);
    return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// A metronome tick count (0 when missing) within 0..largest; a count beyond it is logged.
int32_t readTickCount(const QString& source, const XmlNode* info, const char* name, int32_t largest)
{
    const int32_t count = readTruncatedInteger(source, info, name, 0);
    // With a largest count of 8, a stored 20 becomes 8 and a stored -3 becomes 0; both are logged
    // with the old and the new count.
    const int32_t bounded = std::clamp(count, 0, largest);
    if (bounded != count)
        logMessage(QStringLiteral("%1: %2=\"%3\" is outside 0 to %4; the song takes %5")
                       .arg(source, QString::fromLatin1(name))
                       .arg(count)
                       .arg(largest)
                       .arg(bounded),
                   true);
    return bounded;
}

// A metronome slot takes the port named by its attribute, created unmapped when missing;
// the merged outputs take the existing ports named, in index order up to the first gap.
void readMetronomePorts(EngineContext& context, const XmlNode* info)
{
    Song& song = context.songInfo;
    // Held over the slots and the merged list together, so another holder of the lock cannot find
    // the merged list cleared but not yet refilled.
    const QMutexLocker locker(&engineMutex);
    int met = 0;
    for (int slot = 0; slot < int(song.metronomeOutput.size()); ++slot) {
        const XmlAttribute* attribute = info->first_attribute(indexed("metronomeOutput", slot).constData());
        // A slot the document does not name keeps the port and name it already has; only the
        // merged list is cleared before reading.
        if (!attribute)
            continue;
        ++met;
        const QString name = xmlAttributeText(attribute);
        AudioPortMapping* port =
            context.asioDeviceManager.findOrCreatePort(name, AudioPortMapping::output, nullptr, true, true);
        song.metronomeOutput[size_t(slot)] = port;
        // Remembered even when no port came back, because writeMetronomePorts falls back on this
        // name.
        song.metronomeOutputNames[size_t(slot)] = name;
        if (port)
            song.metronomeOutputCount = met;
    }
    song.metronomeMergedOutput.clear();
    for (int index = 0; index < metronomeMergedOutputLimit; ++index) {
        const XmlAttribute* attribute = info->first_attribute(indexed("metronomeMergedOutput", index).constData());
        // The writer numbers the merged outputs without gaps, so the first missing number is the
        // end of the list.
        if (!attribute)
            break;
        if (AudioPortMapping* port = context.asioDeviceManager.findOrCreatePort(
                xmlAttributeText(attribute), AudioPortMapping::output, nullptr, false, true))
            song.metronomeMergedOutput.push_back(port);
    }
}

bool isPowerOfTwoUpTo(int value, int largest)
{
    // A power of two has a single bit set, and value - 1 has only the bits below it: 8 & 7 is 0,
    // while 6 & 5 is 4. The test for at least 1 is needed because 0 would pass the bit test.
    return value >= 1 && value <= largest && (value & (value - 1)) == 0;
}

// A signature that would divide by zero or draw nonsense keeps 4/4.
void readSignature(const QString& source, const XmlNode* info, Song& song)
{
    const int numerator = readTruncatedInteger(source, info, "numerator", 4);
    const int denominator = readTruncatedInteger(source, info, "denominator", 4);
    if (!isUsableSignature(numerator, denominator)) {
        logMessage(QStringLiteral("%1: the time signature %2/%3 cannot be used; the song keeps 4/4")
                       .arg(source)
                       .arg(numerator)
                       .arg(denominator),
                   true);
        // Both parts are set, not left alone, so an unusable 7/0 does not keep its 7 and the
        // signature of a song loaded earlier does not stay either.
        song.setNumerator(4);
        song.setDenominator(4);
        return;
    }
    song.setNumerator(numerator);
    song.setDenominator(denominator);
}

// The shared file of a chain element named "<file>::<chain>"; empty when the file part
// could lead out of its folder.
QString sharedChainFilePath(const QString& filePart, bool sharedAsTrack, const QString& source)
{
    if (!isPlainFileName(filePart)) {
        logMessage(QStringLiteral("%1: the shared chain file \"%2\" is not a plain file name and is not opened")
                       .arg(source, filePart),
                   true);
        // The empty path makes readChainElement go on with the song's own element, and keeps it
        // from logging a second message about the same file.
        return {};
    }
    return (sharedAsTrack ? QStringLiteral("./Tracks/") : QStringLiteral("./FxChains/")) + filePart
           + QStringLiteral(".xml");
}

} // namespace

// The tree is built in memory and the document reaches the disk only in the last step, while the
// loop data files are written on the way, inside appendChains. A false result can therefore come
// from the loop data or from the document itself, and loop files may already have been written by
// then.
bool writeSongDocument(EngineContext& context, const QString& path, const SongDocumentWriteOptions& options)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Project");
    XmlNode* info = appendElement(document, root, "ProjectInfo");
    writeSongSettings(document, info, context, path, options.view);
    info->append_node(context.songInfo.writeMarkerList(document));
    // A document whose loop data did not all reach the disk would point at missing or old
    // files: the previous document stays instead.
    if (!appendChains(document, info, context.songChains, options.withLoopData))
        return false;
    // The chords are optional: without them the document simply has no chord element from here.
    if (options.songChords)
        options.songChords->appendTo(document, info);
    return writeXmlFile(path, document);
}

bool writePersistentChainsDocument(EngineContext& context, const QString& path, int32_t rows)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Project");
    XmlNode* info = appendElement(document, root, "ProjectInfo");
    setXmlAttribute(document, info, "Name", path);
    // The same ProjectInfo element with numChains as in a song, which is what SongDocument::open
    // looks for.
    setXmlAttribute(document, info, "numChains", int(context.persistentChains.size()));
    setXmlAttribute(document, info, "lastNbRowsPersistentChains", rows);
    // The order counts: the chains are appended and their loop data written first, and a failure
    // there skips writing the document, as in writeSongDocument.
    return appendChains(document, info, context.persistentChains, true) && writeXmlFile(path, document);
}

SongDocument::State SongDocument::open(const QString& path)
{
    source = path;
    // Cleared before the old tree is replaced, since info points into that tree. Opening a second
    // document with the same object thus leaves no pointer or version of the first one behind,
    // even when the new file cannot be read.
    info = nullptr;
    versionCode = VersionNumber();
    document = std::make_unique<XmlDocument>();
    switch (readXmlFile(path.toStdString(), buffer, *document)) {
    case XmlFileState::NotFoundOrEmpty:
        return State::notFound;
    case XmlFileState::Damaged:
        logMessage(QStringLiteral("The song document %1 is damaged and was not opened").arg(path), true);
        return State::damaged;
    case XmlFileState::Parsed:
        break;
    }
    const XmlNode* root = rootElement(*document);
    info = root ? root->first_node("ProjectInfo") : nullptr;
    // The test for root comes first because a parsed file may still lack the expected root
    // element; info is then null and root is not touched again before the return.
    if (!info || !info->first_attribute("numChains")) {
        logMessage(QStringLiteral("The song document %1 has no song settings (\"ProjectInfo\" with \"numChains\") "
                                  "and was not opened")
                       .arg(path),
                   true);
        // Cleared even when the element was found but had no numChains, so that info is set only
        // after State::parsed.
        info = nullptr;
        return State::incomplete;
    }
    if (const XmlAttribute* version = root->first_attribute("version"))
        versionCode = versionNumber(xmlAttributeText(version).toStdString());
    return State::parsed;
}

// Predicts the memory of a song's loops from the XML alone, without building a chain. Tempo and
// signature are worked out first because the estimate is constructed with them; then each
// ChainInfo element adds its loops, and the metronome comes last. The numbers are read with
// quietNumber, so a bad one is not logged here and then again by readSongSettings. The document
// must have been opened successfully, since info is used without a test for null.
LoopMemoryEstimate estimateLoopMemory(const SongDocument& document, double currentTempo, double sampleRate)
{
    const XmlNode* info = document.projectInfo();
    const double tempo = Song::tempoJudged(quietNumber(info, "tempo", Song::defaultTempo), currentTempo);
    // As readSignature takes them: an unusable signature leaves 4/4.
    const double numerator = std::trunc(quietNumber(info, "numerator", 4.0));
    const double denominator = std::trunc(quietNumber(info, "denominator", 4.0));
    // The range is checked while the values are still doubles: a stored 1e20 does not fit an int,
    // and casting it would be undefined. A NaN fails these comparisons as well and so leads to
    // 4/4.
    const bool inRange = numerator >= 1.0 && numerator <= 32.0 && denominator >= 1.0 && denominator <= 32.0;
    const bool usable = inRange && isUsableSignature(int(numerator), int(denominator));
    // Only the numerator is handed on: 3/4 passes 3, while the unusable 3/5 passes the 4 of 4/4.
    LoopMemoryEstimate estimate(tempo, usable ? int32_t(numerator) : 4, sampleRate);
    for (const XmlNode* element = info->first_node("ChainInfo"); element; element = element->next_sibling("ChainInfo"))
        Track::estimateLoopsXml(element, estimate);
    estimate.addMetronome();
    return estimate;
}

bool SongDocument::isOlderThan(const char* version) const
{
    // A document without a version attribute is compared by the default VersionNumber that open
    // sets.
    return versionCode < versionNumber(version);
}

// Fills the song and the view from the opened document, with one exception: the tempo is not
// stored in the song but returned, and applying it is up to the caller.
double readSongSettings(EngineContext& context, const SongDocument& document, SongViewSettings& view)
{
    Song& song = context.songInfo;
    const XmlNode* info = document.projectInfo();
    const QString& source = document.path();
    song.nbMetronomeTickBeforeStartRecording =
        readTickCount(source, info, "nbMetronomeTickBeforeStartRecording", Song::maxMetronomeTicksBefore);
    song.nbMetronomeTickAfterStartRecording =
        readTickCount(source, info, "nbMetronomeTickAfterStartRecording", Song::maxMetronomeTicksAfter);
    song.nbMetronomeTickBeforeStartPlaying =
        readTickCount(source, info, "nbMetronomeTickBeforeStartPlaying", Song::maxMetronomeTicksBefore);
    song.nbMetronomeTickAfterStartPlaying =
        readTickCount(source, info, "nbMetronomeTickAfterStartPlaying", Song::maxMetronomeTicksAfter);
    readXmlNumber(source, info, "markerRegionBehavior", song.markerRegionBehavior);
    readXmlFlag(source, info, "recordMetronomeAlwaysOn", song.recordMetronomeAlwaysOn);
    readXmlFlag(source, info, "playMetronomeAlwaysOn", song.playMetronomeAlwaysOn);
    readXmlNumber(source, info, "metronomeRecordVolume", song.metronomeRecordVolume);
    readXmlNumber(source, info, "metronomePlayVolume", song.metronomePlayVolume);
    readXmlNumber(source, info, "metronomeRecordVolumeBeforeMute", song.metronomeRecordVolumeBeforeMute);
    readXmlNumber(source, info, "metronomePlayVolumeBeforeMute", song.metronomePlayVolumeBeforeMute);
    readXmlNumber(source, info, "nbOfPixelForBar", song.nbOfPixelForBar);
    readXmlNumber(source, info, "lyricsZoomFactor", song.lyricsZoomFactor);
    double inLoopView = 0.0;
    // This can switch the loop view on but never off: a 0 or a missing attribute leaves
    // view.inLoopView as the caller set it.
    if (readXmlNumber(source, info, "inLoopView", inLoopView) && inLoopView != 0.0)
        view.inLoopView = true;
    readXmlText(info, "firstTickFile", song.firstTickFile);
    readXmlText(info, "otherTicksFile", song.otherTicksFile);
    // The stored form is read into the song first and resolved in place here, so until these two
    // lines the fields may hold names that cannot be opened as they are.
    song.firstTickFile = clickFileFromStored(song.firstTickFile, context.factoryFolder);
    song.otherTicksFile = clickFileFromStored(song.otherTicksFile, context.factoryFolder);
    readXmlNumber(source, info, "metronomeMergedAudioVolume", song.metronomeMergedAudioVolume);
    readMetronomePorts(context, info);
    readSignature(source, info, song);
    double written = Song::defaultTempo;
    readXmlNumber(source, info, "tempo", written);
    // A tempo that tempoFromOutside turns down gives no value, and the song's current tempo is
    // returned in its place.
    const double tempo = Song::tempoFromOutside(written, source).value_or(song.tempo);
    double preRecord = 0.125;
    // The check comes before the read, so a number out of reach never gets to
    // setMidiPreRecordBars; preRecord then still holds 0.125, the value the message names.
    if (barAttributeWithinReach(source, info, "midiPreRecordBar", QStringLiteral("the song keeps 0.125")))
        readXmlNumber(source, info, "midiPreRecordBar", preRecord);
    song.setMidiPreRecordBars(preRecord);
    // Switched off before the read, so that the flag of a song loaded earlier does not carry over.
    song.computeTempoFromFirstRecordLoop = false;
    readXmlFlag(source, info, "computeTempoFromFirstRecordLoop", song.computeTempoFromFirstRecordLoop);
    int32_t lowerLimit = 80;
    readXmlNumber(source, info, "freeTempoLowerLimit", lowerLimit);
    song.freeTempoLowerLimit = float(lowerLimit);
    readXmlNumber(source, info, "pluginsNbRows", view.pluginsNbRows);
    readXmlFlag(source, info, "showLyricsAndChords", view.showLyricsAndChords);
    readXmlFlag(source, info, "alwaysShowLyricsAndChordsZoomedIn", view.alwaysShowLyricsAndChordsZoomedIn);
    readXmlNumber(source, info, "zoomMode", view.zoomMode);
    view.chainHeight = readTruncatedInteger(source, info, "chainHeight", 0);
    return tempo;
}

FxChain* readChainElement(EngineContext& context, PluginCatalogue* catalogue, const XmlNode* element,
                          std::vector<FxChain*>& list, const QString& loopDataFolderName, bool resolveShared,
                          const QString& source)
{
    // includeLoops and loopDocument are not named here and keep the defaults of
    // ChainElementOptions.
    return readChainElement(
        context, catalogue, element, list,
        {.loopDataFolderName = loopDataFolderName, .resolveShared = resolveShared, .source = source});
}

FxChain* readChainElement(EngineContext& context, PluginCatalogue* catalogue, const XmlNode* element,
                          std::vector<FxChain*>& list, const ChainElementOptions& how)
{
    auto* chain = new FxChain(&context, catalogue);
    ChainXmlReadOptions options;
    QString name;
    // The name is needed before readXml runs, because it decides whether a shared file is read
    // first.
    readXmlText(element, "Name", name);
    bool sharedAsTrack = false;
    readXmlFlag(how.source, element, "sharedAsTrack", sharedAsTrack);
    QString filePart;
    QString chainPart;
    if (how.resolveShared && splitScopedName(name, filePart, chainPart)) {
        const QString file = sharedChainFilePath(filePart, sharedAsTrack, how.source);
        // Each test guards the next: a refused name gives an empty path and never reaches the
        // disk, and only an existing file is read. If one of them fails, options keeps its
        // defaults, the chain is not marked as shared, and the song's own element is read in full.
        if (!file.isEmpty() && QFileInfo(inDataFolder(file)).isFile() && readChainFile(file, *chain, {})) {
            chain->isShared = true;
            chain->sharedAsTrack = sharedAsTrack;
            // The shared file has already supplied its part of the chain, so the later readXml is
            // held to what the song itself keeps.
            options.sharedPartOnly = true;
            options.trackSettingsOnly = sharedAsTrack;
            // An effects chain's loops belong to the song, not to the chain file.
            if (!sharedAsTrack && chain->track)
                chain->track->documentPath.clear();
        } else if (!file.isEmpty()) {
            logMessage(QStringLiteral("Failed to open the shared file! [%1]").arg(file));
        }
    }
    // Combined with the earlier value, not assigned over it: a chain shared as a track must keep
    // trackSettingsOnly even when the caller wants loops.
    options.trackSettingsOnly = options.trackSettingsOnly || !how.includeLoops;
    // Loops read from another document load their data from beside it, then belong to
    // this song: its next save writes them into its own folder.
    const bool loopsFromOtherDocument = !how.loopDocument.isEmpty() && chain->track && !chain->sharedAsTrack;
    // A chain shared as a track is left out of this, so its documentPath is neither replaced
    // before the read nor cleared after it.
    if (loopsFromOtherDocument)
        chain->track->documentPath = how.loopDocument;
    chain->readXml(element, how.loopDataFolderName, options, how.source);
    if (loopsFromOtherDocument)
        chain->track->documentPath.clear();
    // Taken only for the append, so the file reading above does not happen inside this hold.
    const QMutexLocker locker(&engineMutex);
    list.push_back(chain);
    return chain;
}

// Reads the chains in document order and returns just the ones added by this call, while list may
// hold others from before. keepLoading is asked ahead of each element, so a load that is called
// off stops between two chains; the chains read until then stay in both list and result.
std::vector<FxChain*> readChainElements(EngineContext& context, PluginCatalogue* catalogue,
                                        const SongDocument& document, std::vector<FxChain*>& list,
                                        const QString& loopDataFolderName, bool resolveShared)
{
    std::vector<FxChain*> chains;
    for (const XmlNode* element = document.projectInfo()->first_node("ChainInfo"); element && context.keepLoading();
         element = element->next_sibling("ChainInfo"))
        chains.push_back(
            readChainElement(context, catalogue, element, list, loopDataFolderName, resolveShared, document.path()));
    return chains;
}

// Moves part of a chain's volume into its notes: velocities are multiplied by the square root of
// the volume, and the volume is squared. At volume 0.25 the factor is 0.5, so a velocity of 100
// becomes 50 and the volume 0.0625. A second run would scale everything again, so it must run once
// per loaded song.
void convertVelocitiesOfOldSong(EngineContext& context)
{
    const QMutexLocker locker(&engineMutex);
    for (FxChain* chain : context.songChains) {
        // A chain at or near zero volume is passed over, because a factor of 0 would wipe out its
        // velocities for good.
        if (!chain->track || chain->Volume <= 0.001f)
            continue;
        const float factor = std::sqrt(chain->Volume);
        bool changed = false;
        for (Loop* loop : chain->track->loops) {
            for (MidiEvent* event : loop->midiEvents) {
                if (event->status != MidiStatus::noteOn)
                    continue;
                // A volume above 1 raises velocities: at volume 4 the factor is 2, and 100 stops
                // at 127, the MIDI maximum.
                event->velocity = std::min(127.0f, event->velocity * factor);
                changed = true;
            }
        }
        // Without a single note-on the volume stays as it is, so a chain that holds only audio
        // keeps its level.
        if (changed) {
            chain->Volume *= chain->Volume;
            // Both smoothed values jump to the new volume, so it is not approached gradually from
            // the old one.
            chain->volumeSmoothed = {chain->Volume, chain->Volume};
        }
    }
}

// Logs the record loops of each track that overlap in time and returns the number of pairs, not of
// loops: three loops that all overlap each other give 3. The second index starts behind the first,
// so a pair is met once and no loop is compared with itself. Loops on different tracks are not
// compared.
int warnConcurrentRecordLoops(EngineContext& context)
{
    // A loop with either of the two mute settings is left out, so it can overlap others without a
    // message.
    const auto isUnmutedRecordLoop = [](const Loop* loop) {
        return loop->isRecordLoop() && !loop->muteWhileRecording && !loop->muteWhileRecordingButNotPlaying;
    };
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    int pairs = 0;
    for (const FxChain* chain : context.songChains) {
        if (!chain->track)
            continue;
        const std::vector<Loop*>& loops = chain->track->loops;
        for (size_t first = 0; first < loops.size(); ++first) {
            for (size_t second = first + 1; second < loops.size(); ++second) {
                const Loop* a = loops[first];
                const Loop* b = loops[second];
                if (!isUnmutedRecordLoop(a) || !isUnmutedRecordLoop(b))
                    continue;
                // Both comparisons are strict, so loops that only touch are fine: [0, 4] and [4,
                // 8] do not count, while [0, 4] and [3, 8] do.
                if (!(b->loopEnd > a->loopStart && b->loopStart < a->loopEnd))
                    continue;
                logMessage(QStringLiteral("Track ") + chain->Name + QStringLiteral(": Loop ") + a->loopName
                           + QStringLiteral(" [") + number(a->loopStart) + QStringLiteral(", ") + number(a->loopEnd)
                           + QStringLiteral("] ") + QStringLiteral(" is concurrent to loop ") + b->loopName
                           + QStringLiteral(" [") + number(b->loopStart) + QStringLiteral(", ") + number(b->loopEnd)
                           + QStringLiteral("]"));
                ++pairs;
            }
        }
    }
    return pairs;
}

bool isUsableSignature(int numerator, int denominator)
{
    // The numerator may be any whole number from 1 to 32, the denominator only 1, 2, 4, 8, 16 or
    // 32: 7/8 passes, while 4/3 and 4/0 do not.
    return numerator >= 1 && numerator <= largestNumerator && isPowerOfTwoUpTo(denominator, largestDenominator);
}
