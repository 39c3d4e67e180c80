// The "Plugin" element of chain and song files: PluginFx::writeXml and PluginFx::readXml.
#include "app/messagelog.h"
#include "engine/audioclient.h"
#include "engine/fxchain.h"
#include "engine/plugincatalogue.h"
#include "engine/pluginfx.h"
#include "engine/pluginguard.h"
#include "engine/plugintext.h"
#include "engine/sharedfields.h"
#include "engine/statehex.h"
#include "model/enginelocks.h"
#include "model/learnedlists.h"
#include "platform/vst3/memorystream.h"

#include <QMutexLocker>

#include <algorithm>

using namespace VST3;

namespace {

// Parameter values only, or state chunks only, or both (chunks after the values).
constexpr int chunksOnlyStateMode = 1;
constexpr int valuesOnlyStateMode = 2;

// The scope is a set of bits; one shared bit is enough.
bool hasScope(const MidiAssignment& assignment, int32_t scope)
{
    return (assignment.scope & scope) != 0;
}

// The state the plug-in gives into a memory stream; false when it does not answer with
// success (then no chunk is written).
template <typename Source>
bool takeState(Source* source, QByteArray& bytes)
{
    if (!source)
        return false;
    Hosting::MemoryStream stream;
    tresult result = kResultFalse;
    // result starts as a failure, so a call that is cut short before it returns counts as no state
    // given.
    guardPluginCall(__LINE__, "pluginxml", "getState", [&] { result = source->getState(&stream); });
    if (result != kResultOk)
        return false;
    // Copies the data, because the stream ends with this function.
    bytes = QByteArray(stream.getData(), qsizetype(stream.getSize()));
    return true;
}

void appendChunk(XmlDocument& document, XmlNode* plugin, const char* name, const QByteArray& bytes)
{
    XmlNode* element = appendElement(document, plugin, name);
    // DataSize counts the state's bytes, not the characters of the hexadecimal text, so that
    // readChunk can check the decoded text against it.
    setXmlAttribute(document, element, "DataSize", int(bytes.size()));
    setXmlAttribute(document, element, "Data", QString::fromLatin1(encodeStateHex(bytes)));
}

// The bytes of the first chunk element of that name; false (logged when the chunk is
// damaged) when there is nothing to apply.
bool readChunk(const XmlNode* plugin, const char* name, const QString& source, QByteArray& bytes)
{
    const XmlNode* element = plugin->first_node(name);
    if (!element || !element->first_attribute("Data"))
        return false;
    int32_t size = 0;
    // An empty state, written with a DataSize of 0, ends here without a log line: there is nothing
    // to apply.
    if (!readXmlNumber(source, element, "DataSize", size) || size < 1)
        return false;
    const XmlAttribute* data = element->first_attribute("Data");
    if (decodeStateHex(QByteArray(data->value(), qsizetype(data->value_size())), size, bytes))
        return true;
    logMessage(QStringLiteral("%1: the %2 of plug-in \"%3\" is damaged (%4 bytes announced, %5 characters of "
                              "hexadecimal text given); the plug-in keeps its own state")
                   .arg(source, QString::fromLatin1(name), xmlAttributeText(plugin->first_attribute("Name")))
                   .arg(size)
                   .arg(data->value_size()),
               true);
    return false;
}

// A parameter id is an unsigned 32-bit number.
bool readParameterId(const QString& source, const XmlNode* element, ParamID& id)
{
    const XmlAttribute* attribute = element->first_attribute("ID");
    if (!attribute)
        return false;
    bool valid = false;
    // Parsed in 64 bits so that a number too large is noticed: 4294967295 is accepted, while
    // 4294967296 is refused instead of wrapping round to 0.
    const qulonglong value = xmlAttributeText(attribute).trimmed().toULongLong(&valid);
    if (valid && value <= 0xFFFFFFFFull) {
        id = ParamID(value);
        return true;
    }
    logMessage(
        QStringLiteral("%1: ControllerParameters of plug-in \"%2\" has ID=\"%3\", which is no parameter id; "
                       "the parameter is skipped")
            .arg(source, xmlAttributeText(element->parent()->first_attribute("Name")), xmlAttributeText(attribute)),
        true);
    return false;
}

} // namespace

// The element is allocated from the document but not yet attached to it; placing it in the tree is
// up to the caller. Without a loaded module it holds just the attributes and the side-chain names.
XmlNode* PluginFx::writeXml(XmlDocument& document) const
{
    XmlNode* element = document.allocate_node(rapidxml::node_element, "Plugin");
    setXmlAttribute(document, element, "Name", Name);
    setXmlAttribute(document, element, "Path", Path);
    setXmlAttribute(document, element, "Active", int(pluginSwitchedOn(*this)));
    setXmlAttribute(document, element, "CID", CID);
    setXmlAttribute(document, element, "ID", ID);
    setXmlAttribute(document, element, "midiAssignedActive", int(midiAssignedActive));
    setXmlAttribute(document, element, "alwaysOnTop", int(alwaysOnTop));
    if (module) {
        // One copy serves the whole element, so the test for learned parameters and the
        // assignments written under them agree even if the list changes meanwhile.
        const std::vector<MidiAssignment> learnedList = copyOfLearnedList(midiAssignments);
        for (const MidiAssignment& assignment : learnedList) {
            if (hasScope(assignment, MidiAssignment::pluginScope))
                assignment.writeXml(document, element);
        }
        const int32_t count = editController ? editController->getParameterCount() : 0;
        for (int32_t index = 0; index < count; ++index) {
            ParameterInfo info{};
            if (editController->getParameterInfo(index, info) != kResultOk)
                continue;
            // A parameter's assignment refers to it by its index in the controller, whereas the
            // file names the parameter by its id.
            const auto learned = [index](const MidiAssignment& assignment) {
                return hasScope(assignment, MidiAssignment::pluginParameterScope) && assignment.eventId == index;
            };
            const bool isLearned = std::any_of(learnedList.begin(), learnedList.end(), learned);
            const ParamValue value = editController->getParamNormalized(info.id);
            // A parameter at its default is left out unless an assignment has to be stored under
            // it. With a default of 0.5, a value of 0.5 is written only when the parameter is
            // learned, and 0.6 is written in either case.
            if (!isLearned && value == info.defaultNormalizedValue)
                continue;
            XmlNode* parameter = appendElement(document, element, "ControllerParameters");
            setXmlAttribute(document, parameter, "Title", pluginText(info.title));
            setXmlAttribute(document, parameter, "ID", QString::number(info.id));
            setXmlAttribute(document, parameter, "Value", value);
            for (const MidiAssignment& assignment : learnedList) {
                if (learned(assignment))
                    assignment.writeXml(document, parameter);
            }
        }
        QByteArray bytes;
        // takeState accepts a null component or controller and returns false for it, so each chunk
        // is written independently of the other.
        if (takeState(component.get(), bytes))
            appendChunk(document, element, "DataComponentParameters", bytes);
        if (takeState(editController.get(), bytes))
            appendChunk(document, element, "DataControllerParameters", bytes);
    }
    // Chains are stored by name, since pointers mean nothing in a file; readXml gathers the names
    // in sidechainNames.
    if (!sidechainChains.empty()) {
        XmlNode* inputs = appendElement(document, element, "sideChainInputs");
        for (const FxChain* source : sidechainChains)
            setXmlAttribute(document, appendElement(document, inputs, "sideChainInput"), "chainName", source->Name);
    }
    return element;
}

// Applies the element in a fixed order: plug-in assignments, parameter values with their
// assignments, then the state chunks, which therefore have the last word over the values. Without
// a controller or an audio client nothing is read, not even the side-chain names. Assignments and
// names are added to the lists already there, which are not cleared here.
void PluginFx::readXml(const XmlNode* element, const QString& source)
{
    if (!element || !editController || !audioClient)
        return;
    // Without a catalogue the mode is 0, which matches neither constant, so both values and chunks
    // are applied.
    const int stateMode = catalogue ? catalogue->stateModeOf(Name) : 0;
    for (const XmlNode* child = element->first_node("MidiAssigned"); child;
         child = child->next_sibling("MidiAssigned")) {
        MidiAssignment assignment;
        assignment.scope = MidiAssignment::pluginScope;
        assignment.readXml(child, source);
        midiAssignments.push_back(std::move(assignment));
    }
    for (const XmlNode* parameter = element->first_node("ControllerParameters"); parameter;
         parameter = parameter->next_sibling("ControllerParameters")) {
        ParamID id = 0;
        // Skips the whole parameter, including the assignments stored under it.
        if (!readParameterId(source, parameter, id))
            continue;
        double value = 0.0;
        // In chunks-only mode the value is passed over, but the title and assignments below are
        // still read.
        if (parameter->first_attribute("Value") && stateMode != chunksOnlyStateMode
            && readXmlNumber(source, parameter, "Value", value)) {
            // The controller and the processor must agree; the audio thread drains the queue.
            const QMutexLocker locker(&engineMutex);
            // Both calls share one hold of the lock, which is released before the title and the
            // assignments of this parameter are read.
            editController->setParamNormalized(id, value);
            audioClient->setParameter(id, value, 0);
        }
        QString title;
        readXmlText(parameter, "Title", title);
        for (const XmlNode* child = parameter->first_node("MidiAssigned"); child;
             child = child->next_sibling("MidiAssigned")) {
            MidiAssignment assignment;
            assignment.scope = MidiAssignment::pluginParameterScope;
            // The assignment takes its parameter name from the enclosing element's title, which
            // stays empty when the element has none.
            assignment.parameterName = title.toUtf8();
            assignment.readXml(child, source);
            midiAssignments.push_back(std::move(assignment));
        }
    }
    // Modes 0 and 1 both come here; in mode 1 the chunks are the only source of the state.
    if (stateMode != valuesOnlyStateMode) {
        QByteArray bytes;
        if (readChunk(element, "DataComponentParameters", source, bytes)) {
            // Two streams over the same bytes, because each keeps its own reading position: after
            // the component has read one, the controller still needs to start at the beginning.
            Hosting::MemoryStream componentStream(bytes.constData(), bytes.size());
            Hosting::MemoryStream controllerStream(bytes.constData(), bytes.size());
            if (!guardPluginCall(__LINE__, "pluginxml", "setState", [&] { component->setState(&componentStream); }))
                qInfo("Oups, something went wrong with this plugin: %s", qPrintable(Name));
            // In VST 3 the controller receives the component's state as well, so that the values
            // it shows match those of the processor.
            editController->setComponentState(&controllerStream);
        }
        // The controller's own state follows the component's, which is the order VST 3 hosts use.
        // Each chunk is optional, and a missing or damaged one leaves the other to be applied.
        if (readChunk(element, "DataControllerParameters", source, bytes)) {
            Hosting::MemoryStream stream(bytes.constData(), bytes.size());
            editController->setState(&stream);
        }
    }
    if (const XmlNode* inputs = element->first_node("sideChainInputs")) {
        for (const XmlNode* input = inputs->first_node("sideChainInput"); input;
             input = input->next_sibling("sideChainInput")) {
            // Only names are gathered here and no chain is looked up; an input without a chainName
            // is passed over.
            if (const XmlAttribute* name = input->first_attribute("chainName"))
                sidechainNames.push_back(xmlAttributeText(name));
        }
    }
}
