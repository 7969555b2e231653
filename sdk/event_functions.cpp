// Each event function takes the context as the device handle, uses the
// device object only while the handle is open (a late event, or one that
// arrives while the device is being closed, is dropped), copies the client's
// entry of its event out of the object's callback list and calls the client
// with (device handle, client context, the event words in the same order and
// number). The library's own handle is never passed on.
#include "event_functions.h"
#include "KLIX_API.h"
#include "TIBScanIF.h"
#include "device_handles.h"
#include "klix_guard.h"
#include "debug_log.h"
#include "recorded_event.h"
#include <cstdint>
#include <type_traits>

namespace {

// 32-bit argument words a parameter occupies on the 32-bit build: pointers
// and pointer-sized integers one, everything else its size in words.
template <typename T>
constexpr int WordsOf() {
    return std::is_pointer<T>::value || std::is_same<T, intptr_t>::value ? 1
                                                                          : static_cast<int>((sizeof(T) + 3) / 4);
}

template <int Event, typename... Words>
struct DeviceEvent {
    static constexpr int kWords = (0 + ... + WordsOf<Words>());

    static void IBSU_CALL Entry(int libraryHandle, void* context, Words... words) {
        recorder::TRecordedEvent recorded(Event, libraryHandle, context, words...);
        const KLIX_HANDLE handle = static_cast<KLIX_HANDLE>(context);
        TDeviceUse device(handle, FrameKind::DeviceCallback, Event);
        TIBScanIF::CALLBACK_INFO callback;
        if (!device || !device->FindCallback(Event, &callback) || !callback.pFunction) return;
        using ClientFn = void(WINAPI*)(KLIX_HANDLE, void*, Words...);
        TPerFrameLines frame(Event == 2 || Event == 6);  // preview frame, finger quality: many a second
        // Whatever the client throws stays here, off the library's thread.
        CallClient("DeviceEvent", [&] {
            reinterpret_cast<ClientFn>(callback.pFunction)(handle, callback.pContext, words...);
        });
    }
};

template <int Event, int Words, typename... Types>
EVENT_FUNCTION Row() {
    using E = DeviceEvent<Event, Types...>;
    static_assert(E::kWords == Words, "event function takes the event's word count");
    return {Event, Words, reinterpret_cast<void*>(&E::Entry)};
}

// Event, words after (handle, context), and their types.
const EVENT_FUNCTION kEventFunctions[] = {
    Row<1, 0>(),
    Row<2, 16, IBSU_ScanImage>(),
    Row<3, 1, int>(),
    Row<4, 1, int>(),
    Row<5, 19, IBSU_ScanImage, intptr_t, intptr_t, intptr_t>(),
    Row<6, 2, const int*, int>(),
    Row<7, 1, int>(),
    Row<9, 1, int>(),
    Row<11, 1, int>(),
    Row<12, 22, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*, void*>(),
    Row<13, 1, int>(),
};

// The functions have exactly the library's callback declarations.
static_assert(std::is_same<decltype(&DeviceEvent<2, IBSU_ScanImage>::Entry), IBSU_CB_PreviewImage>::value, "event 2");
static_assert(std::is_same<decltype(&DeviceEvent<5, IBSU_ScanImage, intptr_t, intptr_t, intptr_t>::Entry),
                           IBSU_CB_ResultImage>::value,
              "event 5");
// Event 5's three words travel whole: pointer-sized on both widths.
static_assert(sizeof(intptr_t) == sizeof(void*), "event 5 words are pointer-sized");
static_assert(std::is_same<KLIX_CB_ResultImage,
                           void(WINAPI*)(KLIX_HANDLE, void*, IBSU_ScanImage, intptr_t, intptr_t, intptr_t)>::value,
              "the client's event 5 function takes the same words");
static_assert(std::is_same<decltype(&DeviceEvent<6, const int*, int>::Entry), IBSU_CB_FingerQuality>::value, "event 6");
static_assert(std::is_same<decltype(&DeviceEvent<7, int>::Entry), IBSU_CB_FingerCount>::value, "event 7");
static_assert(std::is_same<decltype(&DeviceEvent<12, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*,
                                                 void*>::Entry),
                           IBSU_CB_ResultImageEx>::value,
              "event 12");

}  // namespace

const EVENT_FUNCTION* FindEventFunction(int event) {
    for (const EVENT_FUNCTION& row : kEventFunctions)
        if (row.nEvent == event) return &row;
    return nullptr;
}
