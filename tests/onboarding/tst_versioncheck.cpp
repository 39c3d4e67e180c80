#include "app/programversion.h"
#include "onboarding/dialogcheckversion.h"
#include "onboarding/versioncheck.h"
#include "platform/desktopservices.h"

#include "testmain.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QUrl>

#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdlib>

#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace {

QByteArray endpointOf(const QTcpServer& server)
{
    return QByteArray("http://127.0.0.1:") + QByteArray::number(server.serverPort()) + "/version";
}

// A vendor endpoint on this machine: answers every request with the status and body
// given, or not at all.
class VersionServer : public QTcpServer {
public:
    QByteArray request;
    QByteArray status = "200 OK";
    QByteArray body;
    bool answers = true;

    VersionServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                request += socket->readAll();
                if (!answers || !request.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
    }
    QByteArray endpoint() const { return endpointOf(*this); }
};

// A vendor endpoint on this machine that answers without end: once the request is in,
// the header, then what pace(socket) goes on sending. It notes the client closing the
// connection.
class EndlessServer : public QTcpServer {
public:
    bool closedByClient = false;
    qint64 sent = 0;

    explicit EndlessServer(QByteArray answerHeader)
        : header(std::move(answerHeader))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::disconnected, this, [this] { closedByClient = true; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                request += socket->readAll();
                if (started || !request.contains("\r\n\r\n"))
                    return;
                started = true;
                socket->write(header);
                pace(socket);
            });
        });
    }
    QByteArray endpoint() const { return endpointOf(*this); }

protected:
    virtual void pace(QTcpSocket* socket) = 0;

private:
    QByteArray header;
    QByteArray request;
    bool started = false;
};

// Floods: a chunk after another as fast as the client takes them (by default 64 KiB of
// digits after a whole header), up to a total (then it stays silent with the connection
// open), or for as long as the client listens.
class FloodingServer : public EndlessServer {
public:
    static constexpr qint64 floodBytes = 16 << 20;
    static constexpr qint64 withoutEnd = std::numeric_limits<qint64>::max();

    explicit FloodingServer(
        QByteArray header = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
        std::function<QByteArray()> nextChunk = [] { return QByteArray(64 << 10, '9'); }, qint64 total = floodBytes)
        : EndlessServer(std::move(header))
        , nextChunk(std::move(nextChunk))
        , total(total)
    {
    }

protected:
    void pace(QTcpSocket* socket) override
    {
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { writeChunk(socket); });
        writeChunk(socket);
    }

private:
    void writeChunk(QTcpSocket* socket)
    {
        if (closedByClient || sent >= total || socket->bytesToWrite() > 0)
            return;
        sent += socket->write(nextChunk());
    }

    std::function<QByteArray()> nextChunk;
    qint64 total;
};

// A header that never ends: one endless line, or header fields without end.
std::unique_ptr<FloodingServer> headerFloodingServer(bool oneEndlessLine)
{
    if (oneEndlessLine)
        return std::make_unique<FloodingServer>(
            "HTTP/1.1 200 OK\r\nX-Filler: ", [] { return QByteArray(64 << 10, 'a'); }, FloodingServer::withoutEnd);
    return std::make_unique<FloodingServer>(
        "HTTP/1.1 200 OK\r\n",
        [fields = qint64(0)]() mutable {
            QByteArray chunk;
            while (chunk.size() < (64 << 10))
                chunk += "X-Field-" + QByteArray::number(fields++) + ": a\r\n";
            return chunk;
        },
        FloodingServer::withoutEnd);
}

// Trickles a piece every 20 ms (by default a byte of an answer announced a megabyte long),
// for as long as the client listens: the transfer time-out never sees a pause.
class TricklingServer : public EndlessServer {
public:
    explicit TricklingServer(QByteArray header = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n",
                             QByteArray piece = "3")
        : EndlessServer(std::move(header))
        , piece(std::move(piece))
    {
    }

protected:
    void pace(QTcpSocket* socket) override
    {
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] { sent += socket->write(piece); });
        timer->start(20);
    }

private:
    QByteArray piece;
};

struct Answer {
    bool done = false;
    VersionCheckResult result;
};

void ask(const QByteArray& latest, Answer& answer, QObject* context, int timeoutMs = 5000,
         int deadlineMs = versionCheckDeadlineMs)
{
    checkForNewerVersion(
        latest, VersionCheckQuery(), context,
        [&answer](const VersionCheckResult& result) {
            answer.done = true;
            answer.result = result;
        },
        timeoutMs, deadlineMs);
}

QString labelText(const DialogCheckVersion& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(name)->text();
}

} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv("CADENZIO_VERSION_ENDPOINT", ""); }

    void theAddress()
    {
        VersionCheckQuery query;
        query.userVersion = "3.10.2";
        query.nbChainFiles = 3;
        query.nbSongs = -1;
        query.maxNbOfTracks = 8;
        query.maxNbOfLoops = 40;
        query.nbOfPlugins = 12;
        query.nbOfScripts = 5;
        query.nbOfInterfaces = 2;
        query.nbOfExecutions = 77;
        query.nbOfInterfaceExecutions = 9;
        query.checkForNewerVersionAtStartup = false;
        query.firstVersion = "3.1.0";
        QCOMPARE(versionCheckAddress("https://example.invalid/version", 1234, query),
                 QString("https://example.invalid/version?rand=1234&userVersion=3.10.2&nbChainFiles=3&nbSongs=-1"
                         "&maxNbOfTracks=8&maxNbOfLoops=40&nbOfPlugins=12&nbOfScripts=5&nbOfInterfaces=2"
                         "&nbOfExecutions=77&nbOfInterfaceExecutions=9&checkForNewerVersionAtStartup=0"
                         "&firstVersion=3.1.0&lastVersion="));
    }

    // Texts are percent-encoded, so that no version text can add or change a key.
    void textsArePercentEncoded()
    {
        VersionCheckQuery query;
        query.userVersion = "3.10.2 beta&nbSongs=9";
        query.firstVersion = "é";
        query.lastVersion = "a/b?c#d";
        QCOMPARE(versionCheckAddress("https://example.invalid/version", 7, query),
                 QString("https://example.invalid/version?rand=7&userVersion=3.10.2%20beta%26nbSongs%3D9"
                         "&nbChainFiles=0&nbSongs=0&maxNbOfTracks=0&maxNbOfLoops=0&nbOfPlugins=0&nbOfScripts=0"
                         "&nbOfInterfaces=0&nbOfExecutions=0&nbOfInterfaceExecutions=0"
                         "&checkForNewerVersionAtStartup=1&firstVersion=%C3%A9&lastVersion=a%2Fb%3Fc%23d"));
    }

    // The request's random number comes from a generator of its own: the program's
    // shared C generator keeps its sequence.
    void theProgramsRandomSequenceIsLeftAlone()
    {
        VersionServer server;
        server.body = "3.11.0";
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        std::srand(7);
        const int first = std::rand();
        const int second = std::rand();
        std::srand(7);
        QCOMPARE(std::rand(), first);
        Answer answer;
        ask(QByteArray(), answer, this);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QCOMPARE(std::rand(), second);
    }

    void aKnownAnswerAsksNothing()
    {
        VersionServer server;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask("3.11.0", answer, this);
        QVERIFY(answer.done);
        QVERIFY(answer.result.ok);
        QCOMPARE(answer.result.latestVersion, QByteArray("3.11.0"));
        QCOMPARE(answer.result.errorCode, 0);
        QTest::qWait(100);
        QVERIFY(server.request.isEmpty());
    }

    // Without an endpoint nobody is asked, and the dialog says that no address is set
    // rather than blaming the connection.
    void withoutAnEndpointThereIsNoAnswer()
    {
        Answer answer;
        ask(QByteArray(), answer, this);
        QVERIFY(answer.done);
        QVERIFY(!answer.result.ok);
        QCOMPARE(answer.result.errorCode, versionCheckWithoutAddress);
        DialogCheckVersion dialog;
        QCOMPARE(labelText(dialog, "labelMessage2"), QString("No address is configured for the version check."));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QByteArray>("latest");
        QTest::newRow("5 bytes") << QByteArray("200 OK") << QByteArray("3.9.1") << true << 0 << QByteArray("3.9.1");
        QTest::newRow("10 bytes") << QByteArray("200 OK") << QByteArray("3.10.2b12") + " " << true << 0
                                  << QByteArray("3.10.2b12 ");
        QTest::newRow("4 bytes") << QByteArray("200 OK") << QByteArray("3.10") << false << -2 << QByteArray("3.10");
        QTest::newRow("11 bytes") << QByteArray("200 OK") << QByteArray("3.10.20b123") << false << -2
                                  << QByteArray("3.10.20b123");
        QTest::newRow("a line break counts")
            << QByteArray("200 OK") << QByteArray("3.11.0\n") << true << 0 << QByteArray("3.11.0\n");
        QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray("3.11.0") << false << -1
                                      << QByteArray();
    }
    void answers()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, errorCode);
        QFETCH(QByteArray, latest);
        VersionServer server;
        server.status = status;
        server.body = body;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this);
        QVERIFY(!answer.done);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QCOMPARE(answer.result.ok, ok);
        QCOMPARE(answer.result.errorCode, errorCode);
        QCOMPARE(answer.result.latestVersion, latest);
        QVERIFY(server.request.startsWith("GET /version?rand="));
        // The fourteen keys, in order.
        const QByteArray line = server.request.left(server.request.indexOf("\r\n"));
        QStringList keys;
        for (const QString& pair : QString::fromLatin1(line.mid(line.indexOf('?') + 1)).section(' ', 0, 0).split('&'))
            keys.append(pair.section('=', 0, 0));
        QCOMPARE(keys, (QStringList{"rand", "userVersion", "nbChainFiles", "nbSongs", "maxNbOfTracks", "maxNbOfLoops",
                                    "nbOfPlugins", "nbOfScripts", "nbOfInterfaces", "nbOfExecutions",
                                    "nbOfInterfaceExecutions", "checkForNewerVersionAtStartup", "firstVersion",
                                    "lastVersion"}));
    }

    void noAnswerInTimeIsAFailure()
    {
        VersionServer server;
        server.answers = false;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this, 300);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, 5000);
        QCOMPARE(answer.result.errorCode, -1);
    }

    // A server that floods the program reads only the limit: the check stops the transfer
    // and keeps the start of the answer, which is no version.
    void aFloodIsCutOffAtTheLimit()
    {
        FloodingServer server;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QCOMPARE(answer.result.errorCode, -2);
        QCOMPARE(answer.result.latestVersion, QByteArray(versionAnswerReadLimit, '9'));
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient, slowMachineTimeoutMs);
        QVERIFY2(server.sent < FloodingServer::floodBytes, qPrintable(QString::number(server.sent)));
    }

    // A server that sends a byte now and then never lets the transfer time-out fire: the
    // check gives up at its deadline (short here) and closes the connection.
    void aTrickleEndsAtTheDeadline()
    {
        TricklingServer server;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this, 5000, 300);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QVERIFY(server.sent > 0);
        QCOMPARE(answer.result.ok, false);
        QCOMPARE(answer.result.errorCode, -1);
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient, slowMachineTimeoutMs);
    }

    // A server whose header never ends (one endless line, or fields without end) is cut
    // off at the cap of a header, long before the deadline: the check fails, the
    // connection closes, and the program read a small part of what was sent.
    void anEndlessHeaderIsCutOff_data()
    {
        QTest::addColumn<bool>("oneEndlessLine");
        QTest::newRow("an endless header line") << true;
        QTest::newRow("endless header fields") << false;
    }
    void anEndlessHeaderIsCutOff()
    {
        QFETCH(bool, oneEndlessLine);
        const std::unique_ptr<FloodingServer> flooding = headerFloodingServer(oneEndlessLine);
        FloodingServer& server = *flooding;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        QElapsedTimer elapsed;
        elapsed.start();
        ask(QByteArray(), answer, this);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QVERIFY2(elapsed.elapsed() < versionCheckDeadlineMs, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(answer.result.ok, false);
        QCOMPARE(answer.result.errorCode, -1);
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient, slowMachineTimeoutMs);
        // What the socket buffers of both ends hold, not what a flood sends in a while.
        QVERIFY2(server.sent < (16 << 20), qPrintable(QString::number(server.sent)));
    }

    // Whatever the server does, the check ends at its deadline: here a server that keeps
    // sending header fields slowly, each well within the header's cap.
    void aTrickledHeaderEndsAtTheDeadline()
    {
        TricklingServer server("HTTP/1.1 200 OK\r\n", "X: a\r\n");
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this, 5000, 300);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QCOMPARE(answer.result.errorCode, -1);
        QTRY_VERIFY_WITH_TIMEOUT(server.closedByClient, slowMachineTimeoutMs);
    }

    // A ten-megabyte line is read up to the limit; the dialog shows its start on one short
    // line and keeps its width.
    void aHugeLineIsShortened()
    {
        VersionServer server;
        server.body = QByteArray(10'000'000, '7');
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        ask(QByteArray(), answer, this);
        QTRY_VERIFY_WITH_TIMEOUT(answer.done, slowMachineTimeoutMs);
        QCOMPARE(answer.result.errorCode, -2);
        QCOMPARE(answer.result.latestVersion, server.body.left(versionAnswerReadLimit));

        DialogCheckVersion dialog;
        QTRY_COMPARE_WITH_TIMEOUT(labelText(dialog, "labelMessage1"),
                                  QString("Could not get latest version from web : wrong format!"),
                                  slowMachineTimeoutMs);
        QCOMPARE(labelText(dialog, "labelAvailableVersion"), QString(39, '7') + QChar(0x2026));
        QVERIFY2(dialog.sizeHint().width() < 1000, qPrintable(QString::number(dialog.sizeHint().width())));
    }

    // Line breaks and runs of blanks in an answer show as single blanks on one line.
    void theDialogShowsTheAnswerOnOneLine()
    {
        DialogCheckVersion dialog(nullptr, "<html>\n  <body>error</body>\n</html>");
        QCOMPARE(labelText(dialog, "labelAvailableVersion"), QString("<html> <body>error</body> </html>"));
    }

    void noAnswerAfterItsContextIsGone()
    {
        VersionServer server;
        server.body = "3.11.0";
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        Answer answer;
        auto* context = new QObject;
        ask(QByteArray(), answer, context);
        delete context;
        QTest::qWait(300);
        QVERIFY(!answer.done);
    }

    // The dialog asks when it is given no answer, and explains a failure.
    void theDialogExplainsAFailure_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no answer") << QByteArray("404 Not Found") << QByteArray("3.11.0")
                                   << "Could not get latest version from web : "
                                   << "No internet connexion or server problems! Please try again later!"
                                   << "";
        QTest::newRow("wrong format") << QByteArray("200 OK") << QByteArray("<html>an error page</html>")
                                      << "Could not get latest version from web : wrong format!"
                                      << ""
                                      << "<html>an error page</html>";
        QTest::newRow("newer") << QByteArray("200 OK") << QByteArray("99.0.0") << "There is a newer version available!"
                               << ""
                               << "99.0.0";
    }
    void theDialogExplainsAFailure()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, shown);
        VersionServer server;
        server.status = status;
        server.body = body;
        qputenv("CADENZIO_VERSION_ENDPOINT", server.endpoint());
        DialogCheckVersion dialog;
        QTRY_COMPARE_WITH_TIMEOUT(labelText(dialog, "labelMessage1"), first, slowMachineTimeoutMs);
        QCOMPARE(labelText(dialog, "labelMessage2"), second);
        QCOMPARE(labelText(dialog, "labelAvailableVersion"), shown);
        // The server's bytes are never read as rich text.
        QCOMPARE(dialog.findChild<QLabel*>("labelAvailableVersion")->textFormat(), Qt::PlainText);
    }

    void theDownloadPageOpensThroughTheDesktop()
    {
        static QStringList opened;
        webPageOpener = [](const QUrl& address) {
            opened.append(address.toString());
            return true;
        };
        DialogCheckVersion dialog(nullptr, "3.11.0");
        dialog.findChild<QPushButton*>("pushButtonShowDownloadPage")->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY2(QRegularExpression("^https://.*/download/\\?x=[0-9a-fA-F]{2}$").match(opened.first()).hasMatch(),
                 qPrintable(opened.first()));
    }

    void theDialogExplainsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("latest");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QByteArray running = currentVersionText().toUtf8();
        QTest::newRow("up to date") << running << "Cadenzio is up to date!"
                                    << "";
        QTest::newRow("newer") << QByteArray("99.0.0") << "There is a newer version available!"
                               << "";
        QTest::newRow("a beta of this release") << running + "b1"
                                                << "Your version is newer than the official version."
                                                << "You must be someone special!";
        QTest::newRow("equal numbers, other text") << running + ".7"
                                                   << ""
                                                   << "";
    }
    void theDialogExplainsTheAnswer()
    {
        QFETCH(QByteArray, latest);
        QFETCH(QString, first);
        QFETCH(QString, second);
        DialogCheckVersion dialog(nullptr, latest);
        QCOMPARE(dialog.windowTitle(), QString("Check for new version"));
        QVERIFY(dialog.alwaysOnTop);
        QCOMPARE(labelText(dialog, "labelCurrentVersion"), currentVersionText());
        QCOMPARE(labelText(dialog, "labelAvailableVersion"), QString::fromUtf8(latest));
        QCOMPARE(labelText(dialog, "labelMessage1"), first);
        QCOMPARE(labelText(dialog, "labelMessage2"), second);
        dialog.setCheckAtStartupChecked(true);
        QVERIFY(dialog.isCheckAtStartupChecked());
        dialog.findChild<QCheckBox*>("checkBoxCheckAtStartUp")->setChecked(false);
        QVERIFY(!dialog.isCheckAtStartupChecked());
    }
};

CADENZIO_TEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
