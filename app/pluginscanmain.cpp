// The plug-in scan helper program, "cadenzio-pluginscan <module path>": loads one VST 3
// module (a bundle folder or a shared object), reads its factory and class information,
// writes what it found to standard output (see platform/vst3/modulescanreport.h) and
// exits 0. The program's scan starts it once per module and kills it when the module
// takes too long, so a module that hangs, crashes or ends its process takes only this
// helper with it. It links nothing but the platform layer.

#include "platform/typename.h"
#include "platform/vst3/module.h"
#include "platform/vst3/modulescanreport.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <unistd.h>

using namespace VST3::Hosting;

namespace {

// The report's own channel: standard output as it was at start. Modules print what they
// like, so their standard output goes to standard error from then on.
int takeReportChannel()
{
    const int report = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return report;
}

bool writeAll(int channel, const QByteArray& text)
{
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(channel, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

ModuleScanReport readModule(const Module& module, std::chrono::steady_clock::time_point loadStart)
{
    ModuleScanReport report;
    report.kind = ModuleScanReport::Kind::loaded;
    report.factoryVendor = module.getFactory().info().vendor;
    report.classes = module.getFactory().classInfos();
    const std::chrono::duration<double, std::milli> loading = std::chrono::steady_clock::now() - loadStart;
    report.loadingMs = loading.count();
    return report;
}

ModuleScanReport threwReport(const std::string& description)
{
    ModuleScanReport report;
    report.kind = ModuleScanReport::Kind::threw;
    report.message = description;
    return report;
}

// Loads and reads the module. Whatever its factory throws is described while the module
// is still loaded (its exception's type and destructor live there): module is declared
// outside the try block, so it outlives the handlers.
ModuleScanReport scanModule(const std::string& path)
{
    Module::Ptr module;
    std::string error;
    try {
        const auto loadStart = std::chrono::steady_clock::now();
        module = Module::create(path, error);
        if (module)
            return readModule(*module, loadStart);
        ModuleScanReport report;
        report.message = error;
        return report;
    } catch (const ModuleException& exception) {
        return threwReport(exception.what());
    } catch (const std::exception& exception) {
        return threwReport("The factory threw " + readableTypeName(typeid(exception).name()) + ": "
                           + exception.what());
    } catch (...) {
        return threwReport("The factory threw an exception of a type of its own");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: cadenzio-pluginscan <module path>\n");
        return 2;
    }
    const int reportChannel = takeReportChannel();
    const bool written = writeAll(reportChannel, moduleScanReportText(scanModule(argv[1])));
    // What modules leave behind at the process's exit cannot spoil a report already given.
    std::fflush(nullptr);
    ::_exit(written ? 0 : 1);
}
