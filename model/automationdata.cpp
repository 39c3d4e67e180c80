// An automation loop's data file: its curves as an XML document of type "AutomationData",
// named after the loop's id beside the audio and MIDI files of record loops. GUI thread.
#include "model/automationloop.h"

#include "app/filehelpers.h"
#include "app/unreadablefiles.h"
#include "files/xmlfile.h"
#include "model/automationcurve.h"
#include "model/enginelocks.h"
#include "model/loopdatapaths.h"
#include "model/songcontext.h"

#include <QMutexLocker>

#include <memory>
#include <vector>

namespace {

// What the reader uses for an attribute the file leaves out.
constexpr double absentBaselineValue = 1.0;
constexpr double absentMaximumGain = 1.99;

// A curve as the file records it, copied so that the engine may run while the document is
// built and written.
struct CurveRecord {
    QString name;
    QColor color;
    AutomationTarget target;
    std::vector<AutomationPoint> points;
};

void appendTargetAttributes(XmlDocument& document, XmlNode* element, const AutomationTarget& target)
{
    setXmlAttribute(document, element, "Type", int(target.type));
    setXmlAttribute(document, element, "TrackID", target.trackId);
    setXmlAttribute(document, element, "PluginID", target.pluginId);
    setXmlAttribute(document, element, "GeneralID", int(target.generalId));
    setXmlAttribute(document, element, "PluginParamId", int(target.pluginParamId));
}

// The plug-in parameter's title and its module's audio class version, so that the file
// still says what the curve drove when the plug-in is gone.
void appendPluginDescription(XmlDocument& document, XmlNode* element, const AutomationTarget& target,
                             const SongContext* context)
{
    if (target.type != AutomationTarget::pluginParameter || !context)
        return;
    const std::optional<PluginTargetDescription> description = context->describePluginTarget(target);
    if (!description)
        return;
    setXmlAttribute(document, element, "PluginParameterName", description->parameterTitle);
    if (description->audioClassVersion)
        setXmlAttribute(document, element, "PluginVersion", *description->audioClassVersion);
}

void appendCurve(XmlDocument& document, XmlNode* automation, const CurveRecord& curve, const SongContext* context)
{
    XmlNode* element = appendElement(document, automation, "AutomationCurve");
    setXmlAttribute(document, element, "CurveName", curve.name);
    setXmlAttribute(document, element, "CurveColor", curve.color.name());
    setXmlAttribute(document, element, "BaselineValue", AutomationTargetTable::baseline(curve.target));
    setXmlAttribute(document, element, "MaxForVolumeParam", AutomationTargetTable::maximumGain(curve.target));
    appendTargetAttributes(document, element, curve.target);
    appendPluginDescription(document, element, curve.target, context);
    for (const AutomationPoint& point : curve.points) {
        XmlNode* pointElement = appendElement(document, element, "Point");
        setXmlAttribute(document, pointElement, "X", point.x);
        setXmlAttribute(document, pointElement, "Y", point.y);
    }
}

// A curve element's values; a bad number keeps the value of an absent attribute.
struct CurveElement {
    QString name;
    QColor color; // invalid unless the file names a colour
    double baseline = absentBaselineValue;
    double maximumGain = absentMaximumGain;
    AutomationTarget target;
    std::vector<AutomationPoint> points;
};

// A point needs both coordinates; one whose coordinate is no number is left out.
void readPoints(const QString& source, const XmlNode* element, std::vector<AutomationPoint>& points)
{
    for (const XmlNode* point = element->first_node("Point"); point; point = point->next_sibling("Point")) {
        if (!point->first_attribute("X") || !point->first_attribute("Y"))
            continue;
        AutomationPoint read;
        if (readXmlNumber(source, point, "X", read.x) && readXmlNumber(source, point, "Y", read.y))
            points.push_back(read);
    }
}

CurveElement readCurveElement(const QString& source, const XmlNode* element)
{
    CurveElement curve;
    curve.target.type = AutomationTarget::none;
    readXmlText(element, "CurveName", curve.name);
    if (const XmlAttribute* color = element->first_attribute("CurveColor"))
        curve.color = QColor(xmlAttributeText(color));
    readXmlNumber(source, element, "BaselineValue", curve.baseline);
    readXmlNumber(source, element, "MaxForVolumeParam", curve.maximumGain);
    readXmlNumber(source, element, "Type", curve.target.type);
    readXmlText(element, "TrackID", curve.target.trackId);
    readXmlText(element, "PluginID", curve.target.pluginId);
    readXmlNumber(source, element, "GeneralID", curve.target.generalId);
    readXmlNumber(source, element, "PluginParamId", curve.target.pluginParamId);
    readPoints(source, element, curve.points);
    return curve;
}

// The curve is built whole aside, every point set, and joins the loop's list in one short
// hold of engineMutex with its colour, owner and its target's baseline and maximum, so
// that the engine never applies half a curve (setting 20 000 points under the lock held
// it for milliseconds). The list it replaces is freed after the hold. A name the loop has
// already is skipped with its points. Only this thread changes the loop's curves.
void addCurveFromFile(AutomationLoop& loop, const CurveElement& read)
{
    if (loop.findCurve(read.name))
        return;
    // The target enters its table here, under that table's own lock, which is never
    // taken inside engineMutex.
    auto curve = std::make_unique<AutomationCurve>(read.name, read.target, nullptr);
    curve->curveColor = read.color;
    for (const AutomationPoint& point : read.points)
        curve->setPoint(point.x, point.y, {.clamp = true});
    std::vector<AutomationCurve*> curves = loop.curves;
    curves.push_back(curve.get());
    const QMutexLocker lock(&engineMutex);
    curve->owner = &loop;
    curve->setBaselineValue(read.baseline);
    curve->setMaxForVolume(read.maximumGain);
    loop.curves.swap(curves);
    loop.noteContentChange();
    curve.release();
}

} // namespace

bool AutomationLoop::writeDataFiles(const QString& basePath, bool)
{
    const QString path = basePath + QStringLiteral(".xml");
    // Curves read from nothing (their file was damaged) keep that file while unchanged.
    if (contentWrites.load(std::memory_order_relaxed) == unreadData.eventWrites) {
        if (const std::optional<bool> kept = keepUnreadableFile(path, unreadData.events))
            return *kept;
    }
    if (!setAsideUnreadableFile(path))
        return false;
    // Curves and their points are changed on the GUI thread only, this one: the engine
    // only reads them, so they are copied with no lock held.
    std::vector<CurveRecord> records;
    records.reserve(curves.size());
    for (const AutomationCurve* curve : curves)
        records.push_back({curve->name(), curve->curveColor, curve->target, curve->points()});
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "AutomationData");
    XmlNode* automation = appendElement(document, root, "Automation");
    setXmlAttribute(document, automation, "Name", path);
    for (const CurveRecord& record : records)
        appendCurve(document, automation, record, context());
    return writeXmlFile(path, document);
}

void AutomationLoop::loadData(const QString& documentPath, const QString& subfolder, LoopLoadOptions)
{
    if (!isSafeLoopId(loopID) || documentPath.isEmpty())
        return;
    const QString path = loopDataFolder(documentPath, subfolder) + loopID + QStringLiteral(".xml");
    std::vector<char> buffer;
    XmlDocument document;
    // A damaged file is logged by the reader and then counts as a missing one, kept from
    // the saves until the curves change.
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document);
    unreadData.events = state == XmlFileState::Damaged ? QString::fromStdString(resolvePath(path.toStdString())) : QString();
    unreadData.eventWrites = contentWrites.load(std::memory_order_relaxed);
    if (state != XmlFileState::Parsed)
        return;
    const XmlNode* root = document.first_node();
    const XmlNode* automation = root ? root->first_node("Automation") : nullptr;
    if (!automation)
        return;
    for (const XmlNode* element = automation->first_node("AutomationCurve"); element;
         element = element->next_sibling("AutomationCurve"))
        addCurveFromFile(*this, readCurveElement(path, element));
}
