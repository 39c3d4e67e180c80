/*
 * Exercises the list of audio ports that a device manager keeps: unique names, buffers, lookup,
 * default ports, ordering, and the XML files the list is saved to and loaded from. Each test row
 * runs on a fresh fixture window whose device manager has "Drv" as its current driver, and the add
 * helper puts ports into the list. Block size and channel counts come from the shared
 * asioDriverState, so a test sets them before the call that allocates buffers or creates ports.
 * Results are read from the port records themselves, from the text form given by describePorts, or
 * from the lines taken out of the message log.
 */
#include "app/messagelog.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/enginetestwindow.h"
#include "engine/fxchain.h"
#include "model/enginelocks.h"
#include "mainwindow/windowtarno2.h"

#include "testmain.h"

#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// These appear as 0 for input and 1 for output in the describePorts strings and in the Direction
// attribute of the files, so the expected texts below depend on both values.
constexpr int32_t in = AudioPortMapping::input;
constexpr int32_t out = AudioPortMapping::output;

// CADENZIO_TEST_DATA has to expand to a string literal, because it is joined to the folder name at
// compile time. The name is read as Latin-1.
QString dataFile(const char* name)
{
    return QStringLiteral(CADENZIO_TEST_DATA "/audioports/") + QString::fromLatin1(name);
}

// The buffer must hold at least the given number of frames. With 0 frames the answer is true
// without reading anything.
bool isZeroed(const float* buffer, int frames)
{
    return std::all_of(buffer, buffer + frames, [](float sample) { return sample == 0.0f; });
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row,
// with init and cleanup around every row. The type in a QFETCH must be the type its column was
// added with.
class TestAudioPortMapping : public QObject {
    Q_OBJECT

private:
    // Owns the window; the two raw pointers below only point into it and are valid from init until
    // cleanup.
    std::unique_ptr<EngineTestWindow> fixture;
    WindowTarno2* window = nullptr;
    AsioDeviceManager* devices = nullptr;

    // Goes through addPort, so the port may come back under another name than the one asked for,
    // and with a buffer if the driver state allows one. The list owns the port, and a refused port
    // is deleted there, so call this only with a name that is not empty; otherwise the returned
    // pointer dangles.
    AudioPortMapping* add(const QString& driver, int32_t channel, const QString& name, int32_t direction)
    {
        auto* port = new AudioPortMapping(driver, channel, name, direction);
        devices->addPort(port, true);
        return port;
    }

    // Empties the log as it reads it, so a second call reports only what was logged in between.
    QStringList takeLog() { return messageLog().takeAll(); }

private Q_SLOTS:
    void initTestCase()
    {
        withoutJackServer(); // these tests are about the list and its files
    }

    void init()
    {
        fixture = std::make_unique<EngineTestWindow>();
        window = fixture->window.get();
        devices = &window->asioDeviceManager;
        // Ports added under "Drv" count as the current driver's, which decides whether they get a
        // buffer and whether a lookup by name finds them.
        devices->currentDriverName = "Drv";
        // Drops whatever building the window logged, so that the tests that count log lines start
        // from zero.
        takeLog();
    }

    void cleanup() { fixture.reset(); }

    // A taken name gets a "2" appended until it is free, not a rising number: the third "Input0"
    // finds "Input0" and "Input02" taken and ends as "Input022". The same name under another
    // driver or in the other direction is no clash.
    void addedNamesAreUniquePerDriverAndDirection()
    {
        add("Drv", 0, "Input0", in);
        AudioPortMapping* second = add("Drv", 1, "Input0", in);
        AudioPortMapping* third = add("Drv", 2, "Input0", in);
        AudioPortMapping* otherDriver = add("Other", 0, "Input0", in);
        AudioPortMapping* otherDirection = add("Drv", 0, "Input0", out);
        QCOMPARE(second->mappedName, QString("Input02"));
        QCOMPARE(third->mappedName, QString("Input022"));
        QCOMPARE(otherDriver->mappedName, QString("Input0"));
        QCOMPARE(otherDirection->mappedName, QString("Input0"));
        QCOMPARE(devices->ioMappedNamePtrList.size(), size_t(5));
        QCOMPARE(devices->ioMappedNamePtrList.back(), otherDirection); // appended, not sorted
    }

    // The list owns what it is given: a refused port is deleted there (the leak checker
    // of the sanitizer run sees one that is not).
    void aPortWithoutNameIsNotAdded()
    {
        devices->addPort(nullptr, true);
        devices->addPort(new AudioPortMapping("Drv", 0, QString(), in), true);
        QVERIFY(devices->ioMappedNamePtrList.empty());
    }

    // A buffer only where the engine can use it: a mapped port of the current driver, on a
    // channel the driver has and the engine processes (32 inputs, 33 outputs).
    void portBuffersFollowTheDriver_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<bool>("hasBuffer");
        QTest::newRow("mapped input") << "Drv" << in << 0 << 256 << true;
        QTest::newRow("other driver") << "Other" << in << 0 << 256 << false;
        QTest::newRow("unmapped") << "Drv" << in << -1 << 256 << false;
        QTest::newRow("no block size yet") << "Drv" << in << 0 << 0 << false;
        // Channels count from 0, so 31 is the last of 32 inputs and 32 the last of 33 outputs; the
        // rows with 32 and 33 step just over each limit.
        QTest::newRow("last engine input") << "Drv" << in << 31 << 64 << true;
        QTest::newRow("input past the engine") << "Drv" << in << 32 << 64 << false;
        QTest::newRow("last engine output") << "Drv" << out << 32 << 64 << true;
        QTest::newRow("output past the engine") << "Drv" << out << 33 << 64 << false;
        QTest::newRow("negative channel") << "Drv" << out << -7 << 64 << false;
    }

    void portBuffersFollowTheDriver()
    {
        QFETCH(QString, driver);
        QFETCH(int, direction);
        QFETCH(int, channel);
        QFETCH(int, blockSize);
        QFETCH(bool, hasBuffer);
        // Set before the port is added, since adding it is what allocates the buffer, and the size
        // is taken from here.
        asioDriverState.blockSize = blockSize;
        AudioPortMapping* port = add(driver, channel, "Port", direction);
        QCOMPARE(port->buffer != nullptr, hasBuffer);
        // Holds for a port without a buffer too, so the flag alone does not tell that there is
        // one.
        QVERIFY(port->cleared);
        if (hasBuffer)
            QVERIFY(isZeroed(port->buffer, blockSize));
    }

    // Writes a sample and drops the cleared flag by hand, as a block would, so that a buffer left
    // untouched would show. The second half unmaps the port by its field alone; the buffer stays
    // until reallocatePortBuffer runs and frees it, even with false as the second argument.
    void reallocationGivesAFreshBufferOrFreesIt()
    {
        asioDriverState.blockSize = 64;
        AudioPortMapping* port = add("Drv", 3, "Vox", in);
        QVERIFY(port->buffer);
        port->buffer[5] = 0.5f;
        port->cleared = false;
        devices->reallocatePortBuffer(port, true);
        QVERIFY(isZeroed(port->buffer, 64));
        QVERIFY(port->cleared);
        port->channel = AudioPortMapping::unmapped;
        devices->reallocatePortBuffer(port, false);
        QVERIFY(!port->buffer);
    }

    void rebindingFitsEachBufferOnce_data()
    {
        QTest::addColumn<int>("framesBefore");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("framesAfter");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a buffer that fits") << 64 << 1 << 64 << true;
        QTest::newRow("a buffer of an earlier block size") << 32 << 1 << 64 << false;
        QTest::newRow("no buffer yet") << 0 << 1 << 64 << false;
        // The cast keeps the value an int, because a row's value must have exactly the type of its
        // column. No frames are expected afterwards, since an unmapped port takes no buffer.
        QTest::newRow("unmapped since") << 64 << int(AudioPortMapping::unmapped) << 0 << false;
    }

    // Re-binding a chain leaves a port's buffer as it is when it holds a block of the
    // engine's size already (the block clears what it wrote before the next one); any
    // other port of the driver takes one of that size, and a port that takes none loses
    // its own.
    void rebindingFitsEachBufferOnce()
    {
        QFETCH(int, framesBefore);
        QFETCH(int, channel);
        QFETCH(int, framesAfter);
        QFETCH(bool, kept);
        asioDriverState.blockSize = framesBefore;
        AudioPortMapping* port = add("Drv", 1, "Vox", in);
        // A block size of 0 gives no buffer and a count of 0, which is how the "no buffer yet" row
        // starts.
        QCOMPARE(port->bufferFrames, framesBefore);
        if (port->buffer) {
            // A mark that survives only if the buffer is neither replaced nor cleared; the kept
            // row looks for it again after the re-binding.
            port->buffer[5] = 0.5f;
            port->cleared = false;
        }
        const float* before = port->buffer;
        // The engine's size changes only after the port has its buffer. In the row with 32 frames
        // the port therefore holds 32 where 64 are needed, and the re-binding has to notice the
        // difference.
        asioDriverState.blockSize = 64;
        auto* chain = new FxChain(window);
        chain->Input0 = "Vox";
        // Held from here to the end of the test, also when a failing check returns early, while
        // the port, the list of chains and the bindings change.
        QMutexLocker locker(&engineMutex);
        // Changed directly, without reallocating, so that the re-binding is the step that finds a
        // port unmapped while it still has a buffer.
        port->channel = channel;
        window->songChains.push_back(chain);
        window->rebindAudioPorts(false);
        // The chain finds the port by name, and stays bound to it in the unmapped row as well,
        // where the port has no buffer. Code that follows inputPort must therefore check the
        // buffer too.
        QCOMPARE(chain->inputPort[0], port);
        QCOMPARE(port->bufferFrames, framesAfter);
        QCOMPARE(port->buffer != nullptr, framesAfter > 0);
        if (kept) {
            QCOMPARE(port->buffer, before);
            QCOMPARE(port->buffer[5], 0.5f);
        } else if (port->buffer) {
            // The address is not compared in this case, because an allocator may hand out the old
            // address again for the new buffer.
            QVERIFY(isZeroed(port->buffer, framesAfter) && port->cleared);
        }
    }

    // With creation off, a lookup returns null unless name, direction and current driver all
    // match.
    void findOrCreatePortLooksUpTheCurrentDriver()
    {
        asioDriverState.blockSize = 32;
        AudioPortMapping* mine = add("Drv", 0, "Keys", in);
        add("Other", 1, "Bass", in);
        bool existed = false;
        QCOMPARE(devices->findOrCreatePort("Keys", in, &existed, false, false), mine);
        QVERIFY(existed);
        QVERIFY(!devices->findOrCreatePort("Keys", out, &existed, false, false));
        QVERIFY(!existed);
        // Set to true first, so that finding it false afterwards proves the call wrote it. The
        // later reset to true serves the opposite check, that an empty name leaves it untouched.
        existed = true;
        QVERIFY(!devices->findOrCreatePort("Bass", in, &existed, false, false)); // another driver's port
        QVERIFY(!existed);
        existed = true;
        QVERIFY(!devices->findOrCreatePort("", in, &existed, true, true));
        QVERIFY(existed); // an empty name leaves the flag alone
    }

    // The new port belongs to the current driver but has no channel yet, so it gets no buffer
    // although a block size is set. Asking a second time must return the same record and not a
    // second one with a "2" on its name.
    void findOrCreatePortCreatesAnUnmappedPort()
    {
        asioDriverState.blockSize = 32;
        bool existed = true;
        AudioPortMapping* port = devices->findOrCreatePort("Click", out, &existed, true, true);
        QVERIFY(port);
        QVERIFY(!existed);
        QCOMPARE(port->driverName, QString("Drv"));
        QCOMPARE(port->channel, AudioPortMapping::unmapped);
        QCOMPARE(port->direction, out);
        QVERIFY(!port->buffer);
        QCOMPARE(devices->ioMappedNamePtrList.back(), port);
        QCOMPARE(devices->findOrCreatePort("Click", out, &existed, true, true), port);
        QVERIFY(existed);
    }

    // The last argument asks for a cleared buffer: with false the written 1.0 survives, with true
    // it is gone. Even with false the lookup fits the buffer to the port's state, so the one of a
    // port unmapped in the meantime is freed. The flag pointer may be null.
    void findOrCreatePortRefreshesBuffers()
    {
        asioDriverState.blockSize = 32;
        AudioPortMapping* port = add("Drv", 1, "Keys", in);
        port->buffer[0] = 1.0f;
        QCOMPARE(devices->findOrCreatePort("Keys", in, nullptr, false, false)->buffer[0], 1.0f);
        QVERIFY(isZeroed(devices->findOrCreatePort("Keys", in, nullptr, false, true)->buffer, 32));
        port->channel = AudioPortMapping::unmapped;
        devices->findOrCreatePort("Keys", in, nullptr, false, false);
        QVERIFY(!port->buffer);
    }

    void defaultPortsNameEveryChannel()
    {
        asioDriverState.inputChannels = 2;
        asioDriverState.outputChannels = 2;
        // Takes the name that channel 0 would get by default. Channel 1 keeps its port and gets no
        // second one, while channel 0 has to become "Output02".
        add("Drv", 1, "Output0", out); // output channel 1 already has a port
        devices->createDefaultPorts(out, true, true);
        // Inputs are created after the outputs and still come first in the expected list, so the
        // call also sorts.
        devices->createDefaultPorts(in, true, true);
        QCOMPARE(describePorts(devices->ioMappedNamePtrList),
                 QStringList({"Drv/0/0/Input0", "Drv/0/1/Input1", "Drv/1/0/Output02", "Drv/1/1/Output0"}));
    }

    void defaultPortsWithoutCreationOnlySort()
    {
        // Four input channels are available and only one has a port, so any port created in spite
        // of the false argument would show up in the list.
        asioDriverState.inputChannels = 4;
        add("Drv", 1, "b", out);
        add("Drv", 3, "a", in);
        add("Drv", -1, "z", in);
        devices->createDefaultPorts(in, false, true);
        QCOMPARE(describePorts(devices->ioMappedNamePtrList), QStringList({"Drv/0/-1/z", "Drv/0/3/a", "Drv/1/1/b"}));
        // With the setting off the list is left in the order of adding: "c" on channel 0 would
        // sort between "z" on -1 and "a" on 3, but stays at the back.
        devices->audioIOShownInAlphabeticOrder = false;
        add("Drv", 0, "c", in);
        devices->createDefaultPorts(in, false, true);
        QCOMPARE(devices->ioMappedNamePtrList.back()->mappedName, QString("c"));
    }

    // Direction decides first, then the channel, then the name. In the rows for direction and
    // channel the later keys point the other way, so a wrong priority fails. Channels compare as
    // numbers (2 before 10) and names by their UTF-8 bytes: "B" (0x42) before "a" (0x61), and "é"
    // (first byte 0xC3) after "z" (0x7A).
    void comparePortsOrder_data()
    {
        QTest::addColumn<int>("firstDirection");
        QTest::addColumn<int>("firstChannel");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<int>("secondDirection");
        QTest::addColumn<int>("secondChannel");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<bool>("before");
        QTest::newRow("input before output") << in << 9 << "z" << out << 0 << "a" << true;
        QTest::newRow("output after input") << out << 0 << "a" << in << 9 << "z" << false;
        QTest::newRow("unmapped first") << in << -1 << "z" << in << 0 << "a" << true;
        QTest::newRow("lower channel") << in << 2 << "z" << in << 10 << "a" << true;
        QTest::newRow("name bytes") << in << 2 << "B" << in << 2 << "a" << true;
        QTest::newRow("utf-8 after ascii") << in << 2 << QString::fromUtf8("é") << in << 2 << "z" << false;
        // Equal ports must give false, as a sort needs a strict order; with true both ways
        // std::sort would have undefined behaviour.
        QTest::newRow("equal") << in << 2 << "a" << in << 2 << "a" << false;
    }

    void comparePortsOrder()
    {
        QFETCH(int, firstDirection);
        QFETCH(int, firstChannel);
        QFETCH(QString, firstName);
        QFETCH(int, secondDirection);
        QFETCH(int, secondChannel);
        QFETCH(QString, secondName);
        QFETCH(bool, before);
        const AudioPortMapping first("Drv", firstChannel, firstName, firstDirection);
        const AudioPortMapping second("Drv", secondChannel, secondName, secondDirection);
        QCOMPARE(AsioDeviceManager::comparePorts(&first, &second), before);
        // A null on either side gives false and is not dereferenced.
        QVERIFY(!AsioDeviceManager::comparePorts(nullptr, &second));
        QVERIFY(!AsioDeviceManager::comparePorts(&first, nullptr));
    }

    // The configuration's port file and a named mapping file take the same round trip.
    void portFilesRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("configuration") << "MyAsioList.xml";
        QTest::newRow("mapping file") << "AudioMappings/Live rig.xml";
    }

    void portFilesRoundTrip()
    {
        QFETCH(QString, path);
        // Needed for the second row, because writing does not create a missing folder.
        QDir(fixture->folder.path()).mkpath("AudioMappings");
        // Quotes, an ampersand, angle brackets and a letter outside ASCII all have to be escaped
        // or encoded in the XML and come back unchanged.
        devices->currentDriverName = QString::fromUtf8("Focusrite \"USB\" & Co");
        add(devices->currentDriverName, 0, QString::fromUtf8("Guitare <é>"), in);
        // The same name again, so the list holds it with a "2" appended. The file stores that
        // final name, and reading it back must not add another "2".
        add(devices->currentDriverName, 0, QString::fromUtf8("Guitare <é>"), in);
        add("JACK", -1, "Click", out);
        add("JACK", 32, "Wedge", out);
        QVERIFY(devices->writeAsioConfig("./" + path));

        QFile file(fixture->filePath(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(text.contains("<Cadenzio version=\"" CADENZIO_VERSION_TEXT
                              "\" type=\"AsioDriverList\" CurrentDriverName="));
        // The Name attribute is built from direction and channel, here "Output" and -1 for an
        // unmapped port. The name that the user sees is in MappedName.
        QVERIFY(text.contains(
            "<IOMapping DriverName=\"JACK\" Name=\"Output-1\" Direction=\"1\" No=\"-1\" MappedName=\"Click\"/>"));

        // A separate manager with an empty list, so everything compared below can only have come
        // from the file.
        AsioDeviceManager reread;
        QVERIFY(reread.readAsioConfig("./" + path, true));
        QCOMPARE(reread.currentDriverName, devices->currentDriverName);
        QCOMPARE(describePorts(reread.ioMappedNamePtrList), describePorts(devices->ioMappedNamePtrList));
        QCOMPARE(reread.ioMappedNamePtrList[1]->mappedName, QString::fromUtf8("Guitare <é>2"));
    }

    void readingFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("missing attributes take their defaults")
            << "defaults.xml"
            << "Focusrite USB ASIO"
            << QStringList({"Focusrite USB ASIO/0/0/Guitar", "Focusrite USB ASIO/0/1/Mains", "/1/3/NoDriver"}) << 0;
        QTest::newRow("names made unique as they are added")
            << "duplicates.xml"
            << "JACK" << QStringList({"JACK/0/0/Input0", "JACK/0/1/Input02", "JACK/1/0/Input0", "Null/0/0/Input0"})
            << 0;
        QTest::newRow("only a root element") << "rootonly.xml"
                                             << "Drv" << QStringList() << 0;
        QTest::newRow("byte-order mark and another root")
            << "bomotherroot.xml"
            << "Null" << QStringList({QString::fromUtf8("Null/1/0/Sortie é")}) << 0;
        // Five log lines are expected, while aFileReadAsideChangesNothing counts four unusable
        // mappings in the same file, so lines and dropped mappings do not match one to one. A
        // channel below zero is kept as -1.
        QTest::newRow("numbers that cannot be used")
            << "badnumbers.xml"
            << "JACK" << QStringList({"JACK/0/0/Kept", "JACK/0/-1/NegativeChannel", "JACK/1/1/AlsoKept"}) << 5;
    }

    void readingFixtures()
    {
        QFETCH(QString, file);
        QFETCH(QString, driver);
        QFETCH(QStringList, ports);
        QFETCH(int, errorLines);
        // Missing from every expected list: reading replaces the ports and does not merge them.
        add("Old", 0, "Before", in);
        QVERIFY(devices->readAsioConfig(dataFile(file.toLatin1().constData()), true));
        QCOMPARE(devices->currentDriverName, driver);
        QCOMPARE(describePorts(devices->ioMappedNamePtrList), ports);
        const QStringList log = takeLog();
        QCOMPARE(log.size(), errorLines);
        for (const QString& line : log)
            QVERIFY2(line.startsWith("ERROR: Audio port file"), qPrintable(line));
    }

    // Thousands of mappings repeating one name each get the next free name; the load
    // stays linear (a quadratic one took minutes here).
    void aFileRepeatingOneNameThousandsOfTimes()
    {
        constexpr int count = 4000;
        QTemporaryDir folder;
        QByteArray content = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio CurrentDriverName=\"Drv\">\n";
        for (int channel = 0; channel < count; ++channel)
            content += "<IOMapping DriverName=\"Drv\" Direction=\"0\" No=\"" + QByteArray::number(channel)
                       + "\" MappedName=\"Mic\"/>\n";
        // Asks for "Mic2", which the second mapping already took. The names with 0 to 3999 twos
        // are all in use by then, so this one ends with 4000 twos.
        content += "<IOMapping DriverName=\"Drv\" Direction=\"0\" No=\"0\" MappedName=\"Mic2\"/>\n</Cadenzio>\n";
        const QString path = folder.filePath("MyAsioList.xml");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the content to disk before it is read through the path.
        file.close();
        QVERIFY(devices->readAsioConfig(path, true));
        QCOMPARE(devices->ioMappedNamePtrList.size(), size_t(count + 1));
        // Mapping k carries k twos: 0 is plain "Mic", 1 is "Mic2", 2 is "Mic22". The index works
        // because reading keeps the file's order; the extra mapping on channel 0 is still last.
        for (int channel = 0; channel < count; ++channel)
            QCOMPARE(devices->ioMappedNamePtrList[size_t(channel)]->mappedName, "Mic" + QString(channel, '2'));
        QCOMPARE(devices->ioMappedNamePtrList.back()->mappedName, "Mic" + QString(count, '2'));
    }

    // A file read aside changes nothing until it is adopted; the mappings it had to leave
    // out for their numbers are counted, so that a caller can refuse the whole file.
    void aFileReadAsideChangesNothing()
    {
        // Without a block size neither the old port nor the adopted one would have a buffer, and
        // the buffer checks below would show nothing.
        asioDriverState.blockSize = 16;
        AudioPortMapping* before = add("Drv", 0, "Before", in);
        std::optional<AudioPortFile> file = devices->parseAsioConfig(dataFile("badnumbers.xml"));
        QVERIFY(file);
        QCOMPARE(file->unusableMappings, 4);
        QCOMPARE(file->currentDriverName, QString("JACK"));
        QCOMPARE(file->ports.size(), size_t(3));
        QCOMPARE(devices->currentDriverName, QString("Drv"));
        QCOMPARE(devices->ioMappedNamePtrList, std::vector<AudioPortMapping*>({before}));
        QVERIFY(before->buffer);
        // Moves the ports out of the parsed file into the list, so the file is left empty and must
        // not be adopted a second time.
        devices->adoptAsioConfig(*file, true);
        QVERIFY(file->ports.empty());
        QCOMPARE(devices->currentDriverName, QString("JACK"));
        QCOMPARE(describePorts(devices->ioMappedNamePtrList),
                 QStringList({"JACK/0/0/Kept", "JACK/0/-1/NegativeChannel", "JACK/1/1/AlsoKept"}));
        QCOMPARE(before->mappedName, QString("Before")); // retired, still alive
        QVERIFY(!before->buffer);
        QVERIFY(devices->ioMappedNamePtrList.front()->buffer); // given before the swap
    }

    // The chains keep pointing at the ports of the old list until they are re-bound.
    void readingKeepsTheOldRecordsAlive()
    {
        asioDriverState.blockSize = 16;
        AudioPortMapping* old = add("Drv", 0, "Before", in);
        // The fixture names "Drv" as its driver and has no mappings, so the list ends up empty.
        // The old record outlives that, but its buffer is freed, so a chain still pointing at it
        // must expect a null buffer.
        QVERIFY(devices->readAsioConfig(dataFile("rootonly.xml"), false));
        QVERIFY(devices->ioMappedNamePtrList.empty());
        QCOMPARE(old->mappedName, QString("Before"));
        QVERIFY(!old->buffer);
    }

    // A missing or an empty file fails without a log line; only damaged content is reported as an
    // error. Callers that want to tell the user about the first two have to do so from the false
    // result.
    void unreadableFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("missing") << "nosuchfile.xml" << 0;
        QTest::newRow("empty") << "empty.xml" << 0;
        QTest::newRow("damaged") << "damaged.xml" << 1;
    }

    void unreadableFilesChangeNothing()
    {
        QFETCH(QString, file);
        QFETCH(int, errorLines);
        add("Drv", 0, "Before", in);
        // The failure must come before any change: the driver name and the port added above are
        // both still there afterwards.
        QVERIFY(!devices->readAsioConfig(dataFile(file.toLatin1().constData()), true));
        QCOMPARE(devices->currentDriverName, QString("Drv"));
        QCOMPARE(describePorts(devices->ioMappedNamePtrList), QStringList({"Drv/0/0/Before"}));
        QCOMPARE(takeLog().size(), errorLines);
    }

    void writeFailuresAreReported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << "./missing folder/MyAsioList.xml";
        QTest::newRow("a folder in the way") << "./AudioMappings";
    }

    void writeFailuresAreReported()
    {
        QFETCH(QString, path);
        // Makes the target of the second row a folder, so that no file can be written under that
        // name.
        QDir(fixture->folder.path()).mkpath("AudioMappings");
        add("Drv", 0, "Before", in);
        QVERIFY(!devices->writeAsioConfig(path));
        const QStringList log = takeLog();
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().startsWith("ERROR: Unable to save"));
        // The failed save must not have removed the folder or put a file in its place.
        QVERIFY(QFileInfo(fixture->filePath("AudioMappings")).isDir());
    }
};

CADENZIO_TEST_MAIN(TestAudioPortMapping)
#include "tst_audioportmapping.moc"
