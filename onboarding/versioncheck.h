#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;
class WindowTarno2;

// What the version request tells the vendor: the running version and usage counters.
struct VersionCheckQuery {
    QString userVersion;
    int nbChainFiles = 0;
    int nbSongs = 0;
    int maxNbOfTracks = 0;
    int maxNbOfLoops = 0;
    int nbOfPlugins = 0;
    int nbOfScripts = 0;
    int nbOfInterfaces = 0;
    int nbOfExecutions = 0;
    int nbOfInterfaceExecutions = 0;
    bool checkForNewerVersionAtStartup = true;
    QString firstVersion;
    QString lastVersion;
};

// The most of an answer that is read: a version takes ten bytes, the start of an error page
// a few hundred. A server that sends more has its answer cut off there, so that a flood
// cannot grow the program.
inline constexpr qsizetype versionAnswerReadLimit = 4096;
// How long a check may take as a whole, connecting, the answer's headers and its body
// included, however slowly its answer trickles in (the transfer time-out only notices a
// pause). The exchange goes through httpGet (platform/httpget.h), which reads within caps.
inline constexpr int versionCheckDeadlineMs = 15000;

// The error of a check that asked nobody: no version endpoint is configured.
inline constexpr int versionCheckWithoutAddress = -3;

// The answer: the latest version text (the body as received, also when its length is
// wrong, at most versionAnswerReadLimit bytes of it) and the error code: 0, -1 no answer,
// -2 not 5 to 10 bytes long, versionCheckWithoutAddress no endpoint to ask.
struct VersionCheckResult {
    bool ok = false;
    QByteArray latestVersion;
    int errorCode = 0;
};

// The vendor's version endpoint ("https://host/version"): the build's deployment setting,
// or the environment's CADENZIO_VERSION_ENDPOINT when set. Empty switches the check off.
QString versionCheckEndpoint();

// The request address: the endpoint, then "?rand=", "&userVersion=" ... "&lastVersion="
// each followed by its value (numbers in decimal, the flag as 1 or 0, texts
// percent-encoded as UTF-8).
QString versionCheckAddress(const QString& endpoint, int randomNumber, const VersionCheckQuery& query);

// The query of the main window's counters and settings for the running version. With the
// start-up check off the counters and the first and last versions stay 0 and empty: the
// user has not agreed to send them.
VersionCheckQuery versionCheckQueryOf(const WindowTarno2& window, const QString& runningVersion);

// Asks for the latest released version without blocking the caller: done runs later on
// the context's thread (never after the context is gone). A latest version already known
// answers at once without a request. Without an endpoint the error is
// versionCheckWithoutAddress; when nothing arrives for timeoutMs, when the answer is not
// complete within deadlineMs, or when its status line or headers go past httpGet's cap, it
// is -1. An answer longer than versionAnswerReadLimit is cut off there (error -2). A
// certificate the system does not trust is no answer. GUI thread.
void checkForNewerVersion(const QByteArray& latestVersion, const VersionCheckQuery& query, QObject* context,
                          const std::function<void(const VersionCheckResult&)>& done, int timeoutMs = 5000,
                          int deadlineMs = versionCheckDeadlineMs);
