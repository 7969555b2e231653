// The words the probe scanner library passes with each event: every word
// distinct, pointers using their full width, image records a byte pattern.
// Parameter k counts the parameters after (handle, context) from 0.
#pragma once
#include <stdint.h>
#include <string.h>
#include "ibsu_vendor.h"

inline int ProbeWord(int event, int k) { return static_cast<int>(0x5A000000u | (unsigned(event) << 16) | unsigned(k)); }

inline void* ProbePointer(int event, int k) {
    uintptr_t high = sizeof(void*) == 8 ? (uintptr_t(0xA1B2C3D4u) << 16 << 16) : uintptr_t(0xA1000000u);
    return reinterpret_cast<void*>(high | (uintptr_t(event) << 8) | uintptr_t(k));
}

inline IBSU_ScanImage ProbeImage(int event, int k) {
    IBSU_ScanImage image;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&image);
    for (size_t i = 0; i < sizeof image; ++i) bytes[i] = static_cast<unsigned char>(event * 31 + k * 7 + i);
    return image;
}

inline bool SameImage(const IBSU_ScanImage& a, const IBSU_ScanImage& b) { return memcmp(&a, &b, sizeof a) == 0; }

enum { kProbeHandle = 77 };
