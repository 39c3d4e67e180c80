#include "mainwindow/windowtarno2.h"

#include "files/xmlfile.h"

#include <QApplication>
#include <QDir>

WindowTarno2* mainWindow = nullptr;

namespace {

constexpr int transportTimerMs = 20;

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

    connect(&transportTimer, &QTimer::timeout, this, &WindowTarno2::updateTransportButtons);
    transportTimer.start(transportTimerMs);

    openAudioDevice();
}

WindowTarno2::~WindowTarno2()
{
    transportTimer.stop();
    closeAudioDevice();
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
