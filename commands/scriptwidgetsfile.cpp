/*
 * Carries script buttons between an XML file and records, and keeps the attributes and elements it
 * does not know so that a later write can put them back. Reading clears the content, parses the
 * file and walks the button elements, making one record for each usable one. Writing builds a new
 * document in the same shape, with the buttons first and the kept elements behind them. What is
 * kept is held as copies, because the parsed nodes go away with the reader's local document and
 * buffer.
 */
#include "commands/scriptwidgetsfile.h"

#include "app/messagelog.h"
#include "files/xmlfile.h"

#include <initializer_list>

namespace {

// These names must match the attributes readButton reads: one that is read but not listed here
// would also be kept as unknown, and the writer would then add it twice.
const std::initializer_list<const char*> buttonAttributeNames = {"buttonLabel", "filename",   "arguments",  "position",
                                                                 "description", "oscAddress", "buttonColor"};

bool isNamed(const XmlNode* node, const char* name)
{
    // The type test leaves out text and comment nodes. The name is taken with its length, as
    // rapidxml does not promise a terminating zero.
    return node->type() == rapidxml::node_element && QByteArray(node->name(), qsizetype(node->name_size())) == name;
}

// Each element starts from the empty record: a missing attribute never repeats the
// previous button's value.
ScriptButtonRecord readButton(const QString& path, const XmlNode* element)
{
    ScriptButtonRecord record;
    readXmlText(element, "buttonLabel", record.buttonLabel);
    readXmlText(element, "filename", record.filename);
    readXmlText(element, "arguments", record.arguments);
    readXmlNumber(path, element, "position", record.position);
    readXmlText(element, "description", record.description);
    readXmlText(element, "oscAddress", record.oscAddress);
    readXmlText(element, "buttonColor", record.buttonColor);
    record.otherAttributes = unknownXmlAttributes(element, buttonAttributeNames);
    return record;
}

void readButtons(const QString& path, const XmlNode* buttons, ScriptWidgetsContent& content)
{
    // The walk takes all children, not just those named ScriptButton, so that elements of other
    // names can be kept.
    for (const XmlNode* child = buttons->first_node(); child; child = child->next_sibling()) {
        if (!isNamed(child, "ScriptButton")) {
            if (child->type() == rapidxml::node_element)
                content.otherButtonsElements.push_back(XmlElementCopy::of(child));
            continue;
        }
        // Only the attribute's presence counts: a button with an empty filename is still read.
        if (!child->first_attribute("filename")) {
            logMessage(QStringLiteral("A script button of %1 names no file: it is left out").arg(path), true);
            continue;
        }
        content.buttons.push_back(readButton(path, child));
    }
}

} // namespace

XmlFileState readScriptWidgetsFile(const QString& path, ScriptWidgetsContent& content)
{
    // Clearing comes before the parse, so a failed read cannot leave an earlier file's buttons in
    // content.
    content = ScriptWidgetsContent();
    std::vector<char> buffer;
    XmlDocument document;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document, configurationFileBytes);
    if (state != XmlFileState::Parsed)
        return state;
    // The root's name and type play no part: files of every version load.
    const XmlNode* root = rootElement(document);
    // A document without a root still reports Parsed, with empty content.
    if (!root)
        return state;
    const XmlNode* buttons = root->first_node("ScriptButtons");
    content.otherRootElements = unknownXmlElements(root, {"ScriptButtons"});
    if (buttons)
        readButtons(path, buttons, content);
    return state;
}

void writeScriptButtonAttributes(XmlDocument& document, XmlNode* element, const ScriptButtonRecord& record)
{
    setXmlAttribute(document, element, "buttonLabel", record.buttonLabel);
    setXmlAttribute(document, element, "filename", record.filename);
    setXmlAttribute(document, element, "arguments", record.arguments);
    setXmlAttribute(document, element, "position", int(record.position));
    setXmlAttribute(document, element, "description", record.description);
    setXmlAttribute(document, element, "oscAddress", record.oscAddress);
    setXmlAttribute(document, element, "buttonColor", record.buttonColor);
    // The kept attributes follow the known ones, wherever they stood in the file that was read.
    appendXmlAttributes(document, element, record.otherAttributes);
}

bool writeScriptWidgetsFile(const QString& path, const ScriptWidgetsContent& content)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ScriptWidgets file");
    XmlNode* buttons = appendElement(document, root, "ScriptButtons");
    for (const ScriptButtonRecord& record : content.buttons)
        writeScriptButtonAttributes(document, appendElement(document, buttons, "ScriptButton"), record);
    // A kept element that stood between two buttons moves behind the last one; the order among the
    // buttons is unchanged.
    for (const XmlElementCopy& element : content.otherButtonsElements)
        element.appendTo(document, buttons);
    for (const XmlElementCopy& element : content.otherRootElements)
        element.appendTo(document, root);
    return writeXmlFile(path, document);
}

bool scriptWidgetsFileHasButtons(const QString& path)
{
    // This is a full read, so an element without a filename does not count as a button, and a file
    // that cannot be parsed gives false.
    ScriptWidgetsContent content;
    return readScriptWidgetsFile(path, content) == XmlFileState::Parsed && !content.buttons.empty();
}
