// The main configuration file "MyConf.xml": the settings of the main window that start-up
// and shutdown carry from one run to the next.
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "files/xmlfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// A value that is no number counts as missing; the line in the log names it.
void logBadNumber(const QString& path, const char* name, const char* text)
{
    logMessage(mainWindow, QStringLiteral("%1: the value \"%2\" of %3 is no number; the default stays.")
                               .arg(path, QString::fromUtf8(text), QString::fromLatin1(name)),
               true);
}

// A missing attribute leaves the value as it was, so whatever the caller put there beforehand
// serves as the default.
void readText(XmlNode* node, const char* name, QString& value)
{
    if (const auto* attribute = node->first_attribute(name))
        value = QString::fromUtf8(attribute->value());
}

// The decimal integer at the start of the text, as the file's writer wrote it.
void readInteger(const QString& path, XmlNode* node, const char* name, int& value)
{
    const auto* attribute = node->first_attribute(name);
    if (!attribute)
        return;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look bad.
    errno = 0;
    const long number = std::strtol(attribute->value(), &end, 10);
    // An unmoved end pointer means there were no digits. Text after the number is ignored, so
    // "12abc" reads as 12. Where long has 64 bits, 3000000000 converts without ERANGE, and only
    // the comparison with INT_MAX keeps it from being cut down to an int.
    if (end == attribute->value() || errno == ERANGE || number < INT_MIN || number > INT_MAX) {
        logBadNumber(path, name, attribute->value());
        return;
    }
    value = int(number);
}

void readFlag(const QString& path, XmlNode* node, const char* name, bool& value)
{
    // Starting from the current value means a missing or unreadable flag comes back unchanged.
    // Numbers other than 0 count as true, so 2 does too.
    int number = value ? 1 : 0;
    readInteger(path, node, name, number);
    value = number != 0;
}

void readReal(const QString& path, XmlNode* node, const char* name, float& value)
{
    const auto* attribute = node->first_attribute(name);
    if (!attribute)
        return;
    char* end = nullptr;
    const float number = std::strtof(attribute->value(), &end);
    // As with integers, only text that doesn't begin with a number is refused, and the value then
    // stays.
    if (end == attribute->value()) {
        logBadNumber(path, name, attribute->value());
        return;
    }
    value = number;
}

} // namespace

// Each setting keeps the value its member had before the call unless the file holds a usable one.
// The result is false only when there is no root element; bad numbers are logged and don't change
// it. Settings that other parts of the window depend on are handed over right after they are read.
bool WindowTarno2::readConf(const QString& path)
{
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document);
    if (state == XmlFileState::NotFoundOrEmpty)
        logMessage(this, QStringLiteral("No configuration in %1: every setting keeps its default.").arg(path));
    // Set before the root is checked, so that after a false result the caller can still tell a
    // damaged file from a missing one.
    confFileDamaged = state == XmlFileState::Damaged;
    XmlNode* root = document.first_node();
    if (!root)
        return false;
    readText(root, "version", confFileVersion);
    readText(root, "firstVersion", firstVersion);
    readFlag(path, root, "checkForNewerVersionAtStartup", checkForNewerVersionAtStartup);
    readFlag(path, root, "showTutorialAtStartup", showTutorialAtStartup);
    readReal(path, root, "volumeSliderMaxScale", volumeSliderMaxScale);
    // Called even when the attribute is missing, so the sliders and the member agree on the
    // maximum.
    MyVolumeSlider::setMaxGain(volumeSliderMaxScale);
    readInteger(path, root, "maxNbOfTracks", maxNbOfTracks);
    readInteger(path, root, "maxNbOfLoops", maxNbOfLoops);
    readInteger(path, root, "nbOfScripts", nbOfScripts);
    readInteger(path, root, "nbOfInterfaces", nbOfInterfaces);
    readInteger(path, root, "nbOfExecutions", nbOfExecutions);
    // This run is counted in memory and reaches the file through saveConf: a stored 41 becomes 42
    // here, and 42 is written. The interface count below is read without being raised.
    ++nbOfExecutions;
    readInteger(path, root, "nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    qDebug("nbOfExecutions = %d nbOfInterfaceExecutions = %d", nbOfExecutions, nbOfInterfaceExecutions);
    readFlag(path, root, "maximizedState", maximizedState);
    readFlag(path, root, "consoleCommandIsEnabled", consoleCommandIsEnabled);
    // The member alone would not change the console, so the flag is applied to it at once. The
    // reset button below is handled the same way.
    errorConsole.setCommandInputVisible(consoleCommandIsEnabled);
    readFlag(path, root, "useRecycleBin", useRecycleBin);
    readFlag(path, root, "showResetASIOInUI", showResetASIOInUI);
    setResetAsioButtonVisible(showResetASIOInUI);
    // This needs both versions to have been read. A file with a "version" but no "firstVersion"
    // passes its version on, and saveConf then writes it as "firstVersion", so later runs find it
    // there.
    if (firstVersion.isEmpty())
        firstVersion = confFileVersion;
    // The element is optional; without it both preferences keep their values and the read still
    // succeeds.
    if (XmlNode* preferences = root->first_node("Preferences")) {
        readReal(path, preferences, "treeWidgetItemFontSize", treeWidgetItemFontSize);
        readFlag(path, preferences, "audioIOShownInAlphabeticOrder", asioDeviceManager.audioIOShownInAlphabeticOrder);
    }
    return true;
}

// The document is built afresh from the members, so anything else the old file held is not carried
// over. The attribute names must match those in readConf, or a setting would fall back to its
// default on the next start.
bool WindowTarno2::saveConf(const QString& path)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ConfigurationFile");
    setXmlAttribute(document, root, "firstVersion", firstVersion);
    // Flags are written as 0 or 1, the form readFlag expects.
    setXmlAttribute(document, root, "checkForNewerVersionAtStartup", int(checkForNewerVersionAtStartup));
    setXmlAttribute(document, root, "showTutorialAtStartup", int(showTutorialAtStartup));
    setXmlAttribute(document, root, "volumeSliderMaxScale", double(volumeSliderMaxScale));
    setXmlAttribute(document, root, "maxNbOfTracks", maxNbOfTracks);
    setXmlAttribute(document, root, "maxNbOfLoops", maxNbOfLoops);
    setXmlAttribute(document, root, "nbOfScripts", nbOfScripts);
    setXmlAttribute(document, root, "nbOfInterfaces", nbOfInterfaces);
    setXmlAttribute(document, root, "nbOfExecutions", nbOfExecutions);
    setXmlAttribute(document, root, "nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    // Taken from the window itself rather than from the maximizedState member, which holds what
    // the last read left there. The file therefore records the window as it is at the moment of
    // saving.
    setXmlAttribute(document, root, "maximizedState", int(isMaximized()));
    setXmlAttribute(document, root, "consoleCommandIsEnabled", int(consoleCommandIsEnabled));
    setXmlAttribute(document, root, "useRecycleBin", int(useRecycleBin));
    setXmlAttribute(document, root, "showResetASIOInUI", int(showResetASIOInUI));
    appendElement(document, root, "RecentProjects");
    XmlNode* preferences = appendElement(document, root, "Preferences");
    setXmlAttribute(document, preferences, "treeWidgetItemFontSize", double(treeWidgetItemFontSize));
    setXmlAttribute(document, preferences, "audioIOShownInAlphabeticOrder", int(asioDeviceManager.audioIOShownInAlphabeticOrder));
    return writeXmlFile(path, document);
}
