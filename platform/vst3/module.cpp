#include "platform/vst3/module.h"

#include "platform/typename.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include <map>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace VST3::Hosting {

#if defined(__x86_64__)
const char* const bundleArchitectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
const char* const bundleArchitectureFolder = "aarch64-linux";
#elif defined(__i386__)
const char* const bundleArchitectureFolder = "i386-linux";
#else
#error "No VST 3 bundle folder is known for this architecture"
#endif

namespace {

// Modules alive in the process, by the path they were created from.
std::mutex loadedModulesLock;
std::map<std::string, std::weak_ptr<Module>> loadedModules;

template <size_t Size>
std::string textOf(const char (&text)[Size])
{
    return std::string(text, strnlen(text, Size));
}

template <size_t Size>
std::string textOf(const char16 (&text)[Size])
{
    size_t length = 0;
    while (length < Size && text[length])
        ++length;
    return QString::fromUtf16(text, static_cast<qsizetype>(length)).toStdString();
}

// The pieces between "|" separators; none for an empty text.
std::vector<std::string> splitAtBar(const std::string& text)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The fields every kind of class information has.
template <typename Info>
ClassInfo basicInfo(const Info& info)
{
    ClassInfo result;
    std::memcpy(result.ID.bytes, info.cid, 16);
    result.cardinality = info.cardinality;
    result.category = textOf(info.category);
    result.name = textOf(info.name);
    return result;
}

// The fields of the second and the Unicode class information, the same but for the text type.
template <typename Info>
ClassInfo richInfo(const Info& info)
{
    ClassInfo result = basicInfo(info);
    result.classFlags = info.classFlags;
    result.subCategories = splitAtBar(textOf(info.subCategories));
    result.vendor = textOf(info.vendor);
    result.version = textOf(info.version);
    result.sdkVersion = textOf(info.sdkVersion);
    return result;
}

ClassInfo fromInfo(const PClassInfo& info)
{
    return basicInfo(info);
}

ClassInfo fromInfo(const PClassInfo2& info)
{
    return richInfo(info);
}

ClassInfo fromInfo(const PClassInfoW& info)
{
    return richInfo(info);
}

template <typename Info, typename Factory, typename Read>
bool readClassInfos(Factory* factory, Read read, std::vector<ClassInfo>& out)
{
    if (!factory)
        return false;
    const int32_t count = factory->countClasses();
    for (int32_t index = 0; index < count; ++index) {
        Info info{};
        if ((factory->*read)(index, &info) == kResultOk)
            out.push_back(fromInfo(info));
    }
    return true;
}

bool isRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Runs call, an entry point of the loaded module, and returns its result. What it throws
// is caught while the module is still loaded (the exception's type information, its
// text and its destructor live in the module) and described in thrown; the result is then
// the type's empty value.
template <typename Call>
auto callEntryPoint(const char* entryPoint, std::string& thrown, Call call) -> decltype(call())
{
    try {
        return call();
    } catch (const std::exception& exception) {
        thrown = std::string(entryPoint) + " threw " + readableTypeName(typeid(exception).name()) + ": "
                 + exception.what();
    } catch (...) {
        thrown = std::string(entryPoint) + " threw an exception of a type of its own";
    }
    return {};
}

} // namespace

std::string bundleModulePath(const std::string& bundlePath)
{
    const QFileInfo bundle(QString::fromStdString(bundlePath));
    return QDir(bundle.filePath())
        .filePath(QStringLiteral("Contents/") + QLatin1String(bundleArchitectureFolder) + QLatin1Char('/')
                  + bundle.completeBaseName() + QStringLiteral(".so"))
        .toStdString();
}

PluginFactory::PluginFactory(IPtr<IPluginFactory> pluginFactory)
    : factory(std::move(pluginFactory))
{
}

FactoryInfo PluginFactory::info() const
{
    FactoryInfo result;
    PFactoryInfo info{};
    if (factory && factory->getFactoryInfo(&info) == kResultOk) {
        result.vendor = textOf(info.vendor);
        result.url = textOf(info.url);
        result.email = textOf(info.email);
        result.flags = info.flags;
    }
    return result;
}

std::vector<ClassInfo> PluginFactory::classInfos() const
{
    std::vector<ClassInfo> infos;
    const IPtr<IPluginFactory3> factory3 = queryInterface<IPluginFactory3>(factory.get());
    if (readClassInfos<PClassInfoW>(factory3.get(), &IPluginFactory3::getClassInfoUnicode, infos))
        return infos;
    const IPtr<IPluginFactory2> factory2 = queryInterface<IPluginFactory2>(factory.get());
    if (readClassInfos<PClassInfo2>(factory2.get(), &IPluginFactory2::getClassInfo2, infos))
        return infos;
    readClassInfos<PClassInfo>(factory.get(), &IPluginFactory::getClassInfo, infos);
    return infos;
}

void PluginFactory::setHostContext(FUnknown* context) const
{
    if (const IPtr<IPluginFactory3> factory3 = queryInterface<IPluginFactory3>(factory.get()))
        factory3->setHostContext(context);
}

IPluginFactory* PluginFactory::get() const
{
    return factory.get();
}

Module::Ptr Module::create(const std::string& path, std::string& errorDescription)
{
    const std::lock_guard<std::mutex> lock(loadedModulesLock);
    if (Ptr loaded = loadedModules[path].lock())
        return loaded;
    Ptr module(new Module);
    const QFileInfo file(QString::fromStdString(path));
    const std::string modulePath = file.isDir() ? bundleModulePath(path) : path;
    if (!module->load(modulePath, errorDescription))
        return {};
    module->path = path;
    module->name = file.fileName().toStdString();
    loadedModules[path] = module;
    return module;
}

bool Module::load(const std::string& modulePath, std::string& errorDescription)
{
    // dlopen would wait for ever on a FIFO and read a device as if it were a library.
    if (!isRegularFile(modulePath)) {
        errorDescription = modulePath + " is not a regular file (a FIFO, a device or a socket); it is not opened";
        return false;
    }
    library = dlopen(modulePath.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        errorDescription = reason ? reason : "dlopen failed";
        return false;
    }
    std::string thrown;
    const bool entered = enter(errorDescription, thrown);
    // Closed only here, where nothing of an exception the module threw is left. Its
    // destructor would run its exit and wait for the module lock that create() holds.
    if (!entered)
        dlclose(std::exchange(library, nullptr));
    // The caller's guard gets an exception of the host's own type.
    if (!thrown.empty())
        throw ModuleException(thrown);
    return entered;
}

bool Module::enter(std::string& errorDescription, std::string& thrown)
{
    const auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(library, "ModuleEntry"));
    if (!entry || !callEntryPoint("ModuleEntry", thrown, [&] { return entry(library); })) {
        errorDescription = entry ? "ModuleEntry failed" : "The module does not export ModuleEntry";
        return false;
    }
    const auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(library, "GetPluginFactory"));
    IPluginFactory* pluginFactory =
        getFactory ? callEntryPoint("GetPluginFactory", thrown, [&] { return getFactory(); }) : nullptr;
    if (!pluginFactory) {
        errorDescription =
            getFactory ? "GetPluginFactory returned no factory" : "The module does not export GetPluginFactory";
        std::string laterThrown; // the first fault is the one reported
        if (const auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(library, "ModuleExit")))
            callEntryPoint("ModuleExit", thrown.empty() ? thrown : laterThrown, [&] { return exit(); });
        return false;
    }
    factory = PluginFactory(IPtr<IPluginFactory>::adopt(pluginFactory));
    return true;
}

Module::~Module()
{
    if (!library)
        return;
    factory = PluginFactory();
    if (const auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(library, "ModuleExit")))
        exit();
    dlclose(library);
    const std::lock_guard<std::mutex> lock(loadedModulesLock);
    const auto entry = loadedModules.find(path);
    if (entry != loadedModules.end() && entry->second.expired())
        loadedModules.erase(entry);
}

const std::string& Module::getName() const
{
    return name;
}

const std::string& Module::getPath() const
{
    return path;
}

const PluginFactory& Module::getFactory() const
{
    return factory;
}

} // namespace VST3::Hosting
