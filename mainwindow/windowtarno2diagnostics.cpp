// The main window's diagnostics: the audio port dump, the per-plug-in CPU report, the
// meter reset and the regression self-test. GUI thread.
#include "mainwindow/windowtarno2.h"

#include "app/messagelog.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/sharedfields.h"
#include "looperview/myqopenglwidget.h"
#include "model/enginemode.h"
#include "model/loopdatapaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

// Writes through qInfo alone; unlike printCpuUsage, it does not pass its lines to logMessage.
void WindowTarno2::printAllAudioInfo()
{
    qInfo("\n ***********  ioMappedNamePtrList");
    for (const AudioPortMapping* port : asioDeviceManager.ioMappedNamePtrList)
        qInfo("    %d %d [%s][%s]", port->channel, port->direction, qUtf8Printable(port->driverName),
              qUtf8Printable(port->mappedName));
}

// Builds the text without printing it. Inactive chains and plug-ins that pluginRuns rejects are
// skipped before the sums grow, so the totals cover exactly the plug-ins listed. With none
// running, the report is still the heading and a line of zero sums.
QString WindowTarno2::cpuUsageReport() const
{
    QString report = QStringLiteral("CPU Usage:\n");
    double meanSum = 0.0;
    double maxSum = 0.0;
    for (const FxChain* chain : songChains) {
        if (!chain->isActive())
            continue;
        for (const PluginFx* plugin : chain->plugins) {
            if (!pluginRuns(*plugin))
                continue;
            const double mean = plugin->meanCpuPercent();
            const double largest = plugin->maxCpuPercent();
            // A percent sign with no digit after it is no place marker and stays in the text: a
            // mean of 1.234 and a maximum of 5.678 read "meanTime = 1.23 % maxTime = 5.68 %".
            report += QStringLiteral("    %1:%2 cnt = %3 meanTime = %4 % maxTime = %5 %\n")
                          .arg(chain->Name, plugin->Name)
                          .arg(plugin->processCallCount.load())
                          .arg(mean, 0, 'f', 2)
                          .arg(largest, 0, 'f', 2);
            meanSum += mean;
            maxSum += largest;
        }
    }
    // maxSum adds up the separate maxima of the plug-ins, which need not have occurred at the same
    // moment, so it is not a measured peak of the whole.
    return report + QStringLiteral("    meanSum = %1 % maxSum = %2 %\n").arg(meanSum, 0, 'f', 2).arg(maxSum, 0, 'f', 2);
}

void WindowTarno2::printCpuUsage()
{
    // Built once, so that both outputs show the same figures.
    const QString report = cpuUsageReport();
    qInfo("%s", qUtf8Printable(report));
    logMessage(report, false);
}

// The result is saved as a copy: the user's song keeps its own path, so the next run,
// which empties the results folder, never deletes the song the user works on.
void WindowTarno2::saveTestResults(bool createReference)
{
    // The test name becomes a file name in the results folders: it must not lead out of them.
    testFailed = !isPlainFileName(testName);
    // Returning here, before the results folder is emptied, leaves the previous results in place
    // and testFailed set.
    if (testFailed) {
        logMessage(
            QStringLiteral("The test name \"%1\" is not a plain file name; no test result was saved").arg(testName),
            true);
        return;
    }
    const QDir data(dataFolder);
    const QString testsFolder = data.filePath(QStringLiteral("TestResults"));
    const QString resultsFolder = testsFolder + QStringLiteral("/Tests");
    const QString referenceFolder =
        testsFolder + (offlineEngineMode() ? QStringLiteral("/ReferencesOffline") : QStringLiteral("/References"));
    // Emptied before mkpath, which creates the folder again for the save below. The reference
    // folders lie beside it, not inside it, so they survive each run.
    QDir(resultsFolder).removeRecursively();
    for (const QString& folder : {testsFolder, resultsFolder, referenceFolder})
        QDir().mkpath(folder);
    // Kept from before the first save and put back before the reference is saved, so both saves
    // start from the same typed text.
    const QString typedText = looperView ? looperView->typedText : QString();
    const QString resultPath = resultsFolder + QLatin1Char('/') + testName + QStringLiteral(".xml");
    const QString referencePath = referenceFolder + QLatin1Char('/') + testName + QStringLiteral(".xml");
    saveSong(resultPath, true, false, false);
    if (!createReference && QFileInfo::exists(referencePath)) {
        float total = 0.0f;
        float largest = 0.0f;
        // compareSongs fills total and largest, which are only printed; the verdict rests on the
        // error count. On failure the largest is also shown times a million, so 0.000002 reads as
        // 2.
        const int errors = compareSongs(resultPath, referencePath, total, largest);
        QString line = QStringLiteral("tse: %1 mse: %2 - ").arg(total, 0, 'g', 6).arg(largest, 0, 'g', 6);
        if (errors == 0)
            line += QStringLiteral("Test [%1] Succeeded!").arg(testName);
        else
            line += QStringLiteral("mse*1M: %1 - Test [%2] Failed! nbError = %3")
                        .arg(largest * 1000000.0f, 0, 'g', 6)
                        .arg(testName)
                        .arg(errors);
        testFailed = errors >= 1;
        qInfo("%s", qUtf8Printable(line));
        logMessage(line, false);
        return;
    }
    logMessage(QStringLiteral("%1 does not exists. Will create a reference file!").arg(referencePath), false);
    if (looperView)
        looperView->typedText = typedText;
    // Reached when a reference is asked for or none exists yet. Nothing is compared, so testFailed
    // keeps the false it got from the name check.
    saveSong(referencePath, true, false, false);
}
