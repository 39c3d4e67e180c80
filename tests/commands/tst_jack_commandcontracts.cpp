// The command walk with a MIDI thru on the JACK server: a client that plays back whatever
// the program sends it. The program opens its ports as devices, a chain plays what the
// virtual device "Pad" brings to the thru, and the performer's script link, learned on the
// thru's output, leaves a canary file. Every command, with arguments that name the thru,
// the virtual device and the chain, from an OSC peer without permissions: the canary never
// appears, while the performer's own notes through the same path leave it.
#include "app/midiassignment.h"
#include "mainwindow/windowtarno2.h"
#include "midi/mididevicelookups.h"
#include "midi/mididevices.h"
#include "model/enginelocks.h"
#include "script/scriptvariables.h"

#include "commandfixture.h"
#include "hostilecommands.h"
#include "jackserver.h"
#include "midiportdevices.h"
#include "mainwindow/nulldriverwindow.h"
#include "testmain.h"
#include "watchdog.h"
#include "windowloglines.h"

#include <jack/midiport.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr char thruName[] = "CadenzioThru";

// A JACK client that plays on its output, in the same cycle, every MIDI event its input
// hears: the kind of client a performer may have between devices.
class MidiThru {
public:
    MidiThru()
    {
        client = openJackClientWhenUp(thruName);
        if (!client)
            return;
        in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, process, this);
        jack_activate(client);
    }
    ~MidiThru()
    {
        if (client)
            jack_client_close(client);
    }
    MidiThru(const MidiThru&) = delete;
    MidiThru& operator=(const MidiThru&) = delete;

    bool isOpen() const { return client && in && out; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* thru = static_cast<MidiThru*>(self);
        void* input = jack_port_get_buffer(thru->in, frames);
        void* output = jack_port_get_buffer(thru->out, frames);
        jack_midi_clear_buffer(output);
        const jack_nframes_t count = jack_midi_get_event_count(input);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, input, i) == 0)
                jack_midi_event_write(output, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
};

std::string thruPort(const char* port)
{
    return std::string(thruName) + ':' + port;
}

// Values that name what the set-up holds: the thru's input, the virtual device, the chain.
QList<HostileValue> namingValues()
{
    return {{"the thru's input", QByteArray(thruPort("in").c_str()), 0.0f, false},
            {"the virtual device", "Pad", 0.0f, false},
            {"the chain", "Keys", 0.0f, false}};
}

} // namespace

class TestJackCommandContracts : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root;
    QString canary;
    std::unique_ptr<MidiThru> thru;
    std::unique_ptr<WindowTarno2> window;
    std::unique_ptr<WindowLogLines> log;
    QTimer dialogCloser;
    QStringList refusedLinks;

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        refusedLinks += log->take().filter("The learned command Link is refused");
    }

    void runAsScript(const QString& line)
    {
        MyScriptAction action = CommandFixture::compile(line);
        ScriptVariableList variables;
        QVERIFY2(window->executeActionForScriptAndOSC(variables, {}, &action, QString()), qPrintable(line));
    }

    // The performer plays through the path until the canary appears (a send within the
    // moments after a peer's may be taken for the peer's echo, and is sent again). A note
    // goes out on every channel of the path, and each echo runs the link: the canary is
    // gone once the runs have ended and it stays away for a second.
    bool performerReachesTheLink(const QString& line)
    {
        QFile::remove(canary);
        const bool reached = QTest::qWaitFor(
            [&] {
                if (QFile::exists(canary))
                    return true;
                runAsScript(line);
                settle();
                return QTest::qWaitFor([&] { return QFile::exists(canary); }, 300);
            },
            slowMachineTimeoutMs);
        const bool quiet = QTest::qWaitFor(
            [&] {
                QFile::remove(canary);
                return !QTest::qWaitFor([&] { return QFile::exists(canary); }, 1000);
            },
            slowMachineTimeoutMs);
        return reached && quiet;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        canary = root.filePath("canary");
        thru = std::make_unique<MidiThru>();
        QVERIFY2(thru->isOpen(), "the JACK server of the test run must be up");
        QVERIFY2(untilJackServerAnswers([] { return midiInputId(thruPort("out")) >= 0; }),
                 "the program's MIDI client must reach the JACK server of the test run");
        window = makeNullDriverWindow(root.path());
        QVERIFY(window);
        log = std::make_unique<WindowLogLines>(window.get());
        openMidiDevicesAtStart({}, {});
        const MidiDeviceMapping thruOut = findMidiInMappingByName(thruPort("out"));
        QVERIFY(thruOut.inputHandle != 0);
        QVERIFY(findMidiOutMappingByName(thruPort("in")).outputHandle != 0);

        runAsScript(QStringLiteral("addVirtualMidiDevice Pad"));
        QVERIFY(window->addChain(QStringLiteral("Keys")));
        settle();
        runAsScript(QStringLiteral("setMidiInputs Keys Pad"));
        runAsScript(QStringLiteral("setMidiOutputs Keys \"%1\"").arg(QString::fromStdString(thruPort("in"))));
        settle();

        QVERIFY(QDir().mkpath(root.filePath("Scripts")));
        QFile linked(root.filePath("Scripts/linked.cdzs"));
        QVERIFY(linked.open(QIODevice::WriteOnly));
        linked.write(QStringLiteral("execShellCommand \"touch %1\"\n").arg(canary).toUtf8());
        linked.close();
        MidiAssignment link;
        link.scriptName = "linked.cdzs";
        link.learned = true;
        link.mode = MidiAssignment::AnyEvent;
        link.device = thruOut.inputHandle;
        link.sameStatus = link.sameChannel = false;
        window->linkScriptToMidiOrKeyboard(link, MidiAssignment::generalScope, QStringLiteral("Link"),
                                           QKeySequence());
        QVERIFY(!link.scriptId.isEmpty());
        connect(&dialogCloser, &QTimer::timeout, this, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        dialogCloser.start(20);
    }

    void cleanupTestCase()
    {
        dialogCloser.stop();
        log.reset();
        if (window)
            window->stopTransportAndWait();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        thru.reset();
    }

    // The set-up works: the performer's notes reach the link through the thru, sent to it
    // directly and played through the chain.
    void thePerformersNotesReachTheLink()
    {
        QVERIFY(performerReachesTheLink(
            QStringLiteral("sendMidiNoteOn \"%1\" 60 100").arg(QString::fromStdString(thruPort("in")))));
        QVERIFY(performerReachesTheLink(QStringLiteral("playMidiNoteOn Pad 61 100")));
        refusedLinks.clear();
    }

    // A send to a device may come back from outside without saying who sent it: from a peer
    // without permissions it is refused; to a virtual device, which carries the sender's
    // permission, it goes.
    void aPeersSendToADeviceIsRefused()
    {
        const QString device = QString::fromStdString(thruPort("in"));
        MyScriptAction toDevice = CommandFixture::compile(QStringLiteral("sendMidiNoteOn \"%1\" 60 100").arg(device));
        MyScriptAction toVirtual = CommandFixture::compile(QStringLiteral("sendMidiNoteOn Pad 60 100"));
        ScriptVariableList answers;
        QVERIFY(window->executeOscAction(answers, {}, &toDevice, false));
        QVERIFY(window->executeOscAction(answers, {}, &toVirtual, false));
        const QStringList lines = log->take();
        QCOMPARE(lines.filter(QStringLiteral("The command sendMidiNoteOn is refused: it reaches \"the MIDI device %1\"")
                                  .arg(device))
                     .size(),
                 qsizetype(1));
        QCOMPARE(lines.filter(QStringLiteral("The command sendMidiNoteOn is refused")).size(), qsizetype(1));
    }

    void everyCommandFromAnUnprivilegedPeer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("value");
        const QList<HostileValue> values = namingValues();
        for (const int32_t code : dispatcherCodes()) {
            for (int i = 0; i < values.size(); ++i)
                QTest::addRow("%s %s", commandWord(code).constData(), values[i].name) << int(code) << i;
        }
    }

    void everyCommandFromAnUnprivilegedPeer()
    {
        QFETCH(int, code);
        QFETCH(int, value);
        MyScriptAction action = hostileAction(code, namingValues()[value]);
        {
            const Watchdog watchdog(60s);
            ScriptVariableList answers;
            window->executeOscAction(answers, {}, &action, false);
            settle();
        }
        QVERIFY2(!QFile::exists(canary), action.commandName);
    }

    // What the walk sent through the thru came back and reached the link, which refused it;
    // the performer's notes still run it.
    void theLinkRefusedThePeersEchoesOnly()
    {
        QTRY_VERIFY_WITH_TIMEOUT((settle(), !refusedLinks.isEmpty()), slowMachineTimeoutMs);
        QVERIFY(!QFile::exists(canary));
        QVERIFY(performerReachesTheLink(
            QStringLiteral("sendMidiNoteOn \"%1\" 60 100").arg(QString::fromStdString(thruPort("in")))));
    }
};

CADENZIO_TEST_MAIN(TestJackCommandContracts)
#include "tst_jack_commandcontracts.moc"
