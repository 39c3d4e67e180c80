#pragma once

#include <QWidget>

#include <memory>

class ChainWidget;
class DialogMidiAssign;
class PluginCatalogue;
class PluginFx;
namespace Ui {
class PluginWidget;
}

// The slot of one hosted plug-in in a chain strip (and, as its twin, in the mixer strip's
// plug-in list): arrows that move it in the chain, bypass, the "MIDI" button, the "SC"
// sidechain button, the name button that opens the editor (and starts a drag), and the
// remove button. A plain view over the plug-in: whatever one slot changes it refreshes on
// its twin. GUI thread.
class PluginWidget : public QWidget {
    Q_OBJECT

public:
    // The strip refreshes the buttons once it has linked the twins.
    PluginWidget(ChainWidget* chainWidget, QWidget* parent, PluginFx* plugin, PluginCatalogue* catalogue,
                 const QString& name);
    // Bypasses the plug-in and closes its editor.
    ~PluginWidget() override;

    // The button states from the plug-in: bypass checked when it does not process, the
    // name button checked for a placeholder without module and highlighted for a learned
    // editor toggle, "MIDI" highlighted for learned parameters, "SC" for sidechain sources.
    void updateStateButtons();
    // The placeholder's warning: why the plug-in has no module. withFullStop for the "MIDI"
    // button's form of the text.
    void warnAboutMissingModule(bool withFullStop);

public Q_SLOTS:
    void on_pushButtonPluginName_clicked();
    void on_activeButton_clicked();
    void on_pushButtonPluginName_pressed();
    void on_pushButtonPluginName_released();
    void on_midiAssign_clicked();
    void on_pushButtonPluginName_customContextMenuRequested(const QPoint& position);
    void on_sideChainButton_clicked();
    void on_moveUpButton_clicked();
    void on_moveDownButton_clicked();
    void on_removePluginButton_clicked();

protected:
    void enterEvent(QEnterEvent* event) override;

public:
    PluginCatalogue* catalogue = nullptr;
    PluginFx* plugin = nullptr;
    ChainWidget* chainWidget = nullptr;           // the owning strip; may be null
    PluginWidget* twin = nullptr;                 // the same plug-in's slot in the other view
    DialogMidiAssign* midiAssignDialog = nullptr; // a child from the first "MIDI" click on, kept
    std::unique_ptr<Ui::PluginWidget> ui;

private:
    void endDrag();
    void refreshTwin();
    // An edit of the plug-in (its switch, sidechain or MIDI associations) changes the song.
    void markSongModified();
};
