// The chain preset buttons: "MyPresets.xml" written and read back, the reader's handling
// of missing labels and unknown letters, storing and recalling by chain name, and the
// recall applying its changes without waiting under engineMutex.
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/chainpresetfile.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"

#include "nulldriverwindow.h"
#include "testmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMutexLocker>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// Each test drives a real window through its public slots and handlers, then checks three places
// where a preset shows: the records in songInfo, the labels and flat state of the buttons, and the
// chains themselves. init builds a new folder and window for each test and cleanup tears them
// down, so no stored slot or button colour leaks from one test into the next. Slots are addressed
// by letter in actions and by index elsewhere, A to D being 0 to 3. Two tests skip the window and
// go straight to the file writer and reader, which work on plain label and list values.
class TestChainPresets : public QObject {
    Q_OBJECT

private:
    // Declared before window, so that even without cleanup the window would be destroyed first,
    // while the folder it was given still exists.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> window;

    // The returned pointer is only borrowed: the chain stays in songChains until cleanup takes it
    // out and deletes it, so a test must not delete it.
    FxChain* addChain(const QString& name)
    {
        auto* chain = new FxChain(window.get(), nullptr);
        chain->Name = name;
        const QMutexLocker locker(&engineMutex);
        window->songChains.push_back(chain);
        return chain;
    }

    // The face expected of a button that is not the selected one.
    const QColor grey{53, 53, 53};

    QColor faceOf(int index) const { return window->presetButton(index)->palette().color(QPalette::Button); }

    // QVERIFY returns from the function it stands in, so a failed open ends only this helper and
    // not the calling test. The text is complete on disk when it returns, because the QFile closes
    // as it goes out of scope.
    void writeFile(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private Q_SLOTS:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        window = makeNullDriverWindow(folder->path());
        QVERIFY(window);
    }

    void cleanup()
    {
        // The swap keeps the lock short: the pointers move to a local vector under engineMutex and
        // the chains are deleted after it is released. It also leaves the window an empty list, so
        // that its destructor meets no deleted chain.
        std::vector<FxChain*> chains;
        {
            const QMutexLocker locker(&engineMutex);
            chains.swap(window->songChains);
        }
        // The chains were constructed with a pointer to the window, so they go before it does.
        qDeleteAll(chains);
        window.reset();
        folder.reset();
    }

    // The record differs from the reader's defaults in its flags, volume and pan, so an attribute
    // lost on either side would show up as a default. activeStateBeforeSolo and
    // visibleInLooperView are left alone and must come out as 1. The fractions 0.25, 0.75 and -0.5
    // are exact in binary and in six decimals, so the text loses nothing.
    void fileRoundTrip()
    {
        PresetLabels labels{"A", "Chorus", "C", "D"};
        PresetLists lists;
        ChainPreset keys;
        keys.name = "Keys";
        keys.notSolo = false;
        keys.activeState = false;
        keys.fxConsoleVisible = true;
        keys.volume = 0.25f;
        keys.volumeBeforeMute = 0.75f;
        keys.pan = -0.5f;
        keys.monitorModePlayRecPause = 4;
        keys.monitorModeStopped = 1;
        lists[1] = {keys};
        const QString path = folder->filePath("MyPresets.xml");
        QVERIFY(writeSongPresetsFile(path, labels, lists));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("type=\"Song presets\""));
        // A slot without chains is still written, as a closed element, so its label survives.
        QVERIFY(text.contains("<Preset presetName=\"A\" buttonLabel=\"A\"/>"));
        // This fixes the attribute order as well as the format: flags as 0 or 1 and fractions with
        // six decimals.
        QVERIFY(text.contains("name=\"Keys\" activeState=\"0\" activeStateBeforeSolo=\"1\" notSolo=\"0\" "
                              "visibleInLooperView=\"1\" fxConsoleVisible=\"1\" volume=\"0.250000\" "
                              "volumeBeforeMute=\"0.750000\" pan=\"-0.500000\" monitorModePlayRecPause=\"4\" "
                              "monitorModeStopped=\"1\""));
        // B starts with its plain letter here, so "Chorus" can only have come from the file.
        PresetLabels readLabels{"A", "B", "C", "D"};
        PresetLists readLists;
        QVERIFY(readSongPresetsFile(path, readLabels, readLists));
        QCOMPARE(readLabels[1], QString("Chorus"));
        QVERIFY(readLists[0].empty());
        // The size is checked before the first record is used; on failure the test returns here
        // and never indexes an empty list.
        QCOMPARE(int(readLists[1].size()), 1);
        const ChainPreset& read = readLists[1][0];
        QCOMPARE(read.name, QString("Keys"));
        QVERIFY(!read.notSolo && !read.activeState && read.activeStateBeforeSolo && read.fxConsoleVisible);
        QCOMPARE(read.volume, 0.25f);
        QCOMPARE(read.volumeBeforeMute, 0.75f);
        QCOMPARE(read.pan, -0.5f);
        QCOMPARE(read.monitorModePlayRecPause, 4);
        QCOMPARE(read.monitorModeStopped, 1);
    }

    // A record with only its name takes the defaults; a missing label gives the letter; an
    // unknown letter is ignored; a record without a name is skipped.
    void readerDefaults()
    {
        const QString path = folder->filePath("MyPresets.xml");
        writeFile(path, "<?xml version=\"1.0\"?><Cadenzio type=\"Song presets\"><SongPresets>"
                        "<Preset presetName=\"B\"><ChainPreset name=\"Bass\"/><ChainPreset volume=\"0.1\"/></Preset>"
                        "<Preset presetName=\"E\" buttonLabel=\"Extra\"><ChainPreset name=\"X\"/></Preset>"
                        "</SongPresets></Cadenzio>");
        // "Old" is planted in slot B to show that a missing label replaces what was there and does
        // not merely leave it.
        PresetLabels labels{"A", "Old", "C", "D"};
        PresetLists lists;
        QVERIFY(readSongPresetsFile(path, labels, lists));
        QCOMPARE(labels, (PresetLabels{"A", "B", "C", "D"}));
        // The file holds two records under B; the one with only a volume is dropped.
        QCOMPARE(int(lists[1].size()), 1);
        const ChainPreset& bass = lists[1][0];
        QVERIFY(bass.notSolo && bass.activeState && bass.visibleInLooperView && !bass.fxConsoleVisible);
        QCOMPARE(bass.volume, 1.0f);
        QCOMPARE(bass.pan, 0.0f);
    }

    // The song is Live.xml and its presets lie in the folder Live beside it. Live.xml itself is
    // never created, as only its path is needed. The XML breaks off inside a tag, so parsing must
    // fail, and the planted label and record must still give way to "C" and an empty, flat slot.
    void unreadableFileLeavesPresetsReset()
    {
        const QString song = folder->filePath("Live.xml");
        QDir(folder->path()).mkdir("Live");
        writeFile(folder->filePath("Live/MyPresets.xml"), "<Cadenzio><SongPresets><Preset");
        window->songInfo.presetListNames[2] = "Bridge";
        window->songInfo.presetLists[2].push_back(ChainPreset{});
        window->readSongPresets(song);
        QCOMPARE(window->songInfo.presetListNames[2], QString("C"));
        QVERIFY(window->songInfo.presetLists[2].empty());
        QVERIFY(window->presetButton(2)->isFlat());
    }

    // Both chains are stored in A and then changed, but only the one still bearing its stored name
    // gets its values back: Keys returns to volume 0.5 and pan 0.25, while the renamed chain keeps
    // the 2 set after storing.
    void storeAndRecallByName()
    {
        FxChain* keys = addChain("Keys");
        FxChain* bass = addChain("Bass");
        keys->Volume = 0.5f;
        keys->setPan(0.25f);
        bass->monitorModePause = 1;
        window->onShortcutStorePresetA();
        QCOMPARE(int(window->songInfo.presetLists[0].size()), 2);
        QVERIFY(!window->presetButton(0)->isFlat());
        keys->Volume = 1.0f;
        keys->setPan(0.0f);
        bass->monitorModePause = 2;
        bass->Name = "Bass 2"; // renamed: no longer recalled
        window->on_pushButtonPresetA_clicked();
        QCOMPARE(keys->Volume, 0.5f);
        QCOMPARE(keys->Pan, 0.25f);
        QCOMPARE(bass->monitorModePause, 2);
    }

    // Deactivating a chain mutes it; under engineMutex the mute does not sleep, and the
    // recall leaves the lock free when it is done.
    void recallDeactivatesWithoutHoldingTheLock()
    {
        FxChain* keys = addChain("Keys");
        // The list is built by hand and passed directly, so no slot or button takes part.
        ChainPresetList list(1);
        list[0].name = "Keys";
        list[0].activeState = false;
        list[0].volume = 0.0f;
        // Muting must not replace this value: with the volume at 0, the 0.8 has to come through as
        // the level to return to.
        list[0].volumeBeforeMute = 0.8f;
        window->recallPreset(list);
        QVERIFY(!keys->isActive());
        QCOMPARE(keys->VolumeBeforeMute, 0.8f);
        // This asks about the calling thread only, the one that ran the recall.
        QVERIFY(!engineMutex.isHeldByCurrentThread());
    }

    void deleteMakesTheButtonFlatAndEmpty()
    {
        addChain("Keys");
        // Saving first gives Delete something to remove; the size check proves that the slot was
        // filled.
        window->handlePresetAction("C", "Save");
        QCOMPARE(int(window->songInfo.presetLists[2].size()), 1);
        window->handlePresetAction("C", "Delete");
        QVERIFY(window->songInfo.presetLists[2].empty());
        QVERIFY(window->presetButton(2)->isFlat());
    }

    // --- The buttons' colours and labels ---

    // Storing B by its shortcut colours B as selected and the three others grey, whatever
    // they showed before; a click on a stored A then moves the mark to A.
    void storeByShortcutMarksOnlyThatButton()
    {
        // A needs a record, since a click on an empty slot recalls nothing and would not move the
        // mark.
        addChain("Keys");
        const QColor selected = colorPalette.color(QStringLiteral("Selected Preset"));
        // A is stored first so that it carries the mark, which storing B then has to take away.
        window->onShortcutStorePresetA();
        window->onShortcutStorePresetB();
        QCOMPARE(faceOf(1), selected);
        for (int other : {0, 2, 3})
            QCOMPARE(faceOf(other), grey);
        window->on_pushButtonPresetA_clicked();
        QCOMPARE(faceOf(0), selected);
        QCOMPARE(faceOf(1), grey);
    }

    // "Save" on a song without chains leaves the slot empty, yet the button shows the
    // selected colour; a click on it recalls nothing and changes no colour.
    void emptySlotClickChangesNoColour()
    {
        const QColor selected = colorPalette.color(QStringLiteral("Selected Preset"));
        window->handlePresetAction("D", "Save");
        QVERIFY(window->songInfo.presetLists[3].empty());
        QCOMPARE(faceOf(3), selected);
        // Storing C moves the mark from D to C, so a click on D that did change colours would be
        // seen on both buttons.
        window->onShortcutStorePresetC();
        window->on_pushButtonPresetD_clicked();
        QCOMPARE(faceOf(3), grey);
        QCOMPARE(faceOf(2), selected);
    }

    // The label dialog: an accepted text relabels the slot and its button; a cancelled or
    // empty answer leaves both.
    void setLabel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("label");
        QTest::newRow("accepted") << "Chorus" << true << "Chorus";
        QTest::newRow("cancelled") << "Chorus" << false << "B";
        QTest::newRow("empty") << "" << true << "B";
    }
    void setLabel()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(QString, label);
        // handlePresetAction blocks in the modal dialog's own event loop, so the answer has to be
        // queued before the call. The timer fires inside that loop, finds the dialog and closes
        // it, which lets the call return. Capturing by reference works because the locals outlive
        // the blocked call.
        QTimer::singleShot(0, [&] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QString("Change Button Label"));
            input->setTextValue(typed);
            accept ? input->accept() : input->reject();
        });
        window->handlePresetAction("B", "SetLabel");
        QCOMPARE(window->songInfo.presetListNames[1], label);
        // The button may break its label over several lines, so newlines are removed before
        // comparing.
        QCOMPARE(window->presetButton(1)->text().remove('\n'), label);
    }
};

CADENZIO_TEST_MAIN(TestChainPresets)
#include "tst_chainpresets.moc"
