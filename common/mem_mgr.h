// Tracked memory manager (DYN_MEM_MGR): blocks allocated with
// new (file, line) are registered with their source name, line, time and
// size, so that the blocks still alive can be listed at detach. The global
// operator delete / delete[] of the DLL are replaced: every release passes
// through the tracker.
#pragma once
#include <windows.h>
#include <cstddef>

struct MEM_INFO {
    char       szFile[256];  // source name, at most 255 characters, zero-filled
    int        nLine;
    SYSTEMTIME tmAlloc;
    unsigned   nSize;
    void*      pBlock;
};

extern int CurMemAllocationCount;

// Writes the report of live blocks at level 3, prefixed "[name]" (no prefix
// when name is null): the count line, then one line per block; at process
// exit (the system frees what is left) one line with the count instead.
void DynMemPrint(const char* name);

// Tracked allocation. When the heap is exhausted it writes the CRITICAL line
// and returns null; it never throws and never ends the process. Declared
// noexcept, so a new-expression `new (file, line) T(...)` yields null
// without running the constructor: every caller checks.
void* operator new(std::size_t size, const char* file, int line) noexcept;
void* operator new[](std::size_t size, const char* file, int line) noexcept;
// Matching forms, used only when a constructor throws.
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

// Tracked allocation with the caller's source file and line.
#define TRACKED_NEW new (__FILE__, __LINE__)

// Test hook of test builds only (KLIX_TEST_HOOKS; a release build has
// neither this function nor the TEST keys): tracked allocations number
// `first` to `first + count - 1`, counted from this call, fail as if the heap
// were exhausted (a level-3 line names the hook, then the CRITICAL line; null
// is returned). first <= 0 switches it off; count < 1 counts as 1. Each
// library's settings reader calls it at attach from KLIX.env section TEST,
// keys FAILALLOC (first) and FAILALLOCCOUNT (count).
void SetAllocationFailure(int first, int count);
