#pragma once

#include "app/myqdialog.h"

class QCheckBox;
class QLabel;
class QTableWidget;

// The CPU usage console: how much of each audio block the plug-ins of the active song
// chains take, one row per chain or per plug-in, with the number of measured process
// calls, their mean, spread and maximum as percentages of the block duration, and the
// song's totals. The engine measures only while the main window's cpuAnalysisEnabled is
// set: the window sets it when it opens the console, OK clears it. The figures are read
// as the engine left them (a refill may mix two successive blocks). GUI thread.
class DialogAnalysePluginCpuUsage : public MyQDialog {
    Q_OBJECT

public:
    // Without a parent (the window keeps it), always on top, the plug-in table filled.
    explicit DialogAnalysePluginCpuUsage(QWidget* parent = nullptr);

    // One row per active chain: its counting plug-ins, their largest call count and the
    // sums of their means, deviations and maxima.
    void fillChainTable();
    // One row per counting plug-in (active, with an audio client) of each active chain.
    void fillPluginTable();

public Q_SLOTS:
    void on_updateDataPushButton_clicked();
    void on_buttonBox_accepted();
    void on_DialogAnalysePluginCpuUsage_destroyed();
    void on_resetDataPushButton_clicked();
    void on_chainOnlyCheckBox_stateChanged(int state);

private:
    // The table the check box selects.
    void refill();
    // Empty, with the seven headers, sorting off until the rows are in.
    void startTable(const char* thirdColumn, const char* sixthColumn);
    // Numbers stay numbers, so that sorting by a column sorts by value.
    void addRow(const QVariantList& cells);
    void finishTable(double meanTotal, double maxTotal);

    QCheckBox* chainOnlyCheckBox;
    QLabel* meanTotalLabel;
    QLabel* maxTotalLabel;
    QTableWidget* tableWidget;
};
