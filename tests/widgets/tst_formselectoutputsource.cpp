/*
 * Drives the output form without a user and checks two results: what its tables show and which
 * driver channels the choice comes to. Every test starts with its own engine context and a driver
 * of four outputs, and adds its chains, ports or another driver before it builds the form. A
 * choice takes two steps: tick rows in a table, then call that table's cell-clicked slot, which
 * brings form.selection up to date. The tables are compared as lines of text, so one comparison
 * covers names, ticks and users together.
 */
#include "widgets/formselectoutputsource.h"

#include "engine/enginegraphfixture.h"
#include "testmain.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>

#include <memory>

namespace {

// Each column needs a header item, because horizontalHeaderItem() gives null for a column without
// one.
QStringList headers(const QTableWidget* table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << table->horizontalHeaderItem(column)->text();
    return texts;
}

// "text|checked|other columns..." per row.
QStringList rows(const QTableWidget* table)
{
    QStringList lines;
    for (int row = 0; row < table->rowCount(); ++row) {
        // A partly checked box would read "-" as well. An unticked row used by two tracks becomes
        // "Output 2|-|Keys, Bass"; with no users the line ends in a bare bar, as in "Output 0|x|".
        QStringList cells{table->item(row, 0)->text(), table->item(row, 0)->checkState() == Qt::Checked ? "x" : "-"};
        for (int column = 1; column < table->columnCount(); ++column)
            cells << table->item(row, column)->text();
        lines << cells.join('|');
    }
    return lines;
}

// Changing the check state in code emits no cellClicked signal, so a test has to call the form's
// slot afterwards.
void setChecked(QTableWidget* table, int row, bool checked)
{
    table->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// The output source form of the live recorder and the audio export: its three views, the
// tracks each output serves, and the driver channels the choice amounts to.
class TestFormSelectOutputSource : public QObject {
    Q_OBJECT

private:
    // Declared before the driver, which is built on it: members are destroyed in reverse order, so
    // the driver goes first.
    std::unique_ptr<EngineTestContext> context;
    std::unique_ptr<TestDriver> driver; // ports "Out0" ... on channels 0 ...

    // Found by object name, so renaming the table in the form makes this null and the tests
    // dereference it.
    QTableWidget* left(FormSelectOutputSource& form) { return form.findChild<QTableWidget*>("tableWidgetLeft"); }
    QTableWidget* right(FormSelectOutputSource& form) { return form.findChild<QTableWidget*>("tableWidgetRight"); }

    // The driver name decides whether the form lists the port: the tests open a driver whose ports
    // are listed under "Test".
    void addOutputPort(const QString& driverName, const QString& name, int channel)
    {
        context->asioDeviceManager.addPort(new AudioPortMapping(driverName, channel, name, AudioPortMapping::output),
                                           true);
    }

    void openDriver(int outputs)
    {
        // The old driver goes before the new one is made. With the assignment alone, both would
        // exist on the same context for a moment.
        driver.reset();
        driver = std::make_unique<TestDriver>(*context, 2, outputs, 64);
    }

private Q_SLOTS:
    // Runs before every test function and before each data row, so no chain or port carries over.
    void init()
    {
        context = std::make_unique<EngineTestContext>();
        openDriver(4);
    }
    void cleanup()
    {
        // Same order as the members' destruction: the driver refers to the context.
        driver.reset();
        context.reset();
    }

    // A new form with a driver of four outputs chooses output 0 on the left and 1 on the
    // right; each row names the active tracks playing through that output.
    void aNewFormShowsThePhysicalOutputs()
    {
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "Out3")->Name = "Keys";
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "")->Name = "Bass";
        FxChain* pad = addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "Out2");
        pad->Name = "Pad";
        // Pad plays through Out2 on both sides but is inactive, so the rows for Output 2 below
        // name only Keys and Bass.
        pad->setActive(false, true);
        FormSelectOutputSource form(nullptr);
        QCOMPARE(form.selection.mode, 0);
        QVERIFY(form.findChild<QRadioButton*>("radioButtonPhysicalOutputs")->isChecked());
        QCOMPARE(headers(left(form)), QStringList({"Physical Output", "Used by track(s)"}));
        QCOMPARE(rows(left(form)),
                 QStringList({"Output 0|x|", "Output 1|-|", "Output 2|-|Keys, Bass", "Output 3|-|Keys"}));
        QCOMPARE(rows(right(form)),
                 QStringList({"Output 0|-|", "Output 1|x|", "Output 2|-|Keys, Bass", "Output 3|-|Keys"}));
        QCOMPARE(left(form)->item(0, 0)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(left(form)->rowHeight(2), 20);
        QCOMPARE(form.selection.resolvedChannels, std::vector<int>({0, 1}));
    }

    // Choosing outputs 3 and 1 on the left and 1 on the right gives [1, 3].
    void clickedRowsChooseTheOutputs()
    {
        FormSelectOutputSource form(nullptr);
        // Output 0 is ticked in a new form; left ticked, it would give [0, 1, 3].
        setChecked(left(form), 0, false);
        setChecked(left(form), 3, true);
        setChecked(left(form), 1, true);
        // One call after three changes is enough, since the slot reads the whole table and not
        // just the clicked row. The result follows the rows, not the order of ticking: 3 then 1
        // gives [1, 3].
        form.on_tableWidgetLeft_cellClicked(1, 0);
        QCOMPARE(form.selection.physicalLeft, std::vector<int>({1, 3}));
        QCOMPARE(form.selection.physicalRight, std::vector<int>({1}));
        QCOMPARE(form.selection.resolvedChannels, std::vector<int>({1, 3}));
    }

    // Only the current driver's output ports are listed, with their channel and users; two
    // chosen ports on one channel give it once, an unbound port none.
    void mappedOutputs()
    {
        // Shares channel 3 with the driver's own port Out3, which gives the test two ports on one
        // channel.
        addOutputPort("Test", "Monitor", 3);
        addOutputPort("Test", "Nowhere", AudioPortMapping::unmapped);
        // Channel 1 exists on the current driver too, so only the driver name can keep this port
        // out of the list.
        addOutputPort("Other", "Elsewhere", 1);
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Monitor", "Out3")->Name = "Keys";
        FormSelectOutputSource form(nullptr);
        form.setMode(2);
        QVERIFY(form.findChild<QRadioButton*>("radioButtonMappedOutputs")->isChecked());
        QCOMPARE(form.selection.mode, 2);
        QCOMPARE(headers(left(form)), QStringList({"Mapped Output", "IO number", "Used by track(s)"}));
        const QStringList listed = rows(left(form));
        QVERIFY2(listed.contains("Monitor|-|3|Keys"), qPrintable(listed.join('\n')));
        // The first "-" is the unticked mark; -1 is how an unmapped channel shows in the IO number
        // column.
        QVERIFY(listed.contains("Nowhere|-|-1|"));
        QVERIFY(listed.contains("Out3|-|3|Keys"));
        QVERIFY(!listed.join('\n').contains("Elsewhere"));
        // Rows are looked up by their text, so the test does not depend on the order in which the
        // form lists the ports.
        const int monitorRow = int(listed.indexOf("Monitor|-|3|Keys"));
        const int nowhereRow = int(listed.indexOf("Nowhere|-|-1|"));
        const int out3Row = int(rows(right(form)).indexOf("Out3|-|3|Keys"));
        setChecked(left(form), monitorRow, true);
        setChecked(left(form), nowhereRow, true);
        form.on_tableWidgetLeft_cellClicked(monitorRow, 0);
        setChecked(right(form), out3Row, true);
        form.on_tableWidgetRight_cellClicked(out3Row, 0);
        // Top to bottom, as the rows stand.
        const QStringList expectedLeft =
            monitorRow < nowhereRow ? QStringList({"Monitor", "Nowhere"}) : QStringList({"Nowhere", "Monitor"});
        QCOMPARE(form.selection.mappedLeft, expectedLeft);
        QCOMPARE(form.selection.mappedRight, QStringList({"Out3"}));
        // Monitor gives 3, Nowhere gives nothing and Out3 gives 3 again, which leaves a single 3.
        QCOMPARE(form.selection.resolvedChannels, std::vector<int>({3}));
    }

    // The track view is one-sided; input buses, chains sending to other chains and chains
    // without an output port of the driver are not offered.
    void trackOutputs()
    {
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Out2", "Out3")->Name = "Keys";
        addChain(*context, FxChain::Kind::inputBus, "In0", "In1", "Out0", "Out1")->Name = "Input";
        addChain(*context, FxChain::Kind::outputToOtherChain, "In0", "In1", "Out0", "Out1")->Name = "Send";
        // The driver has no port named "Gone", so this chain has no output to offer.
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "Gone", "")->Name = "Silent";
        // One port of the driver is enough to be listed, here on the right side alone.
        addChain(*context, FxChain::Kind::standardChain, "In0", "In1", "", "Out1")->Name = "Bass";
        FormSelectOutputSource form(nullptr);
        form.show();
        form.setMode(1);
        QCOMPARE(form.selection.mode, 1);
        // isHidden() asks about the widget itself, while isVisible() would also depend on its
        // parents.
        QVERIFY(form.findChild<QGroupBox*>("groupBoxRight")->isHidden());
        QVERIFY(form.findChild<QScrollArea*>("scrollAreaRight")->isHidden());
        QCOMPARE(form.findChild<QGroupBox*>("groupBoxLeft")->title(), QString("Stereo channel source"));
        QCOMPARE(headers(left(form)), QStringList({"Track", "Outputs"}));
        QCOMPARE(rows(left(form)), QStringList({"Keys|-|Out2, Out3", "Bass|-|Out1"}));
        setChecked(left(form), 0, true);
        form.on_tableWidgetLeft_cellClicked(0, 0);
        QCOMPARE(form.selection.trackNames, QStringList({"Keys"}));
        // The driver's port OutN is on channel N, so Out2 and Out3 give 2 and 3.
        QCOMPARE(form.selection.resolvedChannels, std::vector<int>({2, 3}));
        form.setMode(0);
        QVERIFY(!form.findChild<QGroupBox*>("groupBoxRight")->isHidden());
        QCOMPARE(form.findChild<QGroupBox*>("groupBoxLeft")->title(), QString("Left channel source"));
        // The resolved channels follow the current mode: the track's 2 and 3 give way to the
        // physical outputs 0 and 1.
        QCOMPARE(form.selection.resolvedChannels, std::vector<int>({0, 1}));
    }

    // The modes in use are 0, 1 and 2. After 5 the mode, the radio button and the four physical
    // rows stay as they were.
    void anUnknownModeChangesNothing()
    {
        FormSelectOutputSource form(nullptr);
        form.setMode(5);
        QCOMPARE(form.selection.mode, 0);
        QVERIFY(form.findChild<QRadioButton*>("radioButtonPhysicalOutputs")->isChecked());
        QCOMPARE(left(form)->rowCount(), 4);
    }

    // The recorder command 0, 4, 5, -1, 7 gives [4] on the left and [5, 7] on the right. The
    // channels a driver lacks never reach resolvedChannels, which the recorder plays to.
    void theRecorderCommand_data()
    {
        QTest::addColumn<int>("outputs");
        QTest::addColumn<std::vector<int>>("resolved");
        QTest::addColumn<QStringList>("checkedLeft");
        QTest::newRow("eight outputs") << 8 << std::vector<int>{4, 5, 7} << QStringList({"Output 4"});
        // Four outputs are channels 0 to 3, so 4, 5 and 7 all drop out and there is no row to
        // tick, although the selection still holds them.
        QTest::newRow("four outputs") << 4 << std::vector<int>{} << QStringList();
    }
    void theRecorderCommand()
    {
        QFETCH(int, outputs);
        QFETCH(std::vector<int>, resolved);
        QFETCH(QStringList, checkedLeft);
        // Replaces the driver from init() before the form is built.
        openDriver(outputs);
        FormSelectOutputSource form(nullptr);
        // Starting from the track view shows that the command itself switches the mode to 0.
        form.setMode(1);
        // The outputs are read as left and right in turn: 4 left, 5 right, -1 for none on the
        // left, 7 right.
        QVERIFY(form.fillFromCommand(0, {"4", "5", "-1", "7"}));
        QCOMPARE(form.selection.mode, 0);
        QCOMPARE(form.selection.physicalLeft, std::vector<int>({4}));
        QCOMPARE(form.selection.physicalRight, std::vector<int>({5, 7}));
        QCOMPARE(form.selection.resolvedChannels, resolved);
        QStringList checked;
        for (const QString& row : rows(left(form))) {
            if (row.section('|', 1, 1) == "x")
                checked << row.section('|', 0, 0);
        }
        QCOMPARE(checked, checkedLeft);
        // Mode 3 is refused, and the earlier choice stays.
        QVERIFY(!form.fillFromCommand(3, {"1"}));
        QCOMPARE(form.selection.physicalLeft, std::vector<int>({4}));
    }
};

CADENZIO_TEST_MAIN(TestFormSelectOutputSource)
#include "tst_formselectoutputsource.moc"
