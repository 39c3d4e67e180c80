#include "engine/pluginguard.h"

#include "app/messagelog.h"

#include <QtGlobal>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The readable name of the exception's type ("std::runtime_error").
QByteArray exceptionKind(const std::exception& exception)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? QByteArray(name.get()) : QByteArray(typeid(exception).name());
}

} // namespace

void reportPluginException(int line, const char* fileName, const char* function, const std::exception* exception)
{
    logMessage(QString::asprintf("Catched exception at %d %s", line, fileName), true);
    if (exception)
        qWarning("%s exception in %s: %s", exceptionKind(*exception).constData(), function, exception->what());
    else
        qWarning("Unknown exception from %s", function);
}
