/*
 * Lists CPU figures of the running plug-ins in a sortable table, one row per plug-in or one per
 * chain. The constructor, the update and reset buttons and the check box all end in refill, which
 * reads the figures anew from the main window's chains and keeps no copy beyond the table. A fill
 * calls startTable, then addRow for each row, then finishTable; sorting is off between the first
 * and the last of these. The totals are summed along the way and shown at the end.
 */
#include "dialogs/dialoganalyseplugincpuusage.h"

#include "app/formbuilding.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "engine/sharedfields.h"
#include "mainwindow/windowtarno2.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Must agree with the header labels in startTable and with the number of cells both fill methods
// hand to addRow.
constexpr int columnCount = 7;
constexpr int rowHeight = 14;

// A percentage cut (not rounded) to two decimals.
double cutToHundredths(double percent)
{
    // Cuts towards the lower value: 12.349 becomes 1234.9, then 1234, then 12.34.
    return std::floor(percent * 100.0) / 100.0;
}

QString totalText(double total)
{
    return QString::number(total, 'f', 1) + QStringLiteral(" %");
}

// The plug-ins of a chain that take part: active, with an audio client.
std::vector<const PluginFx*> countingPlugins(const FxChain& chain)
{
    std::vector<const PluginFx*> plugins;
    for (const PluginFx* plugin : chain.plugins) {
        if (plugin && pluginRuns(*plugin))
            plugins.push_back(plugin);
    }
    return plugins;
}

} // namespace

DialogAnalysePluginCpuUsage::DialogAnalysePluginCpuUsage(QWidget* parent)
    : MyQDialog(parent)
    , chainOnlyCheckBox(named<QCheckBox>("chainOnlyCheckBox", tr("Chains only")))
    , meanTotalLabel(named<QLabel>("meanTotalLabel", QStringLiteral("100 %")))
    , maxTotalLabel(named<QLabel>("maxTotalLabel", QStringLiteral("100 %")))
    , tableWidget(named<QTableWidget>("tableWidget"))
{
    setObjectName(QStringLiteral("DialogAnalysePluginCpuUsage"));
    setWindowTitle(tr("CPU Usage Console"));
    resize(801, 436);
    meanTotalLabel->setMinimumWidth(50);
    maxTotalLabel->setMinimumWidth(50);
    tableWidget->setColumnCount(columnCount);
    tableWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* top = new QHBoxLayout;
    top->addWidget(chainOnlyCheckBox);
    top->addStretch();
    top->addWidget(named<QLabel>("label_2", tr("Total (mean):")));
    top->addWidget(meanTotalLabel);
    top->addWidget(named<QLabel>("label", tr("Total (max):")));
    top->addWidget(maxTotalLabel);
    top->addWidget(named<QPushButton>("updateDataPushButton", tr("Update data")));
    top->addWidget(named<QPushButton>("resetDataPushButton", tr("Reset data")));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tableWidget);
    layout->addWidget(dialogButtonBox(this, QDialogButtonBox::Ok));
    // Slots are matched to object names, so the widgets must already be named and be children of
    // the dialog, which the layouts make them. Renaming a widget without its slot breaks the link
    // at run time, not at compile time.
    QMetaObject::connectSlotsByName(this);
    refill();
    setAlwaysOnTop(true);
}

void DialogAnalysePluginCpuUsage::on_updateDataPushButton_clicked()
{
    refill();
}

// The engine measures only while the console is in use.
void DialogAnalysePluginCpuUsage::on_buttonBox_accepted()
{
    if (mainWindow)
        mainWindow->cpuAnalysisEnabled = false;
}

void DialogAnalysePluginCpuUsage::on_DialogAnalysePluginCpuUsage_destroyed()
{
}

void DialogAnalysePluginCpuUsage::on_resetDataPushButton_clicked()
{
    if (mainWindow)
        mainWindow->on_actionReset_all_meter_max_values_triggered();
    refill();
}

void DialogAnalysePluginCpuUsage::on_chainOnlyCheckBox_stateChanged(int)
{
    refill();
}

void DialogAnalysePluginCpuUsage::refill()
{
    if (chainOnlyCheckBox->isChecked())
        fillChainTable();
    else
        fillPluginTable();
}

void DialogAnalysePluginCpuUsage::fillChainTable()
{
    if (!mainWindow)
        return;
    startTable("Nb of Plugins", "Sigma Sum");
    double meanTotal = 0.0;
    double maxTotal = 0.0;
    for (const FxChain* chain : mainWindow->songChains) {
        if (!chain || !chain->isActive())
            continue;
        const std::vector<const PluginFx*> plugins = countingPlugins(*chain);
        int32_t calls = 0;
        double mean = 0.0;
        double sigma = 0.0;
        double maximum = 0.0;
        for (const PluginFx* plugin : plugins) {
            // Each plug-in has its own call counter, so the largest is taken instead of the sum:
            // three plug-ins with 100 calls each show 100.
            calls = std::max(calls, plugin->processCallCount.load());
            mean += plugin->meanCpuPercent();
            sigma += plugin->cpuStdDevPercent();
            // The plug-ins may have peaked in different calls, so this sum can lie above any load
            // the chain had at one moment.
            maximum += plugin->maxCpuPercent();
        }
        // The row count before the insertion numbers the rows from 0, and sorting by that column
        // brings back the order of the chains.
        addRow({tableWidget->rowCount(), chain->Name, int(plugins.size()), calls, cutToHundredths(mean),
                cutToHundredths(sigma), cutToHundredths(maximum)});
        // Totals add the uncut values and can differ from the rows: two means of 1.029 show as
        // 1.02 each but total 2.058, shown as 2.1 %.
        meanTotal += mean;
        maxTotal += maximum;
    }
    finishTable(meanTotal, maxTotal);
}

void DialogAnalysePluginCpuUsage::fillPluginTable()
{
    if (!mainWindow)
        return;
    startTable("Plugin", "Sigma");
    double meanTotal = 0.0;
    double maxTotal = 0.0;
    for (const FxChain* chain : mainWindow->songChains) {
        if (!chain || !chain->isActive())
            continue;
        for (const PluginFx* plugin : countingPlugins(*chain)) {
            const double mean = plugin->meanCpuPercent();
            const double maximum = plugin->maxCpuPercent();
            addRow({tableWidget->rowCount(), chain->Name, plugin->Name, plugin->processCallCount.load(),
                    cutToHundredths(mean), cutToHundredths(plugin->cpuStdDevPercent()), cutToHundredths(maximum)});
            meanTotal += mean;
            maxTotal += maximum;
        }
    }
    finishTable(meanTotal, maxTotal);
}

void DialogAnalysePluginCpuUsage::startTable(const char* thirdColumn, const char* sixthColumn)
{
    tableWidget->clear();
    // Sorting has to be off before rows are added; otherwise setItem could move the new row and
    // its next cells would land in another one.
    tableWidget->setSortingEnabled(false);
    tableWidget->setRowCount(0);
    tableWidget->setColumnCount(columnCount);
    tableWidget->setHorizontalHeaderLabels({tr("Order"), tr("Chain"), tr(thirdColumn), tr("Cnt"), tr("Mean (%)"),
                                            tr(sixthColumn), tr("Max (%)")});
    QHeaderView* rows = tableWidget->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeight);
}

void DialogAnalysePluginCpuUsage::addRow(const QVariantList& cells)
{
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    for (int column = 0; column < int(cells.size()); ++column) {
        auto* item = new QTableWidgetItem;
        // Stored as a typed value and not as text, so that numbers sort by size: 9 before 10.
        item->setData(Qt::DisplayRole, cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        tableWidget->setItem(row, column, item);
    }
}

void DialogAnalysePluginCpuUsage::finishTable(double meanTotal, double maxTotal)
{
    // Turning sorting on sorts at once by the column marked in the header, so this comes after the
    // last row.
    tableWidget->setSortingEnabled(true);
    meanTotalLabel->setText(totalText(meanTotal));
    maxTotalLabel->setText(totalText(maxTotal));
}
