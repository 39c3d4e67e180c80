#pragma once

#include "engine/outputsourceselection.h"

#include <QWidget>

#include <memory>

class EngineContext;
class QTableWidget;
namespace Ui {
class FormSelectOutputSource;
}

// Chooses what the live recorder or the audio export captures: driver output channels (a
// table per side), whole tracks' outputs (one table, stereo) or named output ports (a
// table per side). Each row says which active tracks use that output. The choice lives in
// selection, which the engine reads under engineMutex once per block: the form edits a
// copy and publishes it whole (publishOutputSourceSelection), never the record in place.
// The tables show the driver, ports and chains of the last rebuild (construction and
// every mode change). GUI thread.
class FormSelectOutputSource : public QWidget {
    Q_OBJECT

public:
    explicit FormSelectOutputSource(QWidget* parent);
    ~FormSelectOutputSource() override;

    // 0 physical and 2 mapped outputs show both sides, 1 the one-sided track view; the
    // tables are rebuilt and the channels resolved. Any other mode does nothing.
    void setMode(int mode);
    // The live recorder's command: the mode's lists from the arguments after the mode
    // (fillOutputSourceFromArguments, on a copy that is then published), then setMode.
    // False, nothing changed, for a mode outside 0..2 or without arguments.
    bool fillFromCommand(int mode, const QStringList& arguments);

    // Read by the recorder and the export (the engine under engineMutex).
    OutputSourceSelection selection;

public Q_SLOTS:
    void on_radioButtonPhysicalOutputs_clicked();
    void on_radioButtonTrackOutputs_clicked();
    void on_radioButtonMappedOutputs_clicked();
    void on_tableWidgetLeft_cellClicked(int row, int column);
    void on_tableWidgetRight_cellClicked(int row, int column);

private:
    // Both sides (physical and mapped outputs) or the one-sided track view.
    void showView(bool twoSided);
    // The mode from the radio buttons, then the tables of that mode.
    void rebuildTables();
    // Publishes the record again, its resolvedChannels recomputed.
    void resolveChannels();
    void publish(OutputSourceSelection edited);

    void fillPhysicalTable(QTableWidget* table, const std::vector<int>& chosen);
    void fillMappedTable(QTableWidget* table, const QStringList& chosen);
    void fillTrackTable(QTableWidget* table, const QStringList& chosen);
    // The names of the active song chains one of whose output ports matches, joined by ", ".
    template <typename Matches>
    QString usersOf(Matches matches) const;
    int outputChannelOf(const QString& portName) const;
    // Gives the chosen current-driver output ports their block buffers.
    void prepareChosenPorts(const QStringList& names);

    std::unique_ptr<Ui::FormSelectOutputSource> ui;
    EngineContext* context = nullptr; // the program's engine side; none: empty tables
};
