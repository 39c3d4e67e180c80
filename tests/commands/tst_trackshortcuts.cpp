/*
 * Builds one real window with a running engine and 24 empty chains, then checks the command table
 * and the effect of commands against it. The early tests change the bank size and count or look up
 * entries. The later ones send a command by id, controller event or shortcut signal and read the
 * result from the selected chain or a chain's volume. Everything shares the same window, and Qt
 * Test runs the slots in declaration order, so entries, bank size and chain state carry over from
 * one test to the next.
 */
#include "app/myvolumeslider.h"
#include "commands/myqshortcut.h"
#include "commands/shortcutentry.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"

#include "testmain.h"

#include <QTemporaryDir>

// The per-track commands: twelve blocks of ids from 5096, one entry per track of a bank
// (and 48 section jumps), and what a command of each block does to which track.
class TestTrackShortcuts : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: the directory is removed only
    // once nothing built on its path remains.
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    // Size of the command list before the first createTrackShortcuts call, the baseline for
    // checking that nothing but track and section entries is added.
    size_t fixedCommands = 0;

    // Counts entries with ids from 5096 up that are also marked listed. The cast from count_if's
    // signed result gives QCOMPARE the same type on both sides.
    size_t listedTrackEntries() const
    {
        return size_t(std::count_if(window->myShortcutVector.begin(), window->myShortcutVector.end(),
                                    [](const ShortcutEntry* e) { return e->id >= 5096 && e->listed; }));
    }
    // Counts the same id range whether listed or not, so comparing it with listedTrackEntries
    // tells a hidden entry from one that was never made.
    size_t trackEntries() const
    {
        return size_t(std::count_if(window->myShortcutVector.begin(), window->myShortcutVector.end(),
                                    [](const ShortcutEntry* e) { return e->id >= 5096; }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path());
        window->startEngine();
        fixedCommands = window->myShortcutVector.size();
        // The engine is already started, so the chain list is filled under its mutex, held until
        // the end of this function.
        QMutexLocker locker(&engineMutex);
        // 24 chains make three banks of 8, which leaves indexes 16 to 23 for the tests that
        // address tracks beyond the first banks.
        for (int i = 0; i < 24; ++i) {
            auto* chain = new FxChain(window.get(), nullptr);
            chain->Name = QString("Chain %1").arg(i);
            window->songChains.push_back(chain);
        }
    }
    void cleanupTestCase() { window.reset(); }

    // Ten banked blocks and the clean block per track, and 48 section jumps.
    void entriesFollowTheBankSize()
    {
        window->nbOfTrackInBank = 16;
        window->createTrackShortcuts();
        // 11 blocks of 16 tracks plus 48 jumps: 176 + 48 = 224.
        QCOMPARE(trackEntries(), size_t(11 * 16 + 48));
        QCOMPARE(window->myShortcutVector.size(), fixedCommands + 11 * 16 + 48);
        // Down to 8: tracks 9 to 16 stay, unlisted (the clean block keeps its entries listed).
        window->nbOfTrackInBank = 8;
        window->createTrackShortcuts();
        QCOMPARE(trackEntries(), size_t(11 * 16 + 48));
        // 80 banked entries, 16 clean entries and 48 jumps: 144 of the 224 remain listed.
        QCOMPARE(listedTrackEntries(), size_t(10 * 8 + 16 + 48));
        // Ids 5104 and 5103 are the mute commands of tracks 9 and 8, the two sides of the new
        // limit. An unlisted entry can still be found by its id.
        QVERIFY(!window->findShortcutById(5095 + 9)->listed);
        QVERIFY(window->findShortcutById(5095 + 8)->listed);
        // Back to 16: listed again, nothing new made.
        window->nbOfTrackInBank = 16;
        window->createTrackShortcuts();
        QCOMPARE(trackEntries(), size_t(11 * 16 + 48));
        QCOMPARE(listedTrackEntries(), size_t(11 * 16 + 48));
    }

    // The 16 clean entries expected here were made by the preceding test at bank size 16; a bank
    // of 0 neither adds to them nor unlists them.
    void aBankOfNoTracksKeepsTheSectionJumps()
    {
        window->nbOfTrackInBank = 0;
        window->createTrackShortcuts();
        QCOMPARE(listedTrackEntries(), size_t(16 + 48)); // the clean block and the jumps
        for (int32_t id = 23528; id < 23528 + 48; ++id)
            QVERIFY(window->findShortcutById(id)->listed);
        // Id 23576 follows the last jump and lies before the next block at 25576, so it must have
        // no entry.
        QCOMPARE(window->findShortcutById(23528 + 48), nullptr);
        window->nbOfTrackInBank = 16;
        window->createTrackShortcuts();
    }

    // Rows sample each block. Default keys exist only for mute and select, where tracks 1 to 9 use
    // their digit, track 10 uses 0 and later tracks have none.
    void namesKeysAndValues_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valueOnly");
        QTest::newRow("mute 1") << 5096 << "Toggle Soft Mute track 1"
                                << "Alt+1" << false;
        QTest::newRow("mute 10") << 5105 << "Toggle Soft Mute track 10"
                                 << "Alt+0" << false;
        QTest::newRow("mute 11") << 5106 << "Toggle Soft Mute track 11"
                                 << "" << false;
        QTest::newRow("select 3") << 7146 << "Select track 3"
                                  << "Ctrl+3" << false;
        QTest::newRow("select 12") << 7155 << "Select track 12"
                                   << "" << false;
        QTest::newRow("volume 1") << 9192 << "Set volume for track 1"
                                  << "" << true;
        QTest::newRow("pan 2") << 11241 << "Set pan for track 2"
                               << "" << true;
        QTest::newRow("arm record 1") << 13288 << "Jam Mode: Arm Record for Track 1"
                                      << "" << false;
        QTest::newRow("arm overdub 1") << 15336 << "Jam Mode: Arm Overdub for Track 1"
                                       << "" << false;
        QTest::newRow("record 1") << 17384 << "Jam Mode: Record on Track 1"
                                  << "" << false;
        QTest::newRow("overdub 1") << 19432 << "Jam Mode: Overdub on Track 1"
                                   << "" << false;
        QTest::newRow("lock 1") << 21480 << "Jam Mode: Lock Track 1"
                                << "" << false;
        QTest::newRow("section 5") << 23532 << "Jump to section 5 at end of current section"
                                   << "" << false;
        QTest::newRow("arm lock 1") << 25576 << "Jam Mode: Arm Lock for Track 1"
                                    << "" << false;
        QTest::newRow("clean 16") << 27639 << "Jam Mode: Clean Record loop on Track 16"
                                  << "" << false;
    }
    void namesKeysAndValues()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(bool, valueOnly);
        const ShortcutEntry* entry = window->findShortcutById(id);
        QVERIFY(entry);
        QCOMPARE(entry->name, name);
        QCOMPARE(entry->defaultKey, QKeySequence(key));
        QCOMPARE(entry->valueOnly, valueOnly);
        // A value-only command, such as volume or pan, needs a controller's value, so it has no
        // key shortcut object at all.
        QCOMPARE(entry->shortcut == nullptr, valueOnly);
        if (!valueOnly) {
            QCOMPARE(entry->receiver, window.get());
            // The method receives the track (or section) index from 0.
            const int32_t base = 5095 + 2048 * ((id - 5096) / 2048);
            QCOMPARE(entry->shortcut->value, id - base - 1);
        }
    }

    // Numbers below the bank size count within the current bank.
    void selectTrackOfTheBank()
    {
        window->nbOfTrackInBank = 8;
        window->createTrackShortcuts();
        window->currentTrackBank = 1;
        // Select track 3 has index 2, below the bank size of 8, so bank 1 shifts it to 1 * 8 + 2 =
        // 10.
        QVERIFY(window->executeShortcutById(7146));
        QCOMPARE(window->looperView->selectedChain, window->songChains[10]);
        // The same command learned from MIDI.
        window->looperView->selectedChain = nullptr;
        // Controller events carry the command id plus 1000, so 8146 stands for 7146.
        window->queueControllerEvent({.id = 8146});
        QCOMPARE(window->looperView->selectedChain, window->songChains[10]);
        // The key runs the method with the track index.
        window->looperView->selectedChain = nullptr;
        // Emitting the signal directly exercises the connection without a key press or window
        // focus.
        window->findShortcutById(7146)->shortcut->activated();
        QCOMPARE(window->looperView->selectedChain, window->songChains[10]);
        window->currentTrackBank = 0;
    }

    // At or above the bank size a number is the chain's own index, whatever bank is shown.
    void muteBeyondTheBankIsAbsolute()
    {
        window->nbOfTrackInBank = 8;
        window->currentTrackBank = 2;
        // Index 20 is not below 8, so bank 2 adds nothing; adding 2 * 8 would give 36, past the 24
        // chains.
        FxChain* chain = window->songChains[20];
        chain->Volume = 0.5f;
        window->queueControllerEvent({.id = 1000 + 5096 + 20});
        QCOMPARE(chain->Volume, 0.0f);
        // The second toggle must bring back the level from before the mute, which is why the test
        // starts from 0.5 and not from a default.
        window->queueControllerEvent({.id = 1000 + 5096 + 20});
        QCOMPARE(chain->Volume, 0.5f);
        window->currentTrackBank = 0;
    }

    void volumeFromAController()
    {
        window->nbOfTrackInBank = 8;
        // Index 2 is inside bank 0, so it reaches chain 2. The controller range 0 to 127 spans
        // silence to the slider's maximum gain.
        window->queueControllerEvent({.id = 1000 + 9192 + 2, .value = 0.0f});
        QCOMPARE(window->songChains[2]->Volume, 0.0f);
        window->queueControllerEvent({.id = 1000 + 9192 + 2, .value = 127.0f});
        QCOMPARE(window->songChains[2]->Volume, MyVolumeSlider::maxGain());
    }

    // The clean block runs to the script links: any id in it addresses a track.
    void theCleanBlockReachesFar()
    {
        window->nbOfTrackInBank = 8;
        window->looperView->selectedChain = nullptr;
        // Entries in this block end at track 16, id 27639, yet id 27647 must still reach chain 23:
        // the track comes from the id's place in the block, not from an entry. The command's
        // visible effect here is that it selects the chain.
        window->queueControllerEvent({.id = 1000 + 27624 + 23});
        QCOMPARE(window->looperView->selectedChain, window->songChains[23]);
    }
};

CADENZIO_TEST_MAIN(TestTrackShortcuts)
#include "tst_trackshortcuts.moc"
