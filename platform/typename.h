#pragma once

#include <string>

// The readable name of a type as the compiler writes it ("std::runtime_error") from the
// mangled name typeid gives; the mangled name itself when it cannot be read.
std::string readableTypeName(const char* mangledName);
