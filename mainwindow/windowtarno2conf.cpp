// The main configuration file "MyConf.xml": the settings of the main window that start-up
// and shutdown carry from one run to the next.
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "files/xmlfile.h"

#include <QDir>
#include <QFileInfo>

bool WindowTarno2::readConf(const QString& path)
{
    XmlDocument document;
    std::vector<char> buffer;
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document);
    if (state == XmlFileState::NotFoundOrEmpty)
        logMessage(QStringLiteral("No configuration in %1: every setting keeps its default.").arg(path));
    confFileDamaged = state == XmlFileState::Damaged;
    XmlNode* root = document.first_node();
    if (!root)
        return false;
    readXmlText(root, "version", confFileVersion);
    readXmlText(root, "firstVersion", firstVersion);
    readXmlFlag(path, root, "checkForNewerVersionAtStartup", checkForNewerVersionAtStartup);
    readXmlFlag(path, root, "showTutorialAtStartup", showTutorialAtStartup);
    readXmlNumber(path, root, "volumeSliderMaxScale", volumeSliderMaxScale);
    MyVolumeSlider::setMaxGain(volumeSliderMaxScale);
    readXmlNumber(path, root, "maxNbOfTracks", maxNbOfTracks);
    readXmlNumber(path, root, "maxNbOfLoops", maxNbOfLoops);
    readXmlNumber(path, root, "nbOfScripts", nbOfScripts);
    readXmlNumber(path, root, "nbOfInterfaces", nbOfInterfaces);
    readXmlNumber(path, root, "nbOfExecutions", nbOfExecutions);
    ++nbOfExecutions;
    readXmlNumber(path, root, "nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    qDebug("nbOfExecutions = %d nbOfInterfaceExecutions = %d", nbOfExecutions, nbOfInterfaceExecutions);
    readXmlFlag(path, root, "maximizedState", maximizedState);
    readXmlFlag(path, root, "consoleCommandIsEnabled", consoleCommandIsEnabled);
    errorConsole.setCommandInputVisible(consoleCommandIsEnabled);
    readXmlFlag(path, root, "useRecycleBin", useRecycleBin);
    readXmlFlag(path, root, "showResetASIOInUI", showResetASIOInUI);
    setResetAsioButtonVisible(showResetASIOInUI);
    if (firstVersion.isEmpty())
        firstVersion = confFileVersion;
    if (XmlNode* preferences = root->first_node("Preferences")) {
        readXmlNumber(path, preferences, "treeWidgetItemFontSize", treeWidgetItemFontSize);
        readXmlFlag(path, preferences, "audioIOShownInAlphabeticOrder",
                    asioDeviceManager.audioIOShownInAlphabeticOrder);
    }
    return true;
}

bool WindowTarno2::saveConf(const QString& path)
{
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ConfigurationFile");
    setXmlAttribute(document, root, "firstVersion", firstVersion);
    setXmlAttribute(document, root, "checkForNewerVersionAtStartup", int(checkForNewerVersionAtStartup));
    setXmlAttribute(document, root, "showTutorialAtStartup", int(showTutorialAtStartup));
    setXmlAttribute(document, root, "volumeSliderMaxScale", double(volumeSliderMaxScale));
    setXmlAttribute(document, root, "maxNbOfTracks", maxNbOfTracks);
    setXmlAttribute(document, root, "maxNbOfLoops", maxNbOfLoops);
    setXmlAttribute(document, root, "nbOfScripts", nbOfScripts);
    setXmlAttribute(document, root, "nbOfInterfaces", nbOfInterfaces);
    setXmlAttribute(document, root, "nbOfExecutions", nbOfExecutions);
    setXmlAttribute(document, root, "nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    setXmlAttribute(document, root, "maximizedState", int(isMaximized()));
    setXmlAttribute(document, root, "consoleCommandIsEnabled", int(consoleCommandIsEnabled));
    setXmlAttribute(document, root, "useRecycleBin", int(useRecycleBin));
    setXmlAttribute(document, root, "showResetASIOInUI", int(showResetASIOInUI));
    appendElement(document, root, "RecentProjects");
    XmlNode* preferences = appendElement(document, root, "Preferences");
    setXmlAttribute(document, preferences, "treeWidgetItemFontSize", double(treeWidgetItemFontSize));
    setXmlAttribute(document, preferences, "audioIOShownInAlphabeticOrder",
                    int(asioDeviceManager.audioIOShownInAlphabeticOrder));
    return writeXmlFile(path, document);
}

// The machine that saved the configuration beside path: the "hostName" of the folder's
// "MyHostName.xml"; empty for a missing, empty or damaged file.
QString WindowTarno2::readHostNameFile(const QString& path) const
{
    const QString folder = QFileInfo(QString::fromStdString(resolvePath(path.toStdString()))).absolutePath();
    XmlDocument document;
    std::vector<char> buffer;
    if (readXmlFile(QDir(folder).filePath(QStringLiteral("MyHostName.xml")).toStdString(), buffer, document)
        != XmlFileState::Parsed)
        return QString();
    QString hostName;
    if (const XmlNode* root = document.first_node())
        readXmlText(root, "hostName", hostName);
    return hostName;
}

void WindowTarno2::saveAllConfFiles()
{
    const QDir folder(confFolder);
    pluginCatalogue.writePluginList(folder.filePath(QStringLiteral("MyPluginList.xml")));
    pluginCatalogue.writePathList(folder.filePath(QStringLiteral("MyPathList.xml")));
    QDir::setCurrent(dataFolder);
}

void WindowTarno2::setPluginSidechainState(const QString& name, int32_t value)
{
    const PluginRecord* first = pluginCatalogue.findByName(name, 0);
    if (!first || first->Sidechain == value)
        return;
    pluginCatalogue.setSidechain(name, value);
    saveAllConfFiles();
}
