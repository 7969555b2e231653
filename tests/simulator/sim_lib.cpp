/*
 * Turns a settings text into a loaded library that tests can call. SetupFor puts the text under
 * the [Simulator] heading, dir_ provides the folder, and the constructor loads the DLL from there
 * and fills the function pointers. A constructor cannot return a status, so a problem becomes a
 * test failure and leaves Loaded() false. Journal and Open call through the pointers and therefore
 * need Loaded() to be true.
 */
#include "sim_lib.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

klixtest::ScenarioSetup SetupFor(const std::string& ini) {
    klixtest::ScenarioSetup s;
    s.files = {};
    s.log = false;
    s.simIni = "[Simulator]\r\n" + ini;
    return s;
}

}  // namespace

SimLib::SimLib(const std::string& ini) : dir_(SetupFor(ini)) {
    module_ = LoadLibraryA((dir_.Path() + "IBScanUltimate.dll").c_str());
    if (!module_) {
        ADD_FAILURE() << "IBScanUltimate.dll did not load from " << dir_.Path();
        return;
    }
    // Assumed true until an export is missing. Binding goes on after a miss, so one run reports
    // each missing name.
    bound_ = true;
#define SIM_BIND_IBSU(name)                                                                  \
    name = reinterpret_cast<PFN_##name>(reinterpret_cast<void*>(GetProcAddress(module_, #name))); \
    if (!name) { ADD_FAILURE() << "missing export " #name; bound_ = false; }
    SIM_IBSU_NAMES(SIM_BIND_IBSU)
#undef SIM_BIND_IBSU
#define SIM_BIND_IBSIM(name)                                                                  \
    name = reinterpret_cast<decltype(name)>(reinterpret_cast<void*>(GetProcAddress(module_, "IBSIM_" #name))); \
    if (!name) { ADD_FAILURE() << "missing export IBSIM_" #name; bound_ = false; }
    SIM_IBSIM_NAMES(SIM_BIND_IBSIM)
#undef SIM_BIND_IBSIM
}

SimLib::~SimLib() {
    if (!module_) return;
    // Must run before FreeLibrary, since the pointer leads into the module's code. It is null if
    // that export was not found.
    if (IBSU_UnloadLibrary) IBSU_UnloadLibrary();
    FreeLibrary(module_);
}

std::string SimLib::Journal() const {
    // The first call asks for the length alone; the second copies the text, with one byte more for
    // the terminator.
    const int n = GetJournal(nullptr, 0);
    std::vector<char> buf(n + 1);
    GetJournal(buf.data(), n + 1);
    return std::string(buf.data(), n);
}

std::string SimLib::JournalFile() const { return dir_.ReadJournal(); }

int SimLib::Open(int index) {
    int handle = -1;
    EXPECT_EQ(IBSU_OpenDevice(index, &handle), 0);
    return handle;
}

