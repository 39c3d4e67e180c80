// Scans one plug-in folder as the program does at its first start, with the catalogue's
// configuration folder given: helper_pluginscan <configuration folder> <plug-in folder>.
// Reads the module blacklist first (and takes over a journal left behind), as the program
// does at start, then prints the names of the classes found, one a line, and exits 0.
// Started by the scan recovery test, which expects some modules to end it early; it dies
// with that test.

#include "engine/plugincatalogue.h"
#include "engine/pluginrecord.h"
#include "engine/pluginscanrecovery.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

// Some modules the recovery test hands over crash this helper on purpose: it dies of the
// signal as the program would, without a sanitizer reporting the fault that is the point.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0";
}
extern "C" const char* __tsan_default_options()
{
    return "handle_segv=0";
}

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    PluginCatalogue catalogue;
    catalogue.configurationFolder = QString::fromLocal8Bit(argv[1]);
    catalogue.pluginFolders = {QString::fromLocal8Bit(argv[2])};
    recoverInterruptedPluginScan(catalogue, nullptr);
    catalogue.scan(false, false, nullptr);
    for (const PluginRecord* record : catalogue.records)
        std::printf("%s\n", qPrintable(record->name));
    return 0;
}
