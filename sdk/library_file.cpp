#include "library_file.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr WORD kMachineX86 = 0x014c;
constexpr WORD kMachineX64 = 0x8664;
constexpr WORD kMagicPe32 = 0x10b;
constexpr WORD kMagicPe32Plus = 0x20b;
constexpr WORD kCharacteristicDll = 0x2000;
// e_lfanew beyond this is no PE file a linker makes.
constexpr DWORD kMaxHeaderOffset = 1u << 20;

bool ReadAt(HANDLE file, DWORD offset, void* out, DWORD size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, out, size, &got, nullptr) && got == size;
}

template <typename T>
T Little(const unsigned char* p) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | p[i]);
    return value;
}

}  // namespace

LibraryFileKind ReadLibraryFileKind(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LibraryFileKind::NoDll;
    LibraryFileKind kind = LibraryFileKind::NoDll;
    unsigned char dos[64] = {};
    // Signature (4), file header (20), the optional header's magic (2).
    unsigned char nt[26] = {};
    if (ReadAt(file, 0, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        const DWORD offset = Little<uint32_t>(dos + 0x3c);
        if (offset < kMaxHeaderOffset && ReadAt(file, offset, nt, sizeof nt) && std::memcmp(nt, "PE\0\0", 4) == 0) {
            const WORD machine = Little<uint16_t>(nt + 4);
            const WORD characteristics = Little<uint16_t>(nt + 4 + 18);
            const WORD magic = Little<uint16_t>(nt + 24);
            const bool is64 = machine == kMachineX64 && magic == kMagicPe32Plus;
            const bool is32 = machine == kMachineX86 && magic == kMagicPe32;
            if ((characteristics & kCharacteristicDll) && (is64 || is32)) {
                const bool built64 = sizeof(void*) == 8;
                kind = is64 == built64 ? LibraryFileKind::ThisWidth : LibraryFileKind::OtherWidth;
            }
        }
    }
    CloseHandle(file);
    return kind;
}

const char* LibraryFileKindText(LibraryFileKind kind) {
    const bool built64 = sizeof(void*) == 8;
    switch (kind) {
    case LibraryFileKind::ThisWidth: return built64 ? "64-bit" : "32-bit";
    case LibraryFileKind::OtherWidth: return built64 ? "32-bit" : "64-bit";
    case LibraryFileKind::NoDll: break;
    }
    return "no DLL";
}
