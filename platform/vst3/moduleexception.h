#pragma once

#include <stdexcept>

namespace VST3::Hosting {

// What Module::create throws when the module's own code threw while it was entered. The
// module is unloaded by then, and with it the type information and the destructor of
// what it threw: this exception, whose type lives in the host, carries the description
// (entry point, type and text) taken while the module was still loaded.
class ModuleException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace VST3::Hosting
