#pragma once

#include "files/xmlfile.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class ChooseInput;
class ConsoleWidget;
class EngineContext;
class FxChain;
class PluginCatalogue;
class PluginFx;
class PluginWidget;
class QMenu;
class QMimeData;
class QTimer;
class Song;
class StereoMeterWidget;
class WindowTarno2;
namespace Ui {
class ChainWidget;
}

// The chain strip: one per chain, in the song rack or the persistent-chain rack. It owns
// its chain and shows and edits it: name, bank number, kind code, power, solo, the column
// of plug-in slots, the fader with its dB value and the level meter. A strip of the song
// rack also owns the chain's mixer strip and keeps it in step. A 75 ms timer, running
// while the strip or its mixer strip is shown, moves the meters, shows what automation
// did to the volume and pan, and runs the full refresh that changes ask for
// (refreshRequested); the main window's refresh timer serves the plug-ins' MIDI-learn
// events every 20 ms. GUI thread.
class ChainWidget : public QWidget {
    Q_OBJECT

public:
    // Builds the strip and its chain in the rack's chain vector (under engineMutex). Without
    // a vector, or without a running audio device for a song strip (the user is told), the
    // strip stays without chain and the caller deletes it. context: the program around the
    // chain; when it is the main window, the strip also reaches the window through it, and
    // a strip of the window's song rack gets its mixer strip in the window's mixer area.
    ChainWidget(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                std::vector<FxChain*>* chains, Song* song, bool refreshAtFirstTick, bool persistent);
    // Takes the chain out of its rack (and other chains' sends to it) under engineMutex,
    // deletes the slots, the mixer strip, then the chain.
    // Gives a chain already in the rack's chain vector (one a document made) its strip: the
    // strip takes the chain over as it is, name included, with slots for its plug-ins. No
    // audio device is needed, the chain exists already. Without a vector, rack widget or
    // context, the strip stays without chain and the caller deletes it.
    ChainWidget(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                std::vector<FxChain*>* chains, Song* song, FxChain* existing, bool persistent);
    ~ChainWidget() override;
    // The chain is being destroyed without its strip (the song closing, the racks emptied):
    // the strip lets go of the chain and its vector, drops its slots and mixer strip at once
    // (their plug-ins go with the chain) and deletes itself from the event loop.
    void forgetDeletedChain();
    // Deletes the strip and its chain: at once (now), or from the event loop. While a modal
    // loop the strip runs holds it (a question, a dialog or a menu of the strip, its mixer
    // strip or a slot), the chain leaves the rack at once, those loops are closed as
    // cancelled, and the strip goes once they have ended.
    void deleteStrip(bool now);

    // The name without doubled colons (they separate a shared file's name from a chain's in
    // song files), made unique in the rack; "__MasterTape__" makes the chain the master
    // tape. False only without a chain.
    bool setChainName(const QString& name);
    // The name, or while another chain of the vector has it, the name with its trailing
    // number counted up ("New" -> "New 2" -> "New 3", "Bass9" -> "Bass10").
    static QString makeUniqueChainName(const std::vector<FxChain*>& chains, const FxChain* own, const QString& name);
    // The strip's place in its rack.
    void setChainNumber(int position);
    // The bank number's text and frame.
    void updateChainNumberButton();
    // Fader, chain volume and dB label from a linear gain; the song stays as it is.
    void setVolume(float gain);
    // The volume the user set (a fader, a menu): setVolume, and the song is modified.
    void editVolume(float gain);
    // The chain's volume and pan, read under engineMutex: automation writes them in the
    // engine block.
    struct MixerValues {
        float volume;
        float pan;
    };
    MixerValues mixerValues() const;
    // Toggles the chain's solo; with Ctrl held every other solo goes first, so this chain
    // stays the only soloed one. songRackOnly: the song chains rather than the current
    // tab's are counted and silenced.
    void toggleSolo(bool songRackOnly);
    // The pointer is over one of the chain's widgets (a monitoring mode listens to it).
    void setPointerOver(bool over);
    // A tool tip through the window while it has OSC connections (it adds the widget's OSC
    // address); true when the window took the event.
    bool showOscToolTip(QObject* watched, QEvent* event);

    // ---- Mixer strip ----

    // Creates the chain's mixer strip in the mixer area; its plug-in list takes the twins
    // of the slots from then on.
    void attachMixerStrip(QWidget* mixerArea);
    // The mute button from the chain's activity.
    void updatePowerButton();
    // A mono meter for a chain with fewer than two channels out (in, for an input bus).
    void updateOutputModeIndicators();
    // Restyles the strip from its chain and places the slots; resize sets the strip's
    // height from the number of slots.
    void refreshDisplay(bool resize);

    // ---- Plug-in slots (chainwidgetslots.cpp) ----

    // Adds the named plug-in to the chain at position (-1: at the end) with its slots (a
    // song strip's song is modified); returns the mixer strip's slot when there is one,
    // else the strip's; null when nothing was added.
    PluginWidget* addPlugin(const QString& name, int position, bool active, bool unused, bool recycle);
    // The slots of a plug-in already in the chain, with its twin in the mixer strip; the
    // plug-in moves in the chain once, to the slots' position.
    PluginWidget* addPluginWidgets(PluginFx* plugin, int position, bool refresh);
    // The slot and its mixer twin alone, without refresh or rack layout; returns as
    // addPluginWidgets does.
    PluginWidget* createSlotPair(PluginFx* plugin, int position);
    // One slot in area, appended to its list and moved up to position (with moveInChain the
    // plug-in moves along).
    PluginWidget* createPluginWidget(PluginFx* plugin, int position, QWidget* area, bool inMixerStrip,
                                     bool moveInChain);
    // Deletes the slot when the list holds it (null then), else returns it.
    PluginWidget* deleteSlotFromList(std::vector<PluginWidget*>& list, PluginWidget* slot);
    // Removes the slot's plug-in from the chain with both its slots; the chain is inactive
    // meanwhile.
    void removePluginWidget(PluginWidget* slot);
    // One place towards the front (the end), with the twin; alsoChain moves the plug-in in
    // the chain too, under engineMutex.
    void movePluginWidgetUp(PluginWidget* slot, bool alsoChain);
    void movePluginWidgetDown(PluginWidget* slot, bool alsoChain);
    // Moves the plug-in's slot (and the plug-in) to the insertion index target: the index
    // it has and the one after it leave it where it is.
    void movePluginWidget(PluginFx* plugin, int target);
    // The insertion index for a height in the strip's coordinates.
    int pluginIndexAt(int y) const;
    // A plug-in name dropped from the browser, at position: added unless no audio device
    // runs (the user is told, over parent). True when added.
    bool dropPlugin(const QString& name, int position, QWidget* parent);
    // A plug-in slot drag starts (ends): the main window's drag indicator.
    void beginPluginDrag(PluginWidget* slot, const QPoint& globalPosition);
    void endPluginDrag();

    // ---- Chain files and shared chains (chainwidgetfiles.cpp) ----

    // The "Tracks" folder of the user folder for a chain shared or saved as a track, else
    // its "FxChains".
    static QString folderOfKind(bool asTrack);
    // Writes the chain alone into folder/<name>.xml (<shared name>.xml with useSharedName
    // for a shared chain), or where the user says with askUser; an existing file is
    // replaced only after the user agreed, unless skipOverwriteCheck. The loops go along
    // with withLoops or for a chain shared as a track. True only when the file was written.
    bool saveChainFile(const QString& folder, bool useSharedName, bool askUser, bool skipOverwriteCheck,
                       bool withLoops);
    // The shared chain into its shared file, in the folder of its kind.
    bool saveSharedChain(bool useSharedName, bool askUser, bool skipOverwriteCheck);
    // Shares the chain (as a track with its loops, or as a chain) under the name of a file in
    // the folder of its kind, chosen by the user with askUser; the file itself is written at
    // the next song save. Refused (the user is told) while another song chain uses the
    // chain's name as its shared name, or for a file outside the folder. True when shared.
    bool saveAsSharedDialog(bool skipOverwriteCheck, bool askUser, bool asTrack);
    // Reads a chain file's chain element into the strip's chain; markShared shares the
    // chain under the file's name in the folder of its kind. False for an unreadable or
    // empty file (nothing changes); true also when the file holds no chain.
    bool loadChainFile(const QString& path, const QString& loopDataFolder, bool markShared, bool asTrack);
    // loadChainFile with a file the user chooses in the folder of the kind.
    bool loadChainDialog(bool markShared, bool asTrack);
    // Applies a chain element ("<shared name>::<chain name>" naming a shared chain): unless
    // skipRead the chain reads it (keepSettings keeps its settings and plug-ins, skipLoops
    // its loops) and its ports and MIDI links are resolved; new plug-ins get their slots;
    // the chain is renamed. False without element or name.
    bool loadChainXml(const XmlNode* element, const QString& loopDataFolder, bool skipRead, bool keepSettings,
                      bool skipLoops);
    // The name, or while another chain of the rack has it as its shared name, the name with
    // its trailing number counted up.
    QString makeUniqueSharedName(const QString& name) const;

    // ---- Menus (chainwidgetmenus.cpp) ----

    // The colour chooser over the strip, not modal; OK renames and recolours the chain.
    void showNameAndColorDialog();
    // The chain is no longer shared through a chain file; its name field says so. The
    // file stays. False without a chain.
    bool unshare();

Q_SIGNALS:
    // A plug-in browser item was dropped on the strip.
    void itemDropped(QString itemDetails);

public Q_SLOTS:
    void updateMeterAndVolumeAndDraw();
    // The chain volume driven by MIDI and the plug-ins' learn events; the main window's
    // refresh timer calls it for every strip every 20 ms (one timer for all strips).
    void updatePluginMidiAssigned();
    // Deletes the strip (and its chain) without asking, from the event loop.
    void closeWindow();
    void on_gainSlider_actionTriggered(int action);
    void on_muteButton_clicked();
    void on_soloButton_clicked();
    void on_selectAudioButton_clicked();
    void on_lineEditName_returnPressed();
    void on_lineEditName_editingFinished();
    void on_gainSlider_customContextMenuRequested(const QPoint& position);
    void on_pluginArea_customContextMenuRequested(const QPoint& position);
    void on_pushButtonChainNumber_clicked();
    void on_pushButtonCloseWindow_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

public:
    // The song is modified by changes to a song strip, never by a persistent one's.
    void setSongModified();
    // The volume menu and the plug-in area menu with their entries connected; the slots
    // run them at the mouse cursor.
    std::unique_ptr<QMenu> createVolumeMenu();
    std::unique_ptr<QMenu> createPluginAreaMenu();

    FxChain* chain = nullptr;                        // owned
    std::vector<FxChain*>* chains = nullptr;         // the rack's chain vector, not owned
    PluginCatalogue* pluginCatalogue = nullptr;      // given to the chain and the slots
    std::vector<PluginWidget*> pluginWidgets;        // the strip's slots in chain order
    std::vector<PluginWidget*> consolePluginWidgets; // their twins in the mixer strip, same order
    QPointer<QWidget> mixerPluginArea;               // the mixer strip's plug-in list; null without mixer strip
    QPointer<ConsoleWidget> consoleWidget;           // the mixer strip, owned; none in the persistent rack
    QWidget* rackWidget = nullptr;
    EngineContext* context = nullptr;
    WindowTarno2* mainWindow = nullptr; // the context when it is the main window
    Song* song = nullptr;
    StereoMeterWidget* meter = nullptr;
    QPoint pressPosition;
    int pressTimeMs = 0;
    bool refreshRequested = false;
    bool resizeRequested = false;
    std::unique_ptr<Ui::ChainWidget> ui;
    int baseHeight = 0;
    int chainIndex = 0;
    QIcon muteIcon;
    QIcon bypassIcon;
    QTimer* meterTimer = nullptr; // runs while the strip or its mixer strip is shown
    bool persistent = false;
    bool leftRack = false;          // the chain left the rack ahead of the strip's deletion
    QPointer<ChooseInput> ioDialog; // the routing dialog, kept between showings; owned as a child

private:
    void setUpForm(EngineContext* context, QWidget* rackWidget, PluginCatalogue* pluginCatalogue,
                   std::vector<FxChain*>* chains, Song* song);
    bool buildChain(bool refreshAtFirstTick);
    void adoptChain(FxChain* existing);
    void startStrip(int index);
    void updateMeterClock();
    void showChainName();
    void readChainElement(const XmlNode* element, const QString& loopDataFolder, bool keepSettings, bool skipLoops);
    void styleNameField();
    void showVolume();
    void showMovedMixerValues();
    void applyNameAndColor(const QString& name, const QString& color);
    bool lacksRouting() const;
    bool filtersMidi() const;
    void serveLearnEvents(PluginFx* plugin);
    void applyIoDialog();
    void leaveRack();
    void resolveOwnMidiMappings();
    void relayoutRack();
    QWidget* slotAreaOf(bool inMixerStrip) const;
    void moveSlot(PluginWidget* slot, bool up);
    void swapSlotInLists(PluginWidget* slot, bool up);
};

// The name with its trailing number counted up ("New" -> "New 2" -> "New 3", "Bass9" ->
// "Bass10"): the rule that keeps chain names and shared names apart in a rack.
QString nextNumberedName(const QString& name);

// The text every refusal shows while no audio device runs, and its title.
extern const char* const noAudioDriverText;
extern const char* const noAudioDriverTitle;
// True when an audio device runs (it has a rate); otherwise the user is told, with parent.
bool audioDeviceRunsOrTell(QWidget* parent);

// What the chain strip and the mixer strip share.

// Output, input and master buses: bypass rather than mute, no solo, no monitoring.
bool isBusKind(const FxChain& chain);
// "Chain name: <name>" and, for a shared chain, what it is shared as and what the colours
// of a shared name mean; arrow leads to the colour preferences ("→" or "->").
QString chainNameToolTip(const FxChain& chain, const QString& arrow);
// Grey, or for a shared chain blue (its name is the shared one) or orange (it differs),
// darkened by trackDarkness (a QColor::darker factor) when it is shared as a track.
QColor sharedStateColor(const FxChain& chain, int trackDarkness);
// The style sheet colour of a muted chain: "rgba(r, g, b, alpha)" of "Muted Track".
QString mutedTrackBackground();
// The chain has a MIDI-learn association with that target (0 volume, 2 pan).
bool learnsChainTarget(const FxChain& chain, int learnIndex);

// Plug-ins dragged from the plug-in browser travel as item-model data; the name is item
// (0, 0)'s text, empty when there is none.
extern const QString browserItemFormat;
QString browserItemText(const QMimeData* data);
// A chain strip dragged to another place in its rack carries its chain's name (UTF-8) in
// this format; the main window takes the drop.
extern const QString chainDragFormat;
// The plug-in slots of area whose middle lies above y (in the area's coordinates): the
// insertion index at y.
int countPluginSlotsAbove(const QWidget* area, int y);
