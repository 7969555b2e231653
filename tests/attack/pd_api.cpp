/*
 * Fills a PdApi with the exports of KLIX_PD.dll, looked up by name. Load and Imported both go
 * through BindAll, which leaves a null pointer for an export it can't find. Load passes that on as
 * false, while Imported shows it only through the FAIL line.
 */
#include "pd_api.h"

#include <cstdio>
#include <string>

namespace attack {
namespace {

template <class Fn>
bool BindOne(HMODULE m, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    if (!*out) std::printf("FAIL: export %s not found\n", name);
    return *out != nullptr;
}

bool BindAll(PdApi& api) {
    bool ok = true;
// BindOne stands before && ok, so one missing export doesn't keep the later ones from being bound
// and reported.
#define ATTACK_PD_BIND(name) ok = BindOne(api.module, "NTGTEN_" #name, &api.name) && ok;
    ATTACK_PD_FUNCTIONS(ATTACK_PD_BIND)
#undef ATTACK_PD_BIND
    ok = BindOne(api.module, "@NTGTEN_FINGER_takePicture_Old$qqspuci", &api.FINGER_takePicture_Old) && ok;
    ok = BindOne(api.module, "@NTGTEN_PALM_takePicture_Old$qqspuci", &api.PALM_takePicture_Old) && ok;
    return ok;
}

}  // namespace

bool PdApi::Load() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    module = LoadLibraryA((folder + "KLIX_PD.dll").c_str());
    if (!module) {
        std::printf("FAIL: KLIX_PD.dll not loaded (%lu)\n", GetLastError());
        return false;
    }
    return BindAll(*this);
}

void PdApi::Unload() {
    if (module) FreeLibrary(module);
    *this = PdApi();
}

PdApi Imported(HMODULE module) {
    PdApi api;
    api.module = module;
    BindAll(api);
    return api;
}

}  // namespace attack
