#pragma once

#include <QString>

#include <vector>

class PluginCatalogue;
class PluginFx;
class Song;

// One chain of the song: a track or a bus with its ordered list of hosted plug-ins. So
// far the plug-in list and what it needs; the chain's ports, buffers, sends, mixer
// settings and track come with the engine. Built, edited and destroyed on the GUI thread;
// callers hold engineMutex while they change the plug-in list.
class FxChain {
public:
    FxChain(Song* song, PluginCatalogue* catalogue);
    // Every plug-in leaves the chain: parked, deleted, or left alive when unsafe to delete.
    ~FxChain();
    FxChain(const FxChain&) = delete;
    FxChain& operator=(const FxChain&) = delete;

    // Appends an instance of the named plug-in: a parked one when recycling is allowed and
    // on and the name is not excluded, else a new one. Never null (an instance that could
    // not load stays as an inactive slot).
    PluginFx* addPlugin(const QString& name, bool recyclingAllowed, bool active);
    // Takes the plug-in out of the chain (see releaseFromChain); false when it is not in it.
    bool removePlugin(PluginFx* plugin);
    // The chain is an instrument when one of its plug-ins is catalogued as one.
    void updateInstrumentFlag();
    // The last plug-in of the list that is active and has an audio client, or null.
    void updateLastActivePlugin();
    bool isActive() const;

    std::vector<PluginFx*> plugins; // in processing order, owned
    PluginCatalogue* catalogue = nullptr;
    QString Name = QStringLiteral("NotNamedYet");
    Song* song = nullptr;
    PluginFx* lastActivePlugin = nullptr;
    bool isInstrument = false;
    bool Active = false; // false while the constructor runs
};
