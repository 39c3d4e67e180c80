#include "widgets/chooseinput.h"

#include "engine/enginegraphfixture.h"
#include "messageboxes.h"
#include "testmain.h"

#include "dialogs/elidingcheckbox.h"
#include "dialogs/mycheckbox.h"
#include "engine/chainsend.h"
#include "midi/mididevicelists.h"
#include "model/enginelocks.h"
#include "widgets/chainwidget.h"
#include "widgets/myoutputgroupwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPair>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <memory>
#include <thread>

namespace {

using Kind = FxChain::Kind;

constexpr int32_t frames = 64;

template <typename Widget>
Widget* child(const QWidget* parent, const char* name)
{
    return parent->findChild<Widget*>(name);
}

// The named check boxes of a grid, in row order, with their states.
QList<MyCheckBox*> namedBoxes(const QWidget* grid)
{
    QList<MyCheckBox*> boxes;
    for (QObject* object : grid->children()) {
        auto* box = qobject_cast<MyCheckBox*>(object);
        if (box && !box->text().isEmpty())
            boxes.append(box);
    }
    return boxes;
}

MyCheckBox* boxNamed(const QWidget* grid, const QString& name)
{
    for (MyCheckBox* box : namedBoxes(grid)) {
        if (box->text() == name)
            return box;
    }
    return nullptr;
}

QStringList boxTexts(const QWidget* grid, bool checkedOnly = false)
{
    QStringList texts;
    for (const MyCheckBox* box : namedBoxes(grid)) {
        if (!checkedOnly || box->isChecked())
            texts.append(box->text());
    }
    return texts;
}

int boxCount(const QWidget* grid)
{
    return int(grid->findChildren<MyCheckBox*>(Qt::FindDirectChildrenOnly).size());
}

bool isOn(const QWidget* area)
{
    return !area->isHidden() && area->isEnabled();
}

MidiDeviceMapping mapping(const char* device, const char* mappedName)
{
    MidiDeviceMapping result;
    result.deviceName = device;
    result.deviceMappedName = mappedName;
    return result;
}

// The advance of a text in the widget's font, its widest line, without mnemonic marks.
int advanceOf(const QWidget* widget, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, widget->fontMetrics().horizontalAdvance(QString(line).remove('&')));
    return widest;
}

// The texts a widget shows, each with the room it has, by the widget's own measure: a
// label's contents, a name box's text as cut to its label area, a button's width less what
// its size hint adds to its text (indicator, icon, margins), a group box's width, a list's text field for every entry,
// each tab's width less the style's padding (a tab cut or scrolled out of sight has none).
QList<QPair<QString, int>> textsAndRooms(const QWidget* widget)
{
    QList<QPair<QString, int>> texts;
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap()) {
        texts.append({label->text(), label->contentsRect().width()});
    } else if (const auto* named = qobject_cast<const ElidingCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(named);
        option.text = named->shownText();
        texts.append(
            {option.text, named->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, named).width()});
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        texts.append(
            {button->text(), button->width() - (button->sizeHint().width() - advanceOf(button, button->text()))});
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        texts.append({group->title(), group->width()});
    } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        option.frame = list->hasFrame();
        const int field =
            list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
        for (int i = 0; i < list->count(); ++i)
            texts.append({list->itemText(i), field});
    } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            texts.append({bar->tabText(i), bar->rect().contains(tab) ? tab.width() - padding : 0});
        }
    }
    texts.removeIf([](const QPair<QString, int>& text) { return text.first.isEmpty(); });
    return texts;
}

// The innermost scroll area holding the widget, below the outer one; null when none.
QScrollArea* innerScrollArea(const QWidget* widget, const QScrollArea* outer)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area)
            return area == outer ? nullptr : area;
    }
    return nullptr;
}

} // namespace

class TestChooseInput : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<QWidget> rack;
    std::vector<ChainWidget*> strips;

    ChainWidget* addStrip(const QString& name, Kind kind = Kind::standardChain)
    {
        auto* strip = new ChainWidget(context.get(), rack.get(), &context->catalogue, &context->songChains,
                                      &context->songInfo, false, false);
        strips.push_back(strip);
        strip->setChainName(name);
        strip->chain->chainType = kind;
        return strip;
    }

    // The dialog as the strip opens it, for its chain.
    ChooseInput* openDialog(ChainWidget* strip)
    {
        strip->on_selectAudioButton_clicked();
        return strip->ioDialog;
    }

    void accept(ChooseInput* dialog)
    {
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    }

private Q_SLOTS:
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        driver = std::make_unique<TestDriver>(*context, 3, 4, frames);
        rack = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        for (auto it = strips.rbegin(); it != strips.rend(); ++it)
            delete *it;
        strips.clear();
        rack.reset();
        driver.reset();
        context.reset();
        midiInMappings.clear();
        midiOutMappings.clear();
        takeMessageBoxes();
    }

    // Which areas each kind shows, and the kind accepting stores (3 shows and stores as
    // Standard).
    void eachKindShowsItsAreas_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QList<bool>>("areas"); // audio in, chain in, tap, audio out, to other, monitor
        QTest::addColumn<int>("inputPage");
        QTest::addColumn<int>("outputPage");
        QTest::addColumn<int>("stored");
        QTest::newRow("standard") << 0 << "standardChain" << QList<bool>{true, true, false, true, false, true} << 0 << 0
                                  << 0;
        QTest::newRow("3 as standard") << 3 << "standardChain" << QList<bool>{true, true, false, true, false, true} << 0
                                       << 0 << 0;
        QTest::newRow("output bus") << 1 << "outputBus" << QList<bool>{false, false, true, true, false, false} << 2 << 0
                                    << 1;
        QTest::newRow("output to other") << 2 << "outputToOther" << QList<bool>{true, false, false, false, true, true}
                                         << 0 << 1 << 2;
        QTest::newRow("input bus") << 5 << "inputBus" << QList<bool>{true, true, false, false, false, false} << 0 << 0
                                   << 5;
        QTest::newRow("master bus") << 6 << "masterBus" << QList<bool>{false, false, false, true, false, false} << 0
                                    << 0 << 6;
    }

    void eachKindShowsItsAreas()
    {
        QFETCH(int, kind);
        QFETCH(QString, radio);
        QFETCH(QList<bool>, areas);
        QFETCH(int, inputPage);
        QFETCH(int, outputPage);
        QFETCH(int, stored);
        ChainWidget* strip = addStrip("Chain", Kind(kind));
        ChooseInput* dialog = openDialog(strip);
        QVERIFY(dialog);
        QVERIFY(child<QRadioButton>(dialog, qPrintable(radio))->isChecked());
        const char* names[] = {"audioInputAera",  "chainInputAera",    "tapToAera",
                               "audioOutputAera", "outputToOtherAera", "groupBoxMonitor"};
        for (int i = 0; i < 6; ++i)
            QVERIFY2(isOn(child<QWidget>(dialog, names[i])) == areas.at(i), names[i]);
        QCOMPARE(child<QTabWidget>(dialog, "inputTab")->currentIndex(), inputPage);
        QCOMPARE(child<QTabWidget>(dialog, "outputTab")->currentIndex(), outputPage);
        accept(dialog);
        QCOMPARE(int(strip->chain->chainType), stored);
    }

    // Every text of the dialog shows whole, whatever the chain's kind shows, at the
    // desktop's font and at a larger one: labels, buttons, the group boxes' titles, the
    // tabs, every entry of the monitoring lists and the send faders' dB values; nothing
    // overlaps a neighbour or leaves its scroll area, and the dialog needs no sideways
    // scrolling.
    void everyTextShowsWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("pointSize"); // 0: the default font
        for (const int pointSize : {0, 13}) {
            for (const int kind : {0, 1, 2, 5, 6})
                QTest::addRow("kind %d at %d pt", kind, pointSize) << kind << pointSize;
        }
    }
    void everyTextShowsWhole()
    {
        QFETCH(int, kind);
        QFETCH(int, pointSize);
        ChainWidget* strip = addStrip("Keys", Kind(kind));
        const QString longName = "Pad " + QString("with a name far longer than a row holds ").repeated(4);
        for (const float gain : {0.25f, 1e-6f}) {
            ChainWidget* other = addStrip(gain < 0.1f ? longName : QString("Pad %1").arg(gain));
            strip->chain->sends.push_back(ChainSend{other->chain, gain});
        }
        const QFont desktopFont = QApplication::font();
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(desktopFont); });
        if (pointSize > 0) {
            QFont larger = desktopFont;
            larger.setPointSize(pointSize);
            QApplication::setFont(larger);
        }
        ChooseInput* dialog = openDialog(strip);
        QCOMPARE(child<QLabel>(dialog, "label_4")->font().pointSize(),
                 pointSize > 0 ? pointSize : desktopFont.pointSize());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->layout()->activate();
        QCoreApplication::processEvents();
        const auto* area = child<QScrollArea>(dialog, "scrollArea");
        QVERIFY2(!area->horizontalScrollBar()->isVisible(),
                 qPrintable(QString("%1 px of contents in %2 px")
                                .arg(area->widget()->minimumSizeHint().width())
                                .arg(area->viewport()->width())));
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
        QStringList cut;
        QList<QWidget*> shown;
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->width() <= 0)
                continue;
            const QString where = widget->objectName() + " " + widget->metaObject()->className();
            const QList<QPair<QString, int>> texts = textsAndRooms(widget);
            if (texts.isEmpty())
                continue;
            shown.append(widget);
            for (const auto& [text, room] : texts) {
                if (advanceOf(widget, text) > room)
                    cut.append(QString("%1: \"%2\" in %3 px").arg(where, text).arg(room));
            }
            // Inside every scroll area it sits in, only the inner lists scroll, and only
            // up and down.
            const QWidget* holder = area->viewport()->isAncestorOf(widget) ? area->viewport() : dialog;
            const QRect onHolder(widget->mapTo(holder, QPoint(0, 0)), widget->size());
            if (!holder->rect().contains(onHolder))
                cut.append(where + ": outside " + holder->objectName());
            if (auto* inner = innerScrollArea(widget, area)) {
                const QRect inInner(widget->mapTo(inner->viewport(), QPoint(0, 0)), widget->size());
                if (inInner.left() < 0 || inInner.right() > inner->viewport()->rect().right())
                    cut.append(where + ": cut at the side of " + inner->objectName());
            }
        }
        for (const QWidget* one : shown) {
            for (const QWidget* another : shown) {
                if (one < another && one->parentWidget() == another->parentWidget()
                    && one->geometry().intersects(another->geometry()))
                    cut.append(one->objectName() + " overlaps " + another->objectName());
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
        // A name too long for its row is cut in the middle; its tip shows it whole, and
        // the dialog reads it back whole.
        for (const ElidingCheckBox* box : dialog->findChildren<ElidingCheckBox*>()) {
            if (box->text() != longName || !box->isVisible())
                continue;
            QVERIFY(box->shownText().contains(QChar(0x2026)));
            QVERIFY(box->toolTip().startsWith(longName + "\n"));
            QList<ChannelSelectionEntry> entries;
            readChannelSelectionGrid(box->parentWidget(), entries, true, false);
            QVERIFY(std::any_of(entries.begin(), entries.end(),
                                [&](const ChannelSelectionEntry& entry) { return entry.name == longName; }));
            return;
        }
        QVERIFY(!child<QWidget>(dialog, "outputToOtherAera")->isVisible());
    }

    // A radio button shows its kind's areas; accepting stores its kind, except on a
    // metronome chain.
    void aRadioButtonChoosesTheKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("stored");
        QTest::newRow("standard becomes a master bus") << 0 << 6;
        QTest::newRow("the metronome stays") << 4 << 4;
    }

    void aRadioButtonChoosesTheKind()
    {
        QFETCH(int, kind);
        QFETCH(int, stored);
        ChainWidget* strip = addStrip("Chain", Kind(kind));
        ChooseInput* dialog = openDialog(strip);
        child<QRadioButton>(dialog, "masterBus")->click();
        QVERIFY(!isOn(child<QWidget>(dialog, "audioInputAera")));
        QVERIFY(isOn(child<QWidget>(dialog, "audioOutputAera")));
        accept(dialog);
        QCOMPARE(int(strip->chain->chainType), stored);
    }

    // The grids list the driver's ports with the chain's checked; accepting takes the
    // first two checked in grid order, resolved to the driver's ports.
    void portsFillAndApply()
    {
        ChainWidget* strip = addStrip("Chain");
        strip->chain->Input0 = "In1";
        strip->chain->Output0 = "Out2";
        {
            const QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(false);
        }
        ChooseInput* dialog = openDialog(strip);
        QWidget* inputs = child<QWidget>(dialog, "inputsGroup");
        QWidget* outputs = child<QWidget>(dialog, "outputsGroup");
        QCOMPARE(boxTexts(inputs), QStringList({"In0", "In1", "In2"}));
        QCOMPARE(boxTexts(inputs, true), QStringList{"In1"});
        QCOMPARE(boxTexts(outputs), QStringList({"Out0", "Out1", "Out2", "Out3"}));
        QCOMPARE(boxTexts(outputs, true), QStringList{"Out2"});
        boxNamed(inputs, "In0")->setChecked(true);
        boxNamed(outputs, "Out2")->setChecked(false);
        boxNamed(outputs, "Out3")->setChecked(true);
        accept(dialog);
        FxChain* chain = strip->chain;
        QCOMPARE(chain->Input0, QString("In0"));
        QCOMPARE(chain->Input1, QString("In1"));
        QCOMPARE(chain->numInputs, 2);
        QCOMPARE(chain->inputPort[0], driver->port("In0", AudioPortMapping::input));
        QCOMPARE(chain->inputPort[1], driver->port("In1", AudioPortMapping::input));
        QCOMPARE(chain->Output0, QString("Out3"));
        QVERIFY(chain->Output1.isEmpty());
        QCOMPARE(chain->numOutputs, 1);
        QCOMPARE(chain->outputPort[0], driver->port("Out3", AudioPortMapping::output));
        QVERIFY(!chain->outputPort[1]);
    }

    // A third input is refused only at accept: the first two in grid order are kept.
    void aThirdInputIsRefusedAtAccept()
    {
        ChainWidget* strip = addStrip("Chain");
        ChooseInput* dialog = openDialog(strip);
        for (MyCheckBox* box : namedBoxes(child<QWidget>(dialog, "inputsGroup")))
            box->setChecked(true);
        accept(dialog);
        QCOMPARE(strip->chain->Input0, QString("In0"));
        QCOMPARE(strip->chain->Input1, QString("In1"));
        QCOMPARE(takeMessageBoxes(), QStringList{"Chains must be limited to 2 inputs and outputs"});
    }

    // A click that would check a third output is undone after the message.
    void aThirdOutputIsRefusedAtTheClick()
    {
        ChainWidget* strip = addStrip("Chain");
        ChooseInput* dialog = openDialog(strip);
        QWidget* outputs = child<QWidget>(dialog, "outputsGroup");
        QVERIFY(qobject_cast<MyOutputGroupWidget*>(outputs));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // On the indicator: a box is wider than its text, and only those take a click.
        const auto click = [outputs](const char* name) {
            QTest::mouseClick(boxNamed(outputs, name), Qt::LeftButton, {}, QPoint(8, 10));
        };
        for (const char* name : {"Out0", "Out1"})
            click(name);
        QVERIFY(takeMessageBoxes().isEmpty());
        QVERIFY(dialog->twoOutputs);
        click("Out2");
        QCOMPARE(takeMessageBoxes(), QStringList{"Chains must be limited to 2 outputs"});
        QCOMPARE(boxTexts(outputs, true), QStringList({"Out0", "Out1"}));
        QVERIFY(dialog->twoOutputs);
    }

    // With two outputs the tap grid has a column per output; outputs in use are not
    // offered; the chain's taps fill it, and accepting stores the checked rows.
    void theTapGridHasAColumnPerOutput()
    {
        ChainWidget* strip = addStrip("Bus", Kind::outputBus);
        strip->chain->Output0 = "Out0";
        strip->chain->Output1 = "Out1";
        strip->chain->taps = {{nullptr, "Out2", false, true}};
        {
            const QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(false);
        }
        ChooseInput* dialog = openDialog(strip);
        QWidget* taps = child<QWidget>(dialog, "tapToGroup");
        QVERIFY(dialog->tapGridTwoColumns);
        QCOMPARE(boxTexts(taps), QStringList({"Out2", "Out3"}));
        QCOMPARE(boxCount(taps), 4);
        QCOMPARE(boxTexts(taps, true), QStringList{"Out2"}); // the named box is the second column
        const QList<QCheckBox*> all = taps->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly);
        QVERIFY(!all.at(0)->isChecked());
        all.at(2)->setChecked(true); // Out3, first column
        accept(dialog);
        const std::vector<ChainTap>& stored = strip->chain->taps;
        QCOMPARE(int(stored.size()), 2);
        QCOMPARE(stored[0].name, QString("Out2"));
        QVERIFY(!stored[0].toFirstOutput && stored[0].toSecondOutput);
        QCOMPARE(stored[1].name, QString("Out3"));
        QVERIFY(stored[1].toFirstOutput && !stored[1].toSecondOutput);
        QCOMPARE(stored[1].port, driver->port("Out3", AudioPortMapping::output));
    }

    // With one output the tap grid has one column, which feeds the first output.
    void withOneOutputTheTapGridHasOneColumn()
    {
        ChainWidget* strip = addStrip("Bus", Kind::outputBus);
        strip->chain->Output0 = "Out0";
        {
            const QMutexLocker locker(&engineMutex);
            context->rebindAudioPorts(false);
        }
        ChooseInput* dialog = openDialog(strip);
        QWidget* taps = child<QWidget>(dialog, "tapToGroup");
        QVERIFY(!dialog->tapGridTwoColumns);
        QCOMPARE(boxTexts(taps), QStringList({"Out1", "Out2", "Out3"}));
        QCOMPARE(boxCount(taps), 3);
        boxNamed(taps, "Out1")->setChecked(true);
        accept(dialog);
        QCOMPARE(int(strip->chain->taps.size()), 1);
        QVERIFY(strip->chain->taps[0].toFirstOutput && !strip->chain->taps[0].toSecondOutput);
    }

    // Outputs to other chains are rebuilt: the former targets forget this chain, the new
    // ones list it; buses and sending chains are never offered.
    void sendsAreRebuilt()
    {
        ChainWidget* strip = addStrip("Sender", Kind::outputToOtherChain);
        FxChain* first = addStrip("First")->chain;
        FxChain* second = addStrip("Second")->chain;
        addStrip("Bus", Kind::outputBus);
        addStrip("Other sender", Kind::outputToOtherChain);
        {
            const QMutexLocker locker(&engineMutex);
            strip->chain->setOutputToChain(first, 0.5f);
        }
        ChooseInput* dialog = openDialog(strip);
        QWidget* targets = child<QWidget>(dialog, "outputToOtherGroup");
        QCOMPARE(boxTexts(targets), QStringList({"First", "Second"}));
        QCOMPARE(boxTexts(targets, true), QStringList{"First"});
        boxNamed(targets, "First")->setChecked(false);
        boxNamed(targets, "Second")->setChecked(true);
        accept(dialog);
        QCOMPARE(int(strip->chain->sends.size()), 1);
        QCOMPARE(strip->chain->sends[0].target, second);
        QCOMPARE(strip->chain->sends[0].gain, 1.0f);
        QVERIFY(first->inputChains.empty());
        QCOMPARE(second->inputChains, std::vector<FxChain*>{strip->chain});
        openDialog(strip);
        boxNamed(targets, "Second")->setChecked(false);
        accept(dialog);
        QVERIFY(strip->chain->sends.empty());
        QVERIFY(second->inputChains.empty());
    }

    // A chain checked as input sends into this one at unity gain and becomes an
    // output-to-other chain; unchecked, it lets go. Buses are never offered.
    void chainInputsMakeTheSourceSend()
    {
        ChainWidget* strip = addStrip("Receiver");
        FxChain* source = addStrip("Source")->chain;
        addStrip("Input bus", Kind::inputBus);
        {
            const QMutexLocker locker(&engineMutex);
            source->setOutputToChain(strip->chain, 0.3f);
        }
        ChooseInput* dialog = openDialog(strip);
        QWidget* inputs = child<QWidget>(dialog, "chainInputsGroup");
        QCOMPARE(boxTexts(inputs), QStringList{"Source"});
        QVERIFY(boxNamed(inputs, "Source")->isChecked());
        accept(dialog);
        QCOMPARE(int(source->chainType), 2);
        QCOMPARE(int(source->sends.size()), 1);
        QCOMPARE(source->sends[0].gain, 1.0f);
        QCOMPARE(strip->chain->inputChains, std::vector<FxChain*>{source});
        openDialog(strip);
        boxNamed(inputs, "Source")->setChecked(false);
        accept(dialog);
        QVERIFY(source->sends.empty());
        QVERIFY(strip->chain->inputChains.empty());
    }

    // A virtual port that is the chain's MIDI input is refused as its output, with a
    // warning; the rest is applied.
    void aVirtualPortCannotBeInputAndOutput()
    {
        midiInMappings = {mapping("Virtual MIDI", "Loop 1")};
        ChainWidget* strip = addStrip("Chain");
        strip->chain->midiDevicesIn = {mapping("Virtual MIDI", "Loop 1")};
        strip->chain->midiDevicesOut = {mapping("Virtual MIDI", "Loop 1"), mapping("Synth", "Keys")};
        ChooseInput* dialog = openDialog(strip);
        QCOMPARE(boxTexts(child<QWidget>(dialog, "midiInGroup"), true), QStringList{"Loop 1"});
        QCOMPARE(boxTexts(child<QWidget>(dialog, "midiOutGroup"), true), QStringList({"Keys", "Loop 1"}));
        accept(dialog);
        QCOMPARE(takeMessageBoxes(), QStringList{"Virtual MIDI in and MIDI out can not be identical!"});
        QCOMPARE(int(strip->chain->midiDevicesIn.size()), 1);
        QCOMPARE(strip->chain->midiDevicesIn[0].deviceMappedName, std::string("Loop 1"));
        QCOMPARE(int(strip->chain->midiDevicesOut.size()), 1);
        QCOMPARE(strip->chain->midiDevicesOut[0].deviceMappedName, std::string("Keys"));
    }

    // The list index is the stored value both ways.
    void monitorModesAreStoredAsShown_data()
    {
        QTest::addColumn<int>("playRec");
        QTest::addColumn<int>("pause");
        QTest::addColumn<QString>("playRecText");
        QTest::newRow("0, 0") << 0 << 0 << "Only in record loops (or if no loop)";
        QTest::newRow("2, 1") << 2 << 1 << "Always on";
        QTest::newRow("3, 3") << 3 << 3 << "In record loops or when track is selected";
        QTest::newRow("4, 2") << 4 << 2 << "Only in record loops (muted if track is empty)";
    }

    void monitorModesAreStoredAsShown()
    {
        QFETCH(int, playRec);
        QFETCH(int, pause);
        QFETCH(QString, playRecText);
        ChainWidget* strip = addStrip("Chain");
        strip->chain->monitorModePlayRec = playRec;
        strip->chain->monitorModePause = pause;
        ChooseInput* dialog = openDialog(strip);
        auto* playing = child<QComboBox>(dialog, "monitorDropDownWhilePlaying");
        auto* stopped = child<QComboBox>(dialog, "monitorDropDownWhileStopped");
        QCOMPARE(playing->currentText(), playRecText);
        accept(dialog);
        QCOMPARE(strip->chain->monitorModePlayRec, playRec);
        QCOMPARE(strip->chain->monitorModePause, pause);
        openDialog(strip);
        playing->setCurrentIndex((playRec + 1) % 5);
        stopped->setCurrentIndex((pause + 1) % 4);
        accept(dialog);
        QCOMPARE(strip->chain->monitorModePlayRec, (playRec + 1) % 5);
        QCOMPARE(strip->chain->monitorModePause, (pause + 1) % 4);
    }

    // The note range and the transposition go to the chain as set, a minimum above the
    // maximum too; the note names follow the spin boxes.
    void noteRangeAndTranspose()
    {
        ChainWidget* strip = addStrip("Chain");
        strip->chain->minMidiNumber = 36;
        strip->chain->midiTranspose = 5;
        ChooseInput* dialog = openDialog(strip);
        QCOMPARE(child<QSpinBox>(dialog, "minMidiNumber")->value(), 36);
        QCOMPARE(child<QSpinBox>(dialog, "midiTranspose")->value(), 5);
        QCOMPARE(child<QTextEdit>(dialog, "minMidiNote")->toPlainText(), QString("C2"));
        child<QSpinBox>(dialog, "minMidiNumber")->setValue(61);
        child<QSpinBox>(dialog, "maxMidiNumber")->setValue(20);
        child<QSpinBox>(dialog, "midiTranspose")->setValue(-12);
        QCOMPARE(child<QTextEdit>(dialog, "minMidiNote")->toPlainText(), QString("C#4/Db4"));
        accept(dialog);
        QCOMPARE(strip->chain->minMidiNumber, 61);
        QCOMPARE(strip->chain->maxMidiNumber, 20);
        QCOMPARE(strip->chain->midiTranspose, -12);
    }

    // Cancel changes nothing; the next showing is refilled from the chain.
    void cancelChangesNothing()
    {
        ChainWidget* strip = addStrip("Chain");
        ChooseInput* dialog = openDialog(strip);
        QVERIFY(!dialog->isModal());
        boxNamed(child<QWidget>(dialog, "inputsGroup"), "In0")->setChecked(true);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(strip->chain->Input0.isEmpty());
        QCOMPARE(openDialog(strip), dialog);
        QVERIFY(dialog->isModal());
        QVERIFY(boxTexts(child<QWidget>(dialog, "inputsGroup"), true).isEmpty());
    }

    // The refusal messages come after the write-back: no message box is shown while the
    // dialog holds engineMutex.
    void noMessageIsShownUnderTheEngineLock()
    {
        ChainWidget* strip = addStrip("Chain");
        ChooseInput* dialog = openDialog(strip);
        for (MyCheckBox* box : namedBoxes(child<QWidget>(dialog, "inputsGroup")))
            box->setChecked(true);
        struct ShowWatcher : QObject {
            int shown = 0;
            int shownUnderLock = 0;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
                    ++shown;
                    bool locked = false;
                    std::thread([&locked] {
                        locked = engineMutex.tryLock(0);
                        if (locked)
                            engineMutex.unlock();
                    }).join();
                    if (!locked)
                        ++shownUnderLock;
                }
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        accept(dialog);
        qApp->removeEventFilter(&watcher);
        QCOMPARE(watcher.shown, 1);
        QCOMPARE(watcher.shownUnderLock, 0);
        QCOMPARE(strip->chain->numInputs, 2);
    }
};

CADENZIO_TEST_MAIN(TestChooseInput)
#include "tst_chooseinput.moc"
