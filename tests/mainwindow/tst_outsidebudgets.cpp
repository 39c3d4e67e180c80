// Outside work that could grow without end (a script, an interface, a version server, a
// plug-in folder someone else filled), each case run against the program's library in a
// main window: the work stops with one line naming what was stopped and why, the window
// keeps answering meanwhile (its event loop never waits longer than the case's limit,
// and SIGTERM is served by it as soon as it comes), and memory stays within a bound.
#include "commands/commandfixture.h"
#include "engine/plugincatalogue.h"
#include "mainwindow/chainracklayout.h"
#include "mainwindow/windowtarno2.h"
#include "onboarding/versioncheck.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/myqmlinterface.h"
#include "remote/qmlloadbudget.h"
#include "platform/terminationsignals.h"
#include "remote/qmlwatchdog.h"
#include "script/myscriptengine.h"
#include "script/scriptloaders.h"
#include "script/scripttree.h"

#include "processmemory.h"
#include "testfiles.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Sanitizer builds run the same work several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int slowBuildFactor = 4;
#else
constexpr int slowBuildFactor = 1;
#endif

// How long the window may not answer: a second, in a case that stops by the clock of the
// QML watchdog a second beyond its budget, and as much again for a busy machine (a case's
// own steps, such as laying out a full rack, take a few hundred milliseconds here).
constexpr int busyMachineMarginMs = 1000;
constexpr int freezeLimitMs = 1000 + busyMachineMarginMs;
const int watchdogFreezeLimitMs = int(QmlWatchdog::javaScriptBudget.count()) + freezeLimitMs;
// What a case may add to the test's memory at its peak.
constexpr uint64_t memoryBoundBytes = uint64_t(768) << 20;

const QByteArray spawnBomb = "spawnScript a bomb.cdzs\nspawnScript b bomb.cdzs\n";
const QByteArray includeBomb = QByteArray("loadScript include.cdzs\n").repeated(5) + "print never\n";
const QByteArray tenfoldIncludeBomb = QByteArray("loadScript tenfold.cdzs\n").repeated(10) + "print never\n";
const QByteArray variableBomb = "variable s x\nwhile 1\nvariable s $s & $s\nendWhile\n";
// A text of 320 KB (a command's argument may hold 1 MB), then ever more global variables of it.
const QByteArray globalBomb = "variable s 0123456789\nfor k 1 15\nvariable s $s & $s\nendFor\n"
                              "for i 0 1e9\nglobalVariable $i $s\nendFor\n";

const QByteArray deferredEndlessQml = "import QtQuick\n"
                                      "Item { width: 100; height: 100\n"
                                      "  Component.onCompleted: Qt.callLater(function() { while (true) {} }) }\n";
const QByteArray endlessHandlerQml = "import QtQuick\n"
                                    "Item { width: 100; height: 100\n"
                                    "  Timer { interval: 10; running: true; onTriggered: { while (true) {} } } }\n";
const QByteArray selfLoaderQml = "import QtQuick\n"
                                 "Item { width: 100; height: 100\n"
                                 "  Loader { asynchronous: true; source: \"SelfLoader.qml\" } }\n";
const QByteArray trackAdderQml =
    "import QtQuick\n"
    "Item { width: 100; height: 100\n"
    "  Timer { interval: 1; repeat: true; running: true\n"
    "    onTriggered: cadenzio.cdzExecute(\"scriptCommand\", \"addTrack\", \"Added\") } }\n";

// A QML file of about the size given, that would take seconds (3.2 MB) or minutes (12.9 MB)
// to compile.
QByteArray hugeQml(qsizetype bytes)
{
    QByteArray text = "import QtQuick\nItem {\n";
    for (int k = 0; text.size() < bytes; ++k)
        text += "    property int p" + QByteArray::number(k) + ": " + QByteArray::number(k) + "\n";
    return text + "}\n";
}

// The longest time the GUI thread's event loop did not run a timer of 10 ms.
class AnswerProbe {
public:
    AnswerProbe()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { longestMs = std::max(longestMs, sinceLast.restart()); });
        sinceLast.start();
        timer.start(10);
    }
    qint64 longestGapMs()
    {
        longestMs = std::max(longestMs, sinceLast.elapsed());
        return longestMs;
    }

private:
    QTimer timer;
    QElapsedTimer sinceLast;
    qint64 longestMs = 0;
};

// The longest time the program took to serve a SIGTERM, as a desktop session ending it
// would send one: from a thread of its own, one every 100 ms while the last was served.
// The request reaches the test instead of closing the window.
class TerminationProbe {
public:
    TerminationProbe()
    {
        installTerminationRequestHandler(&context, [this] { served(); });
        sender = std::thread([this] { send(); });
    }
    ~TerminationProbe() { finish(); }

    // Stops sending, waits for the last signal to be served, and tells the longest time.
    qint64 longestWaitMs()
    {
        finish();
        return longestMs;
    }

private:
    using Clock = std::chrono::steady_clock;

    void send()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            sentAt = Clock::now();
            waiting = true;
            ::kill(::getpid(), SIGTERM);
            changed.wait(lock, [this] { return stopping || !waiting; });
            changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; });
        }
    }

    // GUI thread.
    void served()
    {
        const std::lock_guard lock(mutex);
        if (!waiting)
            return;
        waiting = false;
        longestMs = std::max<qint64>(
            longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt).count());
        changed.notify_all();
    }

    void finish()
    {
        if (!sender.joinable())
            return;
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        sender.join();
        QTest::qWaitFor(
            [this] {
                const std::lock_guard lock(mutex);
                return !waiting;
            },
            slowMachineTimeoutMs);
        const std::lock_guard lock(mutex);
        if (waiting)
            longestMs = std::max<qint64>(longestMs, slowMachineTimeoutMs);
    }

    QObject context;
    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point sentAt;
    bool waiting = false;
    bool stopping = false;
    qint64 longestMs = 0;
    std::thread sender;
};

// A version endpoint whose answer's header never ends: header fields, or one header line,
// as fast as the client takes them, for as long as it listens.
class EndlessHeaderServer : public QTcpServer {
public:
    enum class Endless { fields, line };

    explicit EndlessHeaderServer(Endless kind)
        : endless(kind)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (std::exchange(started, true))
                    return;
                socket->write(endless == Endless::line ? "HTTP/1.1 200 OK\r\nX-Line: " : "HTTP/1.1 200 OK\r\n");
                connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { writeFields(socket); });
                writeFields(socket);
            });
        });
    }
    QByteArray endpoint() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()) + "/version"; }

private:
    void writeFields(QTcpSocket* socket)
    {
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
            return;
        QByteArray chunk;
        while (chunk.size() < (64 << 10))
            chunk += endless == Endless::line ? QByteArray(1024, 'a') : "X-Field-" + QByteArray::number(fields++) + ": a\r\n";
        socket->write(chunk);
    }

    const Endless endless;
    bool started = false;
    qint64 fields = 0;
};

} // namespace

class TestOutsideBudgets : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CommandFixture> fixture;
    WindowTarno2* window = nullptr;
    QString interfaces;
    QString scripts;
    QTemporaryDir pluginFolder;
    std::unique_ptr<EndlessHeaderServer> versionServer;
    bool versionAnswered = false;

    // A plug-in folder of its own for each link ("Plugins_usr" for "/usr").
    QString pluginFolderLinkingTo(QString target) const
    {
        return pluginFolder.filePath("Plugins" + target.replace('/', '_'));
    }

    void start(const QString& kind)
    {
        if (kind.startsWith("script ")) {
            const QString file = scripts + "/" + kind.section(' ', 1);
            loadScriptFile(scripts, scripts, file, QString(), true, false, "test");
        } else if (kind.startsWith("preview ")) {
            window->on_actionShow_Interface_Browser_triggered();
            window->interfaceBrowser->setCurrentTab(1);
            auto* tree = window->interfaceBrowser->findChild<QTreeWidget*>("treeWidget");
            const QList<QTreeWidgetItem*> items =
                tree->findItems(kind.section(' ', 1), Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!items.isEmpty());
            // The browser may show it selected already: a new selection loads the preview.
            tree->clearSelection();
            tree->setCurrentItem(items.first());
        } else if (kind.startsWith("interface ")) {
            window->launchQmlInterface(interfaces + "/" + kind.section(' ', 1), kind.section(' ', 1), 0, 1.0f);
        } else if (kind.startsWith("version check ")) {
            versionServer = std::make_unique<EndlessHeaderServer>(
                kind.endsWith("line") ? EndlessHeaderServer::Endless::line : EndlessHeaderServer::Endless::fields);
            qputenv("CADENZIO_VERSION_ENDPOINT", versionServer->endpoint());
            versionAnswered = false;
            checkForNewerVersion(QByteArray(), VersionCheckQuery(), window,
                                 [this](const VersionCheckResult&) { versionAnswered = true; });
        } else if (kind.startsWith("plug-in scan ")) {
            window->pluginCatalogue.pluginFolders = {pluginFolderLinkingTo(kind.section(' ', 2))};
            window->pluginCatalogue.scan(false, true, nullptr);
        }
    }

    void stopAll()
    {
        for (MyQMLInterface* shown : shownQmlInterfaces())
            shown->deleteLater();
        for (MyQMLInterface* qmlInterface : window->findChildren<MyQMLInterface*>())
            qmlInterface->deleteLater();
        if (window->interfaceBrowser)
            window->interfaceBrowser->hide();
        scriptEngine.stopAllScripts(false, false);
        QTest::qWait(50);
        qputenv("CADENZIO_VERSION_ENDPOINT", "");
        versionServer.reset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        QVERIFY(window);
        interfaces = window->dataFolder + "/Interfaces";
        scripts = window->dataFolder + "/Scripts";
        writeFile(scripts + "/bomb.cdzs", spawnBomb);
        writeFile(scripts + "/include.cdzs", includeBomb);
        writeFile(scripts + "/tenfold.cdzs", tenfoldIncludeBomb);
        writeFile(scripts + "/doubling.cdzs", variableBomb);
        writeFile(scripts + "/globals.cdzs", globalBomb);
        writeFile(interfaces + "/Deferred.qml", deferredEndlessQml);
        writeFile(interfaces + "/EndlessHandler.qml", endlessHandlerQml);
        writeFile(interfaces + "/SelfLoader.qml", selfLoaderQml);
        writeFile(interfaces + "/Large.qml", hugeQml(3'200'000));
        writeFile(interfaces + "/Huge.qml", hugeQml(12'900'000));
        writeFile(interfaces + "/TrackAdder.qml", trackAdderQml);
        for (const QString target : {"/", "/usr", "/proc"}) {
            const QString folder = pluginFolderLinkingTo(target);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(target, folder + "/Link"));
        }
    }
    void cleanupTestCase() { fixture.reset(); }
    void cleanup() { stopAll(); }

    void eachCaseStopsWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");      // what the one line says
        QTest::addColumn<int>("answerLimitMs"); // the longest the window may not answer
        QTest::newRow("a script that spawns itself twice")
            << "script bomb.cdzs" << QString("nest %1 deep at most").arg(maximumScriptNesting) << freezeLimitMs;
        QTest::newRow("a script that includes itself five times a line") << "script include.cdzs"
                                                                         << "Script load stopped at" << freezeLimitMs;
        QTest::newRow("a script that includes itself ten times, then one more line")
            << "script tenfold.cdzs"
            << "Script load stopped at" << freezeLimitMs;
        QTest::newRow("a script that doubles a variable")
            << "script doubling.cdzs"
            << QString("would hold more than %1 MB in variables").arg(treeVariableBudgetBytes >> 20) << freezeLimitMs;
        QTest::newRow("a script that doubles a global variable")
            << "script globals.cdzs"
            << QString("would hold more than %1 MB in global variables").arg(globalVariableBudgetBytes >> 20)
            << freezeLimitMs;
        QTest::newRow("the browser's preview of an interface that defers an endless call")
            << "preview Deferred.qml"
            << "its JavaScript ran for more than" << watchdogFreezeLimitMs;
        QTest::newRow("an interface that defers an endless call")
            << "interface Deferred.qml"
            << "its JavaScript ran for more than" << watchdogFreezeLimitMs;
        QTest::newRow("an interface whose handler never returns")
            << "interface EndlessHandler.qml"
            << "its JavaScript ran for more than" << watchdogFreezeLimitMs;
        QTest::newRow("an interface whose Loader loads its own file")
            << "interface SelfLoader.qml"
            << QString("nested its objects more than %1 deep").arg(MyQMLInterface::maximumObjectDepth)
            << watchdogFreezeLimitMs;
        const QString tooLarge = QString("QML files above %1 KB are not loaded").arg(largestQmlFileBytes >> 10);
        QTest::newRow("an interface of 3.2 MB") << "interface Large.qml" << tooLarge << freezeLimitMs;
        QTest::newRow("an interface of 12.9 MB") << "interface Huge.qml" << tooLarge << freezeLimitMs;
        QTest::newRow("a version server whose header fields never end")
            << "version check fields"
            << "The version check was stopped" << freezeLimitMs;
        QTest::newRow("a version server whose header line never ends")
            << "version check line"
            << "The version check was stopped" << freezeLimitMs;
        QTest::newRow("a plug-in folder with a link to the root") << "plug-in scan /"
                                                                  << "does not search" << freezeLimitMs;
        QTest::newRow("a plug-in folder with a link to /usr") << "plug-in scan /usr"
                                                              << "does not search" << freezeLimitMs;
        QTest::newRow("a plug-in folder with a link to /proc") << "plug-in scan /proc"
                                                               << "does not search" << freezeLimitMs;
        // Last: the tracks it adds stay.
        QTest::newRow("an interface that adds a track every millisecond")
            << "interface TrackAdder.qml" << QString("a rack holds %1 tracks at most").arg(maximumChainsPerRack)
            << freezeLimitMs;
    }
    void eachCaseStopsWhileTheWindowAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        QFETCH(int, answerLimitMs);
        WindowLogLines log(window);
        QStringList lines;
        QVERIFY(resetPeakResident());
        const uint64_t memoryBefore = residentBytes();
        AnswerProbe probe;
        TerminationProbe termination;
        start(kind);
        const bool stopped = QTest::qWaitFor(
            [&] {
                lines << log.take();
                return !lines.filter(told).isEmpty();
            },
            4 * slowMachineTimeoutMs);
        // Whatever still ran would go on meanwhile.
        QTest::qWait(500);
        lines << log.take();
        QVERIFY2(stopped, qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(told).size(), 1);
        const qint64 longestGapMs = probe.longestGapMs();
        QVERIFY2(longestGapMs <= answerLimitMs * slowBuildFactor,
                 qPrintable(QString("the window did not answer for %1 ms").arg(longestGapMs)));
        const qint64 longestTerminationMs = termination.longestWaitMs();
        QVERIFY2(longestTerminationMs <= answerLimitMs * slowBuildFactor,
                 qPrintable(QString("a SIGTERM waited %1 ms").arg(longestTerminationMs)));
        const uint64_t grown = peakResidentBytes() - std::min(peakResidentBytes(), memoryBefore);
        QVERIFY2(grown < memoryBoundBytes, qPrintable(QString("%1 MB more at the peak").arg(grown >> 20)));
        qInfo("the window answered within %lld ms, SIGTERM within %lld ms; %d MB more at the peak", longestGapMs,
              longestTerminationMs, int(grown >> 20));
        if (kind.startsWith("version check "))
            QTRY_VERIFY_WITH_TIMEOUT(versionAnswered, slowMachineTimeoutMs);
    }
};

CADENZIO_TEST_MAIN(TestOutsideBudgets)
#include "tst_outsidebudgets.moc"
