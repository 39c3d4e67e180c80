/*
 * Reads a project's XML into plain structures, going from transport and time signature to the
 * tracks with their loops and then the mixer. The tracks have to come before the mixer, because a
 * channel refers to its track by id and is stored under that track's name. An element lacking a
 * part it needs is skipped by itself, so the rest of the project still arrives. The path function
 * at the end is separate and works out which file to read.
 */
#include "files/alkproject.h"

#include "app/filehelpers.h"
#include "files/xmlfile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

QString textOf(const XmlNode* node, const char* name)
{
    QString value;
    readXmlText(node, name, value);
    return value;
}

// The elements named so among the node's children, in order.
template <typename Visit>
void forEachChild(const XmlNode* parent, const char* name, Visit visit)
{
    for (const XmlNode* child = parent->first_node(name); child; child = child->next_sibling(name))
        visit(child);
}

// A loop's bounds stand in its "Doubleinterval" child, so a loop without one has no place in the
// song and is skipped. The "name" attribute must exist but may be empty. The returns inside the
// visitor leave only that visit, and the next loop is still read.
void readLoops(const QString& source, const XmlNode* track, std::vector<AlkLoop>& loops)
{
    const XmlNode* sequence = track->first_node("sequence");
    if (!sequence)
        return;
    forEachChild(sequence, "loop", [&](const XmlNode* element) {
        const XmlNode* interval = element->first_node("Doubleinterval");
        if (!element->first_attribute("name") || !interval)
            return;
        AlkLoop loop;
        loop.name = textOf(element, "name");
        loop.recordLoopName = textOf(element, "recordLoopName");
        readXmlNumber(source, element, "locked", loop.locked);
        readXmlNumber(source, element, "pitchChgSemis", loop.pitchChgSemis);
        readXmlNumber(source, interval, "begin", loop.begin);
        readXmlNumber(source, interval, "end", loop.end);
        loops.push_back(loop);
    });
}

void readTracks(const QString& source, const XmlNode* root, std::vector<AlkTrack>& tracks)
{
    const XmlNode* array = root->first_node("array");
    if (!array)
        return;
    forEachChild(array, "track", [&](const XmlNode* element) {
        AlkTrack track;
        track.name = textOf(element, "name");
        // A track dropped here can't be found by its id later, so a mixer channel pointing at it
        // is dropped as well.
        if (track.name.isEmpty())
            return;
        track.id = textOf(element, "id");
        track.color = textOf(element, "color");
        readLoops(source, element, track.loops);
        tracks.push_back(std::move(track));
    });
}

// The name of the first track whose id is the text; false when none has it.
bool findTrackName(const std::vector<AlkTrack>& tracks, const QString& id, QString& name)
{
    // When two tracks share an id, the first one in file order wins.
    for (const AlkTrack& track : tracks) {
        if (track.id == id) {
            name = track.name;
            return true;
        }
    }
    return false;
}

// A bay without a terminal names nothing a cable could lead to: it is left out.
void readChannelArray(const XmlNode* array, AlkChannel& channel)
{
    // The array's name decides only whether plug-ins are collected, which happens for "inserts"
    // alone. Terminal bays are taken from an array of any name, and the name is stored with each
    // so that bays of different arrays stay apart.
    const QString arrayName = textOf(array, "name");
    if (arrayName == QLatin1String("inserts")) {
        forEachChild(array, "insert", [&](const XmlNode* insert) {
            const XmlNode* plugin = insert->first_node("PLUGIN");
            const QString name = plugin ? textOf(plugin, "name") : QString();
            if (!name.isEmpty())
                channel.pluginNames.append(name);
        });
    }
    forEachChild(array, "terminalBay", [&](const XmlNode* bay) {
        const XmlNode* terminal = bay->first_node("terminal");
        if (!terminal)
            return;
        // Only the first terminal of a bay is kept.
        channel.terminals.push_back({arrayName, textOf(bay, "name"), textOf(terminal, "name"), textOf(terminal, "id")});
    });
}

// A channel without a "track" attribute is skipped silently, while one with an unknown id is
// logged. The cables are copied without being checked against the channels, so a cable may name an
// end that belongs to a channel left out here.
AlkMixerArray readMixerArray(const XmlNode* array, const std::vector<AlkTrack>& tracks)
{
    AlkMixerArray mixerArray;
    forEachChild(array, "channel", [&](const XmlNode* element) {
        if (!element->first_attribute("track"))
            return;
        const QString id = textOf(element, "track");
        AlkChannel channel;
        // A successful search also fills in the channel's chain name.
        if (!findTrackName(tracks, id, channel.chainName)) {
            qInfo("Track not found id = %s", qUtf8Printable(id));
            return;
        }
        forEachChild(element, "array", [&](const XmlNode* channelArray) { readChannelArray(channelArray, channel); });
        mixerArray.channels.push_back(std::move(channel));
    });
    forEachChild(array, "cable", [&](const XmlNode* cable) {
        mixerArray.cables.push_back({textOf(cable, "source"), textOf(cable, "destination"),
                                     textOf(cable, "missingSourceTerminalName"),
                                     textOf(cable, "missingDestTerminalName")});
    });
    return mixerArray;
}

} // namespace

AlkReadResult readAlkProject(const QString& path)
{
    AlkReadResult result;
    // The parsed nodes point into the buffer's text, so the document and the buffer must both stay
    // alive until everything has been copied into the result.
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document);
    if (state == XmlFileState::NotFoundOrEmpty) {
        result.state = AlkReadState::notFoundOrEmpty;
        return result;
    }
    // A damaged file, a missing root and a missing "transport" all end in the return below, with
    // the result still in its initial state, notAProject.
    const XmlNode* root = state == XmlFileState::Parsed ? rootElement(document) : nullptr;
    const XmlNode* transport = root ? root->first_node("transport") : nullptr;
    if (!transport)
        return result;
    AlkProject& project = result.project;
    readXmlNumber(path, transport, "bpm", project.tempo);
    if (const XmlNode* signature = root->first_node("timeSignature")) {
        readXmlNumber(path, signature, "numerator", project.numerator);
        readXmlNumber(path, signature, "denominator", project.denominator);
    }
    readTracks(path, root, project.tracks);
    if (const XmlNode* mixer = root->first_node("mixer"))
        forEachChild(mixer, "array", [&](const XmlNode* array) {
            project.mixerArrays.push_back(readMixerArray(array, project.tracks));
        });
    // Set last, so the state says parsed only once the tracks and the mixer have been read.
    result.state = AlkReadState::parsed;
    return result;
}

QString alkProjectFileOf(const QString& droppedPath)
{
    // Cleaning the path removes a trailing slash, which would otherwise leave fileName() empty for
    // a folder.
    const QFileInfo dropped(QDir::cleanPath(droppedPath));
    if (!dropped.isDir())
        return droppedPath;
    // The name is split at its first dot. The folder "/a/Demo.v2.alk" gives the base "Demo" and
    // the suffix "v2.alk", and so the path "/a/Demo.alk/Demo project.v2.alk".
    const QString baseName = dropped.fileName().section(QLatin1Char('.'), 0, 0);
    const QString suffix = dropped.fileName().section(QLatin1Char('.'), 1);
    return dropped.path() + QLatin1Char('/') + baseName + QStringLiteral(".alk/") + baseName
           + QStringLiteral(" project.") + suffix;
}
