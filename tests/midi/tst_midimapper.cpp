/*
 * Checks the rules that rewrite a message's device, status, channel and first data byte in place,
 * and the list that holds them. Single rules are applied directly, from tables of a message and
 * its expected result. The list is then checked for order, for removal by the id that adding
 * returns, and for refusing faulty rules with a reason. The last test edits the list on one thread
 * while another applies it, which the list has to allow without locking by its callers.
 */
#include "midi/midimapper.h"

#include "testmain.h"

#include <QThread>

#include <atomic>

namespace {

constexpr uint64_t keys = 0x10001;
constexpr uint64_t pads = 0x10002;
constexpr uint64_t loopBack = 3;

// One message as a rule sees it. The channel is zero-based, with -1 for a system message that has
// none.
struct Message {
    uint64_t device;
    int status;
    int channel;
    int data1;
};

} // namespace

// Lets test table columns carry the struct. The macro has to stand outside any namespace, hence
// after the closing brace.
Q_DECLARE_METATYPE(Message)

// The rewrite rules in front of the MIDI input.
class TestMidiMapper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneRuleRewrites_data()
    {
        // In a rule, status -1 matches any status and minimum -1 any data byte. Bit n of a mask
        // stands for zero-based channel n. Target status -1 keeps the status, and target mask
        // 0xFFFF keeps the channel.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("targetStatus");
        QTest::addColumn<int>("targetMask");
        QTest::addColumn<int>("base");
        QTest::addColumn<Message>("in");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<Message>("out");
        // The data byte keeps its offset within the range: 40 - 36 + 60 = 64.
        QTest::newRow("range moved to a base") << 0x90 << 0xFFFF << 36 << 47 << -1 << 0xFFFF << 60
                                               << Message{keys, 0x90, 0, 40} << true << Message{loopBack, 0x90, 0, 64};
        // 48 is one past the inclusive maximum of 47. A message that does not match must come out
        // unchanged, device included.
        QTest::newRow("above the range") << 0x90 << 0xFFFF << 36 << 47 << -1 << 0xFFFF << 60
                                         << Message{keys, 0x90, 0, 48} << false << Message{keys, 0x90, 0, 48};
        // The full mask 0xFFFF also lets through messages without a channel, while any narrower
        // mask refuses them.
        QTest::newRow("every message of the device, system ones too")
            << -1 << 0xFFFF << -1 << 0 << -1 << 0xFFFF << 0 << Message{keys, 0xF8, -1, 0} << true
            << Message{loopBack, 0xF8, -1, 0};
        // 0x0004 has bit 2 set, so it accepts channel 2, and 0x0100 has bit 8 set, so the message
        // leaves on channel 8.
        QTest::newRow("channel 3 only, made channel 9")
            << -1 << 0x0004 << -1 << 0 << -1 << 0x0100 << 0 << Message{keys, 0xB0, 2, 7} << true
            << Message{loopBack, 0xB0, 8, 7};
        QTest::newRow("channel 4 does not match a channel 3 rule")
            << -1 << 0x0004 << -1 << 0 << -1 << 0x0100 << 0 << Message{keys, 0xB0, 3, 7} << false
            << Message{keys, 0xB0, 3, 7};
        QTest::newRow("a system message never matches a channel")
            << -1 << 0x0001 << -1 << 0 << -1 << 0xFFFF << 0 << Message{keys, 0xF8, -1, 0} << false
            << Message{keys, 0xF8, -1, 0};
        // Only the status is replaced: the channel stays 0 and is not turned into -1.
        QTest::newRow("made a system message") << 0x90 << 0xFFFF << -1 << 0 << 0xF8 << 0xFFFF << 0
                                               << Message{keys, 0x90, 0, 60} << true << Message{loopBack, 0xF8, 0, 60};
        QTest::newRow("other device") << -1 << 0xFFFF << -1 << 0 << -1 << 0xFFFF << 0 << Message{pads, 0x90, 0, 60}
                                      << false << Message{pads, 0x90, 0, 60};
    }
    void oneRuleRewrites()
    {
        QFETCH(int, status);
        QFETCH(int, mask);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, targetStatus);
        QFETCH(int, targetMask);
        QFETCH(int, base);
        const MidiMapper rule(keys, status, mask, minimum, maximum, loopBack, targetStatus, targetMask, base);
        // Ensures the rule itself is valid first, so that a failure below is about matching and
        // not about a refused rule.
        QVERIFY2(rule.fault().isEmpty(), qPrintable(rule.fault()));
        QFETCH(Message, in);
        // apply changes its arguments, so after this line the fetched copy holds the result that
        // is compared with the expected message.
        QTEST(rule.apply(in.device, in.status, in.channel, in.data1), "matched");
        QFETCH(Message, out);
        QCOMPARE(in.device, out.device);
        QCOMPARE(in.status, out.status);
        QCOMPARE(in.channel, out.channel);
        QCOMPARE(in.data1, out.data1);
    }

    void theFirstMatchingRuleWins()
    {
        MidiMapperList rules;
        QString error;
        // Both rules accept note 40 from this device, so only their order decides. The target
        // device, 5 or 6, shows which one acted.
        const QByteArray first = rules.add(MidiMapper(keys, 0x90, 0xFFFF, 36, 47, 5, -1, 0xFFFF, 60), error);
        rules.add(MidiMapper(keys, -1, 0xFFFF, -1, 0, 6, -1, 0xFFFF, 0), error);
        QCOMPARE(rules.count(), 2);
        uint64_t device = keys;
        int status = 0x90, channel = 0, data1 = 40;
        QVERIFY(rules.apply(device, status, channel, data1));
        QCOMPARE(device, uint64_t(5));
        QCOMPARE(data1, 64);
        // Device and data byte were rewritten by the first call and have to be set again. Status
        // and channel were kept by the rule and can be reused.
        device = keys;
        data1 = 50; // not the first rule's: the second's
        QVERIFY(rules.apply(device, status, channel, data1));
        QCOMPARE(device, uint64_t(6));
        // The second rule has no data range, so its base of 0 is not applied and 50 stays 50.
        QCOMPARE(data1, 50);
        // An unknown id removes nothing and is not an error.
        rules.remove("no such id");
        QCOMPARE(rules.count(), 2);
        rules.remove(first);
        QCOMPARE(rules.count(), 1);
        rules.removeAll();
        device = keys;
        // An empty list matches nothing, so messages pass through as they came.
        QVERIFY(!rules.apply(device, status, channel, data1));
    }

    void faultyRulesAreRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("targetStatus");
        QTest::addColumn<int>("targetMask");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("reason");
        // Statuses start at 0x80, so 0x40 is refused. The next row fails because the channel
        // belongs in the mask and the low nibble of a channel status must be 0.
        QTest::newRow("a data byte as status") << 0x40 << 0xFFFF << -1 << 0 << -1 << 0xFFFF << 0 << "status";
        QTest::newRow("a status with a channel") << 0x93 << 0xFFFF << -1 << 0 << -1 << 0xFFFF << 0 << "status";
        QTest::newRow("a target beyond a byte") << -1 << 0xFFFF << -1 << 0 << 0x100 << 0xFFFF << 0 << "status";
        // An empty mask could never match a channel, and as a target it would leave no channel to
        // send on.
        QTest::newRow("no source channel") << -1 << 0 << -1 << 0 << -1 << 0xFFFF << 0 << "channel";
        QTest::newRow("no target channel") << -1 << 0xFFFF << -1 << 0 << -1 << 0 << 0 << "channel";
        // The top of the range would land on 60 - 0 + 100 = 160, beyond a data byte.
        QTest::newRow("shifted beyond 127") << -1 << 0xFFFF << 0 << 60 << -1 << 0xFFFF << 100 << "0..127";
        // The base equals the minimum here, so nothing is shifted and the order of the limits
        // alone is at fault.
        QTest::newRow("an upside-down range") << -1 << 0xFFFF << 50 << 40 << -1 << 0xFFFF << 50 << "0..127";
    }
    void faultyRulesAreRefused()
    {
        QFETCH(int, status);
        QFETCH(int, mask);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, targetStatus);
        QFETCH(int, targetMask);
        QFETCH(int, base);
        MidiMapperList rules;
        QString error;
        // A refused rule gives an empty id and a filled error text, and the list stays as it was.
        QVERIFY(
            rules.add(MidiMapper(keys, status, mask, minimum, maximum, loopBack, targetStatus, targetMask, base), error)
                .isEmpty());
        QFETCH(QString, reason);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(rules.count(), 0);
    }

    // Rules change while another thread applies them to a stream of messages: every
    // message sees a whole list (one of the rules rewrote it, or none did), never a
    // rule half made or freed.
    void rulesChangeWhileTheInputWalksThem()
    {
        MidiMapperList rules;
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::atomic<int> walks{0};
        // The thread works on locals of this method by reference, so it must be stopped and waited
        // for before they go out of scope.
        QThread* input = QThread::create([&] {
            while (!stop.load()) {
                uint64_t device = keys;
                int status = 0x90, channel = 0, data1 = 40;
                const bool matched = rules.apply(device, status, channel, data1);
                // The rules that accept this message are identical, so a match has one right
                // result whichever of them acted: device 3 and note 40 - 36 + 60 = 64.
                if (matched && !(device == loopBack && data1 == 64))
                    wrong.fetch_add(1);
                // Without a match the device must be untouched; a change here would mean a rewrite
                // that was not reported.
                if (!matched && device != keys)
                    wrong.fetch_add(1);
                walks.fetch_add(1);
            }
        });
        input->start();
        QString error;
        // Even rounds empty the list. Odd rounds add and remove a rule for another device and keep
        // their four, so the next round reaches eight before clearing. The walking thread thus
        // meets empty, growing and shrinking lists.
        for (int round = 0; round < 2000; ++round) {
            for (int k = 0; k < 4; ++k)
                rules.add(MidiMapper(keys, 0x90, 0xFFFF, 36, 47, loopBack, -1, 0xFFFF, 60), error);
            if (round % 2 == 0)
                rules.removeAll();
            else
                rules.remove(rules.add(MidiMapper(pads, -1, 0xFFFF, -1, 0, 1, -1, 0xFFFF, 0), error));
        }
        // The flag ends the loop, and the wait ensures that the counters are final before they are
        // read.
        stop = true;
        input->wait();
        delete input;
        QCOMPARE(wrong.load(), 0);
        // Zero wrong results would prove nothing if the thread had never applied the rules.
        QVERIFY(walks.load() > 0);
    }
};

CADENZIO_TEST_MAIN(TestMidiMapper)
#include "tst_midimapper.moc"
