/*
 * Demangles a type name through the C++ ABI, whose malloc'ed result must be released with free.
 */
#include "platform/typename.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string readableTypeName(const char* mangledName)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangledName);
}
