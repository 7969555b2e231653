/*
 * Resolves names in a loaded module into a parallel table; a null module yields all nulls and
 * false.
 */
#include "vendor_binding.h"

bool BindEntryPoints(HMODULE module, const char* const* names, std::size_t count, std::vector<FARPROC>* procs) {
    procs->assign(count, nullptr);
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
        (*procs)[i] = module ? GetProcAddress(module, names[i]) : nullptr;
        any = any || (*procs)[i] != nullptr;
    }
    return any;
}
