// Scans one plug-in folder as the program does at its first start (loose shared objects
// included), with the catalogue's configuration folder given: helper_pluginscan
// <configuration folder> <plug-in folder> [time limit of one module in ms]. Reads the
// module blacklist first (and takes over a journal left behind), as the program does at
// start, then prints the names of the classes found, one a line, and exits 0. Its log
// goes to standard error. Started by the scan recovery test, which kills it while it
// scans; it dies with that test, and its scan helpers die with it.

#include "engine/plugincatalogue.h"
#include "engine/pluginrecord.h"
#include "engine/pluginscanrecovery.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

int main(int argc, char** argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    PluginCatalogue catalogue;
    catalogue.configurationFolder = QString::fromLocal8Bit(argv[1]);
    catalogue.pluginFolders = {QString::fromLocal8Bit(argv[2])};
    if (argc > 3)
        catalogue.moduleScanTimeLimitMs = std::atoi(argv[3]);
    recoverInterruptedPluginScan(catalogue, nullptr);
    catalogue.scan(false, true, nullptr);
    for (const PluginRecord* record : catalogue.records)
        std::printf("%s\n", qPrintable(record->name));
    return 0;
}
