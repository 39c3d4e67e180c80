#include "mainwindow/windowtarno2.h"

#include "engine/pluginrecycling.h"
#include "files/xmlfile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

WindowTarno2* mainWindow = nullptr;

namespace {

constexpr int transportTimerMs = 20;

const QString pathListFile = QStringLiteral("./MyPathList.xml");
const QString pluginListFile = QStringLiteral("./MyPluginList.xml");
const QString stateExceptionFile = QStringLiteral("./MyPluginStateException.xml");

// The first-launch question; true for Yes. With CADENZIO_SKIP_FIRST_LAUNCH_QUESTION set
// in the environment (the test runs set it) it counts as answered No, so no modal box
// waits for an answer where nobody can give one.
bool askFirstLaunchScan(QWidget* parent)
{
    if (qEnvironmentVariableIsSet("CADENZIO_SKIP_FIRST_LAUNCH_QUESTION"))
        return false;
    return QMessageBox::question(parent, QStringLiteral("First launch!"),
                                 QStringLiteral("Do you want to scan for VST3 plugins in the default directory? This "
                                                "could take some time. You can also do the scan manually under "
                                                "Files/Preferences"),
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace

WindowTarno2::WindowTarno2(QApplication* application, const QString& userFolder, QWidget* parent)
    : QMainWindow(parent)
    , dataFolder(userFolder)
    , configurationFolder(userFolder)
    , workingFolder(QDir::currentPath())
{
    mainWindow = this;
    setObjectName(QStringLiteral("WindowTarno2"));
    setWindowTitle(QStringLiteral("Cadenzio"));
    resize(1280, 800);
    setCentralWidget(new QWidget(this));

    readPluginCatalogueFiles();

    connect(&transportTimer, &QTimer::timeout, this, &WindowTarno2::updateTransportButtons);
    transportTimer.start(transportTimerMs);
}

WindowTarno2::~WindowTarno2()
{
    transportTimer.stop();
    // Every plug-in instance is destroyed at exit: none may be parked any more.
    useRecycleBin = false;
    deleteRecycledPlugins();
    mainWindow = nullptr;
}

bool WindowTarno2::saveSong(const QString& path, bool withLoopDataFiles, bool adoptPath, bool refreshBrowsers)
{
    QDir::setCurrent(workingFolder);
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "Project");
    XmlNode* projectInfo = appendElement(document, root, "ProjectInfo");
    setXmlAttribute(document, projectInfo, "Name", path);
    setXmlAttribute(document, projectInfo, "numChains", 0);
    setXmlAttribute(document, projectInfo, "tempo", songInfo.tempo);
    setXmlAttribute(document, projectInfo, "numerator", songInfo.numerator);
    setXmlAttribute(document, projectInfo, "denominator", songInfo.denominator);
    if (!writeXmlFile(path, document))
        return false;
    if (adoptPath)
        projectFilePath = path;
    return true;
}

void WindowTarno2::readPluginCatalogueFiles()
{
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(configurationFolder);
    // A folder list that is there but damaged is no first launch: the first scan would
    // write an empty catalogue over the user's.
    const bool hasFolderList = pluginCatalogue.readPathList(pathListFile) || QFileInfo(pathListFile).size() > 0;
    if (hasFolderList) {
        pluginCatalogue.readPluginList(pluginListFile);
        pluginCatalogue.readStateExceptions(stateExceptionFile);
    } else if (askFirstLaunchScan(this)) {
        pluginCatalogue.scan(false, true, nullptr);
        pluginCatalogue.writePluginList(pluginListFile);
        pluginCatalogue.writePathList(pathListFile);
    }
    QDir::setCurrent(previousFolder);
}

void WindowTarno2::saveAllConfFiles()
{
    QDir::setCurrent(configurationFolder);
    pluginCatalogue.writePluginList(pluginListFile);
    pluginCatalogue.writePathList(pathListFile);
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

void WindowTarno2::updateTransportButtons()
{
    drainMessageQueue();
}

// Every queued line moves on at each tick, so a burst reaches the console at once and
// the queue cannot grow tick after tick.
void WindowTarno2::drainMessageQueue()
{
    for (const QString& line : messageQueue.takeAll())
        Q_EMIT logLineReady(line);
}
