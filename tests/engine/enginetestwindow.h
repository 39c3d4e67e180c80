#pragma once

#include "engine/asiodriverstate.h"
#include "engine/audioportmapping.h"
#include "engine/engineblock.h"
#include "engine/fxchain.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "platform/asio/asiodrivers.h"
#include "platform/asio/nullasiodriver.h"

#include <QApplication>
#include <QDir>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// One test's main window, in a fresh temporary folder: its user folder.
// The process-wide driver state starts cleared, and the "Null" driver's format is put
// back when it goes.
class EngineTestWindow {
public:
    EngineTestWindow()
    {
        asioDriverState = AsioDriverState{};
        reopen();
    }

    ~EngineTestWindow()
    {
        window.reset();
        setNullDriverFormat({});
        asioDriverState = AsioDriverState{};
    }

    // Builds the window (again), as the program starts: it reads the folder's port file.
    WindowTarno2* reopen()
    {
        window.reset();
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        window->startEngine();
        return window.get();
    }

    QString filePath(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
};

// A chain "Voice" of the window that plays its first two inputs into its first two
// outputs, heard at once (its monitor gain up).
inline FxChain* addMonitoredChain(WindowTarno2* window)
{
    auto* chain = new FxChain(window);
    chain->Name = "Voice";
    chain->Input0 = "Input0";
    chain->Input1 = "Input1";
    chain->Output0 = "Output0";
    chain->Output1 = "Output1";
    chain->numInputs = chain->numOutputs = 2;
    chain->monitorGain = 1.0f;
    QMutexLocker locker(&engineMutex);
    window->songChains.push_back(chain);
    window->rebindAudioPorts(false);
    return chain;
}

// Keeps this test process away from every JACK server: only the "Null" driver exists.
inline void withoutJackServer()
{
    qputenv("JACK_DEFAULT_SERVER", "cadenzio-no-such-server");
}

// "driver/direction/channel/name" of every port, in list order: one line to compare.
inline QStringList describePorts(const std::vector<AudioPortMapping*>& ports)
{
    QStringList lines;
    for (const AudioPortMapping* port : ports)
        lines << QStringLiteral("%1/%2/%3/%4")
                     .arg(port->driverName)
                     .arg(port->direction)
                     .arg(port->channel)
                     .arg(port->mappedName);
    return lines;
}

// The names of the installed-driver list, in its order.
inline QStringList installedDriverNames()
{
    const AsioDriverList drivers;
    QStringList names;
    char name[32];
    for (int i = 0; i < drivers.asioGetNumDev(); ++i) {
        if (drivers.asioGetDriverName(i, name, sizeof name) == 0)
            names << QString::fromUtf8(name);
    }
    return names;
}
