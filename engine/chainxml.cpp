// The "ChainInfo" element of song, persistent-chain and chain files: FxChain::writeXml and
// FxChain::readXml.
#include "engine/enginecontext.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "model/track.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

using Kind = FxChain::Kind;

// Joins a stem and a number, so "TapTo" and 1 give "TapTo1". The result owns its bytes: a pointer
// from constData() on the unnamed result lasts only to the end of the full expression, long enough
// for one call but not for keeping.
QByteArray indexedName(const char* stem, int index)
{
    return QByteArray(stem) + QByteArray::number(index);
}

// Attribute names built at run time are copied into the document.
const char* documentName(XmlDocument& document, const QByteArray& name)
{
    // rapidxml keeps only pointers to names and values, so a name from a temporary QByteArray has
    // to move into the document's own memory, where it lives as long as the document. The extra 1
    // copies the terminating null too.
    return document.allocate_string(name.constData(), size_t(name.size()) + 1);
}

// The pan as the mixer's slider keeps it: whole hundredths, cut toward zero. The small
// allowance keeps a stored "0.290000" (a float just below 0.29) at 0.29.
float panOfHundredths(float pan)
{
    // Widening to double before the multiplication keeps float rounding out of the scaled value.
    // The allowance takes the sign of the pan, so both sides cut toward the centre: 0.297 becomes
    // 29.7001 and then 0.29, and -0.297 becomes -29.7001 and then -0.29.
    const double scaled = double(pan) * 100.0;
    return float(std::trunc(scaled + (scaled >= 0.0 ? 1e-4 : -1e-4)) / 100.0);
}

// While another chain of the context has the shared name, a trailing number is raised by
// one, or " 2" is appended to a name without one.
QString uniqueSharedName(const EngineContext* context, const FxChain* chain, QString name)
{
    // Without a context there are no chain lists to compare with, so the name stays as it is.
    if (!context)
        return name;
    // Looks through both the song's and the persistent chains. The chain itself is left out, so
    // that reading it again does not make it collide with its own name, and chains that are not
    // marked isShared do not count.
    const auto taken = [&](const QString& candidate) {
        for (const std::vector<FxChain*>* chains : {&context->songChains, &context->persistentChains}) {
            for (const FxChain* other : *chains) {
                if (other != chain && other->isShared && other->sharedName == candidate)
                    return true;
            }
        }
        return false;
    };
    // Runs until a name is free, since the raised name may be taken as well: "Keys" becomes "Keys
    // 2", then "Keys 3". The whole run of trailing digits counts as one number, so "Take9" becomes
    // "Take10"; leading zeros are lost, and "Take007" becomes "Take8".
    while (taken(name)) {
        int digits = 0;
        while (digits < name.size() && name.at(name.size() - 1 - digits).isDigit())
            ++digits;
        if (digits == 0)
            name += QStringLiteral(" 2");
        else
            name = name.left(name.size() - digits) + QString::number(name.right(digits).toLongLong() + 1);
    }
    return name;
}

// In one hold of engineMutex: scripts set the volume, the monitoring modes and the
// activity from their own thread under it.
void writeSettings(XmlDocument& document, XmlNode* element, const FxChain& chain, const QString& name)
{
    const QMutexLocker locker(&engineMutex);
    setXmlAttribute(document, element, "Name", name);
    if (chain.track)
        setXmlAttribute(document, element, "ID", chain.track->trackId);
    setXmlAttribute(document, element, "Active", int(chain.Active));
    setXmlAttribute(document, element, "notSolo", int(chain.notSolo));
    setXmlAttribute(document, element, "sharedAsTrack", int(chain.sharedAsTrack));
    setXmlAttribute(document, element, "Volume", double(chain.Volume));
    setXmlAttribute(document, element, "VolumeBeforeMute", double(chain.VolumeBeforeMute));
    setXmlAttribute(document, element, "Pan", double(chain.Pan));
    setXmlAttribute(document, element, "activeStateBeforeSolo", int(chain.activeStateBeforeSolo));
    setXmlAttribute(document, element, "minMidiNumber", chain.minMidiNumber);
    setXmlAttribute(document, element, "maxMidiNumber", chain.maxMidiNumber);
    setXmlAttribute(document, element, "midiTranspose", chain.midiTranspose);
    setXmlAttribute(document, element, "chainColor", chain.chainColor);
    // The kind is stored as its enum number, which readLinksXml casts back. The numbers of
    // FxChain::Kind are therefore part of the file format, and renumbering them would change the
    // kind of chains already saved.
    setXmlAttribute(document, element, "chainType", int(chain.chainType));
    setXmlAttribute(document, element, "monitorModePlayRec", chain.monitorModePlayRec);
    setXmlAttribute(document, element, "monitorModePause", chain.monitorModePause);
    setXmlAttribute(document, element, "midiAssignedActive", int(chain.midiAssignedActive));
    setXmlAttribute(document, element, "visibleInLooperView", int(chain.visibleInLooperView));
    setXmlAttribute(document, element, "numInputs", chain.numInputs);
    setXmlAttribute(document, element, "Input0", chain.Input0);
    setXmlAttribute(document, element, "Input1", chain.Input1);
    // readTaps does not use this count; it goes on until the first missing index. The indexes must
    // therefore start at 0 and have no gaps.
    setXmlAttribute(document, element, "numTapTo", int(chain.taps.size()));
    for (int i = 0; i < int(chain.taps.size()); ++i) {
        const ChainTap& tap = chain.taps[size_t(i)];
        // Tap 1 gets the attributes "TapTo1" for the port, "TapTo0-1" for the left flag and
        // "TapTo1-1" for the right flag. The dash keeps the flags apart from port names: without
        // it, the right flag of tap 0 would be "TapTo10", the port name of tap 10.
        setXmlAttribute(document, element, documentName(document, indexedName("TapTo", i)), tap.name);
        setXmlAttribute(document, element, documentName(document, indexedName("TapTo0-", i)), int(tap.toFirstOutput));
        setXmlAttribute(document, element, documentName(document, indexedName("TapTo1-", i)), int(tap.toSecondOutput));
    }
    setXmlAttribute(document, element, "numOutputs", chain.numOutputs);
    setXmlAttribute(document, element, "Output0", chain.Output0);
    setXmlAttribute(document, element, "Output1", chain.Output1);
}

// Writes one child element per device with its mapped name alone. The channel mask and the output
// handle are not saved, so mappings from readDevices hold only the name and otherwise their
// defaults.
void writeDevices(XmlDocument& document, XmlNode* element, const char* name,
                  const std::vector<MidiDeviceMapping>& devices)
{
    for (const MidiDeviceMapping& device : devices)
        setXmlAttribute(document, appendElement(document, element, name), "MidiDevice",
                        QString::fromStdString(device.deviceMappedName));
}

std::vector<MidiDeviceMapping> readDevices(const XmlNode* element, const char* name)
{
    std::vector<MidiDeviceMapping> devices;
    for (const XmlNode* child = element->first_node(name); child; child = child->next_sibling(name)) {
        // An element without the attribute is skipped and adds no nameless mapping.
        if (const XmlAttribute* device = child->first_attribute("MidiDevice")) {
            MidiDeviceMapping mapping;
            mapping.deviceMappedName = xmlAttributeText(device).toStdString();
            devices.push_back(mapping);
        }
    }
    return devices;
}

// A tap naming one of the chain's own outputs would feed the bus its own signal again.
std::vector<ChainTap> readTaps(const QString& source, const XmlNode* element, const FxChain& chain)
{
    std::vector<ChainTap> taps;
    for (int i = 0;; ++i) {
        const QByteArray name = indexedName("TapTo", i);
        const XmlAttribute* port = element->first_attribute(name.constData());
        if (!port)
            break;
        ChainTap tap;
        tap.name = xmlAttributeText(port);
        // Defaults for a file without the flags: even taps feed the left channel and odd ones the
        // right, so "TapTo0" and "TapTo1" form a stereo pair.
        tap.toFirstOutput = i % 2 == 0;
        tap.toSecondOutput = i % 2 == 1;
        readXmlFlag(source, element, indexedName("TapTo0-", i).constData(), tap.toFirstOutput);
        readXmlFlag(source, element, indexedName("TapTo1-", i).constData(), tap.toSecondOutput);
        // Dropping a tap does not end the loop, because i counts attributes and not the taps kept.
        // The next write numbers the remaining taps afresh from 0, which is harmless to their
        // channels since both flags are then written out.
        if (tap.name != chain.Output0 && tap.name != chain.Output1)
            taps.push_back(tap);
    }
    return taps;
}

} // namespace

// Builds the element in the document's memory and returns it unattached, so the caller has to
// append it where it belongs. Settings become attributes; sends, devices, assignments, loops and
// plug-ins become child elements.
XmlNode* FxChain::writeXml(XmlDocument& document, const ChainXmlWriteOptions& options)
{
    // For a chain "Lead" with the shared name "Keys", a reference to the shared file is written as
    // "Keys::Lead", the shared file itself as "Keys", and any other case as "Lead". The reference
    // wins when both options are set.
    QString name = Name;
    if (isShared && options.referToSharedFile)
        name = sharedName + QStringLiteral("::") + Name;
    else if (isShared && options.asSharedFile)
        name = sharedName;
    XmlNode* element = document.allocate_node(rapidxml::node_element, "ChainInfo");
    writeSettings(document, element, *this, name);
    // The link is saved by the target's name, since a pointer means nothing in a file. A send
    // without a target is still written, with an empty name.
    for (const ChainSend& send : sends) {
        XmlNode* child = appendElement(document, element, "outputToOtherChainName");
        setXmlAttribute(document, child, "name", send.target ? send.target->Name : QString());
        setXmlAttribute(document, child, "volume", double(send.gain));
    }
    writeDevices(document, element, "MidiDevicesIn", midiDevicesIn);
    writeDevices(document, element, "MidiDevicesOut", midiDevicesOut);
    // The loop runs over a copy, so a change to the chain's own list meanwhile cannot invalidate
    // it.
    for (const MidiAssignment& assignment : copyOfLearnedList(midiAssignments))
        assignment.writeXml(document, element);
    if (options.includeTrack && track) {
        const LoopsXml loops = track->writeLoopsXml(document, {options.loopDataFiles, options.asSharedFile});
        if (loops.element)
            element->append_node(loops.element);
        // The flag is only ever cleared here, never set. The caller must start it at true and can
        // then pass the same flag to several chains to learn whether any of them failed.
        if (options.dataWritten && !loops.dataWritten)
            *options.dataWritten = false;
    }
    // The order of the elements is the order of processing: readPluginsXml adds the plug-ins as it
    // meets them.
    for (const PluginFx* plugin : plugins)
        element->append_node(plugin->writeXml(document));
    return element;
}

// Fills the chain while it is inactive and restores its activity last. With sharedPartOnly the
// settings, links and plug-ins stay as they are, and only the names, track ID, loops, sharing and
// activity flags are read. A null element leaves the chain untouched.
void FxChain::readXml(const XmlNode* element, const QString& dataFolder, const ChainXmlReadOptions& options,
                      const QString& source)
{
    if (!element)
        return;
    {
        // The engine and the MIDI routing skip an inactive chain while it is filled.
        const QMutexLocker locker(&engineMutex);
        // The lock ends with this block, so the reading of loops and plug-ins below does not hold
        // up the engine block, which runs under the same mutex.
        Active = false;
    }
    if (!options.sharedPartOnly)
        readSettingsXml(element, source);
    readXmlText(element, "Name", Name);
    if (track)
        readXmlText(element, "ID", track->trackId);
    QString filePart;
    QString chainPart;
    // Undoes the scoped form from writeXml: "Keys::Lead" gives the shared name "Keys" and the
    // chain name "Lead". If another shared chain already holds "Keys", this one becomes "Keys 2".
    isShared = splitScopedName(Name, filePart, chainPart);
    if (isShared) {
        Name = chainPart;
        sharedName = uniqueSharedName(context, this, filePart);
    }
    if (!options.sharedPartOnly)
        readLinksXml(element, source);
    readXmlFlag(source, element, "sharedAsTrack", sharedAsTrack);
    // Must follow the split above, because a scoped name has already supplied the shared name.
    // Only a chain still without one takes its own name.
    if (sharedAsTrack && sharedName.isEmpty())
        sharedName = uniqueSharedName(context, this, Name);
    if (track)
        track->readLoopsXml(element, dataFolder, options.trackSettingsOnly, source);
    if (!options.sharedPartOnly)
        readPluginsXml(element, source);
    readXmlFlag(source, element, "notSolo", notSolo);
    // A chain whose element lacks the attribute stays inactive, unlike a plug-in, which defaults
    // to active. The value goes into a local first, so the engine sees the chain active only once
    // everything is loaded.
    bool active = false;
    readXmlFlag(source, element, "Active", active);
    const QMutexLocker locker(&engineMutex);
    Active = active;
}

void FxChain::readSettingsXml(const XmlNode* element, const QString& source)
{
    readXmlNumber(source, element, "numInputs", numInputs);
    readXmlNumber(source, element, "numOutputs", numOutputs);
    readXmlNumber(source, element, "minMidiNumber", minMidiNumber);
    readXmlNumber(source, element, "maxMidiNumber", maxMidiNumber);
    readXmlNumber(source, element, "midiTranspose", midiTranspose);
    // The loaded volume applies at once, without a ramp from the old one.
    if (readXmlNumber(source, element, "Volume", Volume))
        volumeSmoothed = {Volume, Volume};
    readXmlNumber(source, element, "VolumeBeforeMute", VolumeBeforeMute);
    // Read into a local so that a stored pan reaches the chain through setPan, already cut to
    // hundredths, and a missing one changes nothing.
    float pan = Pan;
    if (readXmlNumber(source, element, "Pan", pan))
        setPan(panOfHundredths(pan));
    readXmlFlag(source, element, "activeStateBeforeSolo", activeStateBeforeSolo);
}

void FxChain::readLinksXml(const XmlNode* element, const QString& source)
{
    for (const XmlNode* child = element->first_node("outputToOtherChainName"); child;
         child = child->next_sibling("outputToOtherChainName")) {
        if (!child->first_attribute("name"))
            continue;
        // The gain stays at 1 if the file gives no volume. Only the name is kept here, because the
        // target chain may not have been read yet.
        ChainSendByName send{xmlAttributeText(child->first_attribute("name")), 1.0f};
        readXmlNumber(source, child, "volume", send.gain);
        namedSends.push_back(send);
    }
    if (const XmlAttribute* colour = element->first_attribute("chainColor"))
        setColor(xmlAttributeText(colour));
    int32_t kind = int32_t(chainType);
    if (readXmlNumber(source, element, "chainType", kind))
        chainType = kind == 3 ? Kind::standardChain : Kind(kind); // no kind has the number 3
    readXmlNumber(source, element, "monitorModePlayRec", monitorModePlayRec);
    readXmlNumber(source, element, "monitorModePause", monitorModePause);
    readXmlFlag(source, element, "midiAssignedActive", midiAssignedActive);
    readXmlFlag(source, element, "visibleInLooperView", visibleInLooperView);
    readXmlText(element, "Input0", Input0);
    readXmlText(element, "Input1", Input1);
    readXmlText(element, "Output0", Output0);
    readXmlText(element, "Output1", Output1);
    // Has to come after Output0 and Output1 are read, since readTaps compares each tap with them.
    // Taps and devices replace the old lists whole, so a file without them empties the lists.
    taps = readTaps(source, element, *this);
    midiDevicesIn = readDevices(element, "MidiDevicesIn");
    midiDevicesOut = readDevices(element, "MidiDevicesOut");
    for (const XmlNode* child = element->first_node("MidiAssigned"); child;
         child = child->next_sibling("MidiAssigned")) {
        MidiAssignment assignment;
        assignment.scope = MidiAssignment::chainScope;
        assignment.readXml(child, source);
        // Assignments are merged, not replaced: one that learns the same as an entry already
        // present is dropped and the existing entry stays. This also removes duplicates within the
        // file, as each accepted one joins the list before the next is compared.
        const bool known = std::any_of(midiAssignments.begin(), midiAssignments.end(),
                                       [&](const MidiAssignment& other) { return other.learnsTheSameAs(assignment); });
        if (!known)
            midiAssignments.push_back(std::move(assignment));
    }
}

void FxChain::readPluginsXml(const XmlNode* element, const QString& source)
{
    for (const XmlNode* child = element->first_node("Plugin"); child; child = child->next_sibling("Plugin")) {
        const XmlAttribute* name = child->first_attribute("Name");
        if (!name)
            continue;
        // Settled before addPlugin, which takes the activity as an argument; a plug-in without the
        // attribute is added as active.
        bool active = true;
        readXmlFlag(source, child, "Active", active);
        PluginFx* plugin = addPlugin(xmlAttributeText(name), true, active);
        plugin->readXml(child, source);
        readXmlFlag(source, child, "midiAssignedActive", plugin->midiAssignedActive);
        readXmlFlag(source, child, "alwaysOnTop", plugin->alwaysOnTop);
        readXmlText(child, "Path", plugin->Path);
        readXmlText(child, "CID", plugin->CID);
        readXmlText(child, "ID", plugin->ID);
    }
}
