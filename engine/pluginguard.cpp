#include "engine/pluginguard.h"

#include "app/messagelog.h"

#include <QtGlobal>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The readable name of a type as the compiler writes it ("std::runtime_error").
QByteArray readableTypeName(const char* name)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                               &std::free);
    return status == 0 && readable ? QByteArray(readable.get()) : QByteArray(name);
}

} // namespace

void reportPluginFault(int line, const char* fileName, const char* function, const char* kind, const char* text)
{
    logMessage(QString::asprintf("Catched exception at %d %s", line, fileName), true);
    if (kind)
        qWarning("%s exception in %s: %s", readableTypeName(kind).constData(), function, text);
    else
        qWarning("Unknown exception from %s", function);
}

void reportPluginException(int line, const char* fileName, const char* function, const std::exception* exception)
{
    reportPluginFault(line, fileName, function, exception ? typeid(*exception).name() : nullptr,
                      exception ? exception->what() : "");
}
