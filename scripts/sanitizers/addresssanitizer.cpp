// Linked into every program of an AddressSanitizer build (CADENZIO_SANITIZE=address,...,
// see the top CMakeLists.txt).
//
// Mesa's software GL driver (dri/swrast_dri.so), which the window's OpenGL views load
// through libGLX_mesa, keeps a few blocks of its own in its global data and is unloaded
// when the display connection closes, without freeing them. The leak check runs after
// that, finds the blocks referenced from nowhere and cannot even name the library that
// made them (it is gone), so no suppression by library can match. Kept loaded, the driver
// still references its blocks and nothing is reported. Only the GL driver modules are
// kept; every other library, the plug-ins included, is unloaded as usual.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool isGlDriver(const char* path)
{
    return path && std::strstr(path, "/dri/") && std::strstr(path, "_dri.so");
}

} // namespace

// What the link asks for, so that this file joins every program.
extern "C" const bool cadenzioKeepsTheGlDriver = true;

// Takes the place of the C library's dlclose for every library of the process (the
// program's own symbols come first); the next one is the sanitizer's, then the C library's.
extern "C" int dlclose(void* handle)
{
    using Close = int (*)(void*);
    static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* module = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &module) == 0 && module && isGlDriver(module->l_name))
        dlopen(module->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // stays loaded to the end
    return next(handle);
}
