#include "onboarding/versioncheck.h"

#include "mainwindow/windowtarno2.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr qsizetype shortestAnswer = 5;
constexpr qsizetype longestAnswer = 10;

VersionCheckResult resultOfAnswer(const QByteArray& body)
{
    const bool wellFormed = body.size() >= shortestAnswer && body.size() <= longestAnswer;
    return {wellFormed, body, wellFormed ? 0 : -2};
}

} // namespace

QString versionCheckEndpoint()
{
    return qEnvironmentVariable("CADENZIO_VERSION_ENDPOINT", QStringLiteral(CADENZIO_VERSION_ENDPOINT));
}

QString versionCheckAddress(const QString& endpoint, int randomNumber, const VersionCheckQuery& query)
{
    return endpoint + QStringLiteral("?rand=%1").arg(randomNumber) + QStringLiteral("&userVersion=") + query.userVersion
           + QStringLiteral("&nbChainFiles=%1").arg(query.nbChainFiles)
           + QStringLiteral("&nbSongs=%1").arg(query.nbSongs)
           + QStringLiteral("&maxNbOfTracks=%1").arg(query.maxNbOfTracks)
           + QStringLiteral("&maxNbOfLoops=%1").arg(query.maxNbOfLoops)
           + QStringLiteral("&nbOfPlugins=%1").arg(query.nbOfPlugins)
           + QStringLiteral("&nbOfScripts=%1").arg(query.nbOfScripts)
           + QStringLiteral("&nbOfInterfaces=%1").arg(query.nbOfInterfaces)
           + QStringLiteral("&nbOfExecutions=%1").arg(query.nbOfExecutions)
           + QStringLiteral("&nbOfInterfaceExecutions=%1").arg(query.nbOfInterfaceExecutions)
           + QStringLiteral("&checkForNewerVersionAtStartup=%1").arg(query.checkForNewerVersionAtStartup ? 1 : 0)
           + QStringLiteral("&firstVersion=") + query.firstVersion + QStringLiteral("&lastVersion=")
           + query.lastVersion;
}

VersionCheckQuery versionCheckQueryOf(const WindowTarno2& window, const QString& runningVersion)
{
    VersionCheckQuery query;
    query.userVersion = runningVersion;
    query.nbChainFiles = window.nbChainFiles;
    query.nbSongs = window.nbSongs;
    query.maxNbOfTracks = window.maxNbOfTracks;
    query.maxNbOfLoops = window.maxNbOfLoops;
    query.nbOfPlugins = window.countPluginPaths();
    query.nbOfScripts = window.nbOfScripts;
    query.nbOfInterfaces = window.nbOfInterfaces;
    query.nbOfExecutions = window.nbOfExecutions;
    query.nbOfInterfaceExecutions = window.nbOfInterfaceExecutions;
    query.checkForNewerVersionAtStartup = window.checkForNewerVersionAtStartup;
    query.firstVersion = window.firstVersion;
    query.lastVersion = window.confFileVersion;
    return query;
}

void checkForNewerVersion(const QByteArray& latestVersion, const VersionCheckQuery& query, QObject* context,
                          const std::function<void(const VersionCheckResult&)>& done, int timeoutMs)
{
    if (!latestVersion.isEmpty()) {
        done({true, latestVersion, 0});
        return;
    }
    const QString endpoint = versionCheckEndpoint();
    if (endpoint.isEmpty()) {
        done({false, QByteArray(), -1});
        return;
    }
    // Its own generator: reseeding the shared one would upset the fixed seeds of offline renders.
    const int randomNumber = int(QRandomGenerator::global()->bounded(32768));
    QNetworkRequest request(QUrl(versionCheckAddress(endpoint, randomNumber, query), QUrl::TolerantMode));
    request.setTransferTimeout(timeoutMs);
    auto* network = new QNetworkAccessManager(context);
    QNetworkReply* reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, context, [network, reply, done] {
        const VersionCheckResult result = reply->error() == QNetworkReply::NoError ? resultOfAnswer(reply->readAll())
                                                                                   : VersionCheckResult{false, {}, -1};
        network->deleteLater();
        done(result);
    });
}
