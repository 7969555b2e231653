// TPerFrameLines: a depth per thread in a thread-local slot of the system's,
// taken when the first mark is made and given back when the library
// unloads (a slot per load, so loads and unloads cost the host nothing).
#include "frame_lines.h"
#include "debug_log.h"
#include <atomic>
#include <cstdint>

namespace {

std::atomic<DWORD> g_slot{TLS_OUT_OF_INDEXES};

struct SlotRelease {
    ~SlotRelease() {
        const DWORD slot = g_slot.exchange(TLS_OUT_OF_INDEXES);
        if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    }
} g_slotRelease;

// The slot, taken on first use; TLS_OUT_OF_INDEXES when the system has none
// left (the marks then do nothing).
DWORD Slot() {
    DWORD slot = g_slot.load(std::memory_order_acquire);
    if (slot != TLS_OUT_OF_INDEXES) return slot;
    const DWORD mine = TlsAlloc();
    if (mine == TLS_OUT_OF_INDEXES) return mine;
    if (g_slot.compare_exchange_strong(slot, mine)) return mine;
    TlsFree(mine);
    return slot;
}

void AddDepth(DWORD slot, int step) {
    const std::intptr_t depth = reinterpret_cast<std::intptr_t>(TlsGetValue(slot)) + step;
    TlsSetValue(slot, reinterpret_cast<void*>(depth));
}

}  // namespace

bool InFrameLines() {
    const DWORD slot = g_slot.load(std::memory_order_acquire);
    return slot != TLS_OUT_OF_INDEXES && TlsGetValue(slot) != nullptr;
}

TPerFrameLines::TPerFrameLines(bool active) : FActive(false) {
    if (!active) return;
    const DWORD slot = Slot();
    if (slot == TLS_OUT_OF_INDEXES) return;
    AddDepth(slot, 1);
    FActive = true;
}

TPerFrameLines::~TPerFrameLines() {
    const DWORD slot = g_slot.load(std::memory_order_acquire);
    if (FActive && slot != TLS_OUT_OF_INDEXES) AddDepth(slot, -1);
}
