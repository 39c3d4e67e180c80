#pragma once

// What the plug-in hosting tests share: a main window in a folder of its own whose log
// can be read, the test plug-in bundles, and a plug-in class made ready by the host's
// own module loading and plug-in provider.

#include "mainwindow/windowtarno2.h"
#include "platform/vst3/module.h"
#include "platform/vst3/plugprovider.h"
#include "tests/plugins/probe.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

inline QString testBundle(const char* name)
{
    return QStringLiteral(CADENZIO_TEST_PLUGINS "/") + name + ".vst3";
}

// A main window in a temporary folder that is also the current folder.
struct Session {
    Session()
    {
        QDir::setCurrent(folder.path());
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
    }
    // The log lines since the last call.
    QStringList log() { return window->messageQueue.takeAll(); }
    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
};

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
