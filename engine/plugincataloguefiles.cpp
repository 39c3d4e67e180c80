// The catalogue's files: "./MyPathList.xml" (folders to scan), "./MyPluginList.xml" (the
// records), "./MyPluginStateException.xml" (state modes; read, never written) and
// "./MyPluginBlacklist.xml" (modules a scan must not load again). Readers
// keep what they had when a file is missing or damaged; a value that is not a number is
// logged and skipped, and the rest of the file is still read.

#include "engine/plugincatalogue.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "files/xmlfile.h"

#include <QDir>

#include <vector>

QStringList defaultPluginFolders()
{
    return {QDir::homePath() + QStringLiteral("/.vst3"), QStringLiteral("/usr/lib/vst3"),
            QStringLiteral("/usr/local/lib/vst3")};
}

namespace {

// A file read and parsed. root is the first element of a well-formed file, else null: the
// file is missing or empty, or damaged (which the reader logs).
struct ParsedXmlFile {
    explicit ParsedXmlFile(const QString& path)
        : state(readXmlFile(path.toStdString(), buffer, document, configurationFileBytes))
    {
        root = state == XmlFileState::Parsed ? document.first_node() : nullptr;
        if (state == XmlFileState::Parsed && !root) {
            logMessage(QStringLiteral("Cannot read XML file %1: it has no element").arg(path), true);
            state = XmlFileState::Damaged;
        }
    }

    std::vector<char> buffer;
    XmlDocument document;
    XmlFileState state;
    const XmlNode* root = nullptr;
};

// The attribute of each element of that name below the root, in document order; elements
// without it are skipped.
QStringList attributeOfElements(const XmlNode* root, const char* element, const char* attribute)
{
    QStringList values;
    for (const XmlNode* node = root->first_node(element); node; node = node->next_sibling(element)) {
        if (const XmlAttribute* value = node->first_attribute(attribute))
            values.append(xmlAttributeText(value));
    }
    return values;
}

// One element of that name below the root per value, the value as its attribute.
void appendElementsWithAttribute(XmlDocument& document, XmlNode* root, const char* element, const char* attribute,
                                 const QStringList& values)
{
    for (const QString& value : values)
        setXmlAttribute(document, appendElement(document, root, element), attribute, value);
}

// The record of one VST3_plugin element, with the defaults for what it lacks.
PluginRecord* readRecord(const QString& path, const XmlNode* element)
{
    auto* record = new PluginRecord;
    readXmlText(element, "name", record->name);
    int active = 0;
    readXmlNumber(path, element, "active", active);
    record->active = active != 0;
    readXmlText(element, "vendor", record->vendor);
    readXmlText(element, "path", record->path);
    record->dateAdded = currentDateText();
    readXmlText(element, "dateAdded", record->dateAdded);
    readXmlText(element, "category", record->category);
    QString subCategories;
    readXmlText(element, "subCategories", subCategories);
    record->subCategories = splitAtBar(subCategories);
    readXmlText(element, "userSubCategories", record->userSubCategories);
    readXmlText(element, "version", record->version);
    readXmlText(element, "sdkVersion", record->sdkVersion);
    readXmlText(element, "CID", record->cid);
    readXmlNumber(path, element, "Sidechain", record->Sidechain);
    readXmlNumber(path, element, "lastLoadingTime", record->lastLoadingTime);
    return record;
}

void writeRecord(XmlDocument& document, XmlNode* root, const PluginRecord& record)
{
    XmlNode* element = appendElement(document, root, "VST3_plugin");
    setXmlAttribute(document, element, "name", record.name);
    setXmlAttribute(document, element, "active", record.active ? 1 : 0);
    setXmlAttribute(document, element, "vendor", record.vendor);
    setXmlAttribute(document, element, "path", record.path);
    setXmlAttribute(document, element, "dateAdded", record.dateAdded);
    setXmlAttribute(document, element, "category", record.category);
    setXmlAttribute(document, element, "subCategories", joinWithBar(record.subCategories));
    if (!record.userSubCategories.isEmpty())
        setXmlAttribute(document, element, "userSubCategories", record.userSubCategories);
    setXmlAttribute(document, element, "version", record.version);
    setXmlAttribute(document, element, "sdkVersion", record.sdkVersion);
    setXmlAttribute(document, element, "CID", record.cid);
    setXmlAttribute(document, element, "Sidechain", record.Sidechain);
    setXmlAttribute(document, element, "lastLoadingTime", QString::asprintf("%.3f", record.lastLoadingTime));
}

} // namespace

bool PluginCatalogue::readPathList(const QString& path)
{
    const ParsedXmlFile file(path);
    if (file.state == XmlFileState::NotFoundOrEmpty)
        pluginFolders.append(defaultPluginFolders());
    if (!file.root)
        return false;
    pluginFolders = attributeOfElements(file.root, "Path", "name");
    return true;
}

bool PluginCatalogue::writePathList(const QString& path) const
{
    XmlDocument document;
    appendElementsWithAttribute(document, appendCadenzioRoot(document, "PathList"), "Path", "name", pluginFolders);
    return writeXmlFile(path, document);
}

bool PluginCatalogue::readPluginList(const QString& path)
{
    const ParsedXmlFile file(path);
    if (!file.root)
        return false;
    clearRecords();
    knownPluginFiles.clear();
    for (const XmlNode* element = file.root->first_node("VST3_plugin"); element;
         element = element->next_sibling("VST3_plugin")) {
        PluginRecord* record = readRecord(path, element);
        records.push_back(record);
        knownPluginFiles.append(record->path);
    }
    return true;
}

bool PluginCatalogue::writePluginList(const QString& path) const
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "PluginVector");
    for (const PluginRecord* record : records)
        writeRecord(document, root, *record);
    return writeXmlFile(path, document);
}

bool PluginCatalogue::readStateExceptions(const QString& path)
{
    const ParsedXmlFile file(path);
    if (!file.root)
        return false;
    const XmlNode* exceptions = file.root->first_node("PluginExceptions");
    for (const XmlNode* plugin = exceptions ? exceptions->first_node("Plugin") : nullptr; plugin;
         plugin = plugin->next_sibling("Plugin")) {
        const XmlAttribute* name = plugin->first_attribute("pluginName");
        StateException exception;
        if (!name || !plugin->first_attribute("stateMode")
            || !readXmlNumber(path, plugin, "stateMode", exception.stateMode))
            continue;
        exception.pluginName = xmlAttributeText(name);
        stateExceptions.push_back(exception);
    }
    return true;
}

bool PluginCatalogue::readModuleBlacklist(const QString& path)
{
    const ParsedXmlFile file(path);
    if (!file.root)
        return false;
    blacklistedModules = attributeOfElements(file.root, "Module", "path");
    return true;
}

bool PluginCatalogue::writeModuleBlacklist(const QString& path) const
{
    XmlDocument document;
    appendElementsWithAttribute(document, appendCadenzioRoot(document, "PluginBlacklist"), "Module", "path",
                                blacklistedModules);
    return writeXmlFile(path, document);
}
