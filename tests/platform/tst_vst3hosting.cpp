/*
 * Drives the host side of VST3 with small plug-ins built for these tests, and with plain data
 * where no plug-in is needed. A bundle path becomes a module, the module's factory lists its
 * classes, and a provider makes a component and its controller from one of them. The other tests
 * cover what passes between host and plug-in: messages, events, parameter changes, state streams
 * and audio buffers. Loaded libraries are shared by the whole process, so a test that checks
 * unloading relies on the earlier ones having let go of their modules.
 */
#include "platform/vst3/eventlist.h"
#include "platform/vst3/hostmessage.h"
#include "platform/vst3/hostprocessdata.h"
#include "platform/vst3/memorystream.h"
#include "platform/vst3/module.h"
#include "platform/vst3/modulescanreport.h"
#include "platform/vst3/parameterchangetransfer.h"
#include "platform/vst3/plugprovider.h"
#include "platform/vst3/uidtext.h"
#include "tests/plugins/probe.h"

#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace VST3;
using namespace VST3::Hosting;

namespace {

// CADENZIO_TEST_PLUGINS is a string literal set by the build, so it joins with the slash at
// compile time. The name is given without its extension.
std::string bundle(const char* name)
{
    return std::string(CADENZIO_TEST_PLUGINS "/") + name + ".vst3";
}

// True while the shared object of the bundle is loaded in this process.
bool isLoaded(const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process and never loads it.
    // A handle obtained this way still counts as a reference, so it is closed at once; otherwise
    // asking would itself keep the module loaded.
    void* handle = dlopen(bundleModulePath(bundle(name)).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A component of the bundle's class, as the host makes it.
struct LoadedClass {
    // Declared before the provider on purpose: members are destroyed in reverse order, so the
    // provider lets go of its plug-in objects while the code they run is still loaded.
    Module::Ptr module;
    std::unique_ptr<PlugProvider> provider;
};

// Finds the class by the name its factory gives and makes a provider for it. Expects a bundle that
// loads; when no class has the name, the provider stays null.
LoadedClass loadClass(const char* bundleName, const std::string& className)
{
    LoadedClass loaded;
    std::string error;
    loaded.module = Module::create(bundle(bundleName), error);
    for (const ClassInfo& info : loaded.module->getFactory().classInfos()) {
        if (info.name == className)
            loaded.provider = std::make_unique<PlugProvider>(loaded.module->getFactory(), info, true);
    }
    return loaded;
}

} // namespace

class TestVst3Hosting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classIdTextIsTheWindowsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Identifiers declared as four words are stored big-endian here; the text reads
        // them back, so it is the text a Windows host writes for the same class.
        const Uid declared = Uid::fromWords(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
        QTest::newRow("declared words") << QByteArray(declared.bytes, 16) << "123456789ABCDEF00F1E2D3C4B5A6978";
        // FUnknown has the same identifier as COM's IUnknown, so its text is known independently
        // of this code.
        QTest::newRow("FUnknown") << QByteArray(FUnknown::iid.bytes, 16) << "0000000000000000C000000000000046";
        // 0xFE is negative where char is signed. Formatted without first being made unsigned, each
        // byte would widen to FFFFFFFE instead of giving two digits.
        QTest::newRow("high bytes") << QByteArray(16, char(0xFE)) << "FEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFE";
    }
    void classIdTextIsTheWindowsText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(classIdText(bytes.constData())), text);
    }

    // Follows a bundle from its path to the class list, with one class that fills in every field
    // checked here and one, the controller, that leaves its subcategories empty.
    void readsTheFactoryOfABundle()
    {
        std::string error;
        const Module::Ptr module = Module::create(bundle("CadenzioGain"), error);
        QVERIFY2(module, error.c_str());
        QCOMPARE(module->getName(), std::string("CadenzioGain.vst3"));
        QCOMPARE(module->getFactory().info().vendor, std::string("Cadenzio Test Plug-ins"));
        const std::vector<ClassInfo> classes = module->getFactory().classInfos();
        QCOMPARE(classes.size(), size_t(4));
        QCOMPARE(classes[0].name, std::string("Test Gain"));
        QCOMPARE(classes[0].category, std::string(kVstAudioEffectClass));
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // of the macro's arguments.
        QCOMPARE(classes[0].subCategories, (std::vector<std::string>{"Fx", "Dynamics"}));
        QCOMPARE(classes[0].version, std::string("1.2.3"));
        QCOMPARE(classes[0].sdkVersion, std::string("VST 3.7.9"));
        QCOMPARE(classes[0].vendor, std::string("Cadenzio Test Plug-ins"));
        QCOMPARE(classes[3].category, std::string(kVstComponentControllerClass));
        // A class without subcategories gives an empty list, not a list of one empty text.
        QVERIFY(classes[3].subCategories.empty());
    }

    // One library per path in the process, unloaded with its last holder.
    void sharesAModuleAndUnloadsItWithTheLastHolder()
    {
        // The starting point matters: if an earlier test still held this module, the last check
        // could not show that dropping the second holder unloads it.
        QVERIFY(!isLoaded("CadenzioThrower"));
        std::string error;
        Module::Ptr first = Module::create(bundle("CadenzioThrower"), error);
        Module::Ptr second = Module::create(bundle("CadenzioThrower"), error);
        QVERIFY(first);
        // Both calls return the same object, not two objects around one library, so the holders
        // are counted in one place.
        QCOMPARE(first, second);
        QVERIFY(isLoaded("CadenzioThrower"));
        first.reset();
        QVERIFY(isLoaded("CadenzioThrower"));
        second.reset();
        QVERIFY(!isLoaded("CadenzioThrower"));
    }

    // A path to the shared object itself is accepted as well as a bundle. The module takes its
    // name from the path it was given, hence the ending .so here and .vst3 in
    // readsTheFactoryOfABundle().
    void loadsTheSharedObjectGivenDirectly()
    {
        std::string error;
        const Module::Ptr module = Module::create(bundleModulePath(bundle("CadenzioTone")), error);
        QVERIFY2(module, error.c_str());
        QCOMPARE(module->getName(), std::string("CadenzioTone.so"));
        QCOMPARE(module->getFactory().classInfos().at(0).name, std::string("Test Tone"));
    }

    // Two ordinary failures, a path that does not exist and a file that is no library. Both come
    // back as a null module with a reason in the error text, whereas a module that throws is
    // reported by an exception.
    void reportsWhyAModuleCannotLoad()
    {
        QTemporaryDir folder;
        QFile notALibrary(folder.filePath("Broken.so"));
        QVERIFY(notALibrary.open(QIODevice::WriteOnly));
        notALibrary.write("not an ELF file");
        // Closed before loading so that the text is really in the file and not still in QFile's
        // buffer.
        notALibrary.close();
        for (const std::string& path :
             {folder.filePath("Missing.vst3").toStdString(), notALibrary.fileName().toStdString()}) {
            std::string error;
            QVERIFY(!Module::create(path, error));
            QVERIFY(!error.empty());
        }
    }

    // Whatever an entry point throws, a standard exception or an object of a type that
    // lives only in the module, is described while the module is loaded and reaches the
    // caller as the host's own exception, with the module unloaded (once the exception
    // outlived its module, and the caller crashed reading its type).
    void aModuleThatThrowsIsReportedAndUnloadedWhateverItThrew_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("ModuleEntry, standard")
            << "CadenzioHostile_throwingModuleEntry" << "ModuleEntry threw std::runtime_error: ModuleEntry refused";
        // An exception that does not derive from a standard one has no text the host could ask
        // for, so the description says only which entry point threw.
        QTest::newRow("ModuleEntry, its own type")
            << "CadenzioHostile_throwingOwnModuleEntry" << "ModuleEntry threw an exception of a type of its own";
        QTest::newRow("GetPluginFactory, standard") << "CadenzioHostile_throwingGetPluginFactory"
                                                    << "GetPluginFactory threw std::runtime_error: GetPluginFactory refused";
        QTest::newRow("GetPluginFactory, its own type")
            << "CadenzioHostile_throwingOwnGetPluginFactory" << "GetPluginFactory threw an exception of a type of its own";
    }
    void aModuleThatThrowsIsReportedAndUnloadedWhateverItThrew()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        const QByteArray bundleName = name.toUtf8();
        // Twice: nothing of the first attempt is kept.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            // Stays empty if nothing is thrown, and the comparison below then fails, so a missing
            // exception cannot pass unnoticed.
            QString thrown;
            try {
                Module::create(bundle(bundleName.constData()), error);
            } catch (const ModuleException& exception) {
                thrown = exception.what();
            }
            QCOMPARE(thrown, description);
            // Looked at after the exception has been caught and its text copied, the moment at
            // which the module must be gone.
            QVERIFY(!isLoaded(bundleName.constData()));
        }
    }

    // dlopen would wait for ever on a FIFO until something writes to it, and read a
    // device as if it held a library.
    void aFileThatIsNoRegularFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << "x.so" << true;
        QTest::newRow("FIFO in a bundle") << "x.vst3" << true;
        QTest::newRow("device") << "/dev/zero" << false;
    }
    void aFileThatIsNoRegularFileIsNeverOpened()
    {
        QFETCH(QString, path);
        QFETCH(bool, fifo);
        QTemporaryDir folder;
        // The path the error must name. For the device it is the given path; for a bundle it
        // becomes the file inside, because that is what would be opened.
        std::string fifoPath = path.toStdString();
        if (fifo) {
            path = folder.filePath(path);
            fifoPath = path.endsWith(".vst3") ? bundleModulePath(path.toStdString()) : path.toStdString();
            // For x.vst3 this makes the folders inside the bundle; for x.so the folder is already
            // there and mkpath() simply succeeds.
            QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(fifoPath)).path()));
            QCOMPARE(::mkfifo(fifoPath.c_str(), 0600), 0);
        }
        // A writer, so that a loader that opens the FIFO reads something and goes on
        // instead of waiting for ever; the test's own reader lets it go at the end.
        std::thread writer([&] {
            if (!fifo)
                return;
            // Opening a FIFO for writing blocks until somebody opens it for reading. That is
            // either a loader that wrongly opens the file or, when it is rightly left alone, the
            // reader opened below.
            const int end = ::open(fifoPath.c_str(), O_WRONLY);
            if (end >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(end, "no library", 10);
                ::close(end);
            }
        });
        std::string error;
        // The result is only kept here and checked after the join. A failing check returns from
        // the test, and destroying a thread that has not been joined ends the whole program.
        const Module::Ptr module = Module::create(path.toStdString(), error);
        // O_NONBLOCK makes this open return at once even with no writer there, and it releases the
        // writer blocked in its own open. It must come before the join, which would otherwise wait
        // for ever.
        const int reader = fifo ? ::open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        writer.join();
        // Closed only after the writer has finished: a write to a FIFO with no reader left raises
        // SIGPIPE, which would kill the test.
        if (reader >= 0)
            ::close(reader);
        QVERIFY(!module);
        QCOMPARE(QString::fromStdString(error),
                 QString::fromStdString(fifoPath) + " is not a regular file (a FIFO, a device or a socket); it is not opened");
    }

    // What the scan helper writes reads back whole, whatever the texts hold.
    void aScanReportReadsBack()
    {
        ModuleScanReport report;
        report.kind = ModuleScanReport::Kind::loaded;
        // The report separates its fields by tabs and its entries by line ends, so a tab here and
        // a line break in the class name below must be escaped to survive.
        report.factoryVendor = "Vendor\twith a tab";
        report.loadingMs = 12.5;
        ClassInfo info;
        info.ID = Uid::fromWords(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
        info.cardinality = 0x7FFFFFFF;
        info.category = kVstAudioEffectClass;
        // The percent sign is the mark of an escape, as in the %20 of the next test, so it has to
        // be escaped itself or the text after it could be misread.
        info.name = "Line\nbreak 100% \xC3\xA9";
        // The empty entry in the middle must come back as an entry of its own, while the default
        // ClassInfo beside this one must come back with no entries at all.
        info.subCategories = {"Fx", "", "Delay"};
        info.classFlags = 1;
        report.classes = {info, ClassInfo()};
        ModuleScanReport read;
        std::string problem;
        QVERIFY2(readModuleScanReport(moduleScanReportText(report), read, problem), problem.c_str());
        QCOMPARE(read.factoryVendor, report.factoryVendor);
        QCOMPARE(read.loadingMs, 12.5);
        QCOMPARE(read.classes.size(), size_t(2));
        QVERIFY(read.classes[0].ID == info.ID);
        QCOMPARE(read.classes[0].cardinality, info.cardinality);
        QCOMPARE(read.classes[0].name, info.name);
        QCOMPARE(read.classes[0].subCategories, info.subCategories);
        QVERIFY(read.classes[1].subCategories.empty());
    }

    // The program reads nothing but one whole report from a helper.
    void aDamagedScanReportIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray module = "module\tVendor\t1.0\n";
        // One class line: fields divided by tabs, an identifier of 32 hexadecimal digits, and
        // spaces in a text written as %20.
        const QByteArray gain = "class\tc4d20001111122223333444455556666\t1\tAudio%20Module%20Class\tGain\t\t1\t3\t1\n";
        QTest::newRow("nothing") << QByteArray();
        // Without the end line a report cut off after a whole class, as by a helper that crashed,
        // would look complete with one class.
        QTest::newRow("cut before its end") << module + gain;
        QTest::newRow("text after its end") << module + "end\nclass\n";
        QTest::newRow("no first line") << QByteArray("end\n");
        QTest::newRow("unknown first line") << QByteArray("loaded\tx\nend\n");
        QTest::newRow("loading time not a number") << QByteArray("module\tVendor\tsoon\nend\n");
        QTest::newRow("negative loading time") << QByteArray("module\tVendor\t-1\nend\n");
        // Four digits instead of 32, while the next row has the full length with a z in it: length
        // and digits are checked separately.
        QTest::newRow("short class id") << module + "class\tc4d2\t1\tA\tGain\t\t1\t3\t1\nend\n";
        QTest::newRow("class id not hexadecimal")
            << module + "class\tz4d20001111122223333444455556666\t1\tA\tGain\t\t1\t3\t1\nend\n";
        QTest::newRow("class line too short") << module + "class\tc4d20001111122223333444455556666\t1\nend\n";
        QTest::newRow("text too long") << "refused\t" + QByteArray(5000, 'x') + "\nend\n";
        // A refusal gives a reason and no classes; a report that claims both contradicts itself.
        QTest::newRow("refused and classes") << "refused\twhy\n" + gain + "end\n";
        QTest::newRow("stray line") << module + "hello\nend\n";
    }
    void aDamagedScanReportIsRefused()
    {
        QFETCH(QByteArray, text);
        ModuleScanReport report;
        std::string problem;
        QVERIFY(!readModuleScanReport(text, report, problem));
        // A refusal always comes with a reason, since the caller has nothing else to show.
        QVERIFY(!problem.empty());
        // The good report these rows spoil reads.
        QVERIFY(readModuleScanReport("module\tVendor\t1.0\nend\n", report, problem));
    }

    // Values keep the type they were set with; texts are cut to the room given, with
    // their final zero; bytes stay the list's.
    void messagesCarryTypedAttributes()
    {
        IPtr<HostMessage> message = IPtr<HostMessage>::adopt(HostMessage::make());
        // A new message has no identifier, and answers null rather than an empty text.
        QVERIFY(!message->getMessageID());
        message->setMessageID("Latency");
        QCOMPARE(QByteArray(message->getMessageID()), QByteArray("Latency"));
        IAttributeList* attributes = message->getAttributes();
        QCOMPARE(attributes->setInt("samples", -64), kResultOk);
        QCOMPARE(attributes->setFloat("gain", 0.25), kResultOk);
        QCOMPARE(attributes->setString("name", u"Gain"), kResultOk);
        // The zero in the middle shows that the size given is what counts and that the bytes are
        // not treated as a text.
        const char bytes[] = {1, 0, 2};
        QCOMPARE(attributes->setBinary("state", bytes, 3), kResultOk);

        int64_t integer = 0;
        QCOMPARE(attributes->getInt("samples", integer), kResultOk);
        QCOMPARE(integer, int64_t(-64));
        double real = 0.0;
        QCOMPARE(attributes->getFloat("gain", real), kResultOk);
        QCOMPARE(real, 0.25);
        QCOMPARE(attributes->getInt("gain", integer), kResultFalse); // a float is no integer
        QCOMPARE(attributes->getFloat("missing", real), kResultFalse);
        char16_t text[3] = {u'x', u'x', u'x'};
        // The room is given in bytes, not in characters: three char16_t make 6 bytes, which hold
        // "Ga" and the final zero of the four letters stored. The x filling shows that the zero
        // was written.
        QCOMPARE(attributes->getString("name", text, sizeof text), kResultOk);
        QCOMPARE(std::u16string(text), std::u16string(u"Ga"));
        const void* data = nullptr;
        uint32_t size = 0;
        QCOMPARE(attributes->getBinary("state", data, size), kResultOk);
        QCOMPARE(QByteArray(static_cast<const char*>(data), int(size)), QByteArray(bytes, 3));
        QCOMPARE(attributes->setInt(nullptr, 1), kInvalidArgument);

        // The list answers as an attribute list, and counts the references taken to it.
        void* asked = nullptr;
        QCOMPARE(attributes->queryInterface(IAttributeList::iid.bytes, &asked), kResultOk);
        QCOMPARE(asked, static_cast<void*>(attributes));
        // queryInterface() added a reference that this release gives back; the one that remains is
        // the message's own, so the list must not be released further here.
        QCOMPARE(attributes->release(), uint32_t(1));
        QCOMPARE(message->queryInterface(IConnectionPoint::iid.bytes, &asked), kNoInterface);
    }

    // The plug-in has its component and controller as two objects, so the provider has to create
    // the second, connect the two and hand over the state.
    void providerConnectsComponentAndSeparateController()
    {
        LoadedClass gain = loadClass("CadenzioGain", "Test Gain");
        QVERIFY(gain.provider->getComponent());
        QVERIFY(gain.provider->getController());
        // The component does not answer for the controller interface, which proves that the
        // controller obtained above is an object of its own.
        QVERIFY(!queryInterface<IEditController>(gain.provider->getComponent().get()));
        auto probe = queryInterface<TestPlugins::ITestProbe>(gain.provider->getComponent().get());
        QCOMPARE(probe->probeRecord()->connections, 1);
        // The controller learned the component's state (its gain, 0.5) at creation.
        QCOMPARE(gain.provider->getController()->getParamNormalized(0), 0.5);
        QCOMPARE(gain.provider->getController()->getParameterCount(), 2);
    }

    void providerTakesASingleComponentAsItsController()
    {
        LoadedClass tone = loadClass("CadenzioTone", "Test Tone");
        QVERIFY(tone.provider->getController());
        // Both sides are pointers to the same interface before they lose their type. An object
        // with several interfaces can have a different address for each, so comparing the
        // component's own pointer could fail for one and the same object.
        QCOMPARE(static_cast<void*>(queryInterface<IEditController>(tone.provider->getComponent().get()).get()),
                 static_cast<void*>(tone.provider->getController().get()));
    }

    // A list made for two events refuses the third instead of growing, and keeps the two it has.
    void eventListKeepsItsRoom()
    {
        EventList list(2);
        Event event{};
        event.type = Event::kNoteOnEvent;
        event.noteOn.pitch = 60;
        QCOMPARE(list.addEvent(event), kResultOk);
        event.noteOn.pitch = 61;
        QCOMPARE(list.addEvent(event), kResultOk);
        QCOMPARE(list.addEvent(event), kResultFalse);
        QCOMPARE(list.getEventCount(), 2);
        Event read{};
        QCOMPARE(list.getEvent(1, read), kResultOk);
        QCOMPARE(read.noteOn.pitch, int16_t(61));
        // With two events the valid indexes are 0 and 1, so 2 is the first one past the end.
        QCOMPARE(list.getEvent(2, read), kInvalidArgument);
        list.clear();
        QCOMPARE(list.getEventCount(), 0);
    }

    void valueQueueSortsReplacesAndKeepsTheLastValue()
    {
        // One queue of three points, small enough that both limits are reached below.
        ParameterChanges changes(1, 3);
        int32_t index = -1;
        IParamValueQueue* queue = changes.addParameterData(7, index);
        QCOMPARE(index, 0);
        // Asking again for the same parameter returns its queue and takes no new one, which is why
        // this succeeds although the only queue is in use.
        QCOMPARE(changes.addParameterData(7, index), queue);
        QVERIFY(!changes.addParameterData(8, index)); // every queue in use
        queue->addPoint(10, 0.1, index);
        queue->addPoint(5, 0.2, index);
        // The point at 5 was added second but lands at position 0, because the queue keeps its
        // points in order of offset.
        QCOMPARE(index, 0);
        queue->addPoint(10, 0.3, index); // same offset: replaced
        queue->addPoint(20, 0.4, index);
        queue->addPoint(30, 0.5, index); // full: the latest point replaces the last
        // The queue is full with 5, 10 and 30, and a point earlier than the last may not push
        // anything out, so it is refused. The point at 30 was accepted because it is later than
        // the 20 it replaced.
        QCOMPARE(queue->addPoint(1, 0.9, index), kResultFalse);
        QCOMPARE(queue->getPointCount(), 3);
        const QList<QPair<int, double>> expected{{5, 0.2}, {10, 0.3}, {30, 0.5}};
        for (int i = 0; i < 3; ++i) {
            int32_t offset = 0;
            ParamValue value = 0;
            queue->getPoint(i, offset, value);
            QCOMPARE(qMakePair(int(offset), double(value)), expected[i]);
        }
        changes.clearQueue();
        QCOMPARE(changes.getParameterCount(), 0);
    }

    // A full ring keeps the newest edit waiting (a later one replaces it) and delivers it
    // once there is room: the user's last edit is never lost.
    void transferDeliversTheNewestEditWhenFull()
    {
        ParameterChangeTransfer transfer(4); // three changes fit
        // Changes 1, 2 and 3 fill the ring, 4 finds no room and waits, and 5 replaces it as the
        // newest. Change 4 is therefore the one that is lost.
        for (ParamID id = 1; id <= 5; ++id)
            transfer.addChange(id, id / 10.0, 0);
        QList<ParamID> read;
        QList<ParamValue> values;
        ParamID id = 0;
        ParamValue value = 0;
        int32_t offset = 0;
        while (transfer.getNextChange(id, value, offset)) {
            read << id;
            values << value;
        }
        QCOMPARE(read, (QList<ParamID>{1, 2, 3, 5}));
        QCOMPARE(values.last(), 0.5);
        // Once emptied, the transfer takes changes as before, and the waiting edit that was
        // delivered does not come a second time.
        transfer.addChange(6, 0.6, 0);
        QVERIFY(transfer.getNextChange(id, value, offset));
        QCOMPARE(id, ParamID(6));
        QVERIFY(!transfer.getNextChange(id, value, offset));
    }

    // The same through a block's parameter changes: the waiting edit follows the others.
    void transferIntoABlockTakesTheWaitingEdit()
    {
        ParameterChangeTransfer transfer(4);
        for (ParamID id = 1; id <= 5; ++id)
            transfer.addChange(id, id / 10.0, 0);
        // Eight queues are more than enough for the four changes left, so what is tested is the
        // transfer and not the limit of the block.
        ParameterChanges block(8, 4);
        transfer.transferChangesTo(block);
        QCOMPARE(block.getParameterCount(), 4);
        QCOMPARE(block.getParameterData(3)->getParameterId(), ParamID(5));
        ParamID id = 0;
        ParamValue value = 0;
        int32_t offset = 0;
        QVERIFY(!transfer.getNextChange(id, value, offset));
    }

    // A change that finds no free queue waits in the ring for the next block.
    void transferKeepsWhatTheBlockCannotTake()
    {
        ParameterChangeTransfer transfer(16);
        for (ParamID id = 0; id < 5; ++id)
            transfer.addChange(id, 1.0, 0);
        // Two queues for five parameters, so it takes three blocks: 0 and 1, then 2 and 3, then 4
        // alone.
        ParameterChanges block(2, 4);
        transfer.transferChangesTo(block);
        QCOMPARE(block.getParameterCount(), 2);
        // Frees the queues for the next block; the changes left behind are in the transfer, not in
        // the block, so they are not touched.
        block.clearQueue();
        transfer.transferChangesTo(block);
        QCOMPARE(block.getParameterData(0)->getParameterId(), ParamID(2));
        block.clearQueue();
        transfer.transferChangesTo(block);
        QCOMPARE(block.getParameterCount(), 1);
        QCOMPARE(block.getParameterData(0)->getParameterId(), ParamID(4));
    }

    // Writers on several threads at once, a reader draining meanwhile: as long as the
    // ring has room, every change arrives once and in its writer's order.
    void transferTakesWritersFromManyThreads()
    {
        constexpr int threads = 4;
        constexpr int perThread = 240; // 960 changes: the ring never fills
        ParameterChangeTransfer transfer(1000);
        std::atomic<int> running{threads};
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                // The id names the thread, and value and offset both carry the running number, so
                // the reader can check the order of each writer separately and notice a value
                // paired with the wrong offset.
                for (int i = 0; i < perThread; ++i)
                    transfer.addChange(ParamID(t), ParamValue(i), i);
                --running;
            });
        }
        std::vector<int> next(threads, 0);
        bool ordered = true;
        for (bool writing = true; writing;) {
            // Read before the ring is emptied, not after. A writer counts itself out only when all
            // its changes are in, so once this finds 0 the pass that follows still collects
            // everything; read afterwards, the last changes could be left behind.
            writing = running > 0;
            ParamID id = 0;
            ParamValue value = 0;
            int32_t offset = 0;
            while (transfer.getNextChange(id, value, offset)) {
                // The outcome is gathered in a flag and checked after the join, because a check
                // that failed here would leave the test with threads still running.
                ordered = ordered && int(value) == next[id] && offset == next[id];
                ++next[id];
            }
        }
        for (std::thread& writer : writers)
            writer.join();
        QVERIFY(ordered);
        // Each counter must reach 240: the flag above catches a change that is repeated or out of
        // order, this one a change missing at the end.
        QCOMPARE(next, std::vector<int>(threads, perThread));
    }

    // Follows one position through writing, seeking and reading, with the limits at both ends.
    void memoryStreamReadsWhatWasWritten()
    {
        MemoryStream stream;
        char text[] = "state";
        int32_t count = 0;
        QCOMPARE(stream.write(text, 5, &count), kResultOk);
        QCOMPARE(count, 5);
        int64_t position = -1;
        QCOMPARE(stream.seek(1, kIBSeekSet, &position), kResultOk);
        char read[8] = {};
        // Asks for 8 bytes with only 4 left after position 1: a short read succeeds and tells the
        // real count. The buffer was zeroed, so the text read ends properly.
        QCOMPARE(stream.read(read, 8, &count), kResultOk);
        QCOMPARE(count, 4);
        QCOMPARE(QByteArray(read), QByteArray("tate"));
        // Two back from the end of five bytes is position 3.
        QCOMPARE(stream.seek(-2, kIBSeekEnd, &position), kResultOk);
        QCOMPARE(position, int64_t(3));
        // Ten back from position 3 would be -7, before the start, and is refused.
        QCOMPARE(stream.seek(-10, kIBSeekCur, &position), kInvalidArgument);
        QCOMPARE(stream.getSize(), int64_t(5));
    }

    // Channels the caller does not cover keep silent buffers of their own, before, during
    // and after the block: a plug-in never finds a null channel.
    void processDataCoversEveryChannel()
    {
        LoadedClass gain = loadClass("CadenzioGain", "Test Gain");
        HostProcessData data;
        QVERIFY(data.prepare(*gain.provider->getComponent().get(), 8, kSample32));
        QCOMPARE(data.numInputs, 2);
        QCOMPARE(data.numOutputs, 1);
        float left[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        float right[8] = {};
        float* channels[2] = {left, right};
        // The two channels given cover the first input bus and the output bus. Nothing is left for
        // the second input bus, which keeps its own buffers.
        data.assignBusBuffers(channels, 2, channels, 2);
        QCOMPARE(data.inputs[0].channelBuffers32[0], left);
        QVERIFY(data.inputs[1].channelBuffers32[0] != nullptr);
        // The last sample of the last channel: the buffer is as long as the block of 8 and silent
        // to its end.
        QCOMPARE(data.inputs[1].channelBuffers32[1][7], 0.0f);
        // Puts the data's own buffers back, so no pointer to the caller's arrays remains once the
        // block is over.
        data.unassignBusBuffers();
        QVERIFY(data.inputs[0].channelBuffers32[0] != left);
        QVERIFY(data.inputs[0].channelBuffers32[0] != nullptr);
        // Preparing can fail: for this component 64-bit samples are refused, so the result has to
        // be checked before the data is used.
        QVERIFY(!data.prepare(*gain.provider->getComponent().get(), 8, kSample64));
    }
};

CADENZIO_TEST_MAIN(TestVst3Hosting)
#include "tst_vst3hosting.moc"
