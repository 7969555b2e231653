#include "klix_api.h"

#include <cstdio>
#include <string>

namespace model {
namespace {

template <class Fn>
bool BindOne(HMODULE m, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    if (!*out) std::printf("FAIL: export %s not found\n", name);
    return *out != nullptr;
}

}  // namespace

bool KlixApi::Load() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    module = LoadLibraryA((folder + "KLIXu.dll").c_str());
    if (!module) {
        std::printf("FAIL: KLIXu.dll not loaded (%lu)\n", GetLastError());
        return false;
    }
    bool ok = true;
#define MODEL_KLIX_BIND(name) ok = BindOne(module, "KLIX_" #name, &name) && ok;
    MODEL_KLIX_FUNCTIONS(MODEL_KLIX_BIND)
#undef MODEL_KLIX_BIND
    return ok;
}

void KlixApi::Unload() {
    if (module) FreeLibrary(module);
    *this = KlixApi();
}

}  // namespace model
