#pragma once

#include "commands/commanddeclaration.h"
#include "engine/enginecontext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class ChordsViewer;
class CommandCall;
class DialogRecorder;
class EventMarker;
class FxChain;
class Loop;
struct LoopChange;
class MyOscConnection;
class MyQOpenGLWidget;
class MyScript;
class MyScriptAction;
struct InterfaceFolders;

// The track bank the jam commands address.
struct TrackBank {
    int current = 0; // 0-based
    int size = 8;    // tracks per bank
};

// What the commands of the dispatcher need of the main window: the song, the chains and
// the engine's state through the engine's context, the looper view, and the window's
// operations the commands call by name. The main window is the one host; each member says
// the thread its commands call it on (the dispatcher runs a command where its declaration
// says, so the callers here keep to it).
class CommandHost {
public:
    virtual ~CommandHost() = default;

    // --- Any thread ---

    // The song, its chains and the engine's state (the lock its members name applies).
    virtual EngineContext& commandEngine() = 0;
    Song& commandSong() { return commandEngine().songInfo; }
    // The user folder.
    virtual QString userFolder() const = 0;
    // The folders a script file a command names may lie in: the user's Scripts and
    // Interfaces folders and the song's folder. The thread the song is opened on (the
    // GUI thread, where the commands that name a script file come from).
    virtual QStringList commandScriptFolders() const = 0;
    // Runs work on the GUI thread from its event loop, soon.
    virtual void runOnGuiThreadLater(std::function<void()> work) = 0;
    // Runs work on a worker thread.
    virtual void runAside(std::function<void()> work) = 0;
    // The registered command of an id as a command that runs it reaches it: not found for
    // an id that names none.
    virtual ReachedCommand registeredCommand(int32_t id) const = 0;
    // The id of the registered command whose default key (active key for userShortcutId)
    // reads the text; -1 when none.
    virtual int32_t shortcutIdByDefaultKey(const QString& keyText) const = 0;
    virtual int32_t userShortcutId(const QString& keyText) const = 0;
    // Run a registered command by its default key, id or active key (queued where it runs).
    virtual bool executeShortcut(const QString& keyText) = 0;
    virtual bool executeShortcutById(int32_t id, bool unused) = 0;
    virtual bool executeUserShortcut(const QString& keyText) = 0;
    // Loads the script the action names and runs it as a child of no script, with the OSC
    // address levels as its variables.
    virtual void loadScriptDynamicParse(const QList<QByteArray>& oscAddressVector, MyScript* myScript,
                                        const MyScriptAction& action) = 0;

    // --- GUI thread ---

    // The looper view; null before it is built.
    virtual MyQOpenGLWidget* commandLooperView() = 0;
    virtual void relayoutLooperView() = 0;
    virtual void refreshBrowsers() = 0;

    // Songs, presets, transport and volumes.
    virtual bool newSong(bool force) = 0;
    virtual bool openSong(const QString& path, bool checkBackup, bool allowRecoveryPrompt) = 0;
    virtual bool saveSong(const QString& path, bool withLoopDataFiles, bool makeCurrent, bool refreshBrowsers) = 0;
    // False for a period that is none of the offered ones.
    virtual bool setAutoSavePeriod(float minutes) = 0;
    virtual void loadPreset(const QString& name) = 0;
    virtual void setLooperMode(int mode, bool addToHistory) = 0;
    virtual void resetLooperMode() = 0;
    virtual void setMainVolume(double gain) = 0;
    virtual bool setTempo(float tempo, bool resizeBuffers, bool passOn) = 0;
    virtual void setMetronomeVolume(float gain, bool update) = 0;
    virtual void setMetronomeAllSongsVolume(float factor, bool widgetsFollow) = 0;
    virtual void updateCountInDisplay() = 0;

    // Why the song's loops at tempo, with change made, would not fit the one memory budget
    // of all a song holds (model/loopmemory.h); empty when they would. GUI thread.
    virtual QString songMemoryRefusal(double tempo, const LoopChange& change) const = 0;

    // Loops and markers, with their undo records.
    virtual Loop* addRecordLoop(const QString& chainText, const QString& name, float startBar, float endBar,
                                bool muteWhileRecording, bool muteWhileRecordingAndPlaying) = 0;
    virtual Loop* addPlayLoop(const QString& chainText, const QString& recordLoopText, float startBar, float endBar,
                              double offset, double speed, double midiPitchFollowsSpeed, double midiTranspose) = 0;
    virtual Loop* addAutomationLoop(const QString& chainText, const QString& name, float startBar, float endBar) = 0;
    virtual bool addPointToAutomationCurveByName(const QString& curveName, float x, float y) = 0;
    virtual bool clearAutomationCurveByName(const QString& curveName) = 0;
    virtual EventMarker* addMarkerWithUndo(const QString& name, int type, double bar,
                                           const std::function<void(EventMarker&)>& setUp) = 0;
    virtual EventMarker* addGoToMarkerAt(double bar, double destinationBar) = 0;
    virtual EventMarker* addTemporaryGoToMarkerAt(double bar, double destinationBar, bool removeWhenReached) = 0;
    virtual bool addPauseMarkerAt(double bar, bool temporary, bool removeWhenReached) = 0;
    virtual bool addSectionMarkerAt(double bar, const QString& name, bool temporary, bool removeWhenReached) = 0;
    virtual bool addStopMarkerAt(double bar, bool temporary) = 0;
    virtual uint32_t deleteMarkers(bool lock, int type) = 0;

    // Chains, their strips and files, plug-ins. A chain text names a song chain by
    // findChainByName.
    virtual FxChain* addChain(const QString& name) = 0;
    virtual void layoutChainRack(std::vector<FxChain*>& rack, int rows) = 0;
    virtual QString addPlugin(const QString& chainText, const QString& pluginName, bool flag) = 0;
    virtual FxChain* duplicateTrack(FxChain* source) = 0;
    virtual TrackBank trackBank() const = 0;
    virtual bool loadChain(const QString& path, bool shared, bool sharedTrack) = 0;
    virtual bool saveChain(const QString& chainText, double number) = 0;
    virtual bool saveTrack(const QString& chainText, double number) = 0;
    virtual bool shareChain(const QString& chainText, double number) = 0;
    virtual bool shareTrack(const QString& chainText, double number) = 0;
    virtual bool unshareChain(const QString& chainText) = 0;
    virtual bool setAudioInputs(const QString& chainText, const QString& first, const QString& second) = 0;
    virtual bool setAudioOutputs(const QString& chainText, const QString& first, const QString& second) = 0;
    virtual bool setAudioTapTo(const QString& chainText, const QStringList& texts) = 0;
    virtual bool setChainColor(const QString& chainText, const QString& first, const QString& second,
                               const QString& third) = 0;
    virtual bool setChainType(const QString& chainText, const QString& word) = 0;
    virtual bool setPluginParameterValue(const QString& track, const QString& plugin, const QString& parameter,
                                         double value) = 0;
    virtual bool setPluginParameterPlain(const QString& track, const QString& plugin, const QString& parameter,
                                         double value) = 0;
    // Any thread, under engineMutex: the strips follow at their next refresh.
    virtual bool setTrackVolumeByName(const QString& chainText, float value, bool inDecibels) = 0;
    virtual bool setOtherChainOutput(const QString& chainText, const QString& targetText, float gain) = 0;

    // MIDI devices and rules, OSC connections.
    virtual bool sendMidiRawBytes(const QString& deviceName, const QString& bytesText) = 0;
    virtual bool setMidiInputs(const QString& chainText, const QStringList& mappedNames) = 0;
    virtual bool setMidiOutputs(const QString& chainText, const QStringList& mappedNames) = 0;
    // Any thread, under engineMutex.
    virtual QByteArray addMidiMapper(uint64_t sourceDevice, int status, int sourceChannelMask, int data1Min,
                                     int data1Max, uint64_t targetDevice, int targetStatus, int targetChannelMask,
                                     int data1Base) = 0;
    virtual void deleteMidiMappers(const QByteArray& id) = 0;
    virtual MyOscConnection* addOscConnection(const QString& name, const QString& remoteAddress, int localPort,
                                              quint16 remotePort, bool& nameExists, bool& portInUse) = 0;
    virtual void updateOSCPreferences() = 0;
    virtual void sendOscMessage(const QString& connectionName, const QString& address, const CommandCall& call) = 0;

    // Texts, widgets, QML surfaces, the chord sheet, playlists, the live recorder.
    virtual bool isScriptOutputShown() const = 0;
    virtual void showMessageDialog(const QString& text, bool blocking) = 0;
    virtual void setStatusText(const QString& text) = 0;
    virtual void showTemporaryMessage(const QString& text, uint32_t durationMs, float size, float opacity) = 0;
    virtual bool hideWidgetByName(const QString& address) = 0;
    virtual bool showWidgetByName(const QString& address) = 0;
    virtual void showErrorConsole(bool raise) = 0;
    // An empty family goes back to the console's own font; a size below 2 keeps the size.
    virtual void setLogConsoleFont(const QString& family, int pointSize) = 0;
    virtual InterfaceFolders interfaceFolders() const = 0;
    virtual void launchQmlInterface(const QString& path, const QString& title, int mode, float factor) = 0;
    virtual ChordsViewer* commandChordsViewer() = 0;
    virtual void getKaraokeInfo(QString& section, QString& chordsLine, QString& lyricsLine, int& charPos, float bar,
                                int lineOffset) = 0;
    virtual int playlistSongCount() const = 0;
    virtual QString getSongFromPlaylist(int index) = 0;
    // Null until the recorder has been shown once.
    virtual DialogRecorder* commandLiveRecorder() = 0;
    virtual void showLiveAudioRecorder(int mode, int x, int y, int width, int height) = 0;

    // Variables, the engine's modes and the regression tests.
    virtual QString listVariables(bool namesOnly) = 0;
    virtual void printCpuUsage() = 0;
    virtual void resetMeters() = 0;
    virtual void restartAsioDriver() = 0;
    virtual void switchAudioEngineMode(int mode) = 0;
    virtual int compareSongs(const QString& testSong, const QString& referenceSong, float& totalSumError,
                             float& maxSumError) = 0;
    virtual void saveTestResults(bool createReference) = 0;
    virtual void setTestName(const QString& name) = 0;
    // Zeros take the default thresholds; offline every threshold is 0.
    virtual void setTestThresholds(const std::array<float, 5>& thresholds) = 0;
};
