#pragma once

// Loading VST 3 modules on Linux and reading their factories. A module is a bundle
// folder "Name.vst3" holding Contents/<architecture>-linux/Name.so, or a shared object
// given directly. After loading, the module's ModuleEntry runs; before unloading, its
// ModuleExit; its classes come from the factory that GetPluginFactory returns.

#include "platform/vst3/interfaceptr.h"
#include "platform/vst3/moduleexception.h"
#include "platform/vst3/vst3base.h"

#include <memory>
#include <string>
#include <vector>

namespace VST3::Hosting {

// The folder inside a bundle's "Contents" that holds this machine's shared object.
extern const char* const bundleArchitectureFolder;

// The shared object inside a bundle folder: Name.vst3/Contents/<architecture>/Name.so.
std::string bundleModulePath(const std::string& bundlePath);

struct FactoryInfo {
    std::string vendor;
    std::string url;
    std::string email;
    int32_t flags = 0;
};

// What a factory says of one of its classes, texts in UTF-8.
struct ClassInfo {
    Uid ID{};
    int32_t cardinality = 0;
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::vector<std::string> subCategories; // the factory's text split at "|"
    uint32_t classFlags = 0;
};

// A module's plug-in factory, with the richest class information it offers.
class PluginFactory {
public:
    PluginFactory() = default;
    explicit PluginFactory(IPtr<IPluginFactory> factory);

    FactoryInfo info() const;
    std::vector<ClassInfo> classInfos() const;
    // A new instance of the class, asked for the interface; empty when the class refuses.
    template <typename Interface>
    IPtr<Interface> createInstance(const Uid& classId) const
    {
        void* object = nullptr;
        if (factory && factory->createInstance(classId.bytes, Interface::iid.bytes, &object) == kResultOk && object)
            return IPtr<Interface>::adopt(static_cast<Interface*>(object));
        return {};
    }
    // Hands the host context to factories that take one.
    void setHostContext(FUnknown* context) const;
    IPluginFactory* get() const;

private:
    IPtr<IPluginFactory> factory;
};

// A loaded module. Creating a module whose path is already loaded in the process gives
// the same shared module, so every instance of one module holds the one library, which
// unloads with the last holder.
class Module {
public:
    using Ptr = std::shared_ptr<Module>;

    // Loads the module at path (a bundle folder or a shared object); an empty pointer and
    // the reason in errorDescription when it cannot (a shared object that is no regular
    // file is never opened). When the module's ModuleEntry or GetPluginFactory throws,
    // whatever the type, a ModuleException describing it passes on to the caller, with
    // nothing of the module kept. GUI thread, or a scan helper program.
    static Ptr create(const std::string& path, std::string& errorDescription);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The last component of the path the module was created from.
    const std::string& getName() const;
    const std::string& getPath() const;
    const PluginFactory& getFactory() const;

private:
    Module() = default;
    // Opens the library and enters it, and closes it again when that fails; when the
    // module throws, a ModuleException passes on.
    bool load(const std::string& modulePath, std::string& errorDescription);
    // Runs the open library's ModuleEntry and takes its factory; false when that fails,
    // with what an entry point threw described in thrown.
    bool enter(std::string& errorDescription, std::string& thrown);

    void* library = nullptr;
    std::string name;
    std::string path;
    PluginFactory factory;
};

} // namespace VST3::Hosting
