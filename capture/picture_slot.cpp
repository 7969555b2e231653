#include "picture_slot.h"

#include <atomic>
#include <cstring>
#include <new>

#include "capture_state.h"
#include "debug_log.h"
#include "mem_mgr.h"

namespace {

enum State : int { kIdle, kReserved, kWaiting, kBuilding, kDelivered, kNoImage };

std::atomic<int> g_nSlotState{kIdle};
// Written by the client's thread while no result event can claim the slot
// (Idle or Reserved); read by the event that claimed it (acquire on the
// state orders the two).
unsigned char* g_pCanvas = nullptr;
int g_nCanvasWidth = 0;
int g_nCanvasHeight = 0;
bool g_bReleaseAtClose = false;  // client's thread only
// The image size is written by the event that claimed the picture and read
// after Close (ordered by the state, as the canvas is); the roll only on the
// client's thread.
PictureFacts g_facts;
HANDLE g_hWake = nullptr;        // lives from attach to detach

#ifdef KLIX_TEST_HOOKS
int g_nFailAllocations = 0;  // test hook, client's thread only
bool g_bFailThrowing = false;
#endif

// One tracked block of the larger canvas, its pages touched here on the
// client's thread so that the result event never pays for them. Null when
// the memory cannot be had, whether the allocator returns null or throws.
unsigned char* NewCanvas() {
    try {
#ifdef KLIX_TEST_HOOKS
        if (g_nFailAllocations > 0) {
            --g_nFailAllocations;
            if (g_bFailThrowing) throw std::bad_alloc();
            return nullptr;
        }
#endif
        void* block = ::operator new[](static_cast<std::size_t>(kFlatImageBytes), "uKLIX_PD", __LINE__);
        if (block) std::memset(block, 255, kFlatImageBytes);
        return static_cast<unsigned char*>(block);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void InitPictureSlot() {
    // Auto-reset: a waiting thread takes the signal as it wakes; a signal
    // left from an earlier picture only costs one extra look at the state.
    if (!g_hWake) g_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void ShutdownPictureSlot(bool processEnding) {
    ReleaseCanvas();
    // At process exit the handle goes with the process; otherwise no result
    // event runs any more (the callbacks were released with the device).
    if (!processEnding && g_hWake) {
        CloseHandle(g_hWake);
        g_hWake = nullptr;
    }
}

ReserveResult ReservePicture(CanvasShape shape) {
    int expected = kIdle;
    if (!g_nSlotState.compare_exchange_strong(expected, kReserved, std::memory_order_acq_rel)) return ReserveResult::Busy;
    if (!g_pCanvas) g_pCanvas = NewCanvas();
    if (!g_pCanvas) {
        g_nSlotState.store(kIdle, std::memory_order_release);
        return ReserveResult::NoMemory;
    }
    g_nCanvasWidth = shape.width;
    g_nCanvasHeight = shape.height;
    g_facts = PictureFacts();
    return ReserveResult::Reserved;
}

void ArmPicture() {
    int expected = kReserved;
    g_nSlotState.compare_exchange_strong(expected, kWaiting, std::memory_order_acq_rel);
}

bool PictureOpen() { return g_nSlotState.load(std::memory_order_acquire) != kIdle; }

bool PictureConcluded() {
    const int s = g_nSlotState.load(std::memory_order_acquire);
    return s == kDelivered || s == kNoImage;
}

bool PictureClaimed() {
    const int s = g_nSlotState.load(std::memory_order_acquire);
    return s == kBuilding || s == kDelivered || s == kNoImage;
}

CanvasShape PictureCanvas() { return {g_nCanvasWidth, g_nCanvasHeight}; }

HANDLE PictureWakeEvent() { return g_hWake; }

bool ClosePicture(unsigned char* target) {
    int state;
    for (;;) {
        state = g_nSlotState.load(std::memory_order_acquire);
        if (state == kBuilding) {
            // The result event is writing the canvas: a copy and a fill.
            if (g_hWake) WaitForSingleObject(g_hWake, 5);
            else Sleep(1);
            continue;
        }
        if (state == kIdle) return false;
        if (g_nSlotState.compare_exchange_strong(state, kIdle, std::memory_order_acq_rel)) break;
    }
    // Idle now: no result event can claim the canvas while it is copied.
    bool copied = false;
    if (state == kDelivered && target && g_pCanvas) {
        std::memcpy(target, g_pCanvas, static_cast<size_t>(g_nCanvasWidth) * g_nCanvasHeight);
        copied = true;
    }
    if (g_bReleaseAtClose) ReleaseCanvas();
    return copied;
}

unsigned char* ClaimPicture(CanvasShape* shape) {
    int expected = kWaiting;
    if (!g_nSlotState.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) return nullptr;
    *shape = {g_nCanvasWidth, g_nCanvasHeight};
    return g_pCanvas;
}

void ConcludePicture(bool imageBuilt) {
    // The handle is read before the state changes: once it has, the client's
    // thread may close the picture and go on.
    HANDLE wake = g_hWake;
    g_nSlotState.store(imageBuilt ? kDelivered : kNoImage, std::memory_order_release);
    if (wake) SetEvent(wake);
}

void NotePictureImage(int width, int height) {
    if (g_nSlotState.load(std::memory_order_acquire) != kBuilding) return;
    g_facts.imageWidth = width;
    g_facts.imageHeight = height;
}

void NotePictureRoll(int roll) { g_facts.roll = roll; }

PictureFacts PictureFactsOfLastPicture() { return g_facts; }

void ReleaseCanvas() {
    if (g_nSlotState.load(std::memory_order_acquire) != kIdle) {
        g_bReleaseAtClose = true;
        return;
    }
    g_bReleaseAtClose = false;
    delete[] g_pCanvas;
    g_pCanvas = nullptr;
}

bool CanvasAllocated() { return g_pCanvas != nullptr; }

#ifdef KLIX_TEST_HOOKS
void FailCanvasAllocationsForTest(int count, bool throwing) {
    g_nFailAllocations = count;
    g_bFailThrowing = throwing;
}
#endif
