#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>

class QObject;

// One HTTP or HTTPS GET of a small answer (the version check's), bounded as a whole: one
// deadline for the exchange (connecting, TLS, the status line, the headers, redirects and
// the body), a pause limit, and caps on what is read. A server that sends an endless
// status line or header, endless header fields or an endless body is cut off at a cap and
// the connection closed; one that trickles is cut off at the deadline. The bytes are read
// as they arrive on the caller's thread, a socket buffer at a time, so the caller's event
// loop runs in between, and nothing of the exchange can keep a thread of its own busy.
// (Qt's network access manager reads a header byte by byte on its own thread for as long
// as bytes keep coming, past any deadline of the caller's.)

// What a GET may take.
struct HttpGetLimits {
    int deadlineMs = 15000;        // the whole exchange
    int pauseLimitMs = 5000;       // no byte, and no progress in connecting, for this long
    qsizetype bodyLimit = 4096;    // the most of a body that is kept
    qsizetype headerLimit = 16384; // an answer's status line, headers and chunk framing
    int redirectLimit = 5;         // answers 301, 302, 303, 307 and 308 followed
};

struct HttpGetResult {
    enum class Outcome {
        complete, // the whole body arrived (status tells whether the server was content)
        cutOff,   // the body went past bodyLimit: body holds its first bodyLimit bytes
        failed,   // no answer: no connection, a TLS failure (a certificate the system
                  // does not trust), a broken or too long status line or header, a
                  // body that ended early, too many redirects or one from HTTPS to HTTP
        overdue,  // the deadline or the pause limit came first
    };
    Outcome outcome = Outcome::failed;
    int status = 0; // the last answer's status code; 0 when none was read
    QByteArray body;
    // Which limit stopped the exchange ("its headers went past 16384 bytes", "it took
    // more than 15 s"); empty when none did.
    QString limitReached;
};

// Starts the GET; done runs once, later, on the context's thread, and never once the
// context is gone (the exchange goes with it). The caller's thread needs an event loop.
void httpGet(const QUrl& url, const HttpGetLimits& limits, QObject* context,
             std::function<void(const HttpGetResult&)> done);
