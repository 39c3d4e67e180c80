#pragma once

// Our own declarations of the VST 3 plug-in binary interface: the basic types, result
// codes and interface identifiers, FUnknown, streams, the plug-in base and the factory.
// Plug-ins are C++ objects reached through tables of virtual functions, so what matters
// for binary compatibility is the order of the virtual functions, the layout of the
// structures (natural alignment on Linux) and the 16 bytes of every identifier. These
// headers are plain C++ without Qt, so the test plug-ins build from them as well.

#include <cstdint>
#include <cstring>

namespace VST3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TChar = char16_t;
using String128 = char16_t[128];
using FIDString = const char*;
using TUID = char[16];

// Results; on Linux they follow the platform's plain numbering, not the COM one.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// True on systems whose plug-ins store identifiers in the COM byte order (Windows);
// elsewhere the four 32-bit words are stored big-endian, one after the other.
#if defined(_WIN32)
inline constexpr bool comByteOrder = true;
#else
inline constexpr bool comByteOrder = false;
#endif

// A 16-byte class or interface identifier, as written "l1-l2-l3-l4" in 32-bit words.
struct Uid {
    char bytes[16];

    // The identifier of the four words in this platform's byte order.
    static constexpr Uid fromWords(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4)
    {
        Uid uid{};
        if constexpr (comByteOrder) {
            putLittleEndian(uid.bytes, l1, 4);
            putLittleEndian(uid.bytes + 4, l2 >> 16, 2);
            putLittleEndian(uid.bytes + 6, l2 & 0xFFFF, 2);
        } else {
            putBigEndian(uid.bytes, l1);
            putBigEndian(uid.bytes + 4, l2);
        }
        putBigEndian(uid.bytes + 8, l3);
        putBigEndian(uid.bytes + 12, l4);
        return uid;
    }

    bool operator==(const Uid& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
    bool operator!=(const Uid& other) const { return !(*this == other); }
    // Compares with 16 raw bytes as plug-ins pass them.
    bool equals(const char* raw) const { return raw && std::memcmp(bytes, raw, 16) == 0; }

private:
    static constexpr void putBigEndian(char* out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
    static constexpr void putLittleEndian(char* out, uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
};

// The root of every interface: reference counting and the question for another
// interface of the same object. It has no virtual destructor, by design of the binary
// interface: objects delete themselves when their count drops to zero.
class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

    static constexpr Uid iid = Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

protected:
    ~FUnknown() = default;
};

// Seek modes of IBStream.
enum : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

// A byte stream: the carrier of component and controller state.
class IBStream : public FUnknown {
public:
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    virtual tresult seek(int64_t position, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* position) = 0;

    static constexpr Uid iid = Uid::fromWords(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

protected:
    ~IBStream() = default;
};

// The first interface of every plug-in class: initialised with the host's context.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr Uid iid = Uid::fromWords(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

protected:
    ~IPluginBase() = default;
};

inline constexpr int kFactoryVendorSize = 64;
inline constexpr int kFactoryUrlSize = 256;
inline constexpr int kFactoryEmailSize = 128;
inline constexpr int kClassCategorySize = 32;
inline constexpr int kClassNameSize = 64;
inline constexpr int kClassSubCategoriesSize = 128;
inline constexpr int kClassVendorSize = 64;
inline constexpr int kClassVersionSize = 64;

// The category of the audio processor classes and of the edit controller classes.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";

struct PFactoryInfo {
    char vendor[kFactoryVendorSize];
    char url[kFactoryUrlSize];
    char email[kFactoryEmailSize];
    int32_t flags;
};

struct PClassInfo {
    TUID cid;
    int32_t cardinality;
    char category[kClassCategorySize];
    char name[kClassNameSize];
};

struct PClassInfo2 {
    TUID cid;
    int32_t cardinality;
    char category[kClassCategorySize];
    char name[kClassNameSize];
    uint32_t classFlags;
    char subCategories[kClassSubCategoriesSize];
    char vendor[kClassVendorSize];
    char version[kClassVersionSize];
    char sdkVersion[kClassVersionSize];
};

struct PClassInfoW {
    TUID cid;
    int32_t cardinality;
    char category[kClassCategorySize];
    char16 name[kClassNameSize];
    uint32_t classFlags;
    char subCategories[kClassSubCategoriesSize];
    char16 vendor[kClassVendorSize];
    char16 version[kClassVersionSize];
    char16 sdkVersion[kClassVersionSize];
};

// The layouts plug-ins were built against (natural alignment, 64-bit).
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(sizeof(PClassInfoW) == 696);

// The entry of a module: lists its classes and creates their instances.
class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    virtual tresult createInstance(FIDString cid, FIDString iid, void** object) = 0;

    static constexpr Uid iid = Uid::fromWords(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;

    static constexpr Uid iid = Uid::fromWords(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

    static constexpr Uid iid = Uid::fromWords(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

protected:
    ~IPluginFactory3() = default;
};

// The host context handed to initialize: the host's name and its object factory.
class IHostApplication : public FUnknown {
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** object) = 0;

    static constexpr Uid iid = Uid::fromWords(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

protected:
    ~IHostApplication() = default;
};

// The exported entry points of a Linux module.
using ModuleEntryFunction = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*)();

} // namespace VST3
