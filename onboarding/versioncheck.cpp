/*
 * Asks the version endpoint for the latest version text and reports the outcome through one
 * callback. The caller gathers the values with versionCheckQueryOf; checkForNewerVersion has
 * versionCheckAddress write them into the request, sends it through httpGet and lets the result
 * helpers turn the exchange into an error code. A version already known or an empty endpoint skips
 * the request.
 */
#include "onboarding/versioncheck.h"

#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"
#include "platform/httpget.h"

#include <QRandomGenerator>
#include <QUrl>

namespace {

constexpr qsizetype shortestAnswer = 5;
constexpr qsizetype longestAnswer = 10;

VersionCheckResult resultOfAnswer(const QByteArray& body)
{
    // Length in bytes is the whole test, both ends included: "1.2.3" has 5 bytes and gives error
    // 0, "1.10" has 4 and gives -2.
    const bool wellFormed = body.size() >= shortestAnswer && body.size() <= longestAnswer;
    return {wellFormed, body, wellFormed ? 0 : -2};
}

VersionCheckResult resultOfExchange(const HttpGetResult& exchange)
{
    using Outcome = HttpGetResult::Outcome;
    // Tested before the status, so an answer that was cut off gives -2 whatever its status was,
    // and keeps the bytes read so far.
    if (exchange.outcome == Outcome::cutOff)
        return {false, exchange.body, -2};
    const bool answered = exchange.outcome == Outcome::complete && exchange.status >= 200 && exchange.status < 300;
    // An error status such as 404 counts as no answer and its body is dropped, so a short error
    // text cannot pass for a version.
    return answered ? resultOfAnswer(exchange.body) : VersionCheckResult{false, QByteArray(), -1};
}

} // namespace

QString versionCheckEndpoint()
{
    // The build's setting applies when the variable is not set at all.
    return qEnvironmentVariable("CADENZIO_VERSION_ENDPOINT", QStringLiteral(CADENZIO_VERSION_ENDPOINT));
}

QString versionCheckAddress(const QString& endpoint, int randomNumber, const VersionCheckQuery& query)
{
    // Percent-encoding leaves plain ASCII, so fromLatin1 loses nothing. An "&" inside a version
    // becomes "%26" and cannot begin another parameter.
    const auto text = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // Each number fills the %1 of its own literal before the parts are joined; a single arg chain
    // over the whole address could take the "%26" of an encoded text for a place marker. The
    // endpoint must not carry a query already, since the "?" is added here.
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
    // Must come before the early return: the field starts out true, so a check that is switched
    // off would otherwise be reported as on.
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
                          const std::function<void(const VersionCheckResult&)>& done, int timeoutMs, int deadlineMs)
{
    // Here and for an empty endpoint, done runs before this function returns, so whatever it uses
    // must be ready before the call.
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
    HttpGetLimits limits;
    limits.deadlineMs = deadlineMs;
    limits.pauseLimitMs = timeoutMs;
    limits.bodyLimit = versionAnswerReadLimit;
    // Certificate errors are left as they are: such an answer fails like no answer.
    const QUrl address(versionCheckAddress(endpoint, randomNumber, query), QUrl::StrictMode);
    // The callback copies done because the caller's reference may be gone when the exchange ends.
    // For the log it keeps the host alone, which leaves the query's values out of the message.
    httpGet(address, limits, context, [done, host = address.host()](const HttpGetResult& exchange) {
        if (!exchange.limitReached.isEmpty())
            logMessage(QStringLiteral("The version check was stopped: the answer of %1 did not come within its "
                                      "limits (%2)")
                           .arg(host, exchange.limitReached));
        done(resultOfExchange(exchange));
    });
}
