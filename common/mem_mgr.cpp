// DYN_MEM_MGR: registry of the blocks allocated with new (file, line), kept
// in a map ordered by address. Every change happens under the tracker lock;
// map nodes are made and dropped outside it (node handles), so that no heap
// call, log line or release runs while the lock is held.
#include "mem_mgr.h"
#include "debug_log.h"
#include "detach_wait.h"
#include "malloc_allocator.h"
#include "window_lock.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>

int CurMemAllocationCount = 0;

namespace {

using Registry = std::map<void*, MEM_INFO, std::less<void*>,
                          MallocAllocator<std::pair<void* const, MEM_INFO>>>;
using Node = Registry::node_type;

// The local time of an allocation. GetLocalTime is the dearest step of a
// tracked allocation (about 0.2 us under Wine), so one reading serves all
// allocations within the same GetTickCount tick, which is no coarser than
// the steps of the system clock itself. Used under the tracker lock.
struct TimeCache {
    DWORD tick = 0;
    bool valid = false;
    SYSTEMTIME local = {};
    void Stamp(SYSTEMTIME* out) {
        DWORD now = GetTickCount();
        if (!valid || now != tick) {
            GetLocalTime(&local);
            tick = now;
            valid = true;
        }
        *out = local;
    }
};

struct Tracker {
    ILock* lock;
    Registry blocks;
    // Nodes of released entries kept for the next allocations: reusing one
    // spares a tracked allocation and its release two heap calls.
    static const int kMaxSpare = 32;
    Node spare[kMaxSpare];
    int spareCount = 0;
    TimeCache clock;
};

// Built on first use (a static initialiser makes sure that happens while the
// library loads) and never destroyed: static objects of the library may
// still release memory after the tracker's own finaliser has run.
Tracker& TheTracker() {
    alignas(Tracker) static unsigned char storage[sizeof(Tracker)];
    static Tracker* tracker = new (storage) Tracker{NewWindowLock(), Registry()};
    return *tracker;
}

std::atomic<bool> g_trackerLockGivenUp{false};

// The tracker lock for one scope. Outside a detach it is waited for as long
// as it takes; within a detach the wait is bounded (a thread ended at
// process exit may have held it) and the caller skips the registry.
class TrackerHold {
public:
    explicit TrackerHold(ILock* lock)
        : FLock(lock), FHeld(TakeSpinLock([lock] { return lock->TryLock(); }, g_trackerLockGivenUp)) {}
    ~TrackerHold() {
        if (FHeld) FLock->Unlock();
    }
    TrackerHold(const TrackerHold&) = delete;
    TrackerHold& operator=(const TrackerHold&) = delete;
    bool Held() const { return FHeld; }

private:
    ILock* FLock;
    bool FHeld;
};

#ifdef KLIX_TEST_HOOKS
// The allocation-failure test hook: allocations counted from the last
// SetAllocationFailure; [first, first + count) fail. first 0 = off.
std::atomic<long> g_allocationsCounted{0};
std::atomic<long> g_failFirst{0};
std::atomic<long> g_failCount{0};

bool FailsOnPurpose() {
    const long first = g_failFirst.load(std::memory_order_relaxed);
    if (first <= 0) return false;
    const long n = g_allocationsCounted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n < first || n - first >= g_failCount.load(std::memory_order_relaxed)) return false;
    DebugPrint(3, "[DYN_MEM_MGR][TEST] FAILALLOC: tracked allocation %ld fails on purpose\n", n);
    return true;
}
#else
// A release build has no hook: no allocation fails on purpose.
constexpr bool FailsOnPurpose() { return false; }
#endif

void HeapExhaustedLine(std::size_t size) {
    DebugPrint(3, "[DYN_MEM_MGR][CRITICAL] I have no more HEAP. PROGRAM HALTED. - size:%u\n",
               static_cast<unsigned>(size));
}

// Sets the tracker up at load; at unload discards the registry (the blocks
// it describes are not released) and the kept nodes.
struct TrackerLifetime {
    TrackerLifetime() { TheTracker(); }
    ~TrackerLifetime() {
        // Declared before the lock is taken, so released after it is freed.
        Registry dropped;
        Node spare[Tracker::kMaxSpare];
        Tracker& t = TheTracker();
        TrackerHold hold(t.lock);
        // Not had at process exit: the registry stays as it is, unreleased.
        if (!hold.Held()) return;
        dropped.swap(t.blocks);
        for (int i = 0; i < t.spareCount; ++i) spare[i] = std::move(t.spare[i]);
        t.spareCount = 0;
        CurMemAllocationCount = 0;
    }
} g_trackerLifetime;

// Enters a filled node; the caller holds the lock.
void InsertLocked(Tracker& t, Node node, Node* leftover) {
    auto result = t.blocks.insert(std::move(node));
    if (result.inserted) {
        ++CurMemAllocationCount;
    } else {
        // The address was released behind the tracker's back and reused:
        // the newer record replaces the stale one.
        result.position->second = result.node.mapped();
        *leftover = std::move(result.node);
    }
    t.clock.Stamp(&result.position->second.tmAlloc);
}

void* TrackedAllocate(std::size_t size, const char* file, int line) noexcept {
    void* block = FailsOnPurpose() ? nullptr : std::malloc(size);
    if (!block) {
        HeapExhaustedLine(size);
        return nullptr;
    }

    MEM_INFO info = {};
    info.pBlock = block;
    info.nLine = line;
    std::size_t length = file ? std::strlen(file) : 0;
    if (length > 255) {
        DebugPrint(3, "[DYN_MEM_MGR][WARNING] File length over 255. (length:%d)\n", static_cast<int>(length));
        length = 255;
    }
    if (length) std::memcpy(info.szFile, file, length);
    info.nSize = static_cast<unsigned>(size);

    Tracker& t = TheTracker();
    Node leftover;  // dropped after the lock is released
    {
        TrackerHold hold(t.lock);
        // Within a detach without the lock: handed out untracked.
        if (!hold.Held()) return block;
        if (t.spareCount > 0) {
            Node node = std::move(t.spare[--t.spareCount]);
            node.key() = block;
            node.mapped() = info;
            InsertLocked(t, std::move(node), &leftover);
            return block;
        }
    }
    // No kept node: a new one is made outside the lock. Without room for it
    // the allocation fails as a whole.
    Node node;
    try {
        Registry staging;
        staging.emplace(block, info);
        node = staging.extract(staging.begin());
    } catch (...) {
        std::free(block);
        HeapExhaustedLine(size);
        return nullptr;
    }
    TrackerHold hold(t.lock);
    if (!hold.Held()) return block;
    InsertLocked(t, std::move(node), &leftover);
    return block;
}

void Release(void* block) noexcept {
    if (!block) return;
    Node removed;  // dropped after the lock is released
    Tracker& t = TheTracker();
    {
        TrackerHold hold(t.lock);
        if (!hold.Held()) {
            // Within a detach without the lock: the block goes back to the
            // heap; the registry is not touched.
        } else if (t.blocks.empty()) {
            CurMemAllocationCount = 0;
        } else {
            auto it = t.blocks.find(block);
            if (it != t.blocks.end()) {
                removed = t.blocks.extract(it);
                --CurMemAllocationCount;
                if (t.spareCount < Tracker::kMaxSpare) t.spare[t.spareCount++] = std::move(removed);
            }
        }
    }
    std::free(block);
}

// A copy of the registry taken under the lock, so that the report is
// consistent while other threads allocate and release.
struct Snapshot {
    MEM_INFO* entries = nullptr;
    std::size_t size = 0;
    int count = 0;
    ~Snapshot() { std::free(entries); }
};

enum class SnapshotResult { Taken, NoMemory, LockGivenUp };

SnapshotResult TakeSnapshot(Snapshot* out) {
    Tracker& t = TheTracker();
    std::size_t capacity = 0;
    for (;;) {
        std::size_t needed = 0;
        {
            TrackerHold hold(t.lock);
            if (!hold.Held()) return SnapshotResult::LockGivenUp;
            needed = t.blocks.size();
            if (needed <= capacity) {
                out->count = CurMemAllocationCount;
                out->size = 0;
                for (const auto& entry : t.blocks) out->entries[out->size++] = entry.second;
                return SnapshotResult::Taken;
            }
        }
        // Grown outside the lock; the registry may have grown meanwhile, so
        // the size is checked again.
        capacity = needed + 8;
        std::free(out->entries);
        out->entries = static_cast<MEM_INFO*>(std::malloc(capacity * sizeof(MEM_INFO)));
        if (!out->entries) return SnapshotResult::NoMemory;
    }
}

}  // namespace

#ifdef KLIX_TEST_HOOKS
void SetAllocationFailure(int first, int count) {
    g_failFirst.store(0, std::memory_order_relaxed);
    g_allocationsCounted.store(0, std::memory_order_relaxed);
    g_failCount.store(count < 1 ? 1 : count, std::memory_order_relaxed);
    g_failFirst.store(first > 0 ? first : 0, std::memory_order_relaxed);
}
#endif

void DynMemPrint(const char* name) {
    char prefix[512] = "";
    if (name) std::snprintf(prefix, sizeof prefix, "[%s]", name);
    Snapshot snapshot;
    const SnapshotResult taken = TakeSnapshot(&snapshot);
    if (taken == SnapshotResult::LockGivenUp) {
        DebugPrint(3, "%s[DYN_MEM_MGR][WARNING] report skipped: the tracker lock was held by a thread that ended\n",
                   prefix);
        return;
    }
    if (taken == SnapshotResult::NoMemory) {
        // No room for a copy: the count alone, read under the lock.
        Tracker& t = TheTracker();
        TrackerHold hold(t.lock);
        if (hold.Held()) snapshot.count = CurMemAllocationCount;
    }
    DebugPrint(3, "%s[DYN_MEM_MGR][PRINT] CurMemAllocationCount=%d\n", prefix, snapshot.count);
    // At process exit the blocks still in use (a scanner left open, the
    // registry) go with the process: no leak, so no list that reads like
    // one. A FreeLibrary detach lists them: there a live block is a leak.
    if (CurrentDetach() == DetachKind::ProcessExit) {
        if (snapshot.count > 0)
            DebugPrint(3, "%s[DYN_MEM_MGR][PRINT] process exit: %d block(s) still in use, freed by the system with the process\n",
                       prefix, snapshot.count);
        return;
    }
    for (std::size_t i = 0; i < snapshot.size; ++i) {
        const MEM_INFO& e = snapshot.entries[i];
        DebugPrint(3, "%s[DYN_MEM_MGR][PRINT][%04d-%02d-%02d %02d:%02d:%02d:%03d]%s (%d)=0x%p (%u)\n", prefix,
                   e.tmAlloc.wYear, e.tmAlloc.wMonth, e.tmAlloc.wDay, e.tmAlloc.wHour, e.tmAlloc.wMinute,
                   e.tmAlloc.wSecond, e.tmAlloc.wMilliseconds, e.szFile, e.nLine, e.pBlock, e.nSize);
    }
}

void* operator new(std::size_t size, const char* file, int line) noexcept { return TrackedAllocate(size, file, line); }
void* operator new[](std::size_t size, const char* file, int line) noexcept {
    return TrackedAllocate(size, file, line);
}
void operator delete(void* p, const char*, int) noexcept { Release(p); }
void operator delete[](void* p, const char*, int) noexcept { Release(p); }

// Every release of the library passes through the tracker, whatever form the
// compiler picks.
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
