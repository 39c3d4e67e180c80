// Linked into every program of a ThreadSanitizer build (CADENZIO_SANITIZE=thread, see the
// top CMakeLists.txt). Qt, GLib, libxcb and JACK are built without ThreadSanitizer: the
// tool sees neither their own loads and stores nor their futex-based locks, only the C
// library calls they make (malloc, free, memcpy, pthread_*). Two consequences are handled
// here, so that what remains is about our own code. This file is built without
// ThreadSanitizer itself: its filter runs inside the tool's reporting, where an
// instrumented access would start a report of its own.

#include <sanitizer/common_interface_defs.h>
#include <sanitizer/tsan_interface.h>

#include <cstddef>
#include <cstring>

#include <unistd.h>

// 1. Qt's recursive mutex. Qt's inline QMutex code tells the tool about each lock and
// unlock, but QRecursiveMutex locks inside Qt's library and waits on a futex there. Without
// these notes every access guarded by engineMutex, loopBufferMutex or scriptEngineMutex
// would be reported as a race between the audio, MIDI and GUI threads. The linker sends our
// calls of QRecursiveMutex::tryLock(int) and QRecursiveMutex::unlock() here (-Wl,--wrap);
// the notes are the ones Qt's own ThreadSanitizer build gives for the same calls.
extern "C" {

bool __real__ZN15QRecursiveMutex7tryLockEi(void* mutex, int timeout);
void __real__ZN15QRecursiveMutex6unlockEv(void* mutex);

bool __wrap__ZN15QRecursiveMutex7tryLockEi(void* mutex, int timeout)
{
    const unsigned flags = __tsan_mutex_write_reentrant | __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(mutex, flags);
    const bool taken = __real__ZN15QRecursiveMutex7tryLockEi(mutex, timeout);
    __tsan_mutex_post_lock(mutex, taken ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    return taken;
}

void __wrap__ZN15QRecursiveMutex6unlockEv(void* mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __real__ZN15QRecursiveMutex6unlockEv(mutex);
    __tsan_mutex_post_unlock(mutex, 0);
}

// The tool's report inspection interface (the one debuggers use).
void* __tsan_get_current_report();
int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount, int* mopCount,
                           int* locCount, int* mutexCount, int* threadCount, int* uniqueTidCount, void** sleepTrace,
                           std::size_t traceSize);
int __tsan_get_report_mop(void* report, std::size_t index, int* tid, void** address, int* size, int* write, int* atomic,
                          void** trace, std::size_t traceSize);
int __tsan_get_report_loc(void* report, std::size_t index, const char** type, void** address, std::size_t* start,
                          std::size_t* size, int* tid, int* fd, int* suppressable, void** trace, std::size_t traceSize);
int __tsan_get_report_thread(void* report, std::size_t index, int* tid, unsigned long long* osId, int* running,
                             const char** name, int* parentTid, void** trace, std::size_t traceSize);

} // extern "C"

// 2. Races the libraries' own handovers produce. Qt hands data between threads (posted
// events, QThread, the D-Bus, network and X11 reader threads, Qt Test's watchdog) under
// locks the tool cannot see, so its C library calls look like races against each other, and
// our first look at something Qt made on another thread (an event our QApplication::notify
// receives) looks like a race against its allocation. A suppression entry cannot tell these
// apart from races of ours: it matches a name in any frame of the report, allocation and
// thread-creation stacks included, so it would also hide our races on a QString's
// characters or in a thread a QThread started. This filter looks at who made each access:
// the first frame outside the tool and the C and C++ runtimes (an access reached from our
// code through std::string or memcpy is ours). It drops a race when every access was made
// inside a library, or when the only other access is a library allocating that very block:
// a pointer to a block a library has just allocated reaches another thread only through that
// library's handover, or through a variable of ours, which would be reported in its own
// right. Two more handovers count the same: an allocation by Qt's template code compiled
// into ours (a queued lambda's functor), and any access on a thread Qt runs for itself (the
// D-Bus thread). An access whose stack the tool could no longer restore counts for neither
// side (scripts/test-sanitizers keeps a long history, so this is rare).
namespace {

const char* const runtimeLibraries[] = {"libtsan.so", "libc.so", "libstdc++.so", "libm.so", "libgcc_s.so"};

bool isRuntime(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    for (const char* runtime : runtimeLibraries) {
        if (std::strncmp(name, runtime, std::strlen(runtime)) == 0)
            return true;
    }
    return false;
}

// The running program's own file, wherever it lies: a test copies a helper program of ours
// elsewhere and starts it there, and the program may run from where it was installed. Read
// once as the program loads, before any thread can race.
char ownProgram[4096];

__attribute__((constructor)) void readOwnProgram()
{
    const ssize_t length = readlink("/proc/self/exe", ownProgram, sizeof ownProgram - 1);
    ownProgram[length > 0 ? length : 0] = '\0';
}

bool startsWith(const char* text, const char* start)
{
    return std::strncmp(text, start, std::strlen(start)) == 0;
}

// A source file of ours that modules are built from: the test plug-ins and the VST 3
// declarations they include. An object may come from the shared compiler cache, compiled in
// another checkout: its debug information names the file relative to that checkout's build
// folder ("<build>/../tests/plugins/tone.cpp"), so the folders are looked for after a "../"
// as well as in our source folder.
bool isOurModuleSource(const char* file)
{
    if (startsWith(file, CADENZIO_SOURCE_DIR "/"))
        return true;
    const char* up = std::strstr(file, "../");
    if (!up)
        return false;
    const char* inTree = up + 3;
    return startsWith(inTree, "tests/plugins/") || startsWith(inTree, "platform/");
}

// A module outside the system's folders whose code at pc was compiled from our sources: a
// copy of a module of ours, or a link to one, wherever it lies (a test's plug-in folder holds
// a test plug-in's shared object as a loose file and links to its bundles). The sanitizer
// builds keep the debug information that tells.
bool isCopyOfOurs(const char* path, void* pc)
{
    if (startsWith(path, "/usr/") || startsWith(path, "/lib"))
        return false;
    char file[4096];
    __sanitizer_symbolize_pc(pc, "%s", file, sizeof file);
    return isOurModuleSource(file);
}

// Our code at pc, in the module at path: this program, whatever its folder, any program or
// module built with it (the tests, their helper programs, the test plug-ins), or a copy of
// one of them elsewhere.
bool isOurs(const char* path, void* pc)
{
    return startsWith(path, CADENZIO_BUILD_DIR "/") || (ownProgram[0] != '\0' && std::strcmp(path, ownProgram) == 0)
           || isCopyOfOurs(path, pc);
}

// A test that counts allocations replaces operator new and delete with its own, which only
// forward to malloc and free (through its counterAllocate and counterFree helpers): those
// frames belong to whoever called them.
bool isAllocatorReplacement(void* pc)
{
    static const char* const replacements[] = {"operator new", "operator delete", "counterAllocate(",
                                               "counterAllocateAligned(", "counterFree("};
    char name[64];
    __sanitizer_symbolize_pc(pc, "%f", name, sizeof name);
    for (const char* replacement : replacements) {
        if (std::strncmp(name, replacement, std::strlen(replacement)) == 0)
            return true;
    }
    return false;
}

// The first frame that is neither the tool's nor the C and C++ runtimes' nor a test's
// allocator replacement, its module's path in path; null when there is none, or when the
// tool cannot say whose a frame is. Asks the tool, not the dynamic loader: this runs while
// the tool holds its report locks, and a thread that waits for them may hold the loader's.
void* ownerFrame(void* const* trace, int frames, char* path, std::size_t pathSize)
{
    for (int i = 0; i < frames && trace[i]; ++i) {
        // A return address may sit just past its call's function: look one byte back.
        void* pc = static_cast<char*>(trace[i]) - (i > 0 ? 1 : 0);
        void* offset = nullptr;
        if (!__sanitizer_get_module_and_offset_for_pc(pc, path, pathSize, &offset))
            return nullptr;
        if (isRuntime(path) || (isOurs(path, pc) && isAllocatorReplacement(pc)))
            continue;
        return pc;
    }
    return nullptr;
}

// Qt's template code compiled into our program allocated the block: the functor of a
// queued call (QMetaObject::invokeMethod with a lambda) is made on the calling thread and
// run on the receiver's, handed over in Qt's event queue.
bool isQtTemplateAllocation(void* const* trace, int frames)
{
    char path[4096];
    void* pc = ownerFrame(trace, frames, path, sizeof path);
    if (!pc || !isOurs(path, pc))
        return false;
    char file[4096];
    __sanitizer_symbolize_pc(pc, "%s", file, sizeof file);
    return std::strstr(file, "/qt6/") != nullptr;
}

// Threads Qt starts for itself and runs none of our code on: whatever they touch of ours
// reached them through Qt (the D-Bus thread frees blocks Qt's reference counts let go).
bool isQtOwnThread(void* report, int threads, int tid)
{
    for (int i = 0; i < threads; ++i) {
        int reportedTid = 0, running = 0, parentTid = 0;
        unsigned long long osId = 0;
        const char* name = nullptr;
        void* trace[1] = {};
        if (__tsan_get_report_thread(report, std::size_t(i), &reportedTid, &osId, &running, &name, &parentTid, trace, 1)
            && reportedTid == tid)
            return name && std::strcmp(name, "QDBusConnection") == 0;
    }
    return false;
}

enum class Origin { ours, library, unknown };

Origin originOf(void* const* trace, int frames)
{
    char path[4096];
    void* pc = ownerFrame(trace, frames, path, sizeof path);
    if (!pc)
        return Origin::unknown;
    return isOurs(path, pc) ? Origin::ours : Origin::library;
}

constexpr int depth = 64;

struct Trace {
    void* frames[depth] = {};

    bool operator==(const Trace& other) const { return std::memcmp(frames, other.frames, sizeof frames) == 0; }
};

// The stack that allocated the heap block the race is on, if the report names one.
bool allocationTrace(void* report, int locations, Trace& trace)
{
    for (int i = 0; i < locations; ++i) {
        const char* type = nullptr;
        void* address = nullptr;
        std::size_t start = 0, size = 0;
        int tid = 0, fd = 0, suppressable = 0;
        if (__tsan_get_report_loc(report, std::size_t(i), &type, &address, &start, &size, &tid, &fd, &suppressable,
                                  trace.frames, depth)
            && type && std::strcmp(type, "heap") == 0)
            return true;
    }
    return false;
}

bool isLibraryHandover(void* report)
{
    const char* description = nullptr;
    int count = 0, stacks = 0, accesses = 0, locations = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleepTrace[1] = {};
    if (!__tsan_get_report_data(report, &description, &count, &stacks, &accesses, &locations, &mutexes, &threads, &tids,
                                sleepTrace, 1)
        || !description || std::strcmp(description, "data-race") != 0)
        return false;
    Trace allocation;
    const bool onHeap = allocationTrace(report, locations, allocation);
    int ours = 0, library = 0, handovers = 0;
    for (int i = 0; i < accesses; ++i) {
        Trace trace;
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* address = nullptr;
        if (!__tsan_get_report_mop(report, std::size_t(i), &tid, &address, &size, &write, &atomic, trace.frames, depth))
            return false;
        if (isQtOwnThread(report, threads, tid)) {
            ++library;
            ++handovers;
            continue;
        }
        switch (originOf(trace.frames, depth)) {
        case Origin::ours:
            if (onHeap && trace == allocation && isQtTemplateAllocation(trace.frames, depth)) {
                ++library;
                ++handovers;
            } else {
                ++ours;
            }
            break;
        case Origin::library:
            ++library;
            handovers += onHeap && trace == allocation;
            break;
        case Origin::unknown:
            break;
        }
    }
    return ours == 0 ? library > 0 : handovers > 0 && ours + handovers == accesses;
}

} // namespace

// The tool asks this before printing each report (a weak hook of its runtime); true drops it.
namespace __tsan {
struct ReportDesc;
bool OnReport(const ReportDesc* description, bool suppressed);
} // namespace __tsan

bool __tsan::OnReport(const ReportDesc*, bool suppressed)
{
    if (suppressed)
        return true;
    void* report = __tsan_get_current_report();
    return report && isLibraryHandover(report);
}
