/*
 * Fetches one URL over a plain or TLS socket and takes the HTTP answer apart as its bytes arrive.
 * httpGet creates an HttpGetExchange, which connects, sends the request and then adds what the
 * socket delivers to pending; takeNext consumes that step by step according to stage. A redirect
 * starts again with a new socket under the same deadline and redirect count. Whatever ends the
 * exchange goes through finish, which stops the timers and the socket and reports from the event
 * loop. All of it runs on one thread, so the state needs no locks.
 */
#include "platform/httpget.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr quint16 httpPort = 80;
constexpr quint16 httpsPort = 443;
// What the socket holds at most between two reads: the answer is taken a buffer at a time.
constexpr qint64 socketBufferBytes = 64 * 1024;

bool isRedirect(int status)
{
    // Other 3xx codes, such as 300 and 304, are handled as ordinary answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// One GET, with its redirects: a child of the caller's context, deleted when it ends.
class HttpGetExchange : public QObject {
public:
    // Being a child of the context, the exchange with its timers and socket is destroyed along
    // with it, and done is then not called.
    HttpGetExchange(const HttpGetLimits& limits, QObject* context, std::function<void(const HttpGetResult&)> done)
        : QObject(context)
        , limits(limits)
        , done(std::move(done))
    {
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this, [this] {
            // The member is named through this because the constructor's parameter of the same
            // name is a reference that may be gone when the timer fires.
            result.limitReached = QStringLiteral("it took more than %1 ms").arg(this->limits.deadlineMs);
            finish(HttpGetResult::Outcome::overdue);
        });
        pause.setSingleShot(true);
        connect(&pause, &QTimer::timeout, this, [this] {
            result.limitReached = QStringLiteral("nothing came for %1 ms").arg(this->limits.pauseLimitMs);
            finish(HttpGetResult::Outcome::overdue);
        });
    }

    void start(const QUrl& url)
    {
        // Started only here, not in connectTo, so redirects use up the same time instead of
        // getting a fresh deadline each.
        deadline.start(limits.deadlineMs);
        connectTo(url);
    }

private:
    // The framing stages consume whole lines and the three body stages consume counted bytes;
    // takeNext chooses between the two ways.
    enum class Stage { statusLine, headers, lengthBody, closeBody, chunkSize, chunkData, chunkEnd, trailers };

    void connectTo(const QUrl& url)
    {
        const bool secure = url.scheme() == QLatin1String("https");
        // Checked for redirect targets too. Since the answer is not yet reset, a redirect to an
        // unusable address fails with the redirect's own status still in the result.
        if ((!secure && url.scheme() != QLatin1String("http")) || url.host().isEmpty()
            || (secure && !QSslSocket::supportsSsl())) {
            finish(HttpGetResult::Outcome::failed);
            return;
        }
        target = url;
        resetAnswer();
        if (socket) {
            // Disconnected first, so that abort does not report the old connection's end to
            // onClosed. Deletion is deferred because a redirect gets here from within that
            // socket's own readyRead signal.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        socket = new QSslSocket(this);
        socket->setReadBufferSize(socketBufferBytes);
        connect(socket, &QSslSocket::readyRead, this, &HttpGetExchange::readAnswer);
        connect(socket, &QSslSocket::bytesWritten, this, [this] { pause.start(limits.pauseLimitMs); });
        connect(socket, &QSslSocket::disconnected, this, &HttpGetExchange::onClosed);
        connect(socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // With "Connection: close" the server's closing is a normal way for an answer to end,
            // so onClosed decides what it means.
            if (error == QAbstractSocket::RemoteHostClosedError)
                onClosed();
            else
                finish(HttpGetResult::Outcome::failed);
        });
        // Also covers the connecting and the TLS handshake, during which no bytes are read yet.
        pause.start(limits.pauseLimitMs);
        const quint16 port = quint16(url.port(secure ? httpsPort : httpPort));
        if (secure) {
            // The request waits for the finished handshake, so nothing of it is sent before the
            // server's certificate has been checked.
            connect(socket, &QSslSocket::encrypted, this, &HttpGetExchange::sendRequest);
            socket->connectToHostEncrypted(url.host(), port);
        } else {
            connect(socket, &QSslSocket::connected, this, &HttpGetExchange::sendRequest);
            socket->connectToHost(url.host(), port);
        }
    }

    void resetAnswer()
    {
        // Everything that belongs to one answer starts over here. The redirect count and the
        // deadline belong to the whole exchange and are left alone.
        stage = Stage::statusLine;
        pending.clear();
        framingBytes = 0;
        result.status = 0;
        result.body.clear();
        contentLength = -1;
        chunked = false;
        location.clear();
        chunkLeft = 0;
        receivedBody = 0;
    }

    void sendRequest()
    {
        pause.start(limits.pauseLimitMs);
        // Path and query are sent in encoded form, which keeps spaces and line breaks out of the
        // request line. A fragment is not sent.
        QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (target.hasQuery())
            path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
        // Only a port written in the URL is added, such as ":8080"; the default ports are left
        // out.
        if (target.port() >= 0)
            host += ':' + QByteArray::number(target.port());
        socket->write("GET " + path + " HTTP/1.1\r\nHost: " + host
                      + "\r\nUser-Agent: Cadenzio\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    }

    void readAnswer()
    {
        if (!socket)
            return;
        pause.start(limits.pauseLimitMs);
        pending += socket->readAll();
        // One read can hold many steps, for instance the status line, all headers and the start of
        // the body, so it goes on until a step needs more bytes or the exchange ends or moves to a
        // new connection.
        while (!finished && takeNext()) {
        }
    }

    // One step through what is pending; false when it needs more bytes or the exchange
    // ended.
    bool takeNext()
    {
        switch (stage) {
        case Stage::statusLine:
        case Stage::headers:
        case Stage::chunkSize:
        case Stage::chunkEnd:
        case Stage::trailers: {
            QByteArray line;
            return takeLine(line) && takeFramingLine(line);
        }
        case Stage::lengthBody:
            return takeBody(contentLength - receivedBody);
        case Stage::chunkData:
            return takeBody(chunkLeft);
        case Stage::closeBody:
            return takeBody(pending.size());
        }
        return false;
    }

    // A line of the answer's framing, without its line end; false, and the exchange fails
    // once the framing passes its cap, when no whole line is pending.
    bool takeLine(QByteArray& line)
    {
        const qsizetype end = pending.indexOf('\n');
        // An unfinished line counts with all its pending bytes, so an endless line cannot grow
        // past the cap: with 16000 bytes used and 500 pending without a line end, 16500 exceeds
        // 16384 and the exchange fails.
        const qsizetype used = end < 0 ? pending.size() : end + 1;
        if (framingBytes + used > limits.headerLimit) {
            result.limitReached =
                QStringLiteral("its status line and headers went past %1 bytes").arg(limits.headerLimit);
            finish(HttpGetResult::Outcome::failed);
            return false;
        }
        if (end < 0)
            return false;
        framingBytes += used;
        line = pending.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        pending.remove(0, used);
        return true;
    }

    bool takeFramingLine(const QByteArray& line)
    {
        switch (stage) {
        case Stage::statusLine:
            return takeStatusLine(line);
        case Stage::headers:
            return line.isEmpty() ? endOfHeaders() : takeHeader(line);
        case Stage::chunkSize:
            return takeChunkSize(line);
        case Stage::chunkEnd:
            stage = Stage::chunkSize;
            return true;
        default: // trailers, up to the empty line
            if (line.isEmpty())
                finish(HttpGetResult::Outcome::complete);
            return !finished;
        }
    }

    bool takeStatusLine(const QByteArray& line)
    {
        const QList<QByteArray> words = line.split(' ');
        bool ok = false;
        // "HTTP/1.1 204 No Content" gives 204; the reason phrase is not looked at. Without a
        // number in second place ok stays false and the exchange fails.
        result.status = words.size() >= 2 && line.startsWith("HTTP/") ? words[1].toInt(&ok) : 0;
        if (!ok) {
            finish(HttpGetResult::Outcome::failed);
            return false;
        }
        stage = Stage::headers;
        return true;
    }

    bool takeHeader(const QByteArray& line)
    {
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is no header field.
        if (colon <= 0) {
            finish(HttpGetResult::Outcome::failed);
            return false;
        }
        // Field names are compared in lower case because HTTP does not distinguish case in them.
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0) {
                finish(HttpGetResult::Outcome::failed);
                return false;
            }
        } else if (name == "transfer-encoding") {
            chunked = value.toLower().contains("chunked");
        } else if (name == "location") {
            location = value;
        }
        return true;
    }

    bool endOfHeaders()
    {
        // framingBytes is not reset here, so a server that keeps sending interim answers still
        // runs into the header limit.
        if (result.status >= 100 && result.status < 200) {
            // An interim answer; the real one follows.
            stage = Stage::statusLine;
            return true;
        }
        // A redirect status without a Location has nowhere to lead and is read like any other
        // answer.
        if (isRedirect(result.status) && !location.isEmpty())
            return followRedirect();
        // Ended now because no body byte will follow; waiting in a body stage would hold the
        // result back until the server closes or a timer fires.
        if (hasNoBody(result.status) || contentLength == 0) {
            finish(HttpGetResult::Outcome::complete);
            return false;
        }
        framingBytes = 0;
        // Chunked framing wins over a Content-Length. With neither, the body runs until the server
        // closes the connection.
        stage = chunked ? Stage::chunkSize : contentLength > 0 ? Stage::lengthBody : Stage::closeBody;
        return true;
    }

    bool followRedirect()
    {
        // Location may be relative: "c" on a page at /a/b leads to /a/c.
        const QUrl next = target.resolved(QUrl::fromEncoded(location));
        const bool downgrade = target.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        if (redirectsFollowed >= limits.redirectLimit)
            result.limitReached = QStringLiteral("it redirected more than %1 times").arg(limits.redirectLimit);
        // With a limit of 5, the counter lets five redirects through and the sixth fails. A step
        // from HTTPS down to HTTP fails whatever the count and leaves limitReached empty.
        if (redirectsFollowed++ >= limits.redirectLimit || downgrade) {
            finish(HttpGetResult::Outcome::failed);
            return false;
        }
        connectTo(next);
        // False although nothing failed: connectTo has emptied pending and replaced the socket, so
        // the parsing loop for the old answer must stop.
        return false;
    }

    bool takeChunkSize(const QByteArray& line)
    {
        bool ok = false;
        chunkLeft = line.left(line.indexOf(';')).trimmed().toLongLong(&ok, 16);
        if (!ok || chunkLeft < 0) {
            finish(HttpGetResult::Outcome::failed);
            return false;
        }
        stage = chunkLeft == 0 ? Stage::trailers : Stage::chunkData;
        return true;
    }

    // Takes up to wanted bytes of the body; past the body limit the exchange ends cut off.
    bool takeBody(qint64 wanted)
    {
        // The body may come in pieces: with a length of 10 and 6 bytes pending, 6 are taken now,
        // and the next call asks for the other 4.
        const qsizetype count = qsizetype(std::min<qint64>(wanted, pending.size()));
        if (count == 0)
            return false;
        result.body += pending.left(count);
        pending.remove(0, count);
        receivedBody += count;
        // Checked before completion, so a body of exactly 4096 bytes is complete under a limit of
        // 4096, while one of 4097 is cut off even if all of it arrived.
        if (result.body.size() > limits.bodyLimit) {
            result.limitReached = QStringLiteral("its answer went past %1 bytes").arg(limits.bodyLimit);
            result.body.truncate(limits.bodyLimit);
            finish(HttpGetResult::Outcome::cutOff);
            return false;
        }
        if (stage == Stage::chunkData) {
            chunkLeft -= count;
            if (chunkLeft == 0)
                stage = Stage::chunkEnd;
        } else if (stage == Stage::lengthBody && receivedBody == contentLength) {
            finish(HttpGetResult::Outcome::complete);
            return false;
        }
        return true;
    }

    // The server closed: what was pending still counts; a body that runs to the close
    // ends there, any other answer ended early.
    void onClosed()
    {
        if (finished)
            return;
        readAnswer();
        if (!finished)
            finish(stage == Stage::closeBody ? HttpGetResult::Outcome::complete : HttpGetResult::Outcome::failed);
    }

    void finish(HttpGetResult::Outcome outcome)
    {
        // Several signals and timers can end the same exchange; the first outcome stands and done
        // is scheduled once.
        if (std::exchange(finished, true))
            return;
        deadline.stop();
        pause.stop();
        if (socket) {
            // Without this, abort would signal the closing back into onClosed.
            socket->disconnect(this);
            socket->abort();
        }
        result.outcome = outcome;
        // Told from the event loop: the socket's signal that led here has returned by then.
        QTimer::singleShot(0, this, [this] {
            done(result);
            deleteLater();
        });
    }

    HttpGetLimits limits;
    std::function<void(const HttpGetResult&)> done;
    QTimer deadline;
    QTimer pause;
    // Clears itself when the socket is deleted, so the null checks hold.
    QPointer<QSslSocket> socket;
    QUrl target;
    Stage stage = Stage::statusLine;
    QByteArray pending;
    qsizetype framingBytes = 0;
    qint64 contentLength = -1;
    qint64 receivedBody = 0;
    qint64 chunkLeft = 0;
    bool chunked = false;
    QByteArray location;
    int redirectsFollowed = 0;
    bool finished = false;
    HttpGetResult result;
};

} // namespace

void httpGet(const QUrl& url, const HttpGetLimits& limits, QObject* context,
             std::function<void(const HttpGetResult&)> done)
{
    auto* exchange = new HttpGetExchange(limits, context, std::move(done));
    // Even a URL refused at once is reported from the event loop, so done does not run before
    // httpGet returns.
    exchange->start(url);
}
