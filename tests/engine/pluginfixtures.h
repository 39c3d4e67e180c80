#pragma once

// What the plug-in hosting tests share: a main window in a folder of its own whose log
// can be read, the test plug-in bundles, and a plug-in class made ready by the host's
// own module loading and plug-in provider.

#include "engine/asiodriverstate.h"
#include "engine/fxchain.h"
#include "engine/pluginadding.h"
#include "engine/plugincatalogue.h"
#include "mainwindow/windowtarno2.h"
#include "model/enginelocks.h"
#include "platform/vst3/module.h"
#include "platform/vst3/plugprovider.h"
#include "tests/plugins/probe.h"
#include "windowloglines.h"

#include <QApplication>
#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <memory>

inline QString testBundle(const char* name)
{
    return QStringLiteral(CADENZIO_TEST_PLUGINS "/") + name + ".vst3";
}

// True while the shared object of the test bundle is loaded in this process.
inline bool isBundleLoaded(const char* name)
{
    const std::string path = VST3::Hosting::bundleModulePath(testBundle(name).toStdString());
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// An instance of the named plug-in at the end of the chain, as the program adds one while
// its engine runs: loaded and set up with no lock held, appended in a short hold.
inline PluginFx* addPluginAside(FxChain& chain, const QString& name, bool active = true)
{
    PluginFx* plugin = makeChainPlugin(chain, name, false);
    const QMutexLocker locker(&engineMutex);
    return adoptChainPlugin(chain, plugin, active);
}

inline PluginRecord* addRecord(PluginCatalogue& catalogue, const QString& name, bool active, const QString& path = {},
                               const QString& vendor = {}, const QStringList& subCategories = {},
                               const QString& userSubCategories = {})
{
    auto* record = new PluginRecord;
    record->name = name;
    record->active = active;
    record->path = path;
    record->vendor = vendor;
    record->subCategories = subCategories;
    record->userSubCategories = userSubCategories;
    catalogue.records.push_back(record);
    return record;
}

// A main window whose user folder is a temporary folder.
struct Session {
    Session()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        logLines = std::make_unique<WindowLogLines>(window.get());
        window->startEngine();
    }
    // The log lines since the last call, those the window's drain took meanwhile included.
    QStringList log() { return logLines->take(); }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    std::unique_ptr<WindowLogLines> logLines;
};

// A session whose catalogue knows the test plug-ins, with an engine of 256 samples at
// 48 kHz: every class of the test bundles; "bx_Test" and "Other Name", names the gain
// module has no class of; "Moss Equalizer Pro", a blacklisted name; "No Module", whose
// module is missing.
struct PluginSession : Session {
    PluginSession()
    {
        asioDriverState.blockSize = 256;
        asioDriverState.sampleRate = 48000.0;
        window->songInfo.blockSeconds = 256 / 48000.0;
        window->useRecycleBin = true;
        PluginCatalogue& catalogue = window->pluginCatalogue;
        for (const char* name :
             {"Test Gain", "Test Gain Aux", "Test Gain Plain", "bx_Test", "Other Name", "Moss Equalizer Pro"})
            addRecord(catalogue, name, true, testBundle("CadenzioGain"), {}, {"Fx"});
        addRecord(catalogue, "Test Tone", true, testBundle("CadenzioTone"), {}, {"Instrument", "Synth"});
        addRecord(catalogue, "Test Thrower", true, testBundle("CadenzioThrower"), {}, {"Fx"});
        addRecord(catalogue, "Test Empty State", true, testBundle("CadenzioEmptyState"), {}, {"Fx"});
        addRecord(catalogue, "No Module", true, folder.filePath("Missing.vst3"));
    }
    PluginCatalogue& catalogue() { return window->pluginCatalogue; }
    Song* song() { return &window->songInfo; }
    EngineContext* context() { return window.get(); }
};

// The probe of a test plug-in instance's component.
template <typename Plugin>
TestPlugins::ProbeRecord* probeOf(const Plugin& plugin)
{
    return VST3::queryInterface<TestPlugins::ITestProbe>(plugin.component.get())->probeRecord();
}

// One class of a test bundle, created and initialised, with its probe.
struct LoadedPlugin {
    LoadedPlugin(const char* bundle, const std::string& className)
    {
        std::string error;
        module = VST3::Hosting::Module::create(testBundle(bundle).toStdString(), error);
        for (const VST3::Hosting::ClassInfo& info : module->getFactory().classInfos()) {
            if (info.name == className)
                provider = std::make_unique<VST3::Hosting::PlugProvider>(module->getFactory(), info, true);
        }
        component = provider->getComponent();
        controller = provider->getController();
        midiMapping = VST3::queryInterface<VST3::IMidiMapping>(controller.get());
        probe = VST3::queryInterface<TestPlugins::ITestProbe>(component.get())->probeRecord();
    }

    VST3::Hosting::Module::Ptr module;
    std::unique_ptr<VST3::Hosting::PlugProvider> provider;
    VST3::IPtr<VST3::IComponent> component;
    VST3::IPtr<VST3::IEditController> controller;
    VST3::IPtr<VST3::IMidiMapping> midiMapping;
    TestPlugins::ProbeRecord* probe = nullptr;
};
