/*
 * Searches a document's element tree for signs of code and, if it finds none, looks for scripts in
 * the folder beside the document. The two public functions share that search and differ only in
 * the test they apply to each element.
 */
#include "files/documentcode.h"

#include "app/filehelpers.h"
#include "files/xmlfile.h"

#include <QDir>
#include <QFileInfo>

#include <cctype>
#include <string_view>

namespace {

// Only the text is lowered, so the ending must be passed in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view end)
{
    if (text.size() < end.size())
        return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != end[i])
            return false;
    }
    return true;
}

bool isPluginElement(const XmlNode* node)
{
    const std::string_view name(node->name(), node->name_size());
    // The length check turns the ending test into a whole-name match: "PLUGIN" passes, "MyPlugin"
    // does not.
    return name.size() == 6 && endsWithIgnoringCase(name, "plugin");
}

bool namesScriptFile(const XmlNode* node)
{
    for (const XmlAttribute* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute()) {
        const std::string_view attributeName(attribute->name(), attribute->name_size());
        if (attribute->value_size() > 0 && endsWithIgnoringCase(attributeName, "scriptfilename"))
            return true;
    }
    return false;
}

bool nodeStartsCode(const XmlNode* node)
{
    return isPluginElement(node) || namesScriptFile(node);
}

// The node or an element below it passes the test.
template <typename Test>
bool anyElement(const XmlNode* node, Test test)
{
    // The node is tested before its children, and the search stops at the first match. Text and
    // comment nodes are passed over.
    if (test(node))
        return true;
    for (const XmlNode* child = node->first_node(); child; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element && anyElement(child, test))
            return true;
    }
    return false;
}

bool songFolderHoldsScripts(const QString& path)
{
    const QFileInfo file(inDataFolder(path));
    // Only the last extension is removed, so "songs/Demo.v2.xml" leads to the folder
    // "songs/Demo.v2". Its subfolders are not searched.
    const QDir songFolder(file.absolutePath() + QLatin1Char('/') + file.completeBaseName());
    return songFolder.exists() && !songFolder.entryList({QStringLiteral("*.cdzs")}, QDir::Files).isEmpty();
}

} // namespace

namespace {

template <typename Test>
bool documentHas(const QString& path, Test test)
{
    XmlDocument document;
    std::vector<char> buffer;
    // An unreadable document ends the search here, before its song folder is looked at.
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return false;
    const XmlNode* root = rootElement(document);
    if (root && anyElement(root, test))
        return true;
    return songFolderHoldsScripts(path);
}

} // namespace

bool documentStartsCode(const QString& path)
{
    return documentHas(path, nodeStartsCode);
}

bool documentNamesScripts(const QString& path)
{
    return documentHas(path, namesScriptFile);
}
