/*
 * Checks the chain strip of the rack against an engine fixture: a strip is made, driven through
 * its own methods, its child widgets or hand-made drag events, and the outcome is read back from
 * the chain as well as from the widgets. init builds the fixture before a test and cleanup takes
 * it down in reverse, so state passes from one test to the next only through globals. Many tests
 * compare parallel lists that must keep the same order: the chain's plug-ins, the strip's slots
 * and the mixer strip's slots. Tests of locking hold or probe engineMutex while the strip changes
 * the chain.
 */
#include "widgets/chainwidget.h"

#include "briefhold.h"
#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include "app/myvolumeslider.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "widgets/pluginwidget.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A widget of a form, found by its object name.
template <typename Widget>
Widget* child(const QWidget* parent, const char* name)
{
    // Searches the whole subtree and gives null when no widget has both that type and that name.
    // The callers use the result unchecked, so renaming a widget in the form breaks the test that
    // looks for it.
    return parent->findChild<Widget*>(name);
}

constexpr int32_t frames = 64;

// Reads the list without taking engineMutex, so the caller must see to it that no other thread is
// changing it; aMoveWaitsForTheEngine calls this while it holds the lock.
std::vector<QString> pluginNames(const FxChain* chain)
{
    std::vector<QString> names;
    for (const PluginFx* plugin : chain->plugins)
        names.push_back(plugin->Name);
    return names;
}

// Names are read through each slot's plug-in, not from the slot's text, so equality with
// pluginNames shows that the slots point to the right plug-ins in the right order.
std::vector<QString> slotNames(const std::vector<PluginWidget*>& slotList)
{
    std::vector<QString> names;
    for (const PluginWidget* slot : slotList)
        names.push_back(slot->plugin->Name);
    return names;
}

// A drag from the plug-in browser carrying one item.
std::unique_ptr<QMimeData> browserDrag(const QString& text)
{
    // The model dies at the return; the drag data outlives it because mimeData writes the item's
    // content into the object it hands over. The caller owns that object and must keep it alive as
    // long as the event built on it.
    QStandardItemModel model;
    model.appendRow(new QStandardItem(text));
    return std::unique_ptr<QMimeData>(model.mimeData({model.index(0, 0)}));
}

// Hands a drag event to the strip as the drag manager does to the widget under the
// pointer: the application passes drops only to the target of a running drag.
void deliver(QWidget* strip, QEvent* event)
{
    // event is protected in QWidget but public in QObject, so the cast makes the call possible;
    // being virtual, it still reaches the strip's own handlers.
    static_cast<QObject*>(strip)->event(event);
}

} // namespace

// QtTest runs init, the test and cleanup once per test function, or once per row where a function
// of the same name ending in _data supplies rows. Only private slots are run as tests, so the
// helpers stay under plain private.
class TestChainWidget : public QObject {
    Q_OBJECT

private:
    // The strips and the driver are given this object, so it is made first and released last.
    std::unique_ptr<EngineTestContext> context;
    // Null once a test has released it to play a machine without a running device; cleanup copes
    // with that.
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<QWidget> rack;
    // Strips that got a chain, in the order of their making, so strips[1] is the second one.
    // cleanup deletes them, so a test must not delete one itself.
    std::vector<ChainWidget*> strips;

    // The strip is a child of the rack, and the persistent flag selects both the list its chain
    // goes into and the strip's own mode.
    ChainWidget* addStrip(bool persistent = false)
    {
        auto* strip = new ChainWidget(context.get(), rack.get(), &context->catalogue,
                                      persistent ? &context->persistentChains : &context->songChains,
                                      &context->songInfo, false, persistent);
        // A strip refused a chain is not recorded: the test that provokes this deletes it itself.
        if (strip->chain)
            strips.push_back(strip);
        return strip;
    }

    // The mixer strip is attached before the first plug-in is added, so that each plug-in gets its
    // slot in both places. Index -1 appends, so the plug-ins stand in the order of names.
    ChainWidget* stripWithPlugins(const std::vector<QString>& names, bool withMixerStrip = false)
    {
        ChainWidget* strip = addStrip();
        if (withMixerStrip)
            strip->attachMixerStrip(rack.get());
        for (const QString& name : names)
            strip->addPlugin(name, -1, true, false, false);
        return strip;
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        rack = std::make_unique<QWidget>();
        // Starts from an unmodified song, so a test that finds the flag set knows its own steps
        // set it. Making a song strip already sets it.
        context->songInfo.setModified(false);
    }
    // Takes everything down against the order of making: strips while the rack, driver and context
    // they use still exist, then those three.
    void cleanup()
    {
        for (auto it = strips.rbegin(); it != strips.rend(); ++it)
            delete *it;
        strips.clear();
        rack.reset();
        driver.reset();
        context.reset();
        // Message boxes a test left behind would otherwise be counted by the next test that
        // expects exactly one.
        takeMessageBoxes();
    }

    // Each strip makes its chain in the rack, named New, New 2, ...; the song changes.
    void stripsAreNamedNewInTurn()
    {
        QCOMPARE(addStrip()->chain->Name, QString("New"));
        QCOMPARE(addStrip()->chain->Name, QString("New 2"));
        QCOMPARE(addStrip()->chain->Name, QString("New 3"));
        QCOMPARE(context->songChains.size(), size_t(3));
        // The chain list follows the order of making, and chain and strip point to each other.
        QCOMPARE(context->songChains[1], strips[1]->chain);
        QCOMPARE(strips[1]->chain->chainWidget, strips[1]);
        QVERIFY(context->songInfo.modified);
        QCOMPARE(strips[2]->property("oscAddress").toString(), QString("chain"));
    }

    // Without a running device a song strip gets no chain; a persistent one does, and
    // leaves the song as it was.
    void aDeviceIsNeededForSongChains()
    {
        // With the driver gone, the constructor leaves the strip's chain null, and renaming such a
        // strip reports failure instead of touching a chain.
        driver.reset();
        ChainWidget* refused = addStrip();
        QVERIFY(!refused->chain);
        QVERIFY(!refused->setChainName("Bass"));
        // Looking at the boxes leaves them in place, so the title is checked before
        // takeMessageBoxes removes them and gives their texts.
        QCOMPARE(visibleMessageBoxes().size(), 1);
        QCOMPARE(visibleMessageBoxes().first()->windowTitle(), QString(noAudioDriverTitle));
        QCOMPARE(takeMessageBoxes(), QStringList{noAudioDriverText});
        delete refused;
        QVERIFY(context->songChains.empty());
        ChainWidget* persistent = addStrip(true);
        QVERIFY(persistent->chain);
        QCOMPARE(context->persistentChains.size(), size_t(1));
        QCOMPARE(persistent->property("oscAddress").toString(), QString("pchain"));
        // A rename, a power click and a volume change in turn: for a persistent chain none of them
        // may mark the song as modified, whereas the same click on a song chain does
        // (powerTogglesTheChain).
        persistent->setChainName("Pad");
        persistent->on_muteButton_clicked();
        persistent->setVolume(0.5f);
        QVERIFY(!context->songInfo.modified);
        takeMessageBoxes();
    }

    // The first chain is named other, the second asks for name and must end up with stored. A
    // taken name without digits at its end gets a space and 2; one with digits has that number
    // counted up, with whatever stands before it kept: \"Bass 2\" gives \"Bass 3\", \"Bass9\"
    // gives \"Bass10\".
    void naming_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("free") << "Bass"
                              << "Keys"
                              << "Keys";
        QTest::newRow("taken") << "Bass"
                               << "Bass"
                               << "Bass 2";
        QTest::newRow("taken with a number") << "Bass 2"
                                             << "Bass 2"
                                             << "Bass 3";
        QTest::newRow("trailing digits count up") << "Bass9"
                                                  << "Bass9"
                                                  << "Bass10";
        QTest::newRow("only digits") << "12"
                                     << "12"
                                     << "13";
        // 99999999999 is above 2147483647, the largest signed 32-bit number, so these digits are
        // not counted up but treated as part of the name, and \" 2\" is appended.
        QTest::newRow("beyond 32 bits") << "x99999999999"
                                        << "x99999999999"
                                        << "x99999999999 2";
        QTest::newRow("two colons become one") << "Bass"
                                               << "Drums::Kick"
                                               << "Drums:Kick";
        // Each pair of colons is replaced once, without starting over on the result: four become
        // two, not one.
        QTest::newRow("four colons keep two") << "Bass"
                                              << "a::::b"
                                              << "a::b";
        QTest::newRow("one colon stays") << "Bass"
                                         << ":"
                                         << ":";
    }
    void naming()
    {
        QFETCH(QString, other);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        addStrip()->setChainName(other);
        ChainWidget* strip = addStrip();
        QVERIFY(strip->setChainName(name));
        QCOMPARE(strip->chain->Name, stored);
        // The field must show the name as stored, which may differ from the one asked for.
        QCOMPARE(child<QLineEdit>(strip, "lineEditName")->text(), stored);
        QVERIFY(child<QLineEdit>(strip, "lineEditName")->toolTip().startsWith("Chain name: " + stored));
    }

    // The block finds chains by name: a rename waits for engineMutex. Another thread holds
    // the lock while the strip renames its chain and still sees the old name at its end.
    void aRenameWaitsForTheEngineLock()
    {
        ChainWidget* strip = addStrip();
        strip->setChainName("Old");
        std::atomic<bool> held{false};
        QString seenWhileHeld;
        std::thread engine([&] {
            QMutexLocker locker(&engineMutex);
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Read at the end of the 50 ms and still under the lock: a rename that did not wait
            // would have taken effect by now.
            seenWhileHeld = strip->chain->Name;
        });
        // Without this wait the rename could get the lock before the thread does, and the thread
        // would then see the new name.
        while (!held)
            std::this_thread::yield();
        strip->setChainName("Renamed");
        // seenWhileHeld is a plain QString written by the thread, so it may be read only after the
        // join.
        engine.join();
        QCOMPARE(seenWhileHeld, QString("Old"));
        QCOMPARE(strip->chain->Name, QString("Renamed"));
    }

    // The kind follows from the name alone: renaming is enough to turn a new chain into the master
    // tape, and the code label shows it after a refresh.
    void theMasterTapeNameMakesTheKind()
    {
        ChainWidget* strip = addStrip();
        strip->setChainName(FxChain::masterTapeName);
        QCOMPARE(strip->chain->chainType, FxChain::Kind::masterTapeChain);
        strip->refreshDisplay(false);
        QCOMPARE(child<QLabel>(strip, "labelChainTypeCode")->text(), QString("MT"));
    }

    // The kind column holds the number of an FxChain::Kind value, cast back in the test. The three
    // bus rows expect no solo button.
    void kindCodes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("soloShown");
        QTest::newRow("standard") << 0 << "ST" << true;
        QTest::newRow("output bus") << 1 << "OB" << false;
        QTest::newRow("to other chain") << 2 << "TO" << true;
        QTest::newRow("input bus") << 5 << "IB" << false;
        QTest::newRow("master bus") << 6 << "MB" << false;
    }
    void kindCodes()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(bool, soloShown);
        ChainWidget* strip = addStrip();
        // isVisible is true only when all the parents are shown too; with a hidden rack the rows
        // that expect a solo button would fail.
        rack->show();
        strip->chain->chainType = FxChain::Kind(kind);
        strip->refreshDisplay(false);
        QCOMPARE(child<QLabel>(strip, "labelChainTypeCode")->text(), code);
        QCOMPARE(child<QPushButton>(strip, "soloButton")->isVisible(), soloShown);
    }

    void powerTogglesTheChain()
    {
        ChainWidget* strip = addStrip();
        // Making the strip has set the flag, so it is cleared again for the click alone to account
        // for it.
        context->songInfo.setModified(false);
        QTest::mouseClick(child<QPushButton>(strip, "muteButton"), Qt::LeftButton);
        QVERIFY(!strip->chain->isActive());
        QVERIFY(context->songInfo.modified);
        // The button is checked while the chain is off, and its state is read after a meter tick,
        // which brings the display in line with the chain.
        strip->updateMeterAndVolumeAndDraw();
        QVERIFY(child<QPushButton>(strip, "muteButton")->isChecked());
        QTest::mouseClick(child<QPushButton>(strip, "muteButton"), Qt::LeftButton);
        QVERIFY(strip->chain->isActive());
    }

    // Ctrl-click leaves the clicked chain the only soloed one; a plain click toggles it.
    void ctrlSoloIsExclusive()
    {
        // notSolo is the negated state: false means soloed. All three start soloed, so the
        // Ctrl-click has two others to switch off.
        for (int i = 0; i < 3; ++i)
            addStrip()->chain->notSolo = false;
        QTest::mouseClick(child<QPushButton>(strips[1], "soloButton"), Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(strips[0]->chain->notSolo);
        QVERIFY(!strips[1]->chain->notSolo);
        QVERIFY(strips[2]->chain->notSolo);
        // The third chain was just switched off, so a plain click solos it again and leaves the
        // second one soloed beside it.
        QTest::mouseClick(child<QPushButton>(strips[2], "soloButton"), Qt::LeftButton);
        QVERIFY(!strips[1]->chain->notSolo);
        QVERIFY(!strips[2]->chain->notSolo);
    }

    // The label shows 20 times the base-10 logarithm of the volume: 0.5 gives -6.02, shown as -6.0
    // dB, and 0.25 gives -12.04, shown as -12.0 dB.
    void theFaderSetsTheVolumeAndTheLabel()
    {
        ChainWidget* strip = addStrip();
        strip->setVolume(0.5f);
        QCOMPARE(strip->chain->Volume, 0.5f);
        QCOMPARE(child<QLabel>(strip, "volumeLabel")->text(), QString("-6.0 dB"));
        // Written straight to the chain, past the strip, so only the refresh can move the handle
        // and the label.
        strip->chain->Volume = 0.25f;
        strip->refreshDisplay(false);
        QCOMPARE(strip->chain->Volume, 0.25f); // placing the handle leaves the volume
        QCOMPARE(child<QLabel>(strip, "volumeLabel")->text(), QString("-12.0 dB"));
        QCOMPARE(child<MyVolumeSlider>(strip, "gainSlider")->gain(), 0.25f);
    }

    // lacksRouting is read from the checked state of the audio button, flashes from the colour in
    // its style sheet. What counts as lacking depends on the kind: the row for a chain sending to
    // another one has two inputs and two outputs and still lacks routing, as it has no sends.
    void routingAndFilterIndicators_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::addColumn<int>("maxNote");
        QTest::addColumn<bool>("lacksRouting");
        QTest::addColumn<bool>("flashes");
        QTest::newRow("routed") << 0 << 2 << 2 << 127 << false << false;
        QTest::newRow("no output") << 0 << 2 << 0 << 127 << true << false;
        QTest::newRow("input bus without input") << 5 << 0 << 2 << 127 << true << false;
        QTest::newRow("to other chain without sends") << 2 << 2 << 2 << 127 << true << false;
        // MIDI notes run from 0 to 127, so a maximum of 126 shuts out one note, which is enough to
        // count as a filter.
        QTest::newRow("a note filter") << 0 << 2 << 2 << 126 << false << true;
    }
    void routingAndFilterIndicators()
    {
        QFETCH(int, kind);
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        QFETCH(int, maxNote);
        QFETCH(bool, lacksRouting);
        QFETCH(bool, flashes);
        ChainWidget* strip = addStrip();
        strip->chain->chainType = FxChain::Kind(kind);
        strip->chain->numInputs = inputs;
        strip->chain->numOutputs = outputs;
        strip->chain->maxMidiNumber = maxNote;
        strip->refreshDisplay(false);
        QCOMPARE(child<QPushButton>(strip, "selectAudioButton")->isChecked(), lacksRouting);
        QCOMPARE(child<QPushButton>(strip, "selectAudioButton")->styleSheet().contains("#2BC0FF", Qt::CaseInsensitive),
                 flashes);
    }

    // A refresh requested by a change runs at the next meter tick, once.
    void theRefreshWaitsForTheTick()
    {
        ChainWidget* strip = addStrip();
        strip->chain->chainType = FxChain::Kind::inputBus;
        // Changing the kind on the chain leaves the label as it was; only the tick that finds
        // refreshRequested set redraws it, and it clears the flag so that later ticks don't repeat
        // the work.
        QCOMPARE(child<QLabel>(strip, "labelChainTypeCode")->text(), QString("ST"));
        strip->refreshRequested = true;
        strip->updateMeterAndVolumeAndDraw();
        QCOMPARE(child<QLabel>(strip, "labelChainTypeCode")->text(), QString("IB"));
        QVERIFY(!strip->refreshRequested);
    }

    // ---- Plug-in slots ----

    void aPluginAddedFirst_data()
    {
        QTest::addColumn<bool>("withMixerStrip");
        QTest::newRow("strip only") << false;
        QTest::newRow("with mixer strip") << true;
    }
    void aPluginAddedFirst()
    {
        QFETCH(bool, withMixerStrip);
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux", "Test Empty State"}, withMixerStrip);
        // Index 0 puts the plug-in before the three others. With a mixer strip attached the
        // returned slot is the mixer strip's, otherwise the strip's own.
        PluginWidget* slot = strip->addPlugin("Test MIDI Echo", 0, true, false, false);
        const std::vector<QString> order{"Test MIDI Echo", "Test Gain", "Test Gain Aux", "Test Empty State"};
        QCOMPARE(pluginNames(strip->chain), order);
        QCOMPARE(slotNames(strip->pluginWidgets), order);
        QCOMPARE(slot, withMixerStrip ? strip->consolePluginWidgets.front() : strip->pluginWidgets.front());
        if (withMixerStrip) {
            QCOMPARE(slotNames(strip->consolePluginWidgets), order);
            // The two slots of one plug-in must point to each other, not just to the same plug-in,
            // since changes made through one have to reach the other.
            QCOMPARE(strip->pluginWidgets.front()->twin, strip->consolePluginWidgets.front());
            QCOMPARE(strip->consolePluginWidgets.front()->twin, strip->pluginWidgets.front());
        }
        QVERIFY(!strip->addPlugin("", -1, true, false, false));
    }

    // Dropping a plug-in into a chain loads its module and sets the instance up before the
    // lock is taken: the block only waits for the chain to take it (the test plug-in's
    // loading under the lock silenced one or two blocks).
    void aPluginLoadsBeforeTheLockIsTaken()
    {
        ChainWidget* strip = stripWithPlugins({"Test Gain"}, false);
        // Made after the first plug-in is in place, so that its loading stays out of the
        // measurement.
        LockHoldProbe probe(engineMutex);
        QVERIFY(strip->addPlugin("Test Tone", -1, true, false, false));
        QVERIFY(strip->chain->plugins.back()->module);
        QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
    }

    // Slots, twins and the chain move in step.
    void movingKeepsEverythingInStep()
    {
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux", "Test Empty State"}, true);
        strip->movePluginWidgetDown(strip->pluginWidgets[0], true);
        std::vector<QString> order{"Test Gain Aux", "Test Gain", "Test Empty State"};
        QCOMPARE(pluginNames(strip->chain), order);
        QCOMPARE(slotNames(strip->pluginWidgets), order);
        QCOMPARE(slotNames(strip->consolePluginWidgets), order);
        // Called with a mixer strip slot this time: a move must work from either twin. The last
        // plug-in moves up one place, so Aux, Gain, Empty State becomes Aux, Empty State, Gain.
        strip->movePluginWidgetUp(strip->consolePluginWidgets[2], true);
        order = {"Test Gain Aux", "Test Empty State", "Test Gain"};
        QCOMPARE(pluginNames(strip->chain), order);
        QCOMPARE(slotNames(strip->pluginWidgets), order);
        QCOMPARE(slotNames(strip->consolePluginWidgets), order);
        strip->movePluginWidgetUp(strip->pluginWidgets[0], true); // already first
        QCOMPARE(pluginNames(strip->chain), order);
    }

    // The audio thread walks the plug-in list under engineMutex: a move waits while the
    // engine holds it, the list staying whole meanwhile, and takes place once it is free.
    void aMoveWaitsForTheEngine_data()
    {
        QTest::addColumn<bool>("up");
        QTest::newRow("up") << true;
        QTest::newRow("down") << false;
    }
    void aMoveWaitsForTheEngine()
    {
        QFETCH(bool, up);
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux"});
        // Moving the second slot up or the first one down swaps the same pair, so both rows expect
        // the same final order.
        PluginWidget* slot = strip->pluginWidgets[up ? 1 : 0];
        const std::vector<QString> before{"Test Gain", "Test Gain Aux"};
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        // Declared outside the block so that the join comes after the lock is released; joining
        // inside would wait for ever on a thread that waits for the lock.
        std::thread mover;
        {
            QMutexLocker locker(&engineMutex);
            mover = std::thread([&] {
                started = true;
                if (up)
                    strip->movePluginWidgetUp(slot, true);
                else
                    strip->movePluginWidgetDown(slot, true);
                done = true;
            });
            while (!started)
                std::this_thread::yield();
            // Fifty looks 2 ms apart watch the list for at least 100 ms. This thread holds
            // engineMutex, so reading the list here is allowed.
            for (int look = 0; look < 50; ++look) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                QCOMPARE(pluginNames(strip->chain), before);
            }
            QVERIFY(!done);
        }
        mover.join();
        QCOMPARE(pluginNames(strip->chain), std::vector<QString>({"Test Gain Aux", "Test Gain"}));
    }

    // target is an index in the order before the move and names the place in front of that
    // plug-in; 4 is the end. Moving a from 0 to 3 in a, b, c, d puts it in front of d: b, c, a, d.
    // So a plug-in's own index and the next one both leave it where it is.
    void movingToAnIndex_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("order");
        const QString a = "Test Gain", b = "Test Gain Aux", c = "Test Empty State", d = "Test MIDI Echo";
        QTest::newRow("its own index") << 1 << 1 << QStringList{a, b, c, d};
        QTest::newRow("the index after it") << 1 << 2 << QStringList{a, b, c, d};
        QTest::newRow("to the front") << 2 << 0 << QStringList{c, a, b, d};
        QTest::newRow("down") << 0 << 3 << QStringList{b, c, a, d};
        QTest::newRow("to the end") << 0 << 4 << QStringList{b, c, d, a};
    }
    void movingToAnIndex()
    {
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(QStringList, order);
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux", "Test Empty State", "Test MIDI Echo"});
        strip->refreshDisplay(true); // places the slots, which the index counts
        strip->movePluginWidget(strip->chain->plugins[size_t(from)], target);
        const std::vector<QString> expected(order.begin(), order.end());
        QCOMPARE(pluginNames(strip->chain), expected);
        QCOMPARE(slotNames(strip->pluginWidgets), expected);
    }

    void removingKeepsTheChainsActivity_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("active") << true;
        QTest::newRow("inactive") << false;
    }
    void removingKeepsTheChainsActivity()
    {
        QFETCH(bool, active);
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux"}, true);
        strip->chain->setActive(active, true);
        // Removing through the mixer strip's slot must take its twin and the plug-in along; the
        // second removal goes through the strip's own slot.
        strip->removePluginWidget(strip->consolePluginWidgets[0]);
        QCOMPARE(pluginNames(strip->chain), std::vector<QString>{"Test Gain Aux"});
        QCOMPARE(slotNames(strip->pluginWidgets), std::vector<QString>{"Test Gain Aux"});
        QCOMPARE(slotNames(strip->consolePluginWidgets), std::vector<QString>{"Test Gain Aux"});
        strip->removePluginWidget(strip->pluginWidgets[0]);
        QVERIFY(strip->chain->plugins.empty());
        QVERIFY(strip->pluginWidgets.empty());
        QVERIFY(strip->consolePluginWidgets.empty());
        // Losing its last plug-in must not switch a chain on or off.
        QCOMPARE(strip->chain->isActive(), active);
    }

    void theStripGrowsWithItsSlots()
    {
        ChainWidget* strip = stripWithPlugins({"Test Gain", "Test Gain Aux"});
        // The refresh with true lays out the slots; their heights and positions are read only
        // after it.
        strip->refreshDisplay(true);
        const int slotHeight = strip->pluginWidgets[0]->height();
        QCOMPARE(strip->height(), strip->baseHeight + 2 * slotHeight);
        QCOMPARE(strip->pluginWidgets[1]->y(), slotHeight);
        strip->removePluginWidget(strip->pluginWidgets[0]);
        // The height is checked after a tick, by when the strip must have shrunk by exactly one
        // slot.
        strip->updateMeterAndVolumeAndDraw();
        QCOMPARE(strip->height(), strip->baseHeight + slotHeight);
    }

    // ---- Drops ----

    void browserItemsAreAcceptedUnlessFiles_data()
    {
        // The item's text decides: the rows with a file ending are refused, also in capitals, and
        // a plain plug-in name is taken.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a plug-in") << "Test Gain" << true;
        QTest::newRow("a WAV file in capitals") << "Loop.WAV" << false;
        QTest::newRow("a song") << "Song.xml" << false;
        QTest::newRow("a MIDI file") << "Take.mid" << false;
    }
    void browserItemsAreAcceptedUnlessFiles()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        ChainWidget* strip = addStrip();
        const auto data = browserDrag(text);
        // A drag event starts out ignored, so isAccepted is true only if the strip accepted it.
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(strip, &event);
        QCOMPARE(event.isAccepted(), accepted);
    }

    void aDroppedPluginIsAdded()
    {
        ChainWidget* strip = stripWithPlugins({"Test Gain Aux"});
        QSignalSpy dropped(strip, &ChainWidget::itemDropped);
        const auto data = browserDrag("Test Gain");
        // The drop point is 1 pixel from the top, so the plug-in goes in front of the one already
        // there.
        QDropEvent event(QPointF(5, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(strip, &event);
        QCOMPARE(pluginNames(strip->chain), (std::vector<QString>{"Test Gain", "Test Gain Aux"}));
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped[0][0].toString(), QString("Test Gain"));
    }

    // Without a device nothing is added, the user is told, and the tutorials still hear
    // of the drop.
    void aDropWithoutDeviceAddsNothing()
    {
        ChainWidget* strip = addStrip();
        // Set after the strip is made, because a song strip needs a device to get its chain. A
        // sample rate of 0 counts as no device here.
        asioDriverState.sampleRate = 0.0;
        QSignalSpy dropped(strip, &ChainWidget::itemDropped);
        const auto data = browserDrag("Test Gain");
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        deliver(strip, &event);
        QVERIFY(strip->chain->plugins.empty());
        QCOMPARE(dropped.size(), 1);
        // The signal then carries \"Chain\" in place of the plug-in's name.
        QCOMPARE(dropped[0][0].toString(), QString("Chain"));
        QCOMPARE(takeMessageBoxes().size(), 1);
    }

    // ---- Menus ----

    void theVolumeMenu()
    {
        ChainWidget* strip = addStrip();
        QStringList texts;
        const auto plainMenu = strip->createVolumeMenu();
        for (const QAction* action : plainMenu->actions())
            texts.append(action->text());
        QCOMPARE(texts, (QStringList{"Reset to 0 db", "Set volume...", "MIDI learn..."}));
        MidiAssignment learned;
        // With this assignment in the chain, a newly made menu has a fourth entry for removing or
        // editing it.
        learned.eventId = 0;
        strip->chain->midiAssignments.push_back(learned);
        const auto menu = strip->createVolumeMenu();
        QCOMPARE(menu->actions().size(), 4);
        QCOMPARE(menu->actions().last()->text(), QString("Unlearn/Edit..."));
        // Moves the volume away from 1 first, so that the reset has something to do; a gain of 1
        // is 0 dB.
        strip->setVolume(0.3f);
        menu->actions().first()->trigger();
        QCOMPARE(strip->chain->Volume, 1.0f);
        QCOMPARE(child<QLabel>(strip, "volumeLabel")->text(), QString("0.0 dB"));
    }

    // Sharing changes the wording of the third entry only. A persistent chain has no such entry,
    // so its later entries stand one place higher.
    void thePluginAreaMenu_data()
    {
        QTest::addColumn<bool>("persistent");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("song chain") << false << false
                                    << QStringList{"Add plugin...", "Save chain...", "Share this chain...",
                                                   "Change track name and color...", "Delete track..."};
        QTest::newRow("shared song chain") << false << true
                                           << QStringList{"Add plugin...", "Save chain...", "Unshare this chain",
                                                          "Change track name and color...", "Delete track..."};
        QTest::newRow("persistent chain")
            << true << false
            << QStringList{"Add plugin...", "Save chain...", "Change track name and color...", "Delete track..."};
    }
    void thePluginAreaMenu()
    {
        QFETCH(bool, persistent);
        QFETCH(bool, shared);
        QFETCH(QStringList, entries);
        ChainWidget* strip = addStrip(persistent);
        strip->chain->isShared = shared;
        QStringList texts;
        const auto menu = strip->createPluginAreaMenu();
        for (const QAction* action : menu->actions())
            texts.append(action->text());
        QCOMPARE(texts, entries);
    }

    void unsharingClearsTheSharedName()
    {
        ChainWidget* strip = addStrip();
        strip->chain->isShared = true;
        strip->chain->sharedAsTrack = true;
        strip->chain->sharedName = "Lead";
        // The sharing fields were set directly on the chain; the rename makes the strip build its
        // tooltip anew from them.
        strip->setChainName("Lead");
        QVERIFY(strip->findChild<QLineEdit*>("lineEditName")->toolTip().contains("Track is shared as: Lead"));
        const auto menu = strip->createPluginAreaMenu();
        // Index 2 is \"Unshare this chain\" in the menu of a shared song chain, as
        // thePluginAreaMenu lists it.
        menu->actions().at(2)->trigger();
        QVERIFY(!strip->chain->isShared);
        QVERIFY(!strip->chain->sharedAsTrack);
        QVERIFY(strip->chain->sharedName.isEmpty());
        // Unsharing clears the shared name but leaves the chain's own name, although both were
        // \"Lead\".
        QCOMPARE(strip->chain->Name, QString("Lead"));
        QCOMPARE(strip->findChild<QLineEdit*>("lineEditName")->toolTip(), QString("Chain name: Lead"));
        QVERIFY(strip->findChild<QLineEdit*>("lineEditName")->styleSheet().contains("#353535"));
    }

    void addPluginWithoutDeviceTellsTheUser()
    {
        ChainWidget* strip = addStrip();
        asioDriverState.sampleRate = 0.0;
        // The first entry is \"Add plugin...\"; without a device it must end in one message box
        // and an unchanged chain.
        strip->createPluginAreaMenu()->actions().first()->trigger();
        QVERIFY(strip->chain->plugins.empty());
        QCOMPARE(takeMessageBoxes().size(), 1);
    }

    // ---- MIDI learn events ----

    // A tick serves at most 10 events of a plug-in, and at most half a short queue.
    void theLearnQueueDrainsInSteps_data()
    {
        // left lists the queue's length after each tick. A tick takes half the queue, rounded up,
        // but no more than 10: from 30 it takes 10, 10 and then 5, leaving 20, 10 and 5; from 5 it
        // takes 3, 1 and 1, leaving 2, 1 and 0. Rounding up lets a single event leave the queue.
        QTest::addColumn<int>("queued");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("five") << 5 << QList<int>{2, 1, 0};
        QTest::newRow("thirty") << 30 << QList<int>{20, 10, 5};
        QTest::newRow("one") << 1 << QList<int>{0};
    }
    void theLearnQueueDrainsInSteps()
    {
        QFETCH(int, queued);
        QFETCH(QList<int>, left);
        ChainWidget* strip = stripWithPlugins({"Test Gain"});
        PluginFx* plugin = strip->chain->plugins[0];
        MidiAssignment chainEvent; // neither an editor toggle nor a parameter: only taken off
        chainEvent.scope = MidiAssignment::chainScope;
        for (int i = 0; i < queued; ++i)
            plugin->pendingLearnEvents.push(chainEvent);
        for (int remaining : left) {
            strip->updatePluginMidiAssigned();
            QCOMPARE(int(plugin->pendingLearnEvents.size()), remaining);
        }
    }
};

// Expands to a main that makes the QApplication before the test object, as the widgets built in
// init need one. The moc output included after it defines the meta-object that Q_OBJECT declares
// in this source file.
CADENZIO_TEST_MAIN(TestChainWidget)
#include "tst_chainwidget.moc"
