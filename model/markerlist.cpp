// The song's markers in the song document: the "MarkerList" element. GUI thread.
#include "model/song.h"

#include "model/barreach.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/markerorder.h"
#include "model/songcontext.h"
#include "script/myscriptengine.h"

#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Markers the engine and the jam mode place for a moment, and lyrics lines, which the
// lyrics text makes again: never saved. Compared as whole numbers, not bit by bit.
constexpr std::array<int32_t, 6> unsavedMarkerTypes{
    EventMarker::temporaryGotoMarker, EventMarker::temporaryEndResumeMarker, EventMarker::lyricsLineMarker,
    EventMarker::temporaryStopMarker, EventMarker::temporaryPauseMarker,     EventMarker::temporarySectionMarker};

bool isSaved(const EventMarker* marker)
{
    return std::find(unsavedMarkerTypes.begin(), unsavedMarkerTypes.end(), marker->markerType)
           == unsavedMarkerTypes.end();
}

// A saved marker as the list held it, and its flag as of the save: the block switches
// markers on and off (and retires temporary ones, never saved); the rest of a marker is
// changed on this (the GUI) thread only, which also deletes the markers.
struct ListedMarker {
    const EventMarker* marker = nullptr;
    bool active = true;
};

// The saved markers in list order, with their flags read in short holds after the list's
// copy.
std::vector<ListedMarker> savedMarkersOf(const Song& song)
{
    std::vector<EventMarker*> list = song.copyOfMarkerList();
    std::erase_if(list, [](const EventMarker* marker) { return !isSaved(marker); });
    return readMarkersInSteps<ListedMarker>(list, [](const EventMarker* marker) {
        return ListedMarker{marker, marker->active};
    });
}

void appendMarker(XmlDocument& document, XmlNode* list, const ListedMarker& listed)
{
    const EventMarker* marker = listed.marker;
    XmlNode* element = appendElement(document, list, "Marker");
    setXmlAttribute(document, element, "markerName", marker->markerName);
    setXmlAttribute(document, element, "markerType", int(marker->markerType));
    setXmlAttribute(document, element, "active", int(listed.active));
    setXmlAttribute(document, element, "markerBar", marker->markerBar);
    setXmlAttribute(document, element, "bar", marker->markerBar);
    setXmlAttribute(document, element, "value1", marker->value1);
    setXmlAttribute(document, element, "value2", marker->value2);
    setXmlAttribute(document, element, "value3", marker->value3);
    setXmlAttribute(document, element, "trackName", marker->trackName);
    setXmlAttribute(document, element, "scriptFileName", marker->trackName);
    setXmlAttribute(document, element, "scriptArguments", marker->scriptArguments);
    setXmlAttribute(document, element, "showMarkerName", int(marker->showMarkerName));
}

// A "Marker" element's values, starting from what a missing attribute means.
struct MarkerElement {
    QString name;
    int32_t type = EventMarker::stopMarker;
    bool active = true;
    double bar = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;
    QString trackName;
    QString scriptFileName;
    QString scriptArguments;
    bool showName = false;
    bool showNameGiven = false;
};

// The attribute that holds a marker's bar: early documents named it "bar", later ones
// write both.
const char* markerBarAttribute(const XmlNode* element)
{
    return element->first_attribute("markerBar") ? "markerBar" : "bar";
}

// A marker at or towards a bar out of reach is left out, the rest of the list is read.
bool markerBarsWithinReach(const QString& source, const XmlNode* element)
{
    return barAttributeWithinReach(source, element, markerBarAttribute(element))
           && barAttributeWithinReach(source, element, "value1");
}

MarkerElement readMarkerElement(const QString& source, const XmlNode* element)
{
    MarkerElement read;
    readXmlText(element, "markerName", read.name);
    readXmlNumber(source, element, "markerType", read.type);
    readXmlFlag(source, element, "active", read.active);
    readXmlNumber(source, element, markerBarAttribute(element), read.bar);
    readXmlNumber(source, element, "value1", read.value1);
    readXmlNumber(source, element, "value2", read.value2);
    readXmlNumber(source, element, "value3", read.value3);
    readXmlText(element, "trackName", read.trackName);
    readXmlText(element, "scriptFileName", read.scriptFileName);
    readXmlText(element, "scriptArguments", read.scriptArguments);
    read.showNameGiven = element->first_attribute("showMarkerName") != nullptr;
    readXmlFlag(source, element, "showMarkerName", read.showName);
    return read;
}

EventMarker* makeMarker(Song* song, const MarkerElement& read)
{
    auto* marker = new EventMarker(song, read.name, read.type, read.bar);
    // The values have always passed through single precision on their way in.
    marker->setDestinationBar(float(read.value1));
    marker->setValue2(float(read.value2));
    marker->setValue3(float(read.value3));
    marker->active = marker->activeBeforeToggle = read.active;
    // Both attributes carry the same text; "scriptFileName" decides, even when absent.
    marker->setTrackOrScriptFile(read.trackName);
    marker->setTrackOrScriptFile(read.scriptFileName);
    if (read.showNameGiven)
        marker->showMarkerName = read.showName;
    if (marker->markerType == EventMarker::scriptMarker)
        marker->scriptKey = scriptEngine.loadLinkedScript(marker->trackName, read.scriptArguments, false,
                                                          linkedScriptFolderContext, marker->scriptOrigin());
    // Every marker keeps its arguments: a function marker's call needs them as well.
    marker->setScriptArguments(read.scriptArguments);
    marker->updateTicks();
    marker->setColorMarker();
    return marker;
}

} // namespace

XmlNode* Song::writeMarkerList(XmlDocument& document) const
{
    XmlNode* list = document.allocate_node(rapidxml::node_element, "MarkerList");
    for (const ListedMarker& listed : savedMarkersOf(*this))
        appendMarker(document, list, listed);
    return list;
}

void Song::readMarkerList(const XmlNode* parent, const QString& source)
{
    const XmlNode* list = parent ? parent->first_node("MarkerList") : nullptr;
    if (!list)
        return;
    const QString where = source.isEmpty() ? songFilename : source;
    std::vector<EventMarker*> made;
    for (const XmlNode* element = list->first_node("Marker"); element; element = element->next_sibling("Marker")) {
        if (context && !context->keepLoading())
            break;
        if (!markerBarsWithinReach(where, element))
            continue;
        const MarkerElement read = readMarkerElement(where, element);
        if (!read.name.isEmpty())
            made.push_back(makeMarker(this, read));
    }
    appendMarkers(made);
}
