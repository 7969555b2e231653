/*
 * Replaces what the library hands out with chosen bad values, in two ways. For calls, Lookup gives
 * the mode and status set for a name, and an Outs list of output pointers is overwritten by
 * Garble. For events, EventMode makes Invoke pass the delivery to InvokeGarbled, which alters
 * arguments and puts pixels and arrays in guarded copies. Both settings maps share one lock, while
 * OtherHandle works under the library's own lock.
 */
#include "sim_garbage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "sim_events.h"
#include "sim_library.h"
#include "sim_sync.h"

namespace sim {
namespace {

Lock g_lock;
std::map<std::string, std::pair<int, int>> g_calls;  // name -> (mode, status)
std::map<int, int> g_events;                         // event -> mode

// The last two texts do not fit a 32-bit int: the second has twenty digits, and the third is one
// below INT_MIN. Other modes have no text and give nullptr.
const char* TextOf(int mode) {
    switch (mode) {
    case IBSIM_GARBAGE_MINUS_ONE: return "-1";
    case IBSIM_GARBAGE_HUGE: return "99999999999999999999";
    case IBSIM_GARBAGE_MOST_NEGATIVE: return "-2147483649";
    default: return nullptr;
    }
}

bool IntOf(int mode, int* value) {
    switch (mode) {
    case IBSIM_GARBAGE_MINUS_ONE: *value = -1; return true;
    case IBSIM_GARBAGE_HUGE: *value = INT_MAX; return true;
    case IBSIM_GARBAGE_MOST_NEGATIVE: *value = INT_MIN; return true;
    // Four 'A' bytes, the same fill GarbleText writes into a text field.
    case IBSIM_GARBAGE_UNTERMINATED: *value = 0x41414141; return true;
    default: return false;
    }
}

// `field` must be at least 1, as field - 1 would wrap at zero. A long text is cut but stays
// terminated: with a field of 8 the huge number becomes seven nines and a zero byte.
void GarbleText(char* p, size_t field, int mode) {
    if (mode == IBSIM_GARBAGE_UNTERMINATED) {
        std::memset(p, 'A', field);  // the whole field, no terminator
        return;
    }
    if (const char* text = TextOf(mode)) {
        std::memset(p, 0, field);
        std::memcpy(p, text, std::min(std::strlen(text), field - 1));
    }
}

// A copy of `bytes` bytes that ends where an inaccessible page begins, so
// that reading past it faults at once. Freed with FreeGuarded.
const unsigned char* GuardedCopy(const void* src, size_t bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    // Rounded up to whole pages. With 4096-byte pages, 5000 bytes give a body of 8192, and the
    // copy starts 3192 bytes in, ending exactly at the body's end.
    const size_t body = (bytes + page - 1) / page * page;
    unsigned char* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, body + page, MEM_RESERVE, PAGE_NOACCESS));
    if (!base) return nullptr;
    // Only the body is committed; the extra page stays reserved and faults on access. For zero
    // bytes nothing is committed, and the returned pointer is the inaccessible page itself.
    if (body && !VirtualAlloc(base, body, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    unsigned char* start = base + body - bytes;
    if (src && bytes) std::memcpy(start, src, bytes);
    return start;
}

void FreeGuarded(const void* p) {
    if (!p) return;
    // The copy usually starts inside the allocation, while MEM_RELEASE needs its base address, so
    // the base is looked up from the pointer.
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) == sizeof info) VirtualFree(info.AllocationBase, 0, MEM_RELEASE);
}

// The record of a frame with its pixels in a guarded copy, then garbled.
struct GarbledImage {
    IBSU_ScanImage record{};
    // Owned here and freed by the destructor, which is why copying is disabled. It is kept apart
    // from record.buffer, so the memory is still released when a mode sets that to null. Call From
    // once per object, as it overwrites this pointer.
    const unsigned char* copy = nullptr;
    GarbledImage() = default;
    GarbledImage(const GarbledImage&) = delete;
    GarbledImage& operator=(const GarbledImage&) = delete;
    ~GarbledImage() { FreeGuarded(copy); }

    void From(const IBSU_ScanImage& original, int mode) {
        record = original;
        const size_t rows = original.height;
        // The pitch is negative for bottom-up images; its size is still the length of a row.
        const size_t stride = static_cast<size_t>(original.pitch < 0 ? -original.pitch : original.pitch);
        const size_t bytes = original.buffer ? (stride > original.width ? stride : original.width) * rows : 0;
        if (original.buffer) {
            // The simulator's records point at the first stored byte.
            copy = GuardedCopy(original.buffer, bytes);
            record.buffer = copy;
        }
        switch (mode) {
        case IBSIM_GARBAGE_NULL: record.buffer = nullptr; break;
        case IBSIM_GARBAGE_MINUS_ONE: record.width = record.height = 0xFFFFFFFFu; record.pitch = -1; break;
        case IBSIM_GARBAGE_HUGE: record.width = record.height = 0x7FFFFFFFu; record.pitch = INT_MAX; break;
        case IBSIM_GARBAGE_MOST_NEGATIVE: record.width = record.height = 0x80000000u; record.pitch = INT_MIN; break;
        case IBSIM_GARBAGE_OVERSIZE:
            // Buffer and pitch stay as they were, so the record claims more than the copy holds:
            // 800 x 750 becomes 1601 x 1501, and a reader trusting that height runs into the guard
            // page.
            record.width = record.width * 2 + 1;
            record.height = record.height * 2 + 1;
            break;
        default: break;
        }
    }
};

int GarbledCount(int count, int mode) {
    switch (mode) {
    // The array pointer is null in this mode, so the count must be positive for the mismatch to
    // show; an empty list claims 4.
    case IBSIM_GARBAGE_NULL: return count > 0 ? count : 4;
    case IBSIM_GARBAGE_MINUS_ONE: return -1;
    case IBSIM_GARBAGE_HUGE: return INT_MAX;
    case IBSIM_GARBAGE_MOST_NEGATIVE: return INT_MIN;
    case IBSIM_GARBAGE_OVERSIZE: return count + 100;
    default: return count;
    }
}

int GarbledValue(int value, int mode) {
    int v = value;
    // The unterminated mode concerns texts, so event values keep their real number there, although
    // IntOf has a value for it.
    return mode != IBSIM_GARBAGE_UNTERMINATED && IntOf(mode, &v) ? v : value;
}

}  // namespace

// These calls only note the pointers. Nothing is written until Garble runs, so the targets must
// still be valid then; null pointers are accepted and skipped there.
Outs& Outs::Int(void* p) { outs_.push_back({Out::Int, p, 0}); return *this; }
Outs& Outs::Handle(int* p) { outs_.push_back({Out::Handle, p, 0}); return *this; }
Outs& Outs::Text(char* p, size_t field) { outs_.push_back({Out::Text, p, field}); return *this; }

// Adds one text per offset, leaving out those that would not fit the caller's size. With size 256
// and field 128, offset 128 is taken and offset 192 is skipped.
Outs& Outs::Record(void* p, size_t size, std::initializer_list<size_t> offsets, size_t field) {
    for (size_t offset : offsets)
        if (p && offset + field <= size) Text(static_cast<char*>(p) + offset, field);
    return *this;
}

void Outs::Garble(int mode) const {
    for (const Out& o : outs_) {
        if (!o.p) continue;
        int value = 0;
        switch (o.kind) {
        case Out::Int:
            // Copied bytewise because the pointer is untyped and may be unaligned. A mode without
            // an int value leaves the output alone.
            if (IntOf(mode, &value)) std::memcpy(o.p, &value, sizeof value);
            break;
        case Out::Handle: {
            int* h = static_cast<int*>(o.p);
            // Reads the handle currently in the output, so the real value has to be stored before
            // Garble is called.
            if (mode == IBSIM_GARBAGE_OTHER_HANDLE) *h = garbage::OtherHandle(*h);
            else if (IntOf(mode, &value)) *h = value;
            break;
        }
        case Out::Text: GarbleText(static_cast<char*>(o.p), o.field, mode); break;
        }
    }
}

namespace garbage {

void Set(const char* name, int mode, int status) {
    Guard guard(g_lock);
    if (mode == IBSIM_GARBAGE_NONE) g_calls.erase(name);
    else g_calls[name] = {mode, status};
}

void SetEvent(int event, int mode) {
    Guard guard(g_lock);
    if (mode == IBSIM_GARBAGE_NONE) g_events.erase(event);
    else g_events[event] = mode;
}

void Clear() {
    Guard guard(g_lock);
    g_calls.clear();
    g_events.clear();
}

// The entry stays in place after a hit, so the call is garbled each time until Set removes it or
// Clear runs. On a miss neither output is written.
bool Lookup(const char* name, int* mode, int* status) {
    Guard guard(g_lock);
    auto it = g_calls.find(name);
    if (it == g_calls.end()) return false;
    *mode = it->second.first;
    *status = it->second.second;
    return true;
}

bool EventMode(int event, int* mode) {
    Guard guard(g_lock);
    auto it = g_events.find(event);
    if (it == g_events.end()) return false;
    *mode = it->second;
    return true;
}

// May change library state: when no other device is open, it opens one. The lock is held from the
// search through NewDevice, so the chosen slot cannot change hands in between under that lock. An
// unknown `own` gives ownSlot -1, which excludes no slot.
int OtherHandle(int own) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    const Device* mine = FindDevice(lib, own);
    const int ownSlot = mine ? mine->slot : -1;
    for (auto& d : lib.devices)
        if (d.first != own && !d.second->gone && d.second->slot != ownSlot) return d.first;
    // None open: the last attached slot that is free is opened, as if by
    // another program.
    for (int s = static_cast<int>(lib.slots.size()) - 1; s >= 0; --s) {
        const Slot& slot = lib.slots[s];
        // A slot qualifies only if attached, without a handle and not in the middle of an open. If
        // none does, the result is -1.
        if (s != ownSlot && slot.attached && slot.handle == -1 && !slot.opening) return NewDevice(lib, s);
    }
    return -1;
}

}  // namespace garbage

void InvokeGarbled(const Callback& cb, const EventItem& item, const ResultSet& images, int mode) {
    const EventRow* row = EventRowOf(item.event);
    if (!row || !cb.fn) return;
    void* ctx = cb.context;
    // Events 0 and 8 carry no handle, so no other device is looked up, or opened, for them.
    const int h = mode == IBSIM_GARBAGE_OTHER_HANDLE && !IsLibraryWide(item.event) ? garbage::OtherHandle(item.handle)
                                                                                   : item.handle;
    // Lives until the function returns, so the pixels stay readable during the callback and are
    // freed after it.
    GarbledImage image;
    image.From(images.main ? images.main->Record() : IBSU_ScanImage{}, mode);
    switch (row->shape) {
    case EventShape::DeviceCount:
        reinterpret_cast<IBSU_CB_DeviceCount>(cb.fn)(GarbledValue(item.words[0], mode), ctx);
        break;
    case EventShape::InitProgress:
        reinterpret_cast<IBSU_CB_InitProgress>(cb.fn)(GarbledValue(item.slot, mode), ctx,
                                                      GarbledValue(item.words[0], mode));
        break;
    case EventShape::Bare:
        reinterpret_cast<IBSU_CB_Event0Words>(cb.fn)(h, ctx);
        break;
    case EventShape::Value:
        reinterpret_cast<IBSU_CB_Event1Word>(cb.fn)(h, ctx, GarbledValue(item.words[0], mode));
        break;
    case EventShape::Image:
        reinterpret_cast<IBSU_CB_PreviewImage>(cb.fn)(h, ctx, image.record);
        break;
    case EventShape::ImageValues:
        reinterpret_cast<IBSU_CB_ResultImage>(cb.fn)(h, ctx, image.record, GarbledValue(item.words[0], mode),
                                                     GarbledValue(item.words[1], mode),
                                                     GarbledValue(item.words[2], mode));
        break;
    case EventShape::Qualities: {
        const int count = static_cast<int>(item.qualities.size());
        // Reading one int past the real count hits the guard page. The qualities themselves are
        // unchanged; only pointer and count are garbled.
        const int* q = reinterpret_cast<const int*>(GuardedCopy(item.qualities.data(), count * sizeof(int)));
        reinterpret_cast<IBSU_CB_FingerQuality>(cb.fn)(h, ctx, mode == IBSIM_GARBAGE_NULL ? nullptr : q,
                                                       GarbledCount(count, mode));
        FreeGuarded(q);
        break;
    }
    case EventShape::ResultEx: {
        // Held by pointer because GarbledImage cannot be copied or moved as the vector grows. The
        // plain records beside it borrow their pixels from these objects.
        std::vector<std::unique_ptr<GarbledImage>> segs;
        std::vector<IBSU_ScanImage> records;
        for (const FrameRef& f : images.segments) {
            segs.push_back(std::make_unique<GarbledImage>());
            segs.back()->From(f->Record(), mode);
            records.push_back(segs.back()->record);
        }
        const int count = static_cast<int>(records.size());
        // The copy is made after the loop, with the records already garbled, and is valid only
        // during the callback. An empty list is passed as null, yet its count may still be
        // non-zero, such as 100 in the oversize mode.
        const IBSU_ScanImage* array = reinterpret_cast<const IBSU_ScanImage*>(
            GuardedCopy(records.data(), records.size() * sizeof(IBSU_ScanImage)));
        reinterpret_cast<IBSU_CB_ResultImageEx>(cb.fn)(h, ctx, item.words[0], image.record, item.imageType,
                                                       GarbledValue(images.fingerCount, mode),
                                                       GarbledCount(count, mode),
                                                       mode == IBSIM_GARBAGE_NULL || count == 0 ? nullptr : array,
                                                       nullptr);
        FreeGuarded(array);
        break;
    }
    }
}

}  // namespace sim
