#pragma once

#include "app/channelselectiongrid.h"
#include "app/myqdialog.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

class AudioPortMapping;
class FxChain;
class WindowTarno2;
namespace Ui {
class ChooseInput;
}

// The routing dialog of one chain: its kind, its audio inputs and outputs (two of each at
// most), the chains that feed it or that it feeds, the outputs an output bus taps, its MIDI
// ports, the note range and transposition of its MIDI input, and its input monitoring. The
// chain strip keeps one per strip, refills it from the chain at every showing and applies
// it when accepted; Cancel changes nothing. GUI thread.
class ChooseInput : public MyQDialog {
    Q_OBJECT

public:
    // chains: the rack the strip belongs to; other chains are chosen among them. The first
    // showing is non-modal, later ones (after fillFromChain) modal.
    ChooseInput(QWidget* parent, FxChain* chain, std::vector<FxChain*>* chains);
    ~ChooseInput() override;

    // Rebuilds every grid from the chain; without refreshOnly also the note range, the
    // kind and the monitor modes, and the dialog becomes modal.
    void fillFromChain(bool refreshOnly);
    // Shows the areas a kind uses, hides the others and checks the kind's button; the
    // metronome and the master tape change nothing.
    void showChainKind(int kind);
    // Keeps the audio outputs at two (false, with a message, when more are checked) and
    // builds the tap grid from the outputs not in use: rebuild takes its check states
    // from the chain, otherwise from the grid on screen.
    bool updateTapToGrid(bool rebuild);

    FxChain* chain = nullptr;
    std::vector<FxChain*>* chains = nullptr;
    std::unique_ptr<Ui::ChooseInput> ui;
    QList<ChannelSelectionEntry> outputEntries; // the audio-output grid as last read
    QList<ChannelSelectionEntry> tapEntries;    // every output port offered for tapping
    bool twoOutputs = false;                    // exactly two audio outputs are checked
    bool tapGridTwoColumns = false;             // the tap grid has a column per output

public Q_SLOTS:
    // Writes the dialog into the chain and its neighbours in one hold of engineMutex; the
    // messages about refused choices come after it.
    void acceptParameters();
    void on_standardChain_clicked();
    void on_outputToOther_clicked();
    void on_outputBus_clicked();
    void on_inputBus_clicked();
    void on_masterBus_clicked();
    void on_outputTab_tabBarClicked(int index);
    void on_showMidiConsoleButton_clicked();
    void on_audioOutputAera_customContextMenuRequested(const QPoint& position);
    void on_audioInputAera_customContextMenuRequested(const QPoint& position);
    void on_tapToAera_customContextMenuRequested(const QPoint& position);
    void on_minMidiNumber_textChanged(const QString& text);
    void on_maxMidiNumber_textChanged(const QString& text);

protected:
    // Each showing and a new font lay the dialog out again at the size its texts need.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Choice;

    // At least as large as its contents need, so that no text is cut (within the screen).
    void growToContents();

    WindowTarno2* mainWindow() const;
    bool sortPorts() const;
    void showKindAreas(int kind);
    void askDisplayOrderAndRefill();
    // The ports of the current driver in direction, unmapped ones first, then channel by
    // channel up to channelCount (outputs: the ports beyond it last, highlighted); checked
    // when one of the two ports is the same.
    void collectAudioPorts(int32_t direction, int32_t channelCount, AudioPortMapping* const ports[2],
                           QList<ChannelSelectionEntry>& entries) const;
    void fillChainInputs();
    void fillOutputsToOtherChains();
    void fillMidiPorts(bool inputs);
    Choice readChoice() const;
    void applyChoiceUnlocked(const Choice& choice);
    void applyChainInputs(const Choice& choice);
    void applySends(const Choice& choice);
};
