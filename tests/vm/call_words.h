// Calls a __stdcall function with raw 32-bit argument words and reports how
// the stack came back (32-bit build only).
#pragma once
#include <cstdint>

#if defined(__i386__)
#define KLIX_HAS_CALL_WORDS 1
// Pushes words[count-1] .. words[0], calls `fn` and returns the stack
// pointer after the call minus the one before the pushes, in bytes: 0 when
// `fn` removed exactly `count` words, negative when it removed fewer.
extern "C" int __cdecl klix_call_words(const void* fn, const uint32_t* words, uint32_t count);
#else
#define KLIX_HAS_CALL_WORDS 0
#endif
