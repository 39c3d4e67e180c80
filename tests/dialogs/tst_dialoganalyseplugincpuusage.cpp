/*
 * Tests the CPU usage console against plug-in statistics that come from two sources. Most tests
 * feed call lengths straight into the plug-ins, so the expected percentages can be worked out by
 * hand; one test renders real blocks offline and compares the table with what the plug-ins
 * themselves measured. Each test builds its chains first and its console afterwards, because the
 * console fills its table while it is constructed. Widgets are reached by their object names in
 * the form, and the check box switches one and the same table between a row per plug-in and a row
 * per chain.
 */
#include "dialogs/dialoganalyseplugincpuusage.h"
#include "engine/asiodevicemanager.h"
#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "model/song.h"
#include "platform/asio/asio.h"
#include "platform/asio/nullasiodriver.h"

#include "../engine/enginegraphfixture.h"
#include "../mainwindow/nulldriverwindow.h"
#include "../mainwindow/songsession.h"
#include "formfields.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Cuts to two decimals instead of rounding: 28.125 becomes 2812.5, floor gives 2812, and the
// result is 28.12. Expected values must pass through here, because a rounded one can differ from
// the table in the last digit.
double cut(double percent)
{
    return std::floor(percent * 100.0) / 100.0;
}

// Totals are rounded to one decimal, not cut: 103.125 becomes "103.1 %". Pass the sum of the uncut
// percentages.
QString totalText(double total)
{
    return QString::number(total, 'f', 1) + " %";
}

// One row of the table as its cells' values.
QVariantList rowOf(QTableWidget* table, int row)
{
    // Every cell of the row must hold an item, since item() returns null for a cell that was never
    // set. The values keep their types, so a number is compared as a number and not by its text.
    QVariantList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells.append(table->item(row, column)->data(Qt::DisplayRole));
    return cells;
}

// Needs a header item in every column, for the same reason as rowOf().
QStringList headersOf(QTableWidget* table)
{
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers.append(table->horizontalHeaderItem(column)->text());
    return headers;
}

} // namespace

// Each test function runs between init() and cleanup(), so it starts with a new window, an empty
// song and an empty folder.
class TestDialogAnalysePluginCpuUsage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<WindowTarno2> owner;
    // Borrowed from owner: valid from init() until cleanup() destroys the window.
    WindowTarno2* window = nullptr;

    // This member hides the free function addChain() inside the class, which is why
    // addPlayingChain() has to write ::addChain.
    FxChain* addChain(const QString& name) { return addSongChain(*window, name, window->songChains); }
    // A chain the engine processes: on the driver's first two outputs.
    FxChain* addPlayingChain(const QString& name)
    {
        FxChain* chain = ::addChain(*window, FxChain::Kind::standardChain, "", "", "Output0", "Output1",
                                    &window->pluginCatalogue);
        chain->Name = name;
        return chain;
    }

    // The lookup goes by object name, so renaming a widget in the form breaks these helpers at run
    // time, not at compile time.
    static QTableWidget* table(DialogAnalysePluginCpuUsage& console)
    {
        return field<QTableWidget>(console, "tableWidget");
    }
    static QString meanTotal(DialogAnalysePluginCpuUsage& console)
    {
        return field<QLabel>(console, "meanTotalLabel")->text();
    }
    static QString maxTotal(DialogAnalysePluginCpuUsage& console)
    {
        return field<QLabel>(console, "maxTotalLabel")->text();
    }
    // setChecked() emits toggled() only when the state changes and does not emit clicked(), so
    // asking for the view already shown triggers nothing.
    static void showChains(DialogAnalysePluginCpuUsage& console, bool chains)
    {
        field<QCheckBox>(console, "chainOnlyCheckBox")->setChecked(chains);
    }

    // Statistics of calls of the given lengths, as the engine would add them.
    static void measure(PluginFx* plugin, std::initializer_list<int64_t> nanoseconds)
    {
        // One call is recorded per length, so the number of lengths is also the figure expected in
        // the Cnt column.
        for (int64_t ns : nanoseconds)
            plugin->addProcessTime(ns);
    }

    // The engine runs blocks of the test plug-ins on this thread, measuring every call.
    void renderMeasuredBlocks(int blocks)
    {
        // The driver is stopped first, so the blocks ticked below on this thread are the only ones
        // measured. The caller relies on it: it expects exactly as many calls as blocks.
        ASIOStop();
        window->cpuAnalysisEnabled = true;
        AsioDeviceManager& devices = window->asioDeviceManager;
        // Same rate and block size as the format set in init(), so a block lasts 256 / 48000 s
        // here too.
        devices.startOfflineRender(1000.0, 48000.0, 256);
        for (int i = 0; i < blocks; ++i)
            devices.offlineTick();
        // Measuring ends before the driver starts again. The statistics then stand still, and the
        // test can compare them with the table digit by digit.
        window->cpuAnalysisEnabled = false;
        devices.endOfflineRender();
        ASIOStart();
    }

private Q_SLOTS:
    void init()
    {
        setNullDriverFormat({48000.0, 256, 2, 2});
        folder = std::make_unique<QTemporaryDir>();
        owner = makeNullDriverWindow(folder->path());
        QVERIFY(owner);
        window = owner.get();
        // Three names for one bundle: the plug-ins behave alike, but their rows can be told apart
        // by the Plugin column.
        for (const char* name : {"Test Gain", "Test Gain Aux", "Test Gain Plain"})
            addRecord(window->pluginCatalogue, name, true, testBundle("CadenzioGain"), {}, {"Fx"});
        addRecord(window->pluginCatalogue, "Test Burn 1 ms", true, testBundle("CadenzioBurner"), {}, {"Fx"});
        addRecord(window->pluginCatalogue, "Test Burn 2 ms", true, testBundle("CadenzioBurner"), {}, {"Fx"});
    }

    void cleanup()
    {
        // The window goes before its folder, because QTemporaryDir deletes the directory when it
        // is destroyed. The driver format is put back last, so the next test does not inherit this
        // one.
        owner.reset();
        folder.reset();
        setNullDriverFormat({});
    }

    // Both views are checked without chains, since their headers differ in the third and the sixth
    // column.
    void noChainsGiveAnEmptyTableWithItsHeaders_data()
    {
        QTest::addColumn<bool>("chains");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("plug-ins") << false
                                  << QStringList{"Order", "Chain", "Plugin", "Cnt", "Mean (%)", "Sigma", "Max (%)"};
        QTest::newRow("chains") << true
                                << QStringList{"Order", "Chain",     "Nb of Plugins", "Cnt",
                                               "Mean (%)", "Sigma Sum", "Max (%)"};
    }
    void noChainsGiveAnEmptyTableWithItsHeaders()
    {
        QFETCH(bool, chains);
        QFETCH(QStringList, headers);
        DialogAnalysePluginCpuUsage console;
        QCOMPARE(console.windowTitle(), QString("CPU Usage Console"));
        QVERIFY(console.alwaysOnTop);
        showChains(console, chains);
        QCOMPARE(table(console)->rowCount(), 0);
        QCOMPARE(headersOf(table(console)), headers);
        QCOMPARE(meanTotal(console), QString("0.0 %"));
        QCOMPARE(maxTotal(console), QString("0.0 %"));
    }

    // The per-plug-in table comes first; the check box switches to the chains at once.
    // Percentages are cut to two decimals; totals are sums of the unrounded values.
    void tablesShowThePluginsStatistics()
    {
        FxChain* keys = addChain("Keys");
        PluginFx* first = keys->addPlugin("Test Gain", false, true);
        PluginFx* second = keys->addPlugin("Test Gain Aux", false, true);
        FxChain* bass = addChain("Bass");
        PluginFx* third = bass->addPlugin("Test Gain Plain", false, true);
        // Block of 256 frames at 48 kHz: 5333.33 us; a call of 1 ms is 18.75 %.
        window->songInfo.blockSeconds = 256 / 48000.0;
        // The means are 1.5 ms, 0.5 ms and 2 ms. The longest call of the third plug-in comes
        // first, so a maximum that merely kept the last call would show 37.5 instead of 56.25.
        measure(first, {1000000, 2000000});
        measure(second, {500000});
        measure(third, {3000000, 1000000, 2000000});
        DialogAnalysePluginCpuUsage console;
        QTableWidget* cells = table(console);
        QCOMPARE(cells->rowCount(), 3);
        // Builds the expected row from the plug-in's own figures. That alone would not notice a
        // wrong figure in the plug-in, so the literal percentages further down pin the calculation
        // itself.
        const auto pluginRow = [](int order, const char* chain, PluginFx* plugin, int calls) {
            return QVariantList{order,
                                QString(chain),
                                plugin->Name,
                                calls,
                                cut(plugin->meanCpuPercent()),
                                cut(plugin->cpuStdDevPercent()),
                                cut(plugin->maxCpuPercent())};
        };
        // Order runs on across the chains, 0, 1, 2, and does not start again with Bass.
        QCOMPARE(rowOf(cells, 0), pluginRow(0, "Keys", first, 2));
        QCOMPARE(rowOf(cells, 1), pluginRow(1, "Keys", second, 1));
        QCOMPARE(rowOf(cells, 2), pluginRow(2, "Bass", third, 3));
        // Known figures: means 28.125 %, 9.375 %, 37.5 %; maxima 37.5 %, 9.375 %, 56.25 %.
        QCOMPARE(cells->item(0, 4)->data(Qt::DisplayRole).toDouble(), 28.12);
        QCOMPARE(cells->item(2, 6)->data(Qt::DisplayRole).toDouble(), 56.25);
        QCOMPARE(meanTotal(console), QString("75.0 %"));
        // 37.5 + 9.375 + 56.25 = 103.125. The sum may pass 100 %, since the maxima of different
        // plug-ins need not fall into the same block.
        QCOMPARE(maxTotal(console), QString("103.1 %"));
        showChains(console, true);
        QCOMPARE(cells->rowCount(), 2);
        // Mean and Max are sums over the chain's plug-ins, cut only after adding: 28.125 + 9.375 =
        // 37.5, where cut values would give 37.49, and 37.5 + 9.375 = 46.875 becomes 46.87. Cnt is
        // 2 although the plug-ins had 2 and 1 calls, so it is not their sum.
        QCOMPARE(rowOf(cells, 0), (QVariantList{0, QString("Keys"), 2, 2, 37.5,
                                                cut(first->cpuStdDevPercent() + second->cpuStdDevPercent()), 46.87}));
        QCOMPARE(rowOf(cells, 1),
                 (QVariantList{1, QString("Bass"), 1, 3, 37.5, cut(third->cpuStdDevPercent()), 56.25}));
        // The totals do not depend on the view.
        QCOMPARE(meanTotal(console), QString("75.0 %"));
        QCOMPARE(maxTotal(console), QString("103.1 %"));
        for (int row = 0; row < cells->rowCount(); ++row) {
            for (int column = 0; column < cells->columnCount(); ++column)
                QCOMPARE(cells->item(row, column)->textAlignment(), int(Qt::AlignCenter));
        }
    }

    // Inactive chains are left out; a chain whose plug-ins are all inactive is a row of
    // 0 plug-ins among the chains and no row among the plug-ins.
    void inactiveChainsAndPluginsDoNotCount()
    {
        FxChain* silent = addChain("Silent");
        PluginFx* resting = silent->addPlugin("Test Gain", false, true);
        resting->setActive(false);
        // The resting plug-in does have a measured call, so the zeros expected in its chain's row
        // show that inactive plug-ins are left out of the sums.
        measure(resting, {1000000});
        FxChain* off = addChain("Off");
        measure(off->addPlugin("Test Gain", false, true), {1000000});
        off->setActive(false, false);
        FxChain* idle = addChain("Idle");
        // Active but never called: its row must show 0.0, although there are no calls to divide
        // by.
        PluginFx* unmeasured = idle->addPlugin("Test Gain", false, true);
        DialogAnalysePluginCpuUsage console;
        QTableWidget* cells = table(console);
        QCOMPARE(cells->rowCount(), 1);
        QCOMPARE(rowOf(cells, 0), (QVariantList{0, QString("Idle"), unmeasured->Name, 0, 0.0, 0.0, 0.0}));
        showChains(console, true);
        QCOMPARE(cells->rowCount(), 2);
        QCOMPARE(rowOf(cells, 0), (QVariantList{0, QString("Silent"), 0, 0, 0.0, 0.0, 0.0}));
        // Idle has order 1, not 2, because the inactive chain between the two is not numbered
        // either.
        QCOMPARE(rowOf(cells, 1), (QVariantList{1, QString("Idle"), 1, 0, 0.0, 0.0, 0.0}));
        QCOMPARE(meanTotal(console), QString("0.0 %"));
    }

    // Numbers sort as numbers: 9.37 before 28.12 whatever their text says.
    void columnsSortByValue()
    {
        // The larger value is added first, so the rows start in the wrong order. Sorted as text,
        // "28.12" would come before "9.37". The block length is not set here: the percentages rest
        // on init()'s 256 frames at 48 kHz.
        FxChain* keys = addChain("Keys");
        measure(keys->addPlugin("Test Gain", false, true), {1500000});
        measure(keys->addPlugin("Test Gain", false, true), {500000});
        DialogAnalysePluginCpuUsage console;
        QTableWidget* cells = table(console);
        cells->sortItems(4, Qt::AscendingOrder);
        QCOMPARE(cells->item(0, 4)->data(Qt::DisplayRole).toDouble(), 9.37);
        QCOMPARE(cells->item(1, 4)->data(Qt::DisplayRole).toDouble(), 28.12);
    }

    // The engine's measurements of plug-ins that burn a known time per call: the tables
    // show what the plug-ins measured, and no call was shorter than its burn.
    void theTablesAgreeWithTheMeasuredTimes()
    {
        // The window's block runs and plays these chains: their plug-ins join them as the
        // program adds them, set up aside, appended in short holds.
        FxChain* first = addPlayingChain("First");
        PluginFx* one = addPluginAside(*first, "Test Burn 1 ms");
        PluginFx* two = addPluginAside(*first, "Test Burn 2 ms");
        FxChain* second = addPlayingChain("Second");
        PluginFx* another = addPluginAside(*second, "Test Burn 1 ms");
        // An inactive plug-in would have no row in the table, and the comparisons below would fail
        // for the wrong reason.
        QVERIFY(one->isActive() && two->isActive() && another->isActive());
        constexpr int blocks = 20;
        renderMeasuredBlocks(blocks);
        // About 5.333 ms, so a burn of 1 ms is at least 18.75 % of a block and one of 2 ms at
        // least 37.5 %.
        const double blockMs = window->songInfo.blockSeconds * 1000.0;
        for (auto [plugin, burnMs] : {std::pair{one, 1.0}, {two, 2.0}, {another, 1.0}}) {
            QCOMPARE(plugin->processCallCount.load(), blocks);
            // Only a lower bound, since a busy machine can make calls longer but not shorter than
            // their burn. The factor 0.999 leaves room for rounding: 18.75 becomes about 18.73.
            QVERIFY2(plugin->meanCpuPercent() >= burnMs / blockMs * 100.0 * 0.999,
                     qPrintable(QString::number(plugin->meanCpuPercent())));
            QVERIFY(plugin->maxCpuPercent() >= plugin->meanCpuPercent());
        }
        DialogAnalysePluginCpuUsage console;
        QTableWidget* cells = table(console);
        QCOMPARE(cells->rowCount(), 3);
        int row = 0;
        // The rows follow the chains in the order they were added, and within a chain its
        // plug-ins.
        for (PluginFx* plugin : {one, two, another}) {
            QCOMPARE(cells->item(row, 3)->data(Qt::DisplayRole).toInt(), blocks);
            QCOMPARE(cells->item(row, 4)->data(Qt::DisplayRole).toDouble(), cut(plugin->meanCpuPercent()));
            QCOMPARE(cells->item(row, 5)->data(Qt::DisplayRole).toDouble(), cut(plugin->cpuStdDevPercent()));
            QCOMPARE(cells->item(row, 6)->data(Qt::DisplayRole).toDouble(), cut(plugin->maxCpuPercent()));
            ++row;
        }
        const double means = one->meanCpuPercent() + two->meanCpuPercent() + another->meanCpuPercent();
        const double maxima = one->maxCpuPercent() + two->maxCpuPercent() + another->maxCpuPercent();
        QCOMPARE(meanTotal(console), totalText(means));
        QCOMPARE(maxTotal(console), totalText(maxima));
        showChains(console, true);
        QCOMPARE(cells->item(0, 2)->data(Qt::DisplayRole).toInt(), 2);
        QCOMPARE(cells->item(0, 4)->data(Qt::DisplayRole).toDouble(),
                 cut(one->meanCpuPercent() + two->meanCpuPercent()));
        // The second chain holds a single plug-in, so its sum is that plug-in's own maximum.
        QCOMPARE(cells->item(1, 6)->data(Qt::DisplayRole).toDouble(), cut(another->maxCpuPercent()));
        QCOMPARE(meanTotal(console), totalText(means));
    }

    // Reset data clears every figure, the spread included, before the refill.
    void resetDataClearsTheFigures()
    {
        FxChain* keys = addChain("Keys");
        PluginFx* plugin = keys->addPlugin("Test Gain", false, true);
        // Two different lengths, because equal ones would have no spread and the check on Sigma
        // before the reset would fail.
        measure(plugin, {1000000, 3000000});
        ASIOStop(); // no block measures between the reset and the refill
        DialogAnalysePluginCpuUsage console;
        QVERIFY(table(console)->item(0, 5)->data(Qt::DisplayRole).toDouble() > 0.0);
        field<QPushButton>(console, "resetDataPushButton")->click();
        QCOMPARE(rowOf(table(console), 0), (QVariantList{0, QString("Keys"), plugin->Name, 0, 0.0, 0.0, 0.0}));
        QCOMPARE(maxTotal(console), QString("0.0 %"));
        ASIOStart();
    }

    // Opening switches the measuring on and shows the one console; OK switches it off.
    // A console shown again keeps its table until it is refilled.
    void openingMeasuresAndOkStops()
    {
        // Switched off by hand first, so the check below proves that the action switches it on.
        window->cpuAnalysisEnabled = false;
        window->on_actionShow_Plugin_CPU_Usage_console_triggered();
        QVERIFY(window->cpuAnalysisEnabled.load());
        DialogAnalysePluginCpuUsage* console = window->pluginCpuUsageDialog;
        QVERIFY(console);
        QVERIFY(console->isVisible());
        QVERIFY(!console->parent());
        QCOMPARE(table(*console)->rowCount(), 0);
        // The chain is added while the console already exists, so its table is now out of date.
        // Showing it again must leave it so; only the update button brings the new row.
        FxChain* keys = addChain("Keys");
        keys->addPlugin("Test Gain", false, true);
        console->hide();
        window->on_actionShow_Plugin_CPU_Usage_console_triggered();
        QCOMPARE(window->pluginCpuUsageDialog, console);
        QCOMPARE(table(*console)->rowCount(), 0);
        field<QPushButton>(*console, "updateDataPushButton")->click();
        QCOMPARE(table(*console)->rowCount(), 1);
        field<QDialogButtonBox>(*console, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!window->cpuAnalysisEnabled.load());
        QVERIFY(!console->isVisible());
    }
};

// The test class is declared in a .cpp file, so moc's output has to be included after it, where
// the class is complete.
CADENZIO_TEST_MAIN(TestDialogAnalysePluginCpuUsage)
#include "tst_dialoganalyseplugincpuusage.moc"
