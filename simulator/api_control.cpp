// IBSIM_ test controls (not journalled, never faulted).
#include <cstring>

#include "api_common.h"
#include "sim_events.h"
#include "sim_timeline.h"

using namespace sim;

#define IBSIM_EXPORT extern "C" int WINAPI

namespace {

// Inclusive limits for the argument checks below. kMaxQualities also caps the word count of
// IBSIM_FireEvent, because those words can become a quality list.
enum { kMaxQualities = 16, kMaxImageSide = 4000, kMaxSegments = 8, kMaxDelayMs = 600000 };

// Runs f(lib, slot) for a configured slot number under the lock.
template <class F>
int WithSlot(int index, F f) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // The index is checked under the lock because IBSIM_SetDeviceCount can shrink the list. The
    // slot reference handed to f is good only while the guard is held.
    if (index < 0 || index >= static_cast<int>(lib.slots.size())) return IBSIM_ERR_DEVICE_NOT_FOUND;
    return f(lib, lib.slots[index]);
}

// Runs f(lib, device) for the open handle of a slot.
template <class F>
int WithSlotDevice(int index, F f) {
    // f runs inside the lock that WithSlot took, so it must not lock again by calling WithSlot
    // itself.
    return WithSlot(index, [&](Library& lib, Slot& slot) -> int {
        Device* dev = nullptr;
        // A slot that is not open stops here with the status of CheckHandle, so f can rely on a
        // device being there.
        const int status = CheckHandle(lib, slot.handle, &dev);
        if (status != IBSIM_STATUS_OK) return status;
        return f(lib, *dev);
    });
}

// The open device of a slot, when there is one (settings go to it too).
Device* OpenDeviceOf(Library& lib, const Slot& slot) { return FindDevice(lib, slot.handle); }

// Null is turned down before the length is measured; a negative length means the text is over the
// limit.
bool TextFits(const char* s) { return s && BoundedLength(s, kTextField + 1) >= 0; }

// Fills in only the handle and the event number. Callers add words, qualities or the result fields
// before they queue the item.
EventItem DeviceEvent(const Device& dev, int event) {
    EventItem e;
    e.handle = dev.handle;
    e.event = event;
    return e;
}

}  // namespace

IBSIM_EXPORT IBSIM_Reset(void) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    ResetLocked(lib, guard, true);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_SetMode(int mode) {
    if (mode != IBSIM_MODE_AUTOMATIC && mode != IBSIM_MODE_SCRIPTED) return IBSIM_ERR_INVALID_PARAM;
    Library& lib = Lib();
    Guard guard(lib.lock);
    lib.mode = mode;
    // Wakes the threads waiting on lib.changed so that they go on with the new mode.
    lib.changed.NotifyAll();
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_SetDeviceCount(int count) {
    if (count < 0 || count > kMaxDevices) return IBSIM_ERR_INVALID_PARAM;
    Library& lib = Lib();
    Guard guard(lib.lock);
    // Slots go from the back, so the remaining scanners keep their numbers: going from 3 to 1
    // removes slot 2, then slot 1.
    while (static_cast<int>(lib.slots.size()) > count) {
        // A removed scanner that is open is gone (no events).
        if (Device* dev = OpenDeviceOf(lib, lib.slots.back())) {
            // The device object outlives its slot, so its capture is stopped and its slot number
            // cleared before the slot is popped.
            StopCapture(lib, *dev);
            dev->gone = true;
            dev->slot = -1;
        }
        lib.slots.pop_back();
    }
    // The current size is the number of the next slot: going from 1 to 3 adds devices 1 and 2. An
    // equal count changes nothing.
    while (static_cast<int>(lib.slots.size()) < count)
        AddSlot(lib, DefaultDevice(static_cast<int>(lib.slots.size())));
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_SetDevice(int index, const char* product, const char* serial, BOOL info_readable) {
    if (!TextFits(product) || !TextFits(serial)) return IBSIM_ERR_INVALID_PARAM;
    // Writes the slot's configuration only; unlike the result setters below, it does not copy
    // anything to an open device.
    return WithSlot(index, [&](Library&, Slot& slot) {
        slot.cfg.product = product;
        slot.cfg.serial = serial;
        slot.cfg.readable = info_readable != 0;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_Plug(int index, BOOL attached) {
    return WithSlot(index, [&](Library& lib, Slot&) {
        PlugSlotLocked(lib, index, attached != 0);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_FireFingerCount(int index, int state) {
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        // The state is stored as well as sent, so IBSU_BGetImage reports the same value as the
        // callback.
        dev.countState = state;
        EventItem e = DeviceEvent(dev, IBSU_EVENT_FINGER_COUNT);
        e.words[0] = state;
        Enqueue(lib, e);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_FireFingerQuality(int index, const int* qualities, int count) {
    if (count < 0 || count > kMaxQualities || (count > 0 && !qualities)) return IBSIM_ERR_INVALID_PARAM;
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        // Replaces the whole list; a count of 0 empties it, and qualities may then be null.
        // IBSU_IsTouchedFinger reads this list too.
        dev.qualities.assign(qualities, qualities + count);
        EventItem e = DeviceEvent(dev, IBSU_EVENT_FINGER_QUALITY);
        e.qualities = dev.qualities;
        Enqueue(lib, e);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_FirePreview(int index) {
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        Enqueue(lib, DeviceEvent(dev, IBSU_EVENT_PREVIEW_IMAGE));
        return 0;
    });
}

IBSIM_EXPORT IBSIM_FireInitProgress(int index, int progress) {
    return WithSlot(index, [&](Library& lib, Slot&) {
        EventItem e;
        e.event = IBSU_EVENT_INIT_PROGRESS;
        // Progress is reported by scanner number, not by handle, so the slot need not be open. If
        // IndexOfSlot has no number for it, the slot index is used.
        const int vendorIndex = IndexOfSlot(lib, index);
        e.slot = vendorIndex < 0 ? index : vendorIndex;
        e.words[0] = progress;
        Enqueue(lib, e);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_FireEvent(int index, int event, const int* words, int word_count) {
    const EventRow* row = EventRowOf(event);
    // Up to 16 words are accepted although an event carries three plain ones; the longer lists are
    // for events of the Qualities shape.
    if (!row || word_count < 0 || word_count > kMaxQualities || (word_count > 0 && !words))
        return IBSIM_ERR_INVALID_PARAM;
    const int w0 = word_count > 0 ? words[0] : 0;
    // A negative word count in the row marks events that belong to a slot or to the library rather
    // than to an open handle, so no device is required here.
    if (row->words < 0) {
        return WithSlot(index, [&](Library& lib, Slot&) {
            EventItem e;
            e.event = event;
            const int vendorIndex = IndexOfSlot(lib, index);
            e.slot = vendorIndex < 0 ? index : vendorIndex;
            // A device count event without words reports the real number of attached scanners;
            // with a word, a test can announce whatever number it likes, so {5} sends 5.
            e.words[0] = event == IBSU_EVENT_DEVICE_COUNT && word_count == 0 ? AttachedCount(lib) : w0;
            Enqueue(lib, e);
            return 0;
        });
    }
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        EventItem e = DeviceEvent(dev, event);
        // Words that were not given keep the default of EventItem: with word_count 2, only
        // words[0] and words[1] are set.
        for (int i = 0; i < 3 && i < word_count; ++i) e.words[i] = words[i];
        if (row->shape == EventShape::Qualities) e.qualities.assign(words, words + word_count);
        if (row->shape == EventShape::ResultEx) {
            e.result = true;
            // The second word chooses the image type; without it the running capture's type is
            // used, and with no capture a single rolled finger.
            e.imageType = word_count > 1 ? words[1] : dev.cap.active ? dev.cap.type : IBSU_IMAGE_ROLL_SINGLE_FINGER;
            e.pose = dev.cap.pose;
        }
        Enqueue(lib, e);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_SetRoll(int index, int roll) {
    return WithSlotDevice(index, [&](Library&, Device& dev) {
        dev.roll = roll;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_SetResultShape(int index, int width, int height, int segment_count, int segment_width,
                                  int segment_height, BOOL negative_pitch, int fill) {
    // Width and height must be both zero or both positive: 0 x 0 passes, 300 x 0 is refused. A
    // segment_count of -1 and a fill of -1 or -2 are accepted beside the ordinary values.
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide || segment_count < -1 ||
        segment_count > kMaxSegments || segment_width < 0 || segment_height < 0 || segment_width > kMaxImageSide ||
        segment_height > kMaxImageSide || fill < -2 || fill > 255 || (width == 0) != (height == 0))
        return IBSIM_ERR_INVALID_PARAM;
    return WithSlot(index, [&](Library& lib, Slot& slot) {
        slot.result.shape = ShapeSpec{width, height, segment_count, segment_width, segment_height, fill};
        slot.result.negativePitch = negative_pitch != 0;
        // The slot keeps the settings, and an open device gets the full set as well, so a change
        // also reaches a handle that is already open.
        if (Device* dev = OpenDeviceOf(lib, slot)) dev->result = slot.result;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_SetResultDelivery(int index, int delivery, int delay_ms) {
    // The range check relies on ASYNC being the lowest and MANUAL the highest delivery value.
    // RequestResult applies the delay, at most ten minutes, in ASYNC mode only.
    if (delivery < IBSIM_RESULT_ASYNC || delivery > IBSIM_RESULT_MANUAL || delay_ms < 0 || delay_ms > kMaxDelayMs)
        return IBSIM_ERR_INVALID_PARAM;
    return WithSlot(index, [&](Library& lib, Slot& slot) {
        slot.result.delivery = delivery;
        slot.result.delayMs = delay_ms;
        if (Device* dev = OpenDeviceOf(lib, slot)) dev->result = slot.result;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_DeliverResult(int index, int status) {
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        EventItem e = DeviceEvent(dev, IBSU_EVENT_RESULT_IMAGE_EX);
        e.result = true;
        // This supplies the result that RequestResult leaves out in manual delivery. It also works
        // with no capture running, and the event then has generation 0 and the rolled finger type.
        e.generation = dev.cap.active ? dev.cap.generation : 0;
        e.pose = dev.cap.pose;
        e.imageType = dev.cap.active ? dev.cap.type : IBSU_IMAGE_ROLL_SINGLE_FINGER;
        e.words[0] = status;
        // During a capture this makes a later IBSU_TakeResultImageManually return busy; without
        // one the flag stays false.
        dev.cap.resultRequested = dev.cap.active;
        Enqueue(lib, e);
        return 0;
    });
}

IBSIM_EXPORT IBSIM_SetFault(const char* entry_point, int status) {
    // A length of 0 or below covers both an empty name and one that is too long.
    if (!entry_point || BoundedLength(entry_point, 64) <= 0) return IBSIM_ERR_INVALID_PARAM;
    faults::Set(entry_point, status);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_ClearFaults(void) {
    faults::Clear();
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_WaitIdle(int timeout_ms) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (lib.pending.empty()) return IBSIM_STATUS_OK;
    return WaitDeliveredLocked(lib, guard, lib.nextSeq - 1, timeout_ms);
}

IBSIM_EXPORT IBSIM_GetJournal(char* buffer, int size) {
    const std::string text = journal::Read();
    // A null buffer asks for the length only; the caller needs one byte more than that for the
    // terminator.
    if (buffer) {
        if (size <= 0) return IBSIM_ERR_INVALID_PARAM;
        // A long journal is cut but its full length is still returned: 25 characters into a buffer
        // of 10 give 9 and a NUL, with 25 as the result.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

IBSIM_EXPORT IBSIM_ClearJournal(void) {
    journal::Clear();
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_GetLEDs(int index, uint32_t* mask) {
    if (!mask) return IBSIM_ERR_INVALID_PARAM;
    // Unlike IBSU_GetLEDs, this also answers for a model without an LED type.
    return WithSlotDevice(index, [&](Library&, Device& dev) {
        *mask = dev.leds;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_GetCallbackCount(int index, int event) {
    if (event != -1 && !EventRowOf(event)) return IBSIM_ERR_INVALID_PARAM;
    return WithSlot(index, [&](Library& lib, Slot& slot) {
        int n = 0;
        for (const auto& c : lib.callbacks) {
            // Callbacks are keyed by handle and event; library-wide ones are stored under handle
            // 0. The test for -1 keeps a closed slot from matching any entry.
            const bool wide = IsLibraryWide(c.first.second);
            const bool mine = wide ? c.first.first == 0 : c.first.first == slot.handle && slot.handle != -1;
            // Event -1 counts all callbacks of this handle but no library-wide ones; those are
            // counted only when asked for by event number.
            if (mine && (event == -1 ? !wide : c.first.second == event)) ++n;
        }
        return n;
    });
}

IBSIM_EXPORT IBSIM_IsCaptureRunning(int index, BOOL* running) {
    if (!running) return IBSIM_ERR_INVALID_PARAM;
    return WithSlotDevice(index, [&](Library&, Device& dev) {
        *running = dev.cap.active;
        return 0;
    });
}

extern "C" HWND WINAPI IBSIM_GetClientWindow(int index) {
    HWND hwnd = nullptr;
    // The status is dropped, so a bad index, a closed slot and a device without a window all give
    // null.
    WithSlotDevice(index, [&](Library&, Device& dev) {
        hwnd = dev.win.hwnd;
        return 0;
    });
    return hwnd;
}

IBSIM_EXPORT IBSIM_SetFlatContent(int index, int content) {
    if (content != IBSIM_CONTENT_FINGERS && content != IBSIM_CONTENT_PALM) return IBSIM_ERR_INVALID_PARAM;
    return WithSlot(index, [&](Library& lib, Slot& slot) {
        // IBSU_BeginCaptureImage reads this in automatic mode to size the quality list, so the
        // list follows a change from the next capture on.
        slot.result.flatContent = content;
        if (Device* dev = OpenDeviceOf(lib, slot)) dev->result = slot.result;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_SetSeed(int index, uint32_t seed) {
    return WithSlot(index, [&](Library& lib, Slot& slot) {
        slot.result.seed = seed;
        if (Device* dev = OpenDeviceOf(lib, slot)) dev->result = slot.result;
        return 0;
    });
}

IBSIM_EXPORT IBSIM_GetOverlayCount(int index, int* count) {
    if (!count) return IBSIM_ERR_INVALID_PARAM;
    return WithSlotDevice(index, [&](Library&, Device& dev) {
        *count = static_cast<int>(dev.win.overlays.size());
        return 0;
    });
}

IBSIM_EXPORT IBSIM_GetFingerPhase(int index, int* phase) {
    if (!phase) return IBSIM_ERR_INVALID_PARAM;
    return WithSlotDevice(index, [&](Library& lib, Device& dev) {
        if (lib.mode != IBSIM_MODE_AUTOMATIC) return static_cast<int>(IBSIM_ERR_NOT_SUPPORTED);
        if (!dev.cap.active) return static_cast<int>(IBSIM_ERR_CAPTURE_NOT_ACTIVE);
        *phase = dev.cap.fingerPhase;
        return 0;
    });
}
