#include "widgets/dialogchoosesidechaininputs.h"

#include "briefhold.h"
#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include "dialogs/mycheckbox.h"
#include "model/enginelocks.h"
#include "widgets/chainwidget.h"
#include "widgets/pluginwidget.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

using Kind = FxChain::Kind;

constexpr int32_t frames = 64;
// Blocks this long make a chain's four process channels and its other buffers a
// megabyte, which takes milliseconds to allocate and zero.
constexpr int32_t longFrames = 32768;

QList<MyCheckBox*> boxesOf(const DialogChooseSidechainInputs& dialog)
{
    return dialog.findChild<QWidget*>("sidechainListWidget")->findChildren<MyCheckBox*>();
}

QStringList offered(const DialogChooseSidechainInputs& dialog)
{
    QStringList names;
    for (const MyCheckBox* box : boxesOf(dialog))
        names.append(box->text());
    return names;
}

void setChecked(const DialogChooseSidechainInputs& dialog, const QString& name, bool checked)
{
    for (MyCheckBox* box : boxesOf(dialog)) {
        if (box->text() == name)
            box->setChecked(checked);
    }
}

void pressOk(DialogChooseSidechainInputs& dialog)
{
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class TestDialogChooseSidechainInputs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    FxChain* source = nullptr;
    FxChain* target = nullptr;
    PluginFx* gain = nullptr;

    // The source plays input 1 on output 1; the target plays input 0 on output 0 through
    // the gain test plug-in, whose sidechain input may take the source.
    void buildSong(int32_t blockFrames)
    {
        driver.reset();
        context.reset();
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 2, 2, blockFrames);
        source = addChain(*context, Kind::standardChain, "In1", "", "Out1", "", &context->catalogue);
        source->Name = "Source";
        target = addChain(*context, Kind::standardChain, "In0", "", "Out0", "", &context->catalogue);
        target->Name = "Target";
        gain = addPluginAside(*target, "Test Gain");
    }

    // Checks or unchecks the source in the dialog and presses Ok.
    void chooseSource(bool checked)
    {
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
        setChecked(dialog, "Source", checked);
        pressOk(dialog);
    }

private Q_SLOTS:
    void init() { buildSong(frames); }

    void cleanup()
    {
        driver.reset();
        context.reset();
        takeMessageBoxes();
    }

    // Only standard and output-to-other chains besides the plug-in's own are offered,
    // sorted, the current sources checked.
    void onlyChainsThatMaySendAreOffered()
    {
        for (auto [name, kind] : {std::pair{"Bus in", Kind::inputBus}, std::pair{"Bus out", Kind::outputBus},
                                  std::pair{"Master", Kind::masterBus}, std::pair{"Click", Kind::metronomeChain},
                                  std::pair{"A sender", Kind::outputToOtherChain}})
            addChain(*context, kind, "", "", "", "")->Name = name;
        gain->sidechainChains = {source};
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
        QCOMPARE(offered(dialog), QStringList({"A sender", "Source"}));
        QVERIFY(boxesOf(dialog).at(1)->isChecked());
        QVERIFY(!boxesOf(dialog).at(0)->isChecked());
    }

    // Ok gives the chain four channels and the engine hears the source on the sidechain
    // input, exactly; unchecking it again gives two channels and silence there.
    void theChosenSourceReachesTheSidechain()
    {
        QCOMPARE(gain->sidechainState, 2);
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.6f);
        {
            DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
            setChecked(dialog, "Source", true);
            pressOk(dialog);
        }
        QCOMPARE(target->processBuffers.numChannels, 4);
        QCOMPARE(gain->sidechainChains, std::vector<FxChain*>{source});
        QCOMPARE(gain->sidechainNames, std::vector<QString>{"Source"});
        driver->runBlock();
        QCOMPARE(probeOf(*gain)->sidechainPeak, 0.6f);
        for (int i : {0, frames / 2, frames - 1}) {
            QCOMPARE(driver->output(0)[i], 0.25f); // the gain's default is unity
            QCOMPARE(driver->output(1)[i], 0.6f);
        }
        {
            DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
            setChecked(dialog, "Source", false);
            pressOk(dialog);
        }
        QCOMPARE(target->processBuffers.numChannels, 2);
        QVERIFY(gain->sidechainChains.empty());
        driver->runBlock();
        QCOMPARE(probeOf(*gain)->sidechainPeak, 0.0f);
        QCOMPARE(driver->output(0)[0], 0.25f);
    }

    void longBlocksChangeTheChannelsInAShortHold_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("source taken") << true;
        QTest::newRow("source let go") << false;
    }

    // At long blocks the chain's buffers for its new channel count are made before the
    // hold that puts them in with the sources: the hold stays short, and the next block
    // hears the sidechain (or silence there) over the whole block.
    void longBlocksChangeTheChannelsInAShortHold()
    {
        QFETCH(bool, taken);
        buildSong(longFrames);
        driver->fillInput(0, 0.25f);
        driver->fillInput(1, 0.6f);
        if (!taken)
            chooseSource(true);
        driver->runBlock();
        {
            const LockHoldProbe probe(engineMutex);
            chooseSource(taken);
            QVERIFY2(briefHold(probe.longestHold()), qPrintable(longestHoldReport(probe)));
        }
        QCOMPARE(target->processBuffers.numChannels, taken ? 4 : 2);
        QCOMPARE(target->processBuffers.numSamples, longFrames);
        QCOMPARE(target->outputBuffers.numSamples, longFrames);
        QCOMPARE(gain->sidechainChains, taken ? std::vector<FxChain*>{source} : std::vector<FxChain*>{});
        QCOMPARE(gain->sidechainNames, taken ? std::vector<QString>{"Source"} : std::vector<QString>{});
        driver->runBlock();
        QCOMPARE(probeOf(*gain)->sidechainPeak, taken ? 0.6f : 0.0f);
        for (int i : {0, longFrames / 2, longFrames - 1}) {
            QCOMPARE(driver->output(0)[i], 0.25f);
            QCOMPARE(driver->output(1)[i], 0.6f);
        }
    }

    // Cancel leaves the sources and the buffers as they were.
    void cancelChangesNothing()
    {
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
        setChecked(dialog, "Source", true);
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(gain->sidechainChains.empty());
        QCOMPARE(target->processBuffers.numChannels, 2);
    }

    // A chain renamed while the dialog was open is skipped at Ok.
    void aRenamedChainIsSkipped()
    {
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
        setChecked(dialog, "Source", true);
        source->Name = "Renamed";
        pressOk(dialog);
        QVERIFY(gain->sidechainChains.empty());
        QCOMPARE(target->processBuffers.numChannels, 2);
    }

    // Another plug-in of the chain that still takes a sidechain keeps the four channels.
    void anotherSidechainKeepsFourChannels()
    {
        PluginFx* second = addPluginAside(*target, "Test Gain");
        {
            const QMutexLocker locker(&engineMutex);
            second->sidechainChains = {source};
            target->allocateBuffers(frames, 4);
        }
        gain->sidechainChains = {source};
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, gain);
        setChecked(dialog, "Source", false);
        pressOk(dialog);
        QVERIFY(gain->sidechainChains.empty());
        QCOMPARE(target->processBuffers.numChannels, 4);
    }

    // Without a plug-in in a chain there is no form, and nothing to accept.
    void withoutAPlugInThereIsNoForm()
    {
        DialogChooseSidechainInputs dialog(nullptr, &context->songChains, nullptr);
        QVERIFY(!dialog.ui);
        dialog.on_buttonBox_accepted();
        DialogChooseSidechainInputs plain(nullptr);
        QVERIFY(plain.ui);
        plain.on_buttonBox_accepted();
    }

    // The slot's "SC" button runs the chooser and highlights itself after a choice.
    void theSlotButtonRunsTheChooser()
    {
        QWidget rack;
        auto* strip = new ChainWidget(context.get(), &rack, &context->catalogue, &context->songChains,
                                      &context->songInfo, false, false);
        PluginWidget* slot = strip->addPlugin("Test Gain", -1, true, false, false);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<DialogChooseSidechainInputs*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            setChecked(*dialog, "Source", true);
            pressOk(*dialog);
        });
        slot->findChild<QPushButton*>("sideChainButton")->click();
        QCOMPARE(slot->plugin->sidechainChains, std::vector<FxChain*>{source});
        QCOMPARE(strip->chain->processBuffers.numChannels, 4);
        delete strip;
    }
};

CADENZIO_TEST_MAIN(TestDialogChooseSidechainInputs)
#include "tst_dialogchoosesidechaininputs.moc"
