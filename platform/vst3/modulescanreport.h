#pragma once

#include "platform/vst3/module.h"

#include <QByteArray>

#include <string>
#include <vector>

// What a scan helper program learned of one module, as it tells the program on its
// standard output: one line per fact, fields separated by tabs, every text
// percent-encoded so that no tab or line break of a module's text can split a line.
//   module <factory vendor> <milliseconds the module took to load>
//   class <class id: 32 hexadecimal digits of its bytes> <cardinality> <category> <name>
//         <vendor> <version> <SDK version> <class flags> <sub-category>...
//   refused <why the module cannot be loaded>
//   threw <what the module threw while it was loaded or read>
//   end
// A loaded module gives its "module" line and then a line per class; every report closes
// with "end", so a helper that stopped half-way gives no whole report.

namespace VST3::Hosting {

struct ModuleScanReport {
    enum class Kind { loaded, refused, threw };

    Kind kind = Kind::refused;
    std::string message; // why the module was refused, or what it threw
    std::string factoryVendor;
    double loadingMs = 0.0;
    std::vector<ClassInfo> classes;
};

// The report as the helper writes it.
QByteArray moduleScanReportText(const ModuleScanReport& report);

// Reads a report the program got from a helper; false, with the reason in problem, for
// anything but one whole report within sane limits (a bad line, a field too long, too
// many classes, no "end" at the end, text after it).
bool readModuleScanReport(const QByteArray& text, ModuleScanReport& report, std::string& problem);

} // namespace VST3::Hosting
