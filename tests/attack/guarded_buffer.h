// A client buffer that ends where an inaccessible page begins (VirtualAlloc,
// PAGE_NOACCESS after the last byte), and starts after one: a write or read
// of even one byte outside it faults at once instead of going unnoticed.
#pragma once
#include <stddef.h>

namespace attack {

class TGuardedBuffer {
public:
    explicit TGuardedBuffer(size_t bytes, unsigned char fill = 0x11);
    ~TGuardedBuffer();
    TGuardedBuffer(const TGuardedBuffer&) = delete;
    TGuardedBuffer& operator=(const TGuardedBuffer&) = delete;

    unsigned char* Data() const { return FData; }
    size_t Size() const { return FSize; }
    void Fill(unsigned char value);
    bool AllEqual(unsigned char value) const;

private:
    unsigned char* FBase = nullptr;
    unsigned char* FData = nullptr;
    size_t FSize = 0;
};

}  // namespace attack
