#include "onboarding/versioncheck.h"

#include "mainwindow/windowtarno2.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

constexpr qsizetype shortestAnswer = 5;
constexpr qsizetype longestAnswer = 10;

VersionCheckResult resultOfAnswer(const QByteArray& body)
{
    const bool wellFormed = body.size() >= shortestAnswer && body.size() <= longestAnswer;
    return {wellFormed, body, wellFormed ? 0 : -2};
}

// What a request has read so far, and why it stopped before its end.
struct VersionAnswer {
    QByteArray body;
    bool cutOff = false;  // the server sent more than versionAnswerReadLimit
    bool overdue = false; // the deadline passed first
};

// Adds what arrived to the answer, up to the limit; true when the answer went past it.
bool takeWithinLimit(QNetworkReply* reply, VersionAnswer& answer)
{
    answer.body += reply->read(versionAnswerReadLimit + 1 - answer.body.size());
    if (answer.body.size() <= versionAnswerReadLimit)
        return false;
    answer.body.truncate(versionAnswerReadLimit);
    answer.cutOff = true;
    return true;
}

VersionCheckResult resultOfReply(const QNetworkReply* reply, const VersionAnswer& answer)
{
    if (answer.cutOff)
        return {false, answer.body, -2};
    if (answer.overdue || reply->error() != QNetworkReply::NoError)
        return {false, QByteArray(), -1};
    return resultOfAnswer(answer.body);
}

} // namespace

QString versionCheckEndpoint()
{
    return qEnvironmentVariable("CADENZIO_VERSION_ENDPOINT", QStringLiteral(CADENZIO_VERSION_ENDPOINT));
}

QString versionCheckAddress(const QString& endpoint, int randomNumber, const VersionCheckQuery& query)
{
    const auto text = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    return endpoint + QStringLiteral("?rand=%1").arg(randomNumber) + QStringLiteral("&userVersion=")
           + text(query.userVersion) + QStringLiteral("&nbChainFiles=%1").arg(query.nbChainFiles)
           + QStringLiteral("&nbSongs=%1").arg(query.nbSongs)
           + QStringLiteral("&maxNbOfTracks=%1").arg(query.maxNbOfTracks)
           + QStringLiteral("&maxNbOfLoops=%1").arg(query.maxNbOfLoops)
           + QStringLiteral("&nbOfPlugins=%1").arg(query.nbOfPlugins)
           + QStringLiteral("&nbOfScripts=%1").arg(query.nbOfScripts)
           + QStringLiteral("&nbOfInterfaces=%1").arg(query.nbOfInterfaces)
           + QStringLiteral("&nbOfExecutions=%1").arg(query.nbOfExecutions)
           + QStringLiteral("&nbOfInterfaceExecutions=%1").arg(query.nbOfInterfaceExecutions)
           + QStringLiteral("&checkForNewerVersionAtStartup=%1").arg(query.checkForNewerVersionAtStartup ? 1 : 0)
           + QStringLiteral("&firstVersion=") + text(query.firstVersion) + QStringLiteral("&lastVersion=")
           + text(query.lastVersion);
}

VersionCheckQuery versionCheckQueryOf(const WindowTarno2& window, const QString& runningVersion)
{
    VersionCheckQuery query;
    query.userVersion = runningVersion;
    query.checkForNewerVersionAtStartup = window.checkForNewerVersionAtStartup;
    // The usage counters go out only when the user has turned the check on.
    if (!window.checkForNewerVersionAtStartup)
        return query;
    query.nbChainFiles = window.nbChainFiles;
    query.nbSongs = window.nbSongs;
    query.maxNbOfTracks = window.maxNbOfTracks;
    query.maxNbOfLoops = window.maxNbOfLoops;
    query.nbOfPlugins = window.countPluginPaths();
    query.nbOfScripts = window.nbOfScripts;
    query.nbOfInterfaces = window.nbOfInterfaces;
    query.nbOfExecutions = window.nbOfExecutions;
    query.nbOfInterfaceExecutions = window.nbOfInterfaceExecutions;
    query.firstVersion = window.firstVersion;
    query.lastVersion = window.confFileVersion;
    return query;
}

void checkForNewerVersion(const QByteArray& latestVersion, const VersionCheckQuery& query, QObject* context,
                          const std::function<void(const VersionCheckResult&)>& done, int timeoutMs,
                          int deadlineMs)
{
    if (!latestVersion.isEmpty()) {
        done({true, latestVersion, 0});
        return;
    }
    const QString endpoint = versionCheckEndpoint();
    if (endpoint.isEmpty()) {
        done({false, QByteArray(), versionCheckWithoutAddress});
        return;
    }
    // A generator of its own: the program's shared ones keep their seeds and sequences.
    const int randomNumber = int(QRandomGenerator::securelySeeded().bounded(32768));
    // Certificate errors are left as they are: such an answer fails like no answer.
    QNetworkRequest request(QUrl(versionCheckAddress(endpoint, randomNumber, query), QUrl::StrictMode));
    request.setTransferTimeout(timeoutMs);
    auto* network = new QNetworkAccessManager(context);
    QNetworkReply* reply = network->get(request);
    // The answer is taken as it arrives: the reply holds no more than the limit meanwhile.
    reply->setReadBufferSize(versionAnswerReadLimit + 1);
    auto answer = std::make_shared<VersionAnswer>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, answer] {
        if (!answer->cutOff && takeWithinLimit(reply, *answer))
            reply->abort();
    });
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, answer] {
        answer->overdue = true;
        reply->abort();
    });
    deadline->start(deadlineMs);
    QObject::connect(reply, &QNetworkReply::finished, context, [network, reply, deadline, answer, done] {
        deadline->stop();
        if (!answer->cutOff && !answer->overdue)
            takeWithinLimit(reply, *answer);
        const VersionCheckResult result = resultOfReply(reply, *answer);
        network->deleteLater();
        done(result);
    });
}
