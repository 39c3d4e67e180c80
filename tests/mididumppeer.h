#pragma once

// jack_midi_dump (from jackd2) as a real MIDI peer of the tests: a client of its own with
// one MIDI input port ("<name>:input") that prints every event it hears, one line each
// ("  12: 93 3c 64 note on ..."). It dies with the test whatever ends the test.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <jack/jack.h>

#include <sys/prctl.h>

#include <csignal>

class MidiDumpPeer {
public:
    explicit MidiDumpPeer(const QString& name)
        : name(name)
    {
        dump.setProcessChannelMode(QProcess::SeparateChannels);
        dump.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // Line-buffered, so that every event is read as soon as it is printed.
        dump.start("stdbuf", {"-oL", "jack_midi_dump", name});
    }
    ~MidiDumpPeer()
    {
        dump.kill();
        dump.waitForFinished(5000);
    }
    MidiDumpPeer(const MidiDumpPeer&) = delete;
    MidiDumpPeer& operator=(const MidiDumpPeer&) = delete;

    QString portName() const { return name + QStringLiteral(":input"); }

    // Waits until its port is registered with the server and takes connections: the
    // server refuses them until the tool's client is active, a moment after the port. A
    // probe port of the client given tries.
    bool waitForPort(jack_client_t* client)
    {
        const QByteArray port = portName().toUtf8();
        jack_port_t* probe = jack_port_register(client, "dumpProbe", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        const bool connected = probe
                               && QTest::qWaitFor(
                                   [&] {
                                       return jack_port_by_name(client, port.constData())
                                              && jack_connect(client, jack_port_name(probe), port.constData()) == 0;
                                   },
                                   10000);
        if (probe)
            jack_port_unregister(client, probe);
        return connected;
    }

    // The bytes of every event printed so far, as the tool writes them ("93 3c 64").
    QStringList events()
    {
        dump.waitForReadyRead(10);
        text += QString::fromUtf8(dump.readAllStandardOutput());
        QStringList found;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            // The hex bytes follow the time stamp; a description may follow them.
            QStringList bytes;
            for (const QString& word : line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool hex = false;
                word.toUInt(&hex, 16);
                if (!hex || word.size() != 2)
                    break;
                bytes << word;
            }
            if (!bytes.isEmpty())
                found << bytes.join(QLatin1Char(' '));
        }
        return found;
    }

    // Waits until the tool printed at least count events.
    bool waitForEvents(int count)
    {
        return QTest::qWaitFor([&] { return events().size() >= count; }, 10000);
    }

private:
    QString name;
    QProcess dump;
    QString text;
};
