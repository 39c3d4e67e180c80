#pragma once

#include "platform/asio/asio.h"
#include "platform/asio/asiodrivers.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioPortMapping;
class EngineContext;

// A port file read aside: the driver it makes current and its ports (names made unique,
// buffers given), in no list yet, so that nothing the engine reads changes while it is
// read and checked.
struct AudioPortFile {
    AudioPortFile();
    ~AudioPortFile();
    AudioPortFile(AudioPortFile&&) noexcept;
    AudioPortFile& operator=(AudioPortFile&&) noexcept;

    QString currentDriverName;
    std::vector<std::unique_ptr<AudioPortMapping>> ports;
    int unusableMappings = 0; // mappings left out for a Direction or No that cannot be used (logged)
};

// The audio device of the engine (EngineContext::asioDeviceManager): opens one driver at
// a time, creates its buffers and installs the callbacks that run the engine block; keeps
// the named audio ports of every driver ever used; and runs the engine offline, without
// the driver, block by block. Everything here runs on the GUI thread; the engine block
// reads the port list and the offline state under engineMutex.
//
// asiodevicemanager.cpp holds the driver, audioportlist.cpp the ports and their files,
// offlinerenderer.cpp the offline renderer.
class AsioDeviceManager {
public:
    // owner: the engine context whose chains follow the engine's format and whose song
    // gives the offline range its tempo; without one (a port file read on its own) no
    // default ports are made.
    explicit AsioDeviceManager(EngineContext* owner = nullptr);
    ~AsioDeviceManager();
    AsioDeviceManager(const AsioDeviceManager&) = delete;
    AsioDeviceManager& operator=(const AsioDeviceManager&) = delete;

    // --- The driver ---

    // The installed drivers as last looked up: made at the first need, then kept. Asking
    // a JACK server whether it answers opens and closes a client, which is slow and, with
    // many programs probing one server at once, has been seen to hang inside libjack; so
    // it happens once per refresh, never per selection.
    const AsioDriverList& driverList();
    // Looks the installed drivers up again (through jackProbe).
    const AsioDriverList& refreshDriverList();
    // Loads, initialises and starts the driver at index of the installed-driver list, and
    // gives the ports of that driver their buffers. False (with no driver left loaded)
    // when any step fails; an index out of range changes nothing.
    bool openDriver(int index);
    // Opens the installed driver called name, found in driverList() (looked up again once
    // when the list does not have it: a JACK server started since), and, when it has no
    // ports yet, creates them as mappingCreationMode says; then lets the driver settle
    // (letDriverSettle) unless told not to.
    enum class Settling { wait, leftToCaller };
    bool selectDriver(const QString& name, Settling settling = Settling::wait);
    // selectDriver with currentDriverName; the main window's start-up.
    bool openCurrentDriver();
    // Waits a moment for a freshly started driver to settle before its ports are given
    // their buffers. A caller that holds engineMutex around selectDriver selects with
    // Settling::leftToCaller and waits here after releasing it: the new driver's blocks
    // would wait for the lock meanwhile.
    static void letDriverSettle();
    // Asks the loaded driver for its channels, block size and rate and allocates the
    // engine buffers for that block size: 0, or -1 channels, -2 block size, -3 reading the
    // rate, -5 setting 44100 Hz, -6 reading the rate again.
    int initDriverBuffers();
    // Stops and releases the driver; false when none was loaded. The engine buffers stay.
    bool stopDriver();
    bool isDriverLoaded() const;

    // Allocates the engine float buffers for frames samples each (aligned, cleared): made
    // aside, exchanged in a short hold of engineMutex (an offline render may read them),
    // the old ones freed after it.
    void allocateEngineBuffers(int32_t frames);

    // --- The ports (ioMappedNamePtrList) ---

    // Appends port under its unique name (a name its driver already has in that direction
    // gets "2" appended until it is unique) and gives it a buffer when it is a mapped port
    // of the current driver. The list takes ownership: a port without a name is not added
    // but deleted. lock: take
    // engineMutex; otherwise the caller holds it when the engine may read the list.
    void addPort(AudioPortMapping* port, bool lock);
    // Gives a mapped port of the current driver a fresh zeroed buffer, or frees the buffer
    // of any other port (after its channel was edited).
    void reallocatePortBuffer(AudioPortMapping* port, bool lock);
    // The current driver's port called mappedName in direction, or null. existed (when not
    // null) tells whether it was there; create makes a missing one (unmapped, channel -1);
    // reallocate gives a found mapped port a fresh zeroed buffer. The caller holds
    // engineMutex when the engine may read the list.
    AudioPortMapping* findOrCreatePort(const QString& mappedName, int32_t direction, bool* existed, bool create,
                                       bool reallocate);
    // Every port of the list holds a buffer of the engine's block size exactly when it
    // takes one (a mapped port of the current driver on a channel the engine uses); a
    // buffer that fits already is kept as it is, so that re-binding many chains in one
    // hold makes no buffer again. Under engineMutex.
    void fitPortBuffersUnlocked();
    // One port per channel of the current driver in direction that has none ("Input0",
    // "Output0", ... when create is set); then sorts the list if audioIOShownInAlphabeticOrder.
    void createDefaultPorts(int32_t direction, bool create, bool lock);
    // The list order: inputs first, then channel (unmapped first), then mapped name bytes.
    static bool comparePorts(const AudioPortMapping* first, const AudioPortMapping* second);
    // Replaces the port list and currentDriverName by those of a port file; false (with
    // nothing changed) for a missing, empty or damaged file. A mapping that cannot be used
    // as written is logged and left out or left unmapped. parseAsioConfig, then
    // adoptAsioConfig.
    bool readAsioConfig(const QString& path, bool lock);
    // Reads a port file aside (outside the engine's lock); none for a missing, empty or
    // damaged file (logged). Changes nothing.
    std::optional<AudioPortFile> parseAsioConfig(const QString& path) const;
    // Swaps file's ports in as the port list and makes its driver current; the ports of
    // the old list live on, without buffers, until the manager goes (chains may point at
    // them until re-bound). lock: take engineMutex; a caller that re-binds the chains
    // holds it itself across both.
    void adoptAsioConfig(AudioPortFile& file, bool lock);
    // Takes the port out of the list without destroying it; false when it is not there.
    // The caller holds engineMutex, re-binds the chains before releasing it, and deletes
    // the port afterwards.
    bool detachPort(AudioPortMapping* port);
    // Puts the list in comparePorts order; lock: take engineMutex (the engine walks it).
    void sortPorts(bool lock);
    // Writes currentDriverName and the port list to a port file (through a temporary file);
    // false, and logged, when it cannot be written.
    bool writeAsioConfig(const QString& path) const;

    // --- The offline renderer ---

    // Enters offline mode for a range bars long; the caller has stopped the driver's
    // callbacks (ASIOStop) and put the song at the range start. The engine runs at
    // sampleRate with blocks of blockSize; 0 takes the driver's, and without a driver
    // 44100 Hz and 512. The engine buffers follow the block size for the render.
    void startOfflineRender(double bars, double sampleRate = 0.0, int32_t blockSize = 0);
    // Runs one engine block on this thread; true while the range (plus one block) is not
    // yet covered. False, doing nothing, outside offline mode.
    bool offlineTick();
    // Runs 100 more blocks, leaves offline mode and gives the engine back the driver's
    // block size and rate.
    void endOfflineRender();
    // Counts in restartSkippedBlocks the blocks a driver restart of elapsedNs took from the
    // audio, at the block size and rate the driver runs at now. GUI thread.
    void countRestartGap(int64_t elapsedNs);

    std::vector<AudioPortMapping*> ioMappedNamePtrList; // every named port of every driver used
    int mappingCreationMode = 0;               // ports for a new driver: 0 default, 1 the previous driver's, 2 none
    QString currentDriverName;                 // the selected driver; "CurrentDriverName" of the port file
    QString previousDriverName;                // the driver before the last change of driver
    int driverIndex = -1;                      // of the loaded driver in the installed list; -1 none
    bool audioIOShownInAlphabeticOrder = true; // keep the port list sorted
    std::atomic<bool> offlineMode{false};      // the engine runs offline (read by the engine block)
    int offlineBlockCount = 0;                 // blocks since the offline start or resetOfflineTime
    ASIOTime offlineTime{};                    // the time info handed to offline blocks
    int offlineBlockSize = 0;                  // 0 outside offline rendering
    int64_t offlineSamplesRendered = 0;        // since the offline start
    int64_t offlineEndSample = 0;              // length of the offline range in samples
    std::atomic<int> engineLockMisses{0};      // blocks that found engineMutex busy and played silence
    std::atomic<int> driverOverloads{0};       // cycles the driver missed (JACK's xruns); any driver thread
    std::atomic<int> restartSkippedBlocks{0};  // blocks that passed while the driver restarted; GUI thread
    std::atomic<int64_t> engineBlocksRun{0};   // blocks the engine processed (diagnostics)
    AsioDriverList::ServerProbe jackProbe;     // whether JACK answers; empty: ask the server (tests replace it)

private:
    EngineContext* const owner;

    bool openDriverOfList(const AsioDriverList& drivers, int index);
    int indexInDriverList(const QString& name);
    bool portTakesBuffer(const AudioPortMapping* port, const QString& driverName) const;
    void applyBufferRule(AudioPortMapping* port);
    // Every port of the list takes the buffer portTakesBuffer gives it for the engine's
    // block size: the buffers are made aside and exchanged in one short hold of
    // engineMutex, the old ones freed after it.
    void refitPortBuffers();
    bool channelWithinDriver(int32_t channel, int32_t direction) const;
    void retirePorts(std::vector<AudioPortMapping*>& fresh);
    void copyPortsOfPreviousDriver();
    void freeEngineBuffers();
    void zeroEngineBuffers(float* const* buffers, int count) const;
    void setEngineFormat(int32_t blockSize, double sampleRate);

    // Ports taken out of the list by a port file: chains may point at them until they are
    // re-bound, so they live on (without buffers) until the manager goes.
    std::vector<AudioPortMapping*> retiredPorts;
    std::optional<AsioDriverList> installedDrivers; // driverList()'s
    int32_t engineBufferFrames = 0;                 // samples per engine buffer as allocated
    int32_t driverBlockSize = 0;                    // the driver's format, kept through an offline render
    double driverSampleRate = 0.0;
};
