// The file version of a loaded module, from its own version resource: no
// file is opened and nothing is loaded, so it may be read inside DllMain.
#pragma once
#include <windows.h>

#include <cstddef>

// "a.b.c.d" into `out`; false (and "no version information") when the
// module carries none.
bool ModuleVersionText(HMODULE module, char* out, std::size_t size);
