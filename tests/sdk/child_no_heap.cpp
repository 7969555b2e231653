// No memory inside KLIXu, at every allocation: KLIXu's own import of the C
// run-time's malloc (which its operator new, containers and strings use
// too) is replaced by one that refuses exactly the k-th call, for k = 1, 2,
// ... through each export. Every export answers with its status or -2,
// never lets std::bad_alloc out, and leaves nothing half made; with the heap
// back, everything works again. (One refusal at a time: the run-time's own
// emergency path for throwing std::bad_alloc needs a little heap itself.)
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>
#include "child_support.h"

namespace {

using MallocFn = void*(__cdecl*)(size_t);
MallocFn g_realMalloc = nullptr;
std::atomic<long> g_untilRefusal{-1};  // allocations granted before the refused one; -1: none refused
std::atomic<long> g_refused{0};

void* __cdecl RationedMalloc(size_t size) {
    long left = g_untilRefusal.load();
    while (left >= 0) {
        const long next = left == 0 ? -1 : left - 1;
        if (g_untilRefusal.compare_exchange_weak(left, next)) {
            if (left == 0) {
                ++g_refused;
                return nullptr;
            }
            break;
        }
    }
    return g_realMalloc(size);
}

// Points `module`'s import of `function` from `dll` at `replacement`; the
// previous address goes to `original`.
bool PatchImport(HMODULE module, const char* dll, const char* function, void* replacement, void** original) {
    auto base = reinterpret_cast<unsigned char*>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return false;
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            *original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

struct Operation {
    const char* name;
    std::function<int()> run;  // 0 or its own expected status when it worked
};

KLIX_HANDLE g_device = nullptr;
char g_serial[142] = {};  // of the third scanner
int g_context = 0;
void WINAPI OnQuality(KLIX_HANDLE, void*, const int*, int) {}

}  // namespace

// Each operation runs with its 1st, 2nd, 3rd, ... allocation refused until
// it gets through untouched; every answer is its own or -2.
SCENARIO(no_heap_sweep) {
    void* original = nullptr;
    CHECK(PatchImport(GetModuleHandleA("KLIXu.dll"), "msvcrt.dll", "malloc",
                      reinterpret_cast<void*>(&RationedMalloc), &original));
    if (!original) return;
    g_realMalloc = reinterpret_cast<MallocFn>(original);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(3), 0);
    int listed = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&listed), 0);
    CHECK_EQ(KLIX_GetDeviceSerial(2, g_serial), 0);

    const Operation operations[] = {
        {"KLIX_GetDeviceCount", [] { int n = -1; return KLIX_GetDeviceCount(&n); }},
        {"KLIX_GetDeviceSerial", [] { char s[142]; return KLIX_GetDeviceSerial(1, s); }},
        {"KLIX_OpenDevice", [] {
             KLIX_HANDLE h = nullptr;
             const int status = KLIX_OpenDevice(2, &h);
             if (status == 0) CHECK_EQ(KLIX_CloseDevice(h), 0);
             else CHECK(h == nullptr);
             return status;
         }},
        {"KLIX_OpenDeviceSerial", [] {
             KLIX_HANDLE h = nullptr;
             const int status = KLIX_OpenDeviceSerial(g_serial, &h);
             if (status == 0) CHECK_EQ(KLIX_CloseDevice(h), 0);
             return status;
         }},
        {"KLIX_RegisterCallbacks", [] {
             return KLIX_RegisterCallbacks(g_device, 6, reinterpret_cast<void*>(&OnQuality), &g_context);
         }},
        {"KLIX_ReleaseCallbacks", [] { return KLIX_ReleaseCallbacks(g_device, 6); }},
        {"KLIX_RegisterCallbacks(0)", [] {
             return KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnQuality), &g_context);
         }},
        {"KLIX_BeginCaptureImage", [] {
             const int status = KLIX_BeginCaptureImage(g_device, 1, 500, 5);
             if (status == 0) CHECK_EQ(KLIX_CancelCaptureImage(g_device), 0);
             return status;
         }},
        {"KLIX_GetDeviceDescription", [] { char d[648]; return KLIX_GetDeviceDescription(0, d); }},
        {"KLIX_GetSDKVersion", [] { char v[256]; return KLIX_GetSDKVersion(v); }},
        {"KLIX_CloseAllDevice", [] { return KLIX_CloseAllDevice(); }},
    };
    int noMemory = 0;
    for (const Operation& op : operations) {
        if (!g_device) {
            g_untilRefusal = -1;
            CHECK_EQ(KLIX_OpenDevice(0, &g_device), 0);
        }
        int answers = 0, clean = 0;
        for (long k = 0; k < 400 && clean < 2; ++k) {
            g_refused = 0;
            g_untilRefusal = k;
            const int status = op.run();
            g_untilRefusal = -1;
            ++answers;
            if (status == KLIX_ERR_NO_MEMORY) ++noMemory;
            else if (status != 0) std::printf("%s with %ld allocations: %d\n", op.name, k, status);
            CHECK(status == 0 || status == KLIX_ERR_NO_MEMORY);
            if (g_refused.load() == 0) ++clean;
        }
        std::printf("%s: %d runs\n", op.name, answers);
        if (std::strcmp(op.name, "KLIX_CloseAllDevice") == 0) g_device = nullptr;
    }
    std::printf("no memory answers: %d\n", noMemory);
    CHECK(noMemory > 0);
    // The heap is back: a whole round works.
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 3);
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}
