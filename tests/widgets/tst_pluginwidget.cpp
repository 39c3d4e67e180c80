/*
 * Clicks the buttons of plug-in slots and checks the plug-in, the button states and the message
 * boxes that result. The fixture is rebuilt around each test: an engine context, a driver, a rack
 * and a strip with its own chain. Where a test needs both slots of a plug-in, twinSlots() attaches
 * a mixer strip first; the others work on the strip's slot alone. Buttons are found by object
 * name, so renaming one in the form breaks the lookup.
 */
#include "widgets/pluginwidget.h"

#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include "midi/dialogmidiassign.h"
#include "widgets/chainwidget.h"

#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

namespace {

// A widget of a form, found by its object name.
template <typename Widget>
Widget* child(const QWidget* parent, const char* name)
{
    return parent->findChild<Widget*>(name);
}

constexpr int32_t frames = 64;

// eventId carries the learn index, and scope tells what kind of target that index counts in.
MidiAssignment learned(int index, int scope)
{
    MidiAssignment assignment;
    assignment.eventId = index;
    assignment.scope = scope;
    return assignment;
}

// Recognises a lit button by the colour in its own style sheet, so the text here must match the
// highlight colour the slots use.
bool highlighted(const QWidget* button)
{
    return button->styleSheet().contains("#2BC0FF", Qt::CaseInsensitive);
}

} // namespace

class TestPluginWidget : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<QWidget> rack;
    // Declared last because it depends on the three members above: its parent is the rack, and its
    // chain uses the context.
    std::unique_ptr<ChainWidget> strip;

    // The strip and mixer-strip slots of a plug-in added to a strip with a mixer strip.
    std::pair<PluginWidget*, PluginWidget*> twinSlots(const QString& name)
    {
        // Must come before addPlugin(), which makes the second slot only when a mixer strip is
        // there.
        strip->attachMixerStrip(rack.get());
        PluginWidget* mixerSlot = strip->addPlugin(name, -1, true, false, false);
        return {mixerSlot->twin, mixerSlot};
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row. The driver comes
    // before the strip because a song strip gets no chain while no device runs.
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        addRecord(context->catalogue, "Test Editor", true, testBundle("CadenzioEditor"), {}, {"Fx"});
        driver = std::make_unique<TestDriver>(*context, 2, 2, frames);
        rack = std::make_unique<QWidget>();
        strip = std::make_unique<ChainWidget>(context.get(), rack.get(), &context->catalogue, &context->songChains,
                                              &context->songInfo, false, false);
    }
    // Takes things down in the reverse order of init(). If the rack went first, Qt would delete
    // the strip as its child and the unique pointer would delete it again. Message boxes left over
    // are taken so that the next test counts its own.
    void cleanup()
    {
        strip.reset();
        rack.reset();
        driver.reset();
        context.reset();
        takeMessageBoxes();
    }

    // Bypass through one slot shows on both.
    void bypassShowsOnBothTwins()
    {
        auto [stripSlot, mixerSlot] = twinSlots("Test Gain");
        PluginFx* plugin = stripSlot->plugin;
        QTest::mouseClick(child<QPushButton>(stripSlot, "activeButton"), Qt::LeftButton);
        QVERIFY(!plugin->isActive());
        // The button is checked while the plug-in is bypassed, the reverse of isActive().
        QVERIFY(child<QPushButton>(stripSlot, "activeButton")->isChecked());
        QVERIFY(child<QPushButton>(mixerSlot, "activeButton")->isChecked());
        QTest::mouseClick(child<QPushButton>(mixerSlot, "activeButton"), Qt::LeftButton);
        QVERIFY(plugin->isActive());
        QVERIFY(!child<QPushButton>(stripSlot, "activeButton")->isChecked());
    }

    void highlights_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QList<int>>("scopes"); // learn index 0 with each scope
        QTest::addColumn<bool>("nameLit");
        QTest::addColumn<bool>("midiLit");
        QTest::newRow("nothing learned") << true << QList<int>{} << false << false;
        // Index 0 with scope 16 is the editor toggle, which lights the name button; scope 4 is a
        // parameter, which lights the MIDI button. With both learned, both are lit, and switching
        // the assignments off darkens both.
        QTest::newRow("editor toggle only") << true << QList<int>{16} << true << false;
        QTest::newRow("editor toggle and a parameter") << true << QList<int>{16, 4} << true << true;
        QTest::newRow("assignments off") << false << QList<int>{16, 4} << false << false;
    }
    void highlights()
    {
        QFETCH(bool, active);
        QFETCH(QList<int>, scopes);
        QFETCH(bool, nameLit);
        QFETCH(bool, midiLit);
        PluginWidget* slot = strip->addPlugin("Test Gain", -1, true, false, false);
        for (int scope : scopes)
            slot->plugin->midiAssignments.push_back(learned(0, scope));
        slot->plugin->midiAssignedActive = active;
        // The assignments were written straight into the plug-in, so the slot has to be told to
        // look again.
        slot->updateStateButtons();
        QCOMPARE(highlighted(child<QPushButton>(slot, "pushButtonPluginName")), nameLit);
        QCOMPARE(highlighted(child<QPushButton>(slot, "midiAssign")), midiLit);
    }

    // The "MIDI" button opens one parameter dialog and keeps it: shown again, it lists what
    // was learned for the plug-in meanwhile, and its OK lights the button on both slots.
    void theMidiButtonKeepsOneDialog()
    {
        auto [stripSlot, mixerSlot] = twinSlots("Test Gain");
        QTest::mouseClick(child<QPushButton>(stripSlot, "midiAssign"), Qt::LeftButton);
        auto* dialog = child<DialogMidiAssign>(stripSlot, "DialogMidiAssign");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("MIDI learn"));
        auto* table = child<QTableWidget>(dialog, "parameterTableWidget");
        QCOMPARE(table->rowCount(), 2);
        // Hidden rather than closed with OK, so the next click has an existing dialog to show.
        dialog->hide();

        stripSlot->plugin->midiAssignments.push_back(learned(1, MidiAssignment::pluginParameterScope));
        QTest::mouseClick(child<QPushButton>(stripSlot, "midiAssign"), Qt::LeftButton);
        QCOMPARE(stripSlot->findChildren<DialogMidiAssign*>().size(), 1);
        QVERIFY(dialog->isVisible());
        // The test does not rely on the order of the rows: with two of them, the one for learn
        // index 1 is either the first or the other.
        const int row = table->item(0, 0)->text() == QLatin1String("1") ? 0 : 1;
        QCOMPARE(table->item(row, 7)->text(), QStringLiteral("Unlearn/Edit..."));
        // Showing the dialog again refreshes its table but not the slot buttons; that happens on
        // OK.
        QVERIFY(!highlighted(child<QPushButton>(mixerSlot, "midiAssign")));
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        // OK must keep the one assignment, neither dropping nor doubling it.
        QCOMPARE(stripSlot->plugin->midiAssignments.size(), size_t(1));
        QVERIFY(highlighted(child<QPushButton>(stripSlot, "midiAssign")));
        QVERIFY(highlighted(child<QPushButton>(mixerSlot, "midiAssign")));
    }

    // A plug-in missing when the song was loaded stays as a placeholder: its editor is
    // refused with the reason, and its buttons keep showing what it is.
    void aPlaceholderRefusesItsEditor()
    {
        PluginWidget* slot = strip->addPlugin("Test Not Installed", -1, true, false, false);
        QVERIFY(slot);
        // Without a module there is no plug-in code behind the slot, yet the slot and its PluginFx
        // exist.
        QVERIFY(!slot->plugin->module);
        takeMessageBoxes(); // what loading it reported
        slot->updateStateButtons();
        QVERIFY(child<QPushButton>(slot, "pushButtonPluginName")->isChecked());
        QTest::mouseClick(child<QPushButton>(slot, "pushButtonPluginName"), Qt::LeftButton);
        // A click toggles a checkable button, so the slot has to set the check mark again after
        // refusing.
        QVERIFY(child<QPushButton>(slot, "pushButtonPluginName")->isChecked());
        QCOMPARE(takeMessageBoxes(), QStringList{"This plugin was not found when loading song!"});
        QTest::mouseClick(child<QPushButton>(slot, "activeButton"), Qt::LeftButton);
        QVERIFY(child<QPushButton>(slot, "activeButton")->isChecked());
        QVERIFY(!slot->plugin->isActive());
        // The earlier take emptied the list, so the one box counted here comes from the click on
        // the bypass button.
        QCOMPARE(takeMessageBoxes().size(), 1);
    }

    void theSidechainButtonNeedsASidechainInput()
    {
        PluginWidget* gain = strip->addPlugin("Test Gain", -1, true, false, false);
        PluginWidget* tone = strip->addPlugin("Test Tone", -1, true, false, false);
        QCOMPARE(gain->plugin->sidechainState, 2);
        // isHidden() is asked because the rack is not shown: isVisible() would be false for both
        // buttons.
        QVERIFY(!child<QPushButton>(gain, "sideChainButton")->isHidden());
        QVERIFY(child<QPushButton>(tone, "sideChainButton")->isHidden());
        gain->plugin->sidechainChains.push_back(strip->chain);
        gain->updateStateButtons();
        QVERIFY(highlighted(child<QPushButton>(gain, "sideChainButton")));
        // Emptied before cleanup() so that the plug-in does not still name its own chain as a
        // source while that chain is deleted.
        gain->plugin->sidechainChains.clear();
    }

    // The name button opens the editor, and leaves the current folder as it was.
    void theNameButtonOpensTheEditor()
    {
        const QString current = QDir::currentPath();
        PluginWidget* slot = strip->addPlugin("Test Editor", -1, true, false, false);
        QTest::mouseClick(child<QPushButton>(slot, "pushButtonPluginName"), Qt::LeftButton);
        QVERIFY(slot->plugin->editorOpen);
        // A checked name button marks a missing plug-in, so it must be unchecked again after the
        // click.
        QVERIFY(!child<QPushButton>(slot, "pushButtonPluginName")->isChecked());
        QCOMPARE(QDir::currentPath(), current);
        slot->plugin->closeEditor();
    }

    void theArrowsMoveThePlugin()
    {
        strip->addPlugin("Test Gain", -1, true, false, false);
        PluginWidget* second = strip->addPlugin("Test Gain Aux", -1, true, false, false);
        QTest::mouseClick(child<QToolButton>(second, "moveUpButton"), Qt::LeftButton);
        QCOMPARE(strip->chain->plugins[0]->Name, QString("Test Gain Aux"));
        // The slot has to move along with its plug-in, since both lists are read by the same
        // index.
        QCOMPARE(strip->pluginWidgets[0], second);
        QTest::mouseClick(child<QToolButton>(second, "moveDownButton"), Qt::LeftButton);
        QCOMPARE(strip->chain->plugins[1]->Name, QString("Test Gain Aux"));
    }

    // Removing through one slot must empty the chain and both slot lists, as the twins stand for
    // one plug-in.
    void theRemoveButtonTakesThePluginOut()
    {
        auto [stripSlot, mixerSlot] = twinSlots("Test Gain");
        QTest::mouseClick(child<QPushButton>(stripSlot, "removePluginButton"), Qt::LeftButton);
        QVERIFY(strip->chain->plugins.empty());
        QVERIFY(strip->pluginWidgets.empty());
        QVERIFY(strip->consolePluginWidgets.empty());
    }
};

CADENZIO_TEST_MAIN(TestPluginWidget)
#include "tst_pluginwidget.moc"
