// The OSC stand-in: the wire form of messages and bundles (against liblo's oscsend and
// oscdump as real peers), damaged packets, the endpoint's binding and sender check, and
// the owners of a UDP port read from /proc.
#include "platform/osc/qoscbundle.h"
#include "platform/osc/qoscinterface.h"
#include "platform/osc/qoscmessage.h"
#include "platform/udpportowners.h"

#include "oscpeers.h"
#include "testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QUdpSocket>

#include <unistd.h>

// Lets a QOscMessage travel inside a QVariant, which is how QSignalSpy keeps the arguments it
// records; the tests below take them back out with value<QOscMessage>().
Q_DECLARE_METATYPE(QOscMessage)

namespace {

// Takes ints rather than chars so that a value above 0x7F, such as 0xFF, can stand in the braces:
// where char is signed, a list of chars would reject it as a narrowing conversion.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray made;
    for (const int value : values)
        made.append(char(value));
    return made;
}

// A bundle packet nested depth times around one message.
QByteArray nestedBundle(int depth)
{
    // The depth counts the bundles, not the wraps, so the loop starts at 1: nestedBundle(1) is one
    // bundle holding /inner, and nestedBundle(3) wraps that bundle twice more. A depth below 1
    // still gives the single bundle.
    QOscBundle bundle;
    bundle.append(QOscMessage(QStringLiteral("/inner")));
    for (int i = 1; i < depth; ++i) {
        QOscBundle outer;
        outer.append(bundle);
        bundle = outer;
    }
    return bundle.package();
}

} // namespace

class TestOsc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bytes of a message as OSC 1.0 lays them out: padded address and type tags,
    // big-endian numbers, padded strings.
    void messageBytes()
    {
        QOscMessage message(QStringLiteral("/ab"));
        message.append(QOscValue::int32(-2));
        message.append(QOscValue::float32(1.0f));
        message.append(QOscValue::string(QStringLiteral("xyz")));
        // The sizes are given because the literals hold zeros in their middle. "/ab" and its zero
        // fill four bytes exactly; ",ifs" fills four without a zero, so four more follow to end
        // it, which makes 12. Then -2 is FF FF FF FE, 1.0f is 3F 80 00 00, and "xyz" with its zero
        // needs no further padding.
        const QByteArray expected = QByteArray("/ab\0,ifs\0\0\0\0", 12)
                                    + bytes({0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00}) + QByteArray("xyz\0", 4);
        QCOMPARE(message.package(), expected);
    }

    // Every kind read back as it was written.
    void everyKindRoundTrips()
    {
        QOscMessage message(QStringLiteral("/every/kind"));
        // The values are picked to show a kind written too narrow: minus 2 to the 40th does not
        // fit 32 bits, and -1e300 does not fit a float. The five-byte blob needs padding and
        // begins with a zero, so neither its length nor its end can be guessed from its content.
        const QList<QOscValue> values{QOscValue::int32(-7),
                                      QOscValue::int64(-(int64_t(1) << 40)),
                                      QOscValue::float32(2.5f),
                                      QOscValue::float64(-1e300),
                                      QOscValue::string(QStringLiteral("Grüße")),
                                      QOscValue::symbol(QStringLiteral("sym")),
                                      QOscValue::blob(QByteArray("\0\1\2\3\4", 5)),
                                      QOscValue::character(U'é'),
                                      QOscValue::color(QColor(1, 2, 3, 4)),
                                      QOscValue::midi({0, 144, 60, 100}),
                                      QOscValue::timeTag(0x83AA7E8080000000ULL),
                                      QOscValue::boolean(true),
                                      QOscValue::boolean(false),
                                      QOscValue(),
                                      QOscValue::infinitum()};
        for (const QOscValue& value : values)
            message.append(value);
        QOscMessage read;
        QVERIFY(QOscMessage::read(message.package(), read));
        QCOMPARE(read.pattern(), message.pattern());
        QCOMPARE(read.count(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            QVERIFY2(read.at(i) == values[i], qPrintable(QString::number(i)));
        // Index 10 is the time tag. Its upper half counts seconds from 1900: 0x83AA7E80 is
        // 2208988800, which is the Unix epoch, so the seconds come to 0. Its lower half is a
        // fraction of 2 to the 32nd: 0x80000000 is one half, hence 500 milliseconds.
        QCOMPARE(read.at(10).toDateTime(), QDateTime::fromSecsSinceEpoch(0x83AA7E80LL - 2208988800LL).addMSecs(500));
    }

    void damagedPacketsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("no address end") << QByteArray("/abc");
        QTest::newRow("address without slash") << QByteArray("abc\0,\0\0\0", 8);
        QTest::newRow("type tags without comma") << QByteArray("/a\0\0i\0\0\0", 8);
        // Address and type tags take eight bytes, so a length of 10 leaves two of the four bytes
        // the int needs.
        QTest::newRow("int cut short") << QByteArray("/a\0\0,i\0\0\0\0", 10);
        // The text fills its four bytes to the end of the packet with no zero after it, so a
        // reader that looks for the zero would run past the data.
        QTest::newRow("string without end") << QByteArray("/a\0\0,s\0\0abcd", 12);
        QTest::newRow("unknown type tag") << QByteArray("/a\0\0,q\0\0", 8);
        // The packet is whole and its lengths agree; it is refused for the brackets in its type
        // tags alone.
        QTest::newRow("array") << QByteArray("/a\0\0,[i]\0\0\0\0\0\0\0\1", 16);
        // The blob claims 0x7FFFFFFF bytes and one follows. A bounds check that added this length
        // to a 32-bit offset would overflow and let it pass.
        QTest::newRow("blob beyond the end") << QByteArray("/a\0\0,b\0\0", 8) + bytes({0x7F, 0xFF, 0xFF, 0xFF, 1});
        // The eight zeros are the time tag; the element then claims 256 bytes (0, 0, 1, 0) where
        // four follow.
        QTest::newRow("bundle element beyond the end")
            << QByteArray("#bundle\0", 8) + QByteArray(8, '\0') + bytes({0, 0, 1, 0, '/', 'a', 0, 0});
        // One level more than the deepest bundle that bundlesRoundTrip() reads, so the two tests
        // together fix the limit from both sides.
        QTest::newRow("bundles nested too deep") << nestedBundle(QOscBundle::maxDepth + 2);
    }

    void damagedPacketsAreRefused()
    {
        QFETCH(QByteArray, packet);
        QOscMessage message;
        QOscBundle bundle;
        // Each packet goes to both readers, whichever form it imitates, since neither may accept
        // it. The pattern must still be empty afterwards: a refused packet leaves no half-read
        // address in the caller's message.
        QVERIFY(!QOscMessage::read(packet, message));
        QVERIFY(!QOscBundle::read(packet, bundle));
        QCOMPARE(message.pattern(), QString());
    }

    void bundlesRoundTrip()
    {
        QOscBundle inner;
        inner.append(QOscMessage(QStringLiteral("/inner")));
        QOscBundle bundle;
        bundle.setTimeTag(42);
        QOscMessage message(QStringLiteral("/outer"));
        message.append(QOscValue::int32(3));
        bundle.append(message);
        bundle.append(inner);
        QOscBundle read;
        QVERIFY(QOscBundle::read(bundle.package(), read));
        QCOMPARE(read.timeTag(), uint64_t(42));
        QCOMPARE(read.messages().size(), qsizetype(1));
        QCOMPARE(read.messages()[0].at(0).toInt(), 3);
        QCOMPARE(read.bundles().size(), size_t(1));
        QCOMPARE(read.bundles()[0].messages()[0].pattern(), QStringLiteral("/inner"));
        QOscBundle deepest;
        // The deepest nesting still accepted: the outermost bundle does not count towards
        // maxDepth, so maxDepth + 1 bundles in all are read.
        QVERIFY(QOscBundle::read(nestedBundle(QOscBundle::maxDepth + 1), deepest));
    }

    void validity_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << "/a/b" << true;
        QTest::newRow("lists") << "/a[0-9]/{x,y}" << true;
        QTest::newRow("open bracket") << "/a[0-9" << false;
        // Each bracket has its partner here, so counting them would find nothing wrong; only the
        // order in which they close makes the pattern invalid.
        QTest::newRow("crossed") << "/a[{]}" << false;
    }

    void validity()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, valid);
        QCOMPARE(QOscMessage(pattern).isValid(), valid);
    }

    // What liblo sends, kind by kind, arrives as the same values.
    void readsWhatOscsendSends()
    {
        REQUIRE_OSC_TOOLS();
        QOscInterface endpoint;
        const quint16 port = freeUdpPort();
        endpoint.setLocalPort(port);
        // The endpoint must hold the port before oscsend runs, because a datagram sent to a port
        // that nobody has bound is lost, not kept for later.
        QVERIFY(endpoint.isListening());
        QSignalSpy received(&endpoint, &QOscInterface::messageReceived);
        QVERIFY(oscSend(port, "/kinds", "ifsTFNIhdcmS",
                        {"-3", "2.5", "a text", "12345678901", "0.125", "z", "0090403c", "sym"}));
        QVERIFY(received.wait(10000));
        // The first index picks the emission of the signal, the second its argument.
        const QOscMessage message = received.at(0).at(0).value<QOscMessage>();
        QCOMPARE(message.pattern(), QStringLiteral("/kinds"));
        const QList<QOscValue> expected{QOscValue::int32(-3),
                                        QOscValue::float32(2.5f),
                                        QOscValue::string(QStringLiteral("a text")),
                                        QOscValue::boolean(true),
                                        QOscValue::boolean(false),
                                        QOscValue(),
                                        QOscValue::infinitum(),
                                        QOscValue::int64(12345678901LL),
                                        QOscValue::float64(0.125),
                                        QOscValue::character(U'z'),
                                        QOscValue::midi({0x00, 0x90, 0x40, 0x3C}),
                                        QOscValue::symbol(QStringLiteral("sym"))};
        QCOMPARE(message.arguments().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(message.at(i) == expected[i], qPrintable(QString::number(i)));
    }

    // What the endpoint sends, liblo reads as sent, at the configured remote.
    void oscdumpReadsWhatIsSent()
    {
        REQUIRE_OSC_TOOLS();
        const quint16 port = freeUdpPort();
        OscDumpPeer dump(port);
        QVERIFY(dump.waitUntilListening());
        QOscInterface endpoint;
        endpoint.setRemotePort(port);
        QSignalSpy sent(&endpoint, &QOscInterface::messageSent);
        QOscMessage message(QStringLiteral("/out"));
        message.append(QOscValue::int32(7));
        message.append(QOscValue::float32(0.5f));
        message.append(QOscValue::string(QStringLiteral("hi")));
        endpoint.send(message);
        // Sent after the good message, so the single entry counted in the spy below shows that
        // dropping it announces nothing either.
        endpoint.send(QOscMessage()); // invalid: dropped
        QVERIFY(dump.waitForMessage(QStringLiteral("/out ifs 7 0.500000 \"hi\"")));
        QCOMPARE(sent.size(), qsizetype(1));
    }

    // A peer on this machine is heard on the loopback only; a remote elsewhere moves the
    // local address to this machine's network address.
    void bindsToTheLoopbackForLocalPeers()
    {
        QOscInterface endpoint;
        QCOMPARE(endpoint.localAddr(), QStringLiteral("127.0.0.1"));
        endpoint.setRemoteAddr(QStringLiteral("127.0.0.2"));
        QCOMPARE(endpoint.localAddr(), QStringLiteral("127.0.0.1"));
        endpoint.setRemoteAddr(QStringLiteral("not an address"));
        QCOMPARE(endpoint.remoteAddr(), QString());
        QCOMPARE(endpoint.localAddr(), QStringLiteral("127.0.0.1"));
        endpoint.setRemoteAddr(QStringLiteral("192.0.2.7")); // documentation range: nothing is sent there
        QCOMPARE(endpoint.localAddr(), QOscInterface::defaultLocalAddr());
        // Going back to a local peer must also take the binding back, or the endpoint would stay
        // reachable from the network.
        endpoint.setRemoteAddr(QStringLiteral("127.0.0.1"));
        QCOMPARE(endpoint.localAddr(), QStringLiteral("127.0.0.1"));
    }

    // A port another socket holds is not shared: the bind fails and says so.
    void aHeldPortIsNotShared()
    {
        QUdpSocket holder;
        // Port 0 lets the system choose a free port, which localPort() then tells.
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        QOscInterface endpoint;
        endpoint.setLocalPort(holder.localPort());
        QVERIFY(!endpoint.isListening());
        QVERIFY(endpoint.localPort() != holder.localPort());
        QVERIFY(endpoint.localPort() != 0); // it still sends, from a port of its own
    }

    // Datagrams from a host other than the remote are dropped unless any sender is taken.
    void dropsOtherSenders()
    {
        REQUIRE_OSC_TOOLS();
        QOscInterface endpoint;
        endpoint.setRemoteAddr(QStringLiteral("127.0.0.2")); // oscsend sends from 127.0.0.1
        const quint16 port = freeUdpPort();
        endpoint.setLocalPort(port);
        QSignalSpy received(&endpoint, &QOscInterface::messageReceived);
        QVERIFY(oscSend(port, "/dropped"));
        // The drop has to be counted before any sender is accepted. Were the setting changed while
        // /dropped was still on its way, that message would be taken too and the spy would hold
        // two.
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.droppedDatagramCount(), 1, slowMachineTimeoutMs);
        endpoint.setAcceptAnySender(true);
        QVERIFY(oscSend(port, "/taken"));
        QVERIFY(received.wait(10000));
        QCOMPARE(received.size(), qsizetype(1));
        QCOMPARE(received.at(0).at(0).value<QOscMessage>().pattern(), QStringLiteral("/taken"));
    }

    // The holder of a port is found in /proc: this process for its own socket, another
    // program by its name.
    void portOwnersAreNamed()
    {
        QUdpSocket own;
        QVERIFY(own.bind(QHostAddress::LocalHost, 0));
        const UdpPortUse use = findUdpPortUse(own.localPort());
        QVERIFY(use.held);
        QCOMPARE(use.owners.size(), qsizetype(1));
        QCOMPARE(use.owners[0].pid, qint64(getpid()));
        QCOMPARE(use.owners[0].processName, ownProcessName());
        own.close();
        QVERIFY(!findUdpPortUse(own.localPort()).held);
    }

    // Looks up a port held by a child process. The lookup waits until oscdump listens, since
    // before that no socket holds the port and there would be no owner to find.
    void anotherProgramIsNamed()
    {
        REQUIRE_OSC_TOOLS();
        const quint16 port = freeUdpPort();
        OscDumpPeer dump(port);
        QVERIFY(dump.waitUntilListening());
        const UdpPortUse use = findUdpPortUse(port);
        QCOMPARE(use.owners.size(), qsizetype(1));
        QCOMPARE(use.owners[0].processName, QStringLiteral("oscdump"));
        QVERIFY(use.owners[0].pid != qint64(getpid()));
    }
};

CADENZIO_TEST_MAIN(TestOsc)
#include "tst_osc.moc"
