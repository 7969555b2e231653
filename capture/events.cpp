#include "events.h"

#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "export_guard.h"
#include "job_tables.h"
#include "picture_slot.h"
#include "platen.h"
#include "result_image.h"

// Casts: KLIX_RegisterCallbacks takes the handler as an untyped pointer and
// calls it with the event's own parameter list.
const DeviceEventHandler kLiveEventHandlers[4] = {
    {ENUM_KLIX_ESSENTIAL_EVENT_FINGER_QUALITY, reinterpret_cast<void*>(&onEvent_FingerQuality)},
    {ENUM_KLIX_ESSENTIAL_EVENT_FINGER_COUNT, reinterpret_cast<void*>(&onEvent_FingerCount)},
    {ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX, reinterpret_cast<void*>(&onEvent_ResultImage_Ex)},
    {ENUM_KLIX_ESSENTIAL_EVENT_PREVIEW_IMAGE, reinterpret_cast<void*>(&onEvent_PreviewImage)},
};

namespace {

// Bounds of what a scanner can deliver; a record beyond them is garbage.
constexpr unsigned kMaxImageSide = 16384;
constexpr int kMaxQualityCount = 16;

// Why an image record cannot be copied (rows of `width` bytes, `height`
// rows from `buffer`), or null when it can.
const char* RecordFault(const IBSU_ScanImage& record) {
    if (!record.buffer) return "no pixel buffer";
    if (record.width == 0 || record.height == 0) return "no pixels";
    if (record.width > kMaxImageSide || record.height > kMaxImageSide) return "size out of range";
    // Rows are read `width` bytes apart: a row pitch below that means the
    // buffer holds less than width x height bytes.
    const long long pitch = record.pitch;
    const long long magnitude = pitch < 0 ? -pitch : pitch;
    if (magnitude != 0 && magnitude < record.width) return "pitch smaller than the width";
    return nullptr;
}

// Builds the result on the picture's canvas; false (with the reason in the
// log) when the event carries no usable image.
bool BuildResult(unsigned char* canvas, CanvasShape shape, const IBSU_ScanImage& image, int segmentCount,
                 const IBSU_ScanImage* segments) {
    if (segmentCount > 0 && !segments) {
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : segment count %d without segments -> event dropped\n",
                   segmentCount);
        return false;
    }
    // The rolled print is the first segment; every other job keeps the
    // whole platen image, with or without segments.
    const bool rolled = shape.width == kRollSide;
    if (rolled && segmentCount <= 0) {
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER without a segment -> no image\n");
        return false;
    }
    const IBSU_ScanImage& source = rolled ? segments[0] : image;
    if (const char* fault = RecordFault(source)) {
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : image record refused (%s: %u x %u, pitch %d) -> event dropped\n",
                   fault, source.width, source.height, source.pitch);
        return false;
    }
    DebugPrint(1, rolled ? "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"
                         : "[KLIX_PD] onEvent_ResultImage_Ex : FOUR_FINGER\n");
    NotePictureImage(static_cast<int>(source.width), static_cast<int>(source.height));
    CopyCentered(static_cast<const unsigned char*>(source.buffer), static_cast<int>(source.width),
                 static_cast<int>(source.height), canvas, shape.width, shape.height);
    DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : image.Pitch = %d \n", image.pitch);
    if (image.pitch < 0) {
        mirrorRaw(canvas, shape.width, shape.height);
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : mirrorRaw\n");
    }
    return true;
}

// A claimed picture is always concluded, also when the handler ends early:
// its request must not wait for a build that will never end.
struct TClaim {
    unsigned char* canvas;
    explicit TClaim(unsigned char* claimed) : canvas(claimed) {}
    ~TClaim() { Conclude(false); }
    void Conclude(bool delivered) {
        if (canvas) ConcludePicture(delivered);
        canvas = nullptr;
    }
    TClaim(const TClaim&) = delete;
    TClaim& operator=(const TClaim&) = delete;
};

}  // namespace

void WINAPI onEvent_PreviewImage(KLIX_HANDLE, void*, IBSU_ScanImage) {
    // The scanner library draws the preview itself.
}

void WINAPI onEvent_InitProgress(int, void*, int) {}

void WINAPI onEvent_FingerCount(KLIX_HANDLE, void*, int state) {
    GuardedHandler("onEvent_FingerCount()", [&] { NoteFingerCount(state); });
}

// Called continuously while a finger lies on the platen: no allocation, no
// log line (but for a malformed event).
void WINAPI onEvent_FingerQuality(KLIX_HANDLE device, void*, const int* qualities, int count) {
    GuardedHandler("onEvent_FingerQuality()", [&] {
        if (count > kMaxQualityCount || (count > 0 && !qualities)) {
            DebugPrint(1, "[KLIX_PD] onEvent_FingerQuality : %d qualities at %p -> event dropped\n", count,
                       static_cast<const void*>(qualities));
            return;
        }
        // Whether a finger lies on the platen counts for every job. A negative
        // count is no report at all (the LEDs take it as no entries).
        if (count >= 0) NoteQualities(qualities, count);
        const int position = g_nFingerPosition.Get();
        if (!g_bCaptureStarted.Get() || position == 0) return;
        const uint32_t mask = QualityLedMask(g_nImageType.Get(), position, qualities, count);
        if (g_nDeviceType.Get() == kDeviceTypeKojak) KLIX_SetLEDs(device, mask);
    });
}

void WINAPI onEvent_ResultImage_Ex(KLIX_HANDLE, void*, int status, IBSU_ScanImage image, int, int,
                                   int segmentCount, const IBSU_ScanImage* segments, void*) {
    GuardedHandler("onEvent_ResultImage_Ex()", [&] {
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex() ----<<\n");
        // Built straight into the canvas of the waiting picture, whose shape
        // was fixed when the picture call started.
        CanvasShape shape = {0, 0};
        TClaim claim(ClaimPicture(&shape));
        bool delivered = false;
        if (!claim.canvas) {
            DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : no picture waits -> image not kept\n");
        } else if (status < 0) {
            // The scanner library says the capture failed: whatever image the
            // event carries is not a picture.
            DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : status %d -> no image\n", status);
        } else {
            // Positive statuses are the library's warnings: the image stands.
            if (status > 0)
                DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : status %d (a warning) -> image kept\n", status);
            delivered = BuildResult(claim.canvas, shape, image, segmentCount, segments);
        }
        g_nLedMask.Set(0);
        if (g_nDeviceType.Get() == kDeviceTypeKojak) KLIX_SetLEDs(g_hDevice.Get(), 0);
        g_bCaptureStarted.Set(false);
        // Only a delivered image is greeted, and before its picture is told:
        // the picture call returns after the beep is over, so that a freeze or
        // exit the client makes next cannot lose or cut it. Once concluded the
        // picture's close copies the image whatever happens in between.
        if (delivered) beepOk();
        claim.Conclude(delivered);
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex() ---->>\n");
    });
}
