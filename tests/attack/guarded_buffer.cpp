/*
 * Places a buffer so that its last byte touches an inaccessible page, which turns an overrun into
 * an immediate fault.
 */
#include "guarded_buffer.h"

#include <windows.h>

#include <cstring>

namespace attack {
namespace {

size_t PageSize() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize;
}

}  // namespace

TGuardedBuffer::TGuardedBuffer(size_t bytes, unsigned char fill) : FSize(bytes) {
    const size_t page = PageSize();
    // Rounded up to whole pages: 360000 bytes with 4096-byte pages take 88 pages, 360448 bytes, so
    // the data starts 448 bytes into the body.
    const size_t body = (bytes + page - 1) / page * page;
    // guard page, body, guard page: only the body is ever committed.
    FBase = static_cast<unsigned char*>(VirtualAlloc(nullptr, body + 2 * page, MEM_RESERVE, PAGE_NOACCESS));
    if (FBase && body) VirtualAlloc(FBase + page, body, MEM_COMMIT, PAGE_READWRITE);
    FData = FBase ? FBase + page + (body - bytes) : nullptr;
    Fill(fill);
}

TGuardedBuffer::~TGuardedBuffer() {
    if (FBase) VirtualFree(FBase, 0, MEM_RELEASE);
}

void TGuardedBuffer::Fill(unsigned char value) {
    // After a failed reservation FData is null and filling does nothing.
    if (FData) std::memset(FData, value, FSize);
}

bool TGuardedBuffer::AllEqual(unsigned char value) const {
    for (size_t i = 0; i < FSize; ++i)
        if (FData[i] != value) return false;
    return true;
}

}  // namespace attack
