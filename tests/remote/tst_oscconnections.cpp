// The OSC connections of the main window: made, refused, inactive on a held port (its
// holder named from /proc), edited back to listening, "MyOSCConnections.xml" written and
// read, the command sendOscMessage and the connection test against liblo's oscdump, and
// the connection form.
#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"
#include "remote/dialognewoscconnection.h"
#include "remote/myoscconnection.h"
#include "remote/oscports.h"

#include "commands/commandfixture.h"
#include "messageboxes.h"
#include "oscpeers.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QFile>
#include <QLineEdit>
#include <QUdpSocket>

#include <unistd.h>

namespace {

// The text expected when the port's holder is this very process, for example "Process Name: abc
// PID: 4711" for a process abc with the id 4711.
QString ownHolderDescription()
{
    return QStringLiteral("Process Name: %1 PID: %2").arg(ownProcessName()).arg(getpid());
}

// Opening for writing empties a file that is already there. True means that every byte was taken;
// the file is closed, and so flushed, when the function returns.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A file that can't be opened gives the same empty array as an empty one, so a comparison with
// expected text fails in both cases.
QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The elements go in as they are, without escaping, so that a test can pass broken or unknown ones
// too. The root name can be changed to show that the reader doesn't depend on it.
QByteArray connectionsFile(const QByteArray& elements, const QByteArray& root = "Cadenzio")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + " type=\"OSC Connections File\"><oscConnections>"
           + elements + "</oscConnections></" + root + ">\n";
}

// name:remote:receive:send:active of every connection, in list order.
QStringList describe(const WindowTarno2& window)
{
    QStringList lines;
    for (MyOscConnection* connection : window.oscConnections)
        lines << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(connection->name, connection->remoteAddr())
                     .arg(connection->localPort())
                     .arg(connection->remotePort())
                     .arg(int(connection->active));
    return lines;
}

} // namespace

class TestOscConnections : public QObject {
    Q_OBJECT

private:
    // The fixture owns the window, the log listens to it and the raw pointer only borrows it. They
    // are therefore let go in the order log, pointer, fixture.
    std::unique_ptr<CommandFixture> fixture;
    std::unique_ptr<WindowLogLines> log;
    WindowTarno2* window = nullptr;

    // Gives null when the window makes no connection, as for a taken name. A held port still gives
    // a connection, and portInUse is the way to tell. The pointer stays in the window's list, so
    // tests don't delete it.
    MyOscConnection* add(const QString& name, int localPort, quint16 remotePort, bool* portInUse = nullptr)
    {
        bool nameExists = false;
        bool inUse = false;
        MyOscConnection* connection =
            window->addOscConnection(name, QStringLiteral("127.0.0.1"), localPort, remotePort, nameExists, inUse);
        if (portInUse)
            *portInUse = inUse;
        return connection;
    }

    // A window built in a fresh folder that holds the connections file.
    std::unique_ptr<CommandFixture> windowWithFile(const QByteArray& text)
    {
        // From here on the members are empty: a test that calls this must use the window of the
        // returned fixture, not the member.
        log.reset();
        window = nullptr;
        fixture.reset(); // one window at a time
        auto made = std::make_unique<CommandFixture>();
        // The fixture comes with a window of its own. It has to go before the file is written,
        // because a window may write its connections when it closes and would replace the text.
        made->window.reset();
        if (!writeText(made->folder.filePath("MyOSCConnections.xml"), text))
            return nullptr;
        // The window reads the file while it is built, so the file must be in the folder by now.
        made->window = makeNullDriverWindow(made->folder.path());
        return made;
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        QVERIFY(window);
        // Made after the window, as it needs one to listen to.
        log = std::make_unique<WindowLogLines>(window);
    }

    void cleanup()
    {
        log.reset();
        window = nullptr;
        fixture.reset();
        // Empties the list of message boxes, since some tests compare the whole of it and would
        // count those left by the test before.
        takeMessageBoxes();
    }

    // --- Making and finding ---

    void aFreePortMakesAnActiveConnection()
    {
        const quint16 port = freeUdpPort();
        // Starts as true so that the check below can only pass if the call has written its result.
        bool portInUse = true;
        MyOscConnection* connection = add("Pad", port, 9000, &portInUse);
        QVERIFY(connection);
        QVERIFY(!portInUse);
        QVERIFY(connection->active);
        QVERIFY(connection->isListening());
        QCOMPARE(connection->localPort(), port);
        QCOMPARE(connection->localAddr(), QStringLiteral("127.0.0.1"));
        QCOMPARE(window->findOscConnection("Pad"), connection);
        QCOMPARE(window->findOscConnection("pad"), nullptr); // names compare exactly
    }

    void aTakenNameMakesNothing()
    {
        MyOscConnection* first = add("Pad", freeUdpPort(), 9000);
        bool nameExists = false;
        bool portInUse = false;
        // The port is a fresh one, so the name alone is the reason for the refusal.
        QCOMPARE(window->addOscConnection("Pad", "127.0.0.1", freeUdpPort(), 9001, nameExists, portInUse), nullptr);
        QVERIFY(nameExists);
        QCOMPARE(window->oscConnections.size(), size_t(1));
        // The connection that was there first is neither replaced nor changed in place.
        QCOMPARE(window->oscConnections[0], first);
    }

    // A port another socket holds: the connection is listed, inactive, keeps reporting the
    // port asked for, and still sends; the holder is named from /proc, this process too.
    void aHeldPortMakesAnInactiveConnection()
    {
        REQUIRE_OSC_TOOLS();
        QUdpSocket holder;
        // Port 0 lets the system choose a free port. It stays held for as long as the socket
        // lives, here to the end of the test.
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        QString description;
        QVERIFY(isLocalPortInUse(holder.localPort(), description));
        QCOMPARE(description, ownHolderDescription());
        const quint16 dumpPort = freeUdpPort();
        OscDumpPeer dump(dumpPort);
        // UDP drops what is sent to a port that nobody listens on, so sending has to wait for the
        // peer.
        QVERIFY(dump.waitUntilListening());
        bool portInUse = false;
        MyOscConnection* connection = add("Taken", holder.localPort(), dumpPort, &portInUse);
        QVERIFY(connection);
        QVERIFY(portInUse);
        QVERIFY(!connection->active);
        QCOMPARE(connection->localPort(), holder.localPort());
        // Inactive concerns receiving only. The message leaves although the connection's own port
        // couldn't be opened.
        QVERIFY(fixture->run(QStringLiteral("sendOscMessage Taken \"/still/sends\"")));
        QVERIFY(dump.waitForMessage(QStringLiteral("/still/sends ")));
    }

    void aFreePortHasNoHolder()
    {
        QString description = QStringLiteral("untouched");
        QVERIFY(!isLocalPortInUse(freeUdpPort(), description));
        // The description is written only when a holder is found, so a caller must look at the
        // result before using it.
        QCOMPARE(description, QStringLiteral("untouched"));
    }

    // Made while its port was held, the connection is heard once an edit finds the port
    // free (it is wired from the start; only active connections are served).
    void anEditMakesAHeldConnectionListen()
    {
        REQUIRE_OSC_TOOLS();
        // Kept by pointer so that the port can be freed in the middle of the test.
        auto holder = std::make_unique<QUdpSocket>();
        QVERIFY(holder->bind(QHostAddress::LocalHost, 0));
        const quint16 port = holder->localPort();
        MyOscConnection* connection = add("Late", port, 9000);
        QVERIFY(!connection->active);
        holder.reset();
        // Nothing but the state of the port has changed. The edit must try to open it again even
        // when name, ports and address are the same as before, and true says that it now listens.
        QVERIFY(window->editOscConnection(connection, "Late", port, "127.0.0.1", 9000));
        QVERIFY(connection->isListening());
        QVERIFY(oscSend(port, "/script/setTempo", "f", {"93"}));
        // The message arrives through the event loop, so the tempo is awaited and not read at
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(window->songInfo.tempo, 93.0, slowMachineTimeoutMs);
    }

    void anEditToAHeldPortLeavesItInactive()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        MyOscConnection* connection = add("Moved", freeUdpPort(), 9000);
        // False tells only that the port couldn't be opened. The new name and both ports are
        // stored all the same, as the checks below show, so a later edit can start from them.
        QVERIFY(!window->editOscConnection(connection, "Renamed", holder.localPort(), "127.0.0.1", 9100));
        QVERIFY(!connection->active);
        QCOMPARE(connection->name, QStringLiteral("Renamed"));
        QCOMPARE(connection->localPort(), holder.localPort());
        QCOMPARE(connection->remotePort(), quint16(9100));
    }

    // --- The script commands ---

    void createOscConnectionReportsFailures()
    {
        const QString port = QString::number(freeUdpPort());
        QVERIFY(fixture->run("createOscConnection Pad 127.0.0.1 " + port + " 9000"));
        QCOMPARE(describe(*window), QStringList{"Pad:127.0.0.1:" + port + ":9000:1"});
        // The command itself counts as run even though no connection is made; the failure shows in
        // the log alone.
        QVERIFY(fixture->run("createOscConnection Pad 127.0.0.1 " + port + " 9000"));
        // The filter matches parts of lines. Comparing the result with a list of one also demands
        // the "ERROR: " in front and that the line comes once.
        QCOMPARE(log->take().filter("Failed to create OSC connections. Name or Local port already used: Pad " + port),
                 QStringList{"ERROR: Failed to create OSC connections. Name or Local port already used: Pad " + port});
        // The 1 at the end silences the message about a name or port in use.
        QVERIFY(fixture->run("createOscConnection Pad 127.0.0.1 " + port + " 9000 1"));
        QVERIFY(log->take().filter("Failed to create").isEmpty());
    }

    void createOscConnectionTakesPlainNamesOnly_data()
    {
        QTest::addColumn<QString>("name");
        // The names carry their own quotes, since they are pasted into a script line and have to
        // arrive there as one argument.
        QTest::newRow("climbing out") << "\"../x\"";
        QTest::newRow("an absolute path") << "\"/tmp/x\"";
        QTest::newRow("a backslash") << "\"a\\\\b\"";
        QTest::newRow("format sequences") << "\"%n%s%x%1\"";
    }

    // A name that is a path or holds a format sequence makes no connection, and nothing of
    // it reaches MyOSCConnections.xml.
    void createOscConnectionTakesPlainNamesOnly()
    {
        QFETCH(QString, name);
        const QString port = QString::number(freeUdpPort());
        // A refused name is no script error either: the line runs, the list stays empty and one
        // line in the log gives the reason.
        QVERIFY(fixture->run("createOscConnection " + name + " 127.0.0.1 " + port + " 9000"));
        QCOMPARE(describe(*window), QStringList{});
        QCOMPARE(log->take().filter("createOscConnection is refused: a connection's name is a plain name").size(),
                 qsizetype(1));
    }

    void sendOscMessageTypesItsValues_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("received");
        // A type word belongs to the value before it. 1 is followed by i and becomes an int; 2.5
        // is followed by x, which is no type word, so it goes as a float; x goes as a string by
        // itself, and y is made one by s. That gives the types "ifss".
        QTest::newRow("typed and untyped") << "1 i 2.5 x y s"
                                           << "/a ifss 1 2.500000 \"x\" \"y\"";
        // -2.7 becomes -2; rounding down would give -3.
        QTest::newRow("int truncates toward zero") << "\"-2.7\" int"
                                                   << "/a i -2";
        // The long words do the same as the letters, and a type word wins over the look of a
        // value: 4 is sent as the text "4".
        QTest::newRow("float and string words") << "3 float 4 string"
                                                << "/a fs 3.000000 \"4\"";
        // Without a type word even a whole number goes as a float, so a receiver that wants an int
        // needs the i.
        QTest::newRow("a number alone is a float") << "7"
                                                   << "/a f 7.000000";
        // A message may consist of its address alone; the peer then prints no types after the
        // blank.
        QTest::newRow("no values") << ""
                                   << "/a ";
    }

    void sendOscMessageTypesItsValues()
    {
        REQUIRE_OSC_TOOLS();
        QFETCH(QString, arguments);
        QFETCH(QString, received);
        const quint16 dumpPort = freeUdpPort();
        OscDumpPeer dump(dumpPort);
        QVERIFY(dump.waitUntilListening());
        QVERIFY(add("Out", freeUdpPort(), dumpPort));
        QVERIFY(fixture->run("sendOscMessage Out \"/a\" " + arguments));
        // On a failure the lines that did arrive are printed, which tells a wrong type from a lost
        // message.
        QVERIFY2(dump.waitForMessage(received), qPrintable(dump.messages().join('|')));
    }

    // An address written without quotes stays one argument, in a script line as in a QML
    // scriptCommand.
    void anUnquotedAddressIsSent_data()
    {
        QTest::addColumn<bool>("fromQml");
        QTest::newRow("script line") << false;
        QTest::newRow("QML scriptCommand") << true;
    }
    void anUnquotedAddressIsSent()
    {
        REQUIRE_OSC_TOOLS();
        QFETCH(bool, fromQml);
        const quint16 dumpPort = freeUdpPort();
        OscDumpPeer dump(dumpPort);
        QVERIFY(dump.waitUntilListening());
        QVERIFY(add("Out", freeUdpPort(), dumpPort));
        // The slashes of the address must not split it, and the type words must still be
        // recognized after it.
        const QString line = QStringLiteral("sendOscMessage Out /mixer/fader1 1 i 2.5 f");
        // The two ways in take the same line, and what the peer receives decides for both.
        if (fromQml)
            window->onQmlScriptCommandReceived(line);
        else
            QVERIFY(fixture->run(line));
        QVERIFY2(dump.waitForMessage("/mixer/fader1 if 1 2.500000"), qPrintable(dump.messages().join('|')));
    }

    void sendingThroughAnUnknownConnectionIsLoggedByTheMonitor()
    {
        QVERIFY(fixture->run("sendOscMessage Nobody \"/a\" 1"));
        QVERIFY(log->take().filter("OSC connection not found").isEmpty());
        // An unknown connection is passed over silently while the monitor is off and logged once
        // it is on. The script line counts as run in both cases.
        window->showOscMessages = true;
        QVERIFY(fixture->run("sendOscMessage Nobody \"/a\" 1"));
        QCOMPARE(log->take().filter("OSC connection not found"),
                 QStringList{"ERROR: OSC connection not found: Nobody"});
    }

    // The test message reaches the remote, and its line is written even with the monitor
    // off.
    void theConnectionTestSendsPing()
    {
        REQUIRE_OSC_TOOLS();
        const quint16 dumpPort = freeUdpPort();
        OscDumpPeer dump(dumpPort);
        QVERIFY(dump.waitUntilListening());
        MyOscConnection* connection = add("Mixer", freeUdpPort(), dumpPort);
        window->testOscConnection(connection);
        QVERIFY(dump.waitForMessage(QStringLiteral("/ping s \"12345\"")));
        const QStringList lines = log->take();
        QVERIFY(lines.contains("Testing OSC communication"));
        // The line names the connection, both ends and the value with its type. The remote end
        // carries the port, the local one only the address.
        QVERIFY2(lines.contains(QStringLiteral("OUT | (Mixer) FROM(127.0.0.1) TO(127.0.0.1:%1) ADDRESS(/ping) "
                                               "String(12345)")
                                    .arg(dumpPort)),
                 qPrintable(lines.join('\n')));
        // The line came without switching the monitor on for good.
        QVERIFY(!window->showOscMessages);
    }

    // --- The file ---

    // Written and read again: names, addresses, ports, the permissions and the state; an
    // inactive connection keeps its configured port.
    void theFileRoundTrips()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        const quint16 free = freeUdpPort();
        add("Pad", free, 9000);
        MyOscConnection* open = add("Open", freeUdpPort(), 70);
        // Only this connection gets the two permissions, so that the other ones can show that the
        // default is read back as off.
        open->setAcceptAnySender(true);
        open->allowPrivilegedCommands = true;
        // The holder stays bound until the test ends, so this connection is inactive in both
        // windows and the two lists can be equal.
        add("Taken", holder.localPort(), 9002);
        const QStringList before = describe(*window);
        const QString path = fixture->folder.filePath("MyOSCConnections.xml");
        QVERIFY(window->writeOscConnections(path));
        const QByteArray text = readText(path);
        QVERIFY(text.contains("type=\"OSC Connections File\""));
        // The port in the file is the one asked for, although the connection never opened it.
        QVERIFY(text.contains("<oscConnection connectionName=\"Taken\" remoteAddress=\"127.0.0.1\" localPort=\""
                              + QByteArray::number(holder.localPort()) + "\" remotePort=\"9002\""));
        // The file's ports are free again once this window's connections are gone.
        auto again = windowWithFile(text);
        QVERIFY(again && again->window);
        QCOMPARE(describe(*again->window), before);
        MyOscConnection* reread = again->window->findOscConnection("Open");
        QVERIFY(reread->acceptsAnySender());
        QVERIFY(reread->allowPrivilegedCommands);
        QVERIFY(!again->window->findOscConnection("Pad")->acceptsAnySender());
        QVERIFY(!again->window->findOscConnection("Pad")->allowPrivilegedCommands);
        // The count covers the whole test, so adding the connection by call raised no box; reading
        // it from the file did.
        QCOMPARE(takeMessageBoxes().size(), qsizetype(1)); // the held port, named
    }

    void readingTheFile_data()
    {
        // $1 and $2 stand for free ports, which are known only when the test runs; they are filled
        // in both in the elements and in the expected list.
        QTest::addColumn<QByteArray>("elements");
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QStringList>("connections");
        QTest::addColumn<QString>("logged");
        QTest::newRow("any root name") << QByteArray(
            "<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"$1\" "
            "remotePort=\"9001\"/>") << QByteArray("Other")
                                       << QStringList{"A:127.0.0.1:$1:9001:1"} << QString();
        QTest::newRow("a missing attribute keeps the one before")
            << QByteArray("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"$1\" "
                          "remotePort=\"9001\"/><oscConnection connectionName=\"B\" localPort=\"$2\"/>")
            << QByteArray("Cadenzio") << QStringList{"A:127.0.0.1:$1:9001:1", "B:127.0.0.1:$2:9001:1"} << QString();
        // The second A is dropped for its name, though its port is another one.
        QTest::newRow("the first of two names")
            << QByteArray("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"$1\" "
                          "remotePort=\"1\"/><oscConnection connectionName=\"A\" localPort=\"$2\" remotePort=\"2\"/>")
            << QByteArray("Cadenzio") << QStringList{"A:127.0.0.1:$1:1:1"} << QString();
        // The faulty element costs only itself: B after it is still made, and the log quotes the
        // attribute that was wrong.
        QTest::newRow("a port that is no number is left out")
            << QByteArray("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"port\" "
                          "remotePort=\"1\"/><oscConnection connectionName=\"B\" localPort=\"$2\" remotePort=\"2\"/>")
            << QByteArray("Cadenzio") << QStringList{"B:127.0.0.1:$2:2:1"} << QString("localPort=\"port\"");
        // The largest UDP port is 65535. Cut to 16 bits, 70000 would turn into 4464 and the
        // connection would send to a port nobody asked for.
        QTest::newRow("a port beyond 16 bits is left out")
            << QByteArray("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"$1\" "
                          "remotePort=\"70000\"/><oscConnection connectionName=\"B\" localPort=\"$2\" "
                          "remotePort=\"2\"/>")
            << QByteArray("Cadenzio") << QStringList{"B:127.0.0.1:$2:2:1"}
            << QString("remotePort=\"70000\" is no UDP port");
    }

    void readingTheFile()
    {
        QFETCH(QByteArray, elements);
        QFETCH(QByteArray, root);
        QFETCH(QStringList, connections);
        QFETCH(QString, logged);
        const QByteArray first = QByteArray::number(freeUdpPort());
        const QByteArray second = QByteArray::number(freeUdpPort());
        elements.replace("$1", first).replace("$2", second);
        connections.replaceInStrings("$1", first).replaceInStrings("$2", second);
        auto made = windowWithFile(connectionsFile(elements, root));
        QVERIFY(made && made->window);
        QCOMPARE(describe(*made->window), connections);
        // The window's own listener was dropped with the first fixture, so the lines are taken
        // from the program's message log.
        const QStringList lines = messageLog().takeAll(); // logged while the window was built
        // A row without a text to look for makes no claim about the log.
        if (!logged.isEmpty())
            QVERIFY2(!lines.filter(logged).isEmpty(), qPrintable(lines.join('\n')));
    }

    // The two permissions are each element's own: they never come from the element before.
    void permissionsDoNotCarryOver()
    {
        const QByteArray first = QByteArray::number(freeUdpPort());
        const QByteArray second = QByteArray::number(freeUdpPort());
        // A sets both permissions and B leaves them out, along with its remote address and port. B
        // must take over the latter two but not the permissions, or one trusted connection would
        // open those that follow it.
        auto made = windowWithFile(
            connectionsFile("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"" + first
                            + "\" remotePort=\"1\" allowAnySender=\"1\" allowPrivilegedCommands=\"1\"/>"
                              "<oscConnection connectionName=\"B\" localPort=\""
                            + second + "\"/>"));
        QVERIFY(made && made->window);
        const MyOscConnection* a = made->window->findOscConnection("A");
        const MyOscConnection* b = made->window->findOscConnection("B");
        QVERIFY(a && b);
        QVERIFY(a->acceptsAnySender() && a->allowPrivilegedCommands);
        QVERIFY(!b->acceptsAnySender());
        QVERIFY(!b->allowPrivilegedCommands);
        QCOMPARE(b->remotePort(), quint16(1)); // the ports do carry over
    }

    // Two connections on one port: the second finds the first holding it, this program
    // named, and stays inactive with its port.
    void aPortTwiceInTheFileWarnsOnce()
    {
        const QByteArray port = QByteArray::number(freeUdpPort());
        auto made = windowWithFile(
            connectionsFile("<oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\"" + port
                            + "\" remotePort=\"1\"/><oscConnection connectionName=\"B\" localPort=\"" + port + "\"/>"));
        QVERIFY(made && made->window);
        // B keeps the port it asked for and ends in 0 for inactive; its remote port 1 comes from
        // A.
        QCOMPARE(describe(*made->window),
                 QStringList({"A:127.0.0.1:" + port + ":1:1", "B:127.0.0.1:" + port + ":1:0"}));
        // A raises no box, as the port was still free for it. The holder named for B is this
        // process, because A's socket has the port.
        QCOMPARE(takeMessageBoxes(),
                 QStringList{"The OSC Receive Port selected is already used!\n" + ownHolderDescription()});
    }

    // What this build does not read, and the elements it left out, are written back.
    void unknownContentIsKept()
    {
        const QByteArray port = QByteArray::number(freeUdpPort());
        // Four things must survive: an attribute of the root, an attribute of a connection that is
        // read, a connection left out for its port "x", and an element beside the list.
        auto made = windowWithFile(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"OSC Connections File\" future=\"1\">"
            "<oscConnections><oscConnection connectionName=\"A\" remoteAddress=\"127.0.0.1\" localPort=\""
            + port
            + "\" remotePort=\"1\" colour=\"red\"/><oscConnection connectionName=\"Bad\" localPort=\"x\"/>"
              "</oscConnections><Later a=\"b\"/></Cadenzio>\n");
        QVERIFY(made && made->window);
        const QString path = made->folder.filePath("MyOSCConnections.xml");
        // Written over the file it was read from, so what is missing afterwards would be lost to
        // the user.
        QVERIFY(made->window->writeOscConnections(path));
        const QByteArray text = readText(path);
        QVERIFY(text.contains("future=\"1\""));
        QVERIFY(text.contains("colour=\"red\""));
        QVERIFY(text.contains("connectionName=\"Bad\""));
        QVERIFY(text.contains("<Later a=\"b\"/>"));
    }

    // A file that cannot be read is not written over when the window closes.
    void aDamagedFileIsLeftAlone()
    {
        // The text breaks off inside a tag, so it can't be parsed as XML.
        const QByteArray damaged = "<?xml version=\"1.0\"?><Cadenzio><oscConnections><oscConn";
        auto made = windowWithFile(damaged);
        QVERIFY(made && made->window);
        QVERIFY(made->window->oscConnections.empty());
        // Closing is the moment at which the empty list could replace the file. The comparison
        // below is byte for byte, so even a tidied copy would fail.
        made->window.reset();
        QCOMPARE(readText(made->folder.filePath("MyOSCConnections.xml")), damaged);
    }

    // --- The form ---

    void theFormShowsAConnection()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        // On a held port, so that the form is tested with a connection that doesn't listen.
        MyOscConnection* connection = add("Held", holder.localPort(), 9005);
        DialogNewOSCConnection form(window, connection);
        QCOMPARE(form.windowTitle(), QStringLiteral("OSC Connections"));
        QCOMPARE(form.connectionName(), QStringLiteral("Held"));
        QCOMPARE(form.localPort(), int(holder.localPort())); // the configured port, though inactive
        QCOMPARE(form.remoteAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(form.remotePort(), 9005);
        // The field is found by its object name, so renaming it in the form breaks this test and
        // not the build.
        auto* local = form.findChild<QLineEdit*>("lineEditLocalAddress");
        QCOMPARE(local->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(local->isReadOnly());
        // Besides being read-only the field takes no focus, so neither a click nor the Tab key
        // leads into it.
        QCOMPARE(local->focusPolicy(), Qt::NoFocus);
        QVERIFY(form.alwaysOnTop);
    }

    void theFormReadsPorts()
    {
        // Without a connection the form starts with an empty name and the default local address.
        DialogNewOSCConnection form(window, nullptr);
        QCOMPARE(form.findChild<QLineEdit*>("lineEditLocalAddress")->text(), QOscInterface::defaultLocalAddr());
        QCOMPARE(form.connectionName(), QString());
        form.findChild<QLineEdit*>("lineEditReceivePort")->setText("letters");
        form.findChild<QLineEdit*>("lineEditSendPort")->setText("70000");
        // Text that is no number reads as 0, while 70000 comes back whole: the form returns an int
        // and doesn't limit it to 16 bits.
        QCOMPARE(form.localPort(), 0);
        QCOMPARE(form.remotePort(), 70000);
        form.setConnectionName("New");
        form.setLocalPort(9000);
        form.setRemoteAddress("127.0.0.1");
        form.setRemotePort(8000);
        QCOMPARE(form.findChild<QLineEdit*>("lineEditReceivePort")->text(), QStringLiteral("9000"));
        bool nameExists = false;
        bool portInUse = false;
        const quint16 port = freeUdpPort();
        // Replaces the 9000 from above, which another program might hold, by a port that is free
        // now.
        form.setLocalPort(port);
        // The form only holds the values. The caller reads them out and has the window make the
        // connection, which is what happens here.
        MyOscConnection* made = window->addOscConnection(form.connectionName(), form.remoteAddress(), form.localPort(),
                                                         quint16(form.remotePort()), nameExists, portInUse);
        QVERIFY(made && made->active);
        QCOMPARE(describe(*window), QStringList{"New:127.0.0.1:" + QString::number(port) + ":8000:1"});
    }
};

CADENZIO_TEST_MAIN(TestOscConnections)
#include "tst_oscconnections.moc"
