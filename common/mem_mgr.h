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
// when name is null).
void DynMemPrint(const char* name);

// Tracked allocation: never returns null (ends the process with -1 when the
// heap is exhausted).
void* operator new(std::size_t size, const char* file, int line);
void* operator new[](std::size_t size, const char* file, int line);
// Matching forms, used only when a constructor throws.
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

// Tracked allocation with the caller's source file and line.
#define TRACKED_NEW new (__FILE__, __LINE__)
