// The Audio page of the Preferences on the "Null" driver: the driver table and format, the
// control panel button, and the port mapping tables acting on the live port list.
#include "preferences/dialogpreferences.h"

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"

#include "blinking.h"
#include "messageboxes.h"
#include "preferencesfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Works the Audio page through its buttons, cell clicks and slots, then compares three views of
// the ports: the table rows, the device manager's port list and the port pointers held by chains
// and metronome. Chains store port names, and rebindAudioPorts() turns those into pointers, so
// several tests change one without the other to see which one counts. Changes to chains and song
// data are made under engineMutex, as the engine runs meanwhile. Answers to modal boxes and file
// choosers are queued before the click that opens them.
constexpr int nameColumn = 1;
// Channel n sits in column 2 + n. With the two channels of the Null driver these are columns 2 and
// 3, and column 4 is "Virtual".
constexpr int firstChannelColumn = 2;

QStringList columnTexts(const QTableWidget* table, int column)
{
    // A cell without an item gives an empty string, so that the position in the list stays equal
    // to the row number.
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

int rowOf(const QTableWidget* table, const QString& mappedName)
{
    // Gives -1 when no row has the name, and the first match when several do.
    return int(columnTexts(table, nameColumn).indexOf(mappedName));
}

// Answers the next port dialog with a name and a channel entry (-1 the empty one).
void answerPortDialog(const QString& name, int channel)
{
    whenModalDialogShows("DialogEditIOMapping", [name, channel](QWidget* dialog) {
        field<QLineEdit>(*dialog, "mappedNameLineEdit")->setText(name);
        // Entry 0 of the combo box is the empty one, so every channel is shifted by one: -1
        // selects entry 0 and channel 1 selects entry 2.
        field<QComboBox>(*dialog, "channelComboBox")->setCurrentIndex(channel + 1);
        field<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
}

} // namespace

class TestPreferencesAudio : public PreferencesTest {
    Q_OBJECT

private:
    QString filePath(const QString& name) const { return fixture->folder.filePath(name); }
    QTableWidget* outputs() { return in<QTableWidget>("tableWidgetOutputMapping"); }
    QTableWidget* inputs() { return in<QTableWidget>("tableWidgetInputMapping"); }
    AsioDeviceManager& devices() { return window->asioDeviceManager; }

    AudioPortMapping* port(const QString& name, int direction)
    {
        // With the fourth argument false this only looks up: a name without a port gives null,
        // which the removal tests rely on. portsMadeElsewhereShow() passes true there to have the
        // port made.
        return devices().findOrCreatePort(name, direction, nullptr, false, false);
    }
    QStringList portNames()
    {
        QStringList names;
        // Each entry reads driver/direction/name, for example "Null/1/Mains", so two lists compare
        // both the ports and their order.
        for (const AudioPortMapping* each : devices().ioMappedNamePtrList)
            names.append(each->driverName + "/" + QString::number(each->direction) + "/" + each->mappedName);
        return names;
    }
    // Adds a chain and binds it by name. If no port is called output, outputPort[0] stays null,
    // which the mapping file test uses as its starting point.
    FxChain* addChain(const QString& name, const QString& output)
    {
        auto* chain = new FxChain(window, &window->pluginCatalogue);
        chain->Name = name;
        chain->Output0 = output;
        chain->numOutputs = 1;
        // The chain is filled in before the lock is taken. Adding and binding then share one hold,
        // so the engine does not meet a chain that is in the list but not yet bound.
        QMutexLocker locker(&engineMutex);
        window->songChains.push_back(chain);
        window->rebindAudioPorts(false);
        return chain;
    }
    // An output port of the driver that nothing uses.
    AudioPortMapping* addSparePort(const QString& name)
    {
        // The port starts without a driver channel. It needs a name no other port has, because it
        // is fetched again by that name.
        devices().addPort(new AudioPortMapping("Null", AudioPortMapping::unmapped, name, AudioPortMapping::output),
                          true);
        return port(name, AudioPortMapping::output);
    }
    // The metronome took the driver's first two outputs at the start: it lets them go.
    void freeTheMetronome()
    {
        {
            // Names and pointers are cleared in the same hold so they agree. The hold ends with
            // this block because createMetronomeChains() takes the lock itself for its swap.
            QMutexLocker locker(&engineMutex);
            window->songInfo.metronomeOutputNames = {QString(), QString()};
            window->songInfo.metronomeOutput = {nullptr, nullptr};
        }
        // Built aside and swapped in, as the program rebuilds them while its engine runs.
        window->createMetronomeChains(false, true);
    }
    void clickCell(QTableWidget* table, int row, int column)
    {
        // The slot is found by its name at run time, so renaming it in the dialog shows up here as
        // a failed QVERIFY and not as a build error. Dialog and test share a thread, so the slot
        // has finished when invokeMethod() returns.
        const char* slot =
            table == outputs() ? "on_tableWidgetOutputMapping_cellClicked" : "on_tableWidgetInputMapping_cellClicked";
        QVERIFY(QMetaObject::invokeMethod(dialog, slot, Q_ARG(int, row), Q_ARG(int, column)));
    }
    void deleteRows(QTableWidget* table, const QStringList& names)
    {
        table->clearSelection();
        // Each name must be shown in the table, since rowOf() gives -1 for others and there is no
        // item to select. A port added behind the dialog's back therefore needs fillAsioTable()
        // first.
        for (const QString& name : names)
            table->item(rowOf(table, name), nameColumn)->setSelected(true);
        // Deleting asks for confirmation in a modal box, so the Yes has to be waiting before the
        // click.
        answerNextBox(QMessageBox::Yes);
        in<QPushButton>("pushButtonDeleteSelectedOutputMapping")->click();
    }

private Q_SLOTS:
    void init()
    {
        start("Null");
        open(DialogPreferences::audioTab);
    }
    void cleanup() { stop(); }

    // --- The driver ---

    // Without a JACK server the Null driver is the one installed; the labels give its
    // format.
    void theDriverTableAndTheFormat()
    {
        QTableWidget* drivers = in<QTableWidget>("ASIOTable");
        QCOMPARE(columnTexts(drivers, 0), QStringList({"Null"}));
        QCOMPARE(drivers->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(in<QLabel>("bufferSizePreferred")->text(), QString("256"));
        QCOMPARE(in<QLabel>("labelSampleRate")->text(), QString("48000"));
        QCOMPARE(columnTexts(inputs(), nameColumn), QStringList({"Input0", "Input1"}));
        QCOMPARE(columnTexts(outputs(), nameColumn), QStringList({"Output0", "Output1"}));
        // The virtual column comes straight after the two driver channels in columns 2 and 3.
        QCOMPARE(outputs()->horizontalHeaderItem(4)->text(), QString("Virtual"));
        QVERIFY(in<QGroupBox>("groupBoxASIODrivers")->styleSheet().isEmpty());
    }

    void theControlPanelIsNotSupportedHere()
    {
        in<QPushButton>("driverControlPanelButton")->click();
        QCOMPARE(takeMessageBoxes(), QStringList({"This driver do not support launching GUI interface from host. See "
                                                  "vendors instructions to configure driver"}));
    }

    // With no driver the tables keep their headers only and the driver box blinks.
    void withoutADriverTheDriverBoxFlashes()
    {
        // The driver is stopped directly and not through the dialog, so the table is refilled by
        // hand to take notice.
        devices().stopDriver();
        dialog->fillAsioTable();
        QCOMPARE(outputs()->rowCount(), 0);
        QCOMPARE(in<QTableWidget>("ASIOTable")->item(0, 0)->checkState(), Qt::Unchecked);
        // Both phases are awaited: a style sheet that was set once and stayed would pass the first
        // wait but not the second.
        QVERIFY(waitForStyleSheet(in<QGroupBox>("groupBoxASIODrivers"), true, slowMachineTimeoutMs));
        QVERIFY(waitForStyleSheet(in<QGroupBox>("groupBoxASIODrivers"), false, slowMachineTimeoutMs));
        in<QPushButton>("restartDriverButton")->click();
        QVERIFY(devices().isDriverLoaded());
        // Restarting must also end the blinking with the box in its plain state, even if it was in
        // the coloured phase at the click.
        QVERIFY(in<QGroupBox>("groupBoxASIODrivers")->styleSheet().isEmpty());
    }

    // Red while no driver runs, every second; grey once one runs.
    void theResetButtonFollowsTheDriver()
    {
        QPushButton* reset = in<QPushButton>("restartDriverButton");
        // The state is set directly, so both colours are checked at once without stopping the
        // driver or waiting for the window's own timing.
        window->setAsioResetButtonState(false);
        QCOMPARE(reset->palette().color(QPalette::Button), colorPalette.color(errorMissingIndicatorColorId));
        window->setAsioResetButtonState(true);
        QCOMPARE(reset->palette().color(QPalette::Button), QColor(53, 53, 53));
    }

    // --- Channels ---

    void channelClicksTakeEffectLive_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("buffered");
        QTest::addColumn<QString>("shown");
        // Column 3 is firstChannelColumn + 1 and so means channel 1. The virtual row clicks column
        // 4, which gives channel 2, one past the driver's last channel, and such a port has no
        // driver buffer.
        QTest::newRow("an input") << AudioPortMapping::input << 3 << 1 << true << "1";
        QTest::newRow("an output") << AudioPortMapping::output << 3 << 1 << true << "1";
        QTest::newRow("a virtual output") << AudioPortMapping::output << 4 << 2 << false << "Virtual";
    }
    void channelClicksTakeEffectLive()
    {
        QFETCH(int, direction);
        QFETCH(int, column);
        QFETCH(int, channel);
        QFETCH(bool, buffered);
        QFETCH(QString, shown);
        const QString name = direction == AudioPortMapping::output ? "Output0" : "Input0";
        QTableWidget* table = direction == AudioPortMapping::output ? outputs() : inputs();
        // The record is fetched before the click and inspected after it, so the click must change
        // this port in place and not put a new one in the list.
        AudioPortMapping* edited = port(name, direction);
        const int row = rowOf(table, name);
        clickCell(table, row, column);
        QCOMPARE(edited->channel, channel);
        QCOMPARE(edited->buffer != nullptr, buffered);
        QCOMPARE(table->item(row, 0)->text(), shown);
        // A chosen driver channel is painted white, the virtual one in the highlight colour.
        QCOMPARE(table->item(row, column)->background().color(),
                 buffered ? QColor(Qt::white) : colorPalette.color(highlightedTextAndWidgetsColorId));
        // The port was on channel 0 before the click, so its old cell in column 2 must go back to
        // black: a port has one channel at a time.
        QCOMPARE(table->item(row, firstChannelColumn)->background().color(), QColor(Qt::black));
    }

    // --- Adding and editing ---

    void addedPortsGetUniqueNames()
    {
        // The default port already has the name Output0, so a 2 is appended and the port becomes
        // Output02. For the second request both Output0 and Output02 are taken, and another 2
        // gives Output022.
        answerPortDialog("Output0", 1);
        in<QPushButton>("pushButtonAddOutputMapping")->click();
        answerPortDialog("Output0", -1);
        in<QPushButton>("pushButtonAddOutputMapping")->click();
        QVERIFY(port("Output02", AudioPortMapping::output));
        QCOMPARE(port("Output02", AudioPortMapping::output)->channel, 1);
        // The empty channel entry leaves the port unmapped, so its channel cell below is blank,
        // yet the port is still listed.
        QCOMPARE(port("Output022", AudioPortMapping::output)->channel, AudioPortMapping::unmapped);
        QVERIFY(columnTexts(outputs(), nameColumn).contains("Output022"));
        QCOMPARE(outputs()->item(rowOf(outputs(), "Output022"), 0)->text(), QString());
    }

    void aCancelledAddAddsNothing()
    {
        // The whole list is compared, so a port added and then left behind under any name would
        // show.
        const QStringList before = portNames();
        whenModalDialogShows("DialogEditIOMapping", [](QWidget* shown) {
            field<QDialogButtonBox>(*shown, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        in<QPushButton>("pushButtonAddInputMapping")->click();
        QCOMPARE(portNames(), before);
    }

    // The port dialog of the chain widgets opens from the name cell; the chains using the
    // renamed port keep it under its new name.
    void aRenamedPortKeepsItsChains()
    {
        FxChain* keys = addChain("Keys", "Output1");
        AudioPortMapping* renamed = port("Output1", AudioPortMapping::output);
        // The pointer is checked before and after the renaming: the same record gets the new name,
        // and the chain's stored name must follow it, or the next rebinding would look for Output1
        // in vain.
        QCOMPARE(keys->outputPort[0], renamed);
        answerPortDialog("Output0", 1); // taken: becomes Output02
        clickCell(outputs(), rowOf(outputs(), "Output1"), nameColumn);
        QCOMPARE(renamed->mappedName, QString("Output02"));
        QCOMPARE(keys->Output0, QString("Output02"));
        QCOMPARE(keys->outputPort[0], renamed);
        QVERIFY(columnTexts(outputs(), nameColumn).contains("Output02"));
    }

    // A port made outside the dialog (a chain naming one the driver lacks) shows in it
    // once the work that made it is done.
    void portsMadeElsewhereShow()
    {
        {
            // The table must still be unchanged inside this block: the dialog refills later, from
            // the event loop, and not within the call that made the port.
            QMutexLocker locker(&engineMutex);
            devices().findOrCreatePort("Made", AudioPortMapping::output, nullptr, true, false);
            QVERIFY(!columnTexts(outputs(), nameColumn).contains("Made"));
        }
        // qWaitFor() runs the event loop, which lets the postponed refill happen. The lock has
        // been released by then.
        QVERIFY(QTest::qWaitFor([&] { return columnTexts(outputs(), nameColumn).contains("Made"); }, 3000));
    }

    // --- Removing ---

    void aPortInUseIsNotRemoved_data()
    {
        // The first column picks which kind of user the test sets up. The second is the whole text
        // of the one box expected, naming both the kind of use and the chain.
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("message");
        QTest::newRow("a chain's output") << "chain"
                                          << "This IO mapped name (Output1) is used as Chain Output in chain Keys";
        QTest::newRow("a send chain's output")
            << "send"
            << "This IO mapped name (Output1) is used as Chain Output in chain Sends";
        QTest::newRow("a chain's tap") << "tap"
                                       << "This IO mapped name (Output1) is used as Chain Tap To in chain Bus";
        QTest::newRow("the metronome") << "metronome"
                                       << "This IO mapped name (Output1) is used as Metronome Output";
        QTest::newRow("a metronome chain")
            << "metronome chain"
            << "This IO mapped name (Output1) is used as Chain Output in metronome chain __MetronomeRecord__";
        QTest::newRow("a chain whose stored name is old")
            << "stale name"
            << "This IO mapped name (Output1) is used as Chain Output in chain Old";
    }
    void aPortInUseIsNotRemoved()
    {
        QFETCH(QString, use);
        QFETCH(QString, message);
        // The metronome holds Output1 from the start, so without this it would count as a user in
        // every row and hide the use under test.
        freeTheMetronome();
        // Spare has no user and is deleted together with Output1: the refusal of one port must not
        // keep the others from being removed.
        addSparePort("Spare");
        dialog->fillAsioTable();
        if (use == "chain") {
            addChain("Keys", "Output1");
        } else if (use == "send") {
            FxChain* sends = addChain("Sends", "Output1");
            QMutexLocker locker(&engineMutex);
            // Only the kind changes, after the chain was bound as an ordinary one. Its output
            // still counts as a use of the port.
            sends->chainType = FxChain::Kind::outputToOtherChain;
        } else if (use == "tap") {
            FxChain* bus = addChain("Bus", "");
            QMutexLocker locker(&engineMutex);
            // The chain has no output of its own, so the tap is the only use. The tap gives just a
            // name, and the rebinding below connects it to the port.
            bus->taps.push_back({nullptr, "Output1", true, false});
            window->rebindAudioPorts(false);
        } else if (use.startsWith("metronome")) {
            {
                QMutexLocker locker(&engineMutex);
                window->songInfo.metronomeOutputNames = {"Output1", "Output1"};
                // Direction 1 is the output direction, the same number that mapping files use.
                window->songInfo.metronomeOutput = {port("Output1", 1), port("Output1", 1)};
            }
            // The chains are made outside the lock and swapped in under a short hold.
            window->createMetronomeChains(false, true);
            if (use == "metronome chain") {
                QMutexLocker locker(&engineMutex);
                // The song's own metronome outputs are cleared after the metronome chains were
                // built from them. Only those chains still point at Output1, so the refusal has to
                // come from them.
                window->songInfo.metronomeOutputNames = {"", ""};
                window->songInfo.metronomeOutput = {nullptr, nullptr};
            }
        } else {
            FxChain* old = addChain("Old", "Output1");
            QMutexLocker locker(&engineMutex);
            // There is deliberately no rebinding here: the stored name now says Gone while the
            // pointer still leads to Output1, and the pointer decides.
            old->Output0 = "Gone";
        }
        AudioPortMapping* used = port("Output1", AudioPortMapping::output);
        deleteRows(outputs(), {"Output1", "Spare"});
        QCOMPARE(takeMessageBoxes(), QStringList({message}));
        // The refused port must be the same record as before, not one removed and made again under
        // the same name.
        QCOMPARE(port("Output1", AudioPortMapping::output), used);
        QVERIFY(!port("Spare", AudioPortMapping::output));
        QVERIFY(!columnTexts(outputs(), nameColumn).contains("Spare"));
    }

    // A chain that points at a port is its user even when it stored another name; the
    // removals and the re-binding share one hold, so the chains end bound to what is left.
    void removalsCheckThePortsTheChainsPointAt()
    {
        AudioPortMapping* spare = addSparePort("Spare");
        AudioPortMapping* extra = addSparePort("Extra");
        // The chain is bound to Spare by name here. Below, its second output is bound to Extra,
        // and then the first name is changed without rebinding, so name and pointer disagree for
        // the first output only.
        FxChain* keys = addChain("Keys", "Spare");
        {
            QMutexLocker locker(&engineMutex);
            keys->Output1 = "Extra";
            window->rebindAudioPorts(false);
            keys->Output0 = "Renamed elsewhere";
        }
        QCOMPARE(keys->outputPort[0], spare);
        // Refused through the pointer alone, as no stored name of the chain says Spare any more.
        dialog->removePortMappings({"Spare"}, AudioPortMapping::output, dialog);
        QCOMPARE(takeMessageBoxes(),
                 QStringList({"This IO mapped name (Spare) is used as Chain Output in chain Keys"}));
        {
            QMutexLocker locker(&engineMutex);
            // With the pointer gone, neither name nor pointer leads to Spare, so the next call may
            // remove it.
            keys->outputPort[0] = nullptr;
        }
        // Spare goes and Extra stays, since the second output still points at it. The chain's
        // numOutputs is 1, but the second output counts as a use all the same.
        dialog->removePortMappings({"Spare", "Extra"}, AudioPortMapping::output, dialog);
        QCOMPARE(takeMessageBoxes(),
                 QStringList({"This IO mapped name (Extra) is used as Chain Output in chain Keys"}));
        QVERIFY(!port("Spare", AudioPortMapping::output));
        // The rebinding after the removal finds no port called "Renamed elsewhere", so the first
        // output stays null, while the second is bound to Extra again.
        QCOMPARE(keys->outputPort[0], nullptr);
        QCOMPARE(keys->outputPort[1], extra);
    }

    // --- Mapping files ---

    void aBrokenMappingFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The head names another driver on purpose: if a file were applied up to its broken part,
        // currentDriverName would no longer be Null.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"AsioDriverList\" "
                                "CurrentDriverName=\"Other\">\n";
        QTest::newRow("a channel that is no number")
            << head + "<IOMapping DriverName=\"Null\" Direction=\"1\" No=\"x\" MappedName=\"Mains\"/>\n</Cadenzio>\n";
        QTest::newRow("a direction that is no number")
            << head + "<IOMapping DriverName=\"Null\" Direction=\"out\" No=\"0\" MappedName=\"Mains\"/>\n</Cadenzio>\n";
        // Here 7 does parse as a number, so this row needs a range check and not just a failed
        // conversion.
        QTest::newRow("a direction out of range")
            << head + "<IOMapping DriverName=\"Null\" Direction=\"7\" No=\"0\" MappedName=\"Mains\"/>\n</Cadenzio>\n";
        // The text stops inside an element, after a head that is well formed.
        QTest::newRow("damaged XML") << head + "<IOMapping DriverName=\"Null\"";
        QTest::newRow("empty") << QByteArray();
    }
    void aBrokenMappingFileChangesNothing()
    {
        QFETCH(QByteArray, content);
        FxChain* keys = addChain("Keys", "Output1");
        AudioPortMapping* used = keys->outputPort[0];
        const QStringList before = portNames();
        // The pointers are copied as well as the names: ports rebuilt with equal names would pass
        // the comparison of names but leave the chains pointing at old records.
        const std::vector<AudioPortMapping*> records = devices().ioMappedNamePtrList;
        const QString path = filePath("AudioMappings/Broken.xml");
        writeFile(path, content);
        chooseNextFile(path);
        in<QPushButton>("loadAudioMappingsPushButton")->click();
        QCOMPARE(portNames(), before);
        QVERIFY(devices().ioMappedNamePtrList == records);
        QCOMPARE(devices().currentDriverName, QString("Null"));
        // The chain must still point at the same port, and that port must still have its name.
        QCOMPARE(keys->outputPort[0], used);
        QCOMPARE(used->mappedName, QString("Output1"));
        const QStringList boxes = takeMessageBoxes();
        // Exactly one box per bad file, however the file is broken, and it must say that nothing
        // changed.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith("The mapping file"), qPrintable(boxes.first()));
        QVERIFY(boxes.first().contains("The audio mappings are unchanged."));
    }

    void aWholeMappingFileReplacesThePortsAndRebindsTheChains()
    {
        FxChain* keys = addChain("Keys", "Mains");
        // No port is called Mains yet, so the chain starts unbound and only the loading of the
        // file can connect it.
        QCOMPARE(keys->outputPort[0], nullptr);
        const QString path = filePath("AudioMappings/Stage.xml");
        writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Cadenzio type=\"AsioDriverList\" "
                        "CurrentDriverName=\"Null\">\n"
                        "<IOMapping DriverName=\"Null\" Direction=\"1\" No=\"1\" MappedName=\"Mains\"/>\n"
                        "<IOMapping DriverName=\"Null\" Direction=\"0\" No=\"0\" MappedName=\"Mic\"/>\n</Cadenzio>\n");
        chooseNextFile(path);
        in<QPushButton>("loadAudioMappingsPushButton")->click();
        // The four default ports are gone, not merged with the new ones. The input comes first in
        // the list although the file names the output first.
        QCOMPARE(portNames(), QStringList({"Null/0/Mic", "Null/1/Mains"}));
        QCOMPARE(keys->outputPort[0], port("Mains", AudioPortMapping::output));
        // Channel 1 exists on the Null driver, so the loaded port has a live buffer at once, with
        // no restart of the driver.
        QVERIFY(keys->outputPort[0]->buffer);
        QCOMPARE(columnTexts(outputs(), nameColumn), QStringList({"Mains"}));
        QCOMPARE(takeMessageBoxes(), QStringList());
    }

    void savingWritesEveryPort()
    {
        const QString path = filePath("AudioMappings/Saved.xml");
        chooseNextFile(path);
        in<QPushButton>("saveAudioMappingsPushButton")->click();
        const QByteArray written = fileContent(path);
        QVERIFY(written.contains("CurrentDriverName=\"Null\""));
        // The four entries are the default ports: two inputs and two outputs.
        QCOMPARE(written.count("<IOMapping"), 4);
        QVERIFY(written.contains("MappedName=\"Output1\""));
    }

    // --- Sorting ---

    // The first click sorts descending, the next ascending, whichever column.
    void headerClicksAlternate()
    {
        // Zed shares channel 0 with Output0, so sorting by channel gives 0, 0, 1, while sorting by
        // name puts Zed at one end.
        answerPortDialog("Zed", 0);
        in<QPushButton>("pushButtonAddOutputMapping")->click();
        QHeaderView* header = outputs()->horizontalHeader();
        Q_EMIT header->sectionClicked(nameColumn);
        QCOMPARE(columnTexts(outputs(), nameColumn), QStringList({"Zed", "Output1", "Output0"}));
        // A click on a different column still counts as the second click, so this one sorts
        // ascending.
        Q_EMIT header->sectionClicked(0);
        QCOMPARE(columnTexts(outputs(), 0), QStringList({"0", "0", "1"}));
        // Refilling the table starts the alternation anew. Without it the next click would be the
        // third, with it the first, and both sort descending.
        dialog->fillAsioTable();
        Q_EMIT header->sectionClicked(nameColumn);
        QCOMPARE(columnTexts(outputs(), nameColumn), QStringList({"Zed", "Output1", "Output0"}));
    }
};

CADENZIO_TEST_MAIN(TestPreferencesAudio)
#include "tst_preferencesaudio.moc"
