// Per-device entry points: properties, contrast, LEDs, beeper, state readers.
#include <cstring>

#include "api_common.h"
#include "ibsu_extra.h"
#include "sim_properties.h"

using namespace sim;

namespace {

// Highest accepted values, each one included in its range.
enum { kContrastMax = 34, kLeModeMax = 2, kBeeperToneMax = 15, kBeeperDurationMax = 100 };

// A finger counts as present when its quality is not 0, so an empty list, or the zeros set at the
// start of an automatic capture, means no finger.
bool AnyFinger(const Device& dev) {
    for (int q : dev.qualities)
        if (q != 0) return true;
    return false;
}

// Fills the seven outputs shared by IBSU_BGetImage and IBSU_BGetImageEx;
// any of them may be null.
int FillImageOutputs(Device& dev, void* const* out) {
    // Without a running capture none of the outputs is written. The order of `out` is fixed, since
    // each entry is cast to its own type: image record, image type, count state, qualities, number
    // of qualities, roll, active flag.
    if (!dev.cap.active) return IBSIM_ERR_CAPTURE_NOT_ACTIVE;
    // handedOut goes on naming the frame this caller received after lastFrame has moved to a newer
    // one.
    dev.handedOut = dev.lastFrame;
    // Before the first frame has arrived the caller gets a zeroed record, not an error.
    if (out[0]) *static_cast<IBSU_ScanImage*>(out[0]) = dev.handedOut ? dev.handedOut->Record() : IBSU_ScanImage{};
    if (out[1]) *static_cast<int*>(out[1]) = dev.cap.type;
    if (out[2]) *static_cast<int*>(out[2]) = dev.countState;
    if (out[3]) {
        // The caller's array must hold four ints, since all four are written: qualities {1, 2}
        // come out as 1, 2, 0, 0.
        int* q = static_cast<int*>(out[3]);
        for (int i = 0; i < 4; ++i) q[i] = i < static_cast<int>(dev.qualities.size()) ? dev.qualities[i] : 0;
    }
    // Capped at 4 to agree with the array above. IBSIM_FireFingerQuality can store up to 16
    // qualities, of which the first four are reported.
    if (out[4]) *static_cast<int*>(out[4]) = static_cast<int>(std::min<size_t>(dev.qualities.size(), 4));
    if (out[5]) *static_cast<int*>(out[5]) = dev.roll;
    if (out[6]) *static_cast<BOOL*>(out[6]) = dev.cap.active;
    return IBSIM_STATUS_OK;
}

}  // namespace

IBSU_EXPORT IBSU_GetProperty(int handle, int property, char* value) {
    return GateOut("IBSU_GetProperty", Args().Int(handle).Int(property).Ptr(value),
                   Outs().Text(value, IBSU_PROPERTY_VALUE_MAX), BODY {
        if (!value) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            std::string text;
            const int status = GetPropertyText(dev, property, &text);
            // The buffer is written only on success and must have room for IBSU_PROPERTY_VALUE_MAX
            // bytes, the terminator included.
            if (status == IBSIM_STATUS_OK) CopyField(value, IBSU_PROPERTY_VALUE_MAX, text);
            return status;
        });
    });
}

IBSU_EXPORT IBSU_SetProperty(int handle, int property, const char* value) {
    return Gate("IBSU_SetProperty", Args().Int(handle).Int(property).Text(value, IBSU_PROPERTY_VALUE_MAX), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // The last argument tells this ordinary call apart from RESERVED_SetProperty, which
            // passes true to the same function.
            return SetPropertyText(dev, property, value, false);
        });
    });
}

IBSU_EXPORT RESERVED_SetProperty(int handle, const char* access_text, int property, const char* value) {
    return Gate("RESERVED_SetProperty",
                Args().Int(handle).Text(access_text).Int(property).Text(value, IBSU_PROPERTY_VALUE_MAX), BODY {
        if (BoundedLength(access_text, 128) < 0) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library& lib, Device& dev, Guard&) {
            // While the settings hold an access text, the caller's must match it exactly or the
            // property is left alone. With none set, the comparison is skipped.
            const std::string& want = lib.settings.propertyAccessText;
            if (!want.empty() && want != access_text) return static_cast<int>(IBSIM_ERR_ACCESS_DENIED);
            return SetPropertyText(dev, property, value, true);
        });
    });
}

IBSU_EXPORT IBSU_IsCaptureAvailable(int handle, int image_type, int resolution, BOOL* available) {
    return GateOut("IBSU_IsCaptureAvailable", Args().Int(handle).Int(image_type).Int(resolution).Ptr(available),
                   Outs().Int(available), BODY {
        if (!available) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // The same conditions IBSU_BeginCaptureImage applies, but an unsuitable type or
            // resolution is answered with false and a success status instead of an error.
            const bool known = image_type == IBSU_IMAGE_ROLL_SINGLE_FINGER ||
                               image_type == IBSU_IMAGE_FLAT_SINGLE_FINGER ||
                               (image_type == IBSU_IMAGE_FLAT_FOUR_FINGERS && dev.model->fourFingers);
            *available = known && resolution == 500;
            return 0;
        });
    });
}

// After a capture started with automatic contrast this returns 21, the value written at its start,
// and not the one set earlier.
IBSU_EXPORT IBSU_GetContrast(int handle, int* value) {
    return Gate("IBSU_GetContrast", Args().Int(handle).Ptr(value), BODY {
        if (!value) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { *value = dev.contrast; return 0; });
    });
}

// Accepts 0 to 34. The value lasts until the next call or until a capture starts with automatic
// contrast, which overwrites it.
IBSU_EXPORT IBSU_SetContrast(int handle, int value) {
    return Gate("IBSU_SetContrast", Args().Int(handle).Int(value), BODY {
        if (value < 0 || value > kContrastMax) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { dev.contrast = value; return 0; });
    });
}

IBSU_EXPORT IBSU_GetLEOperationMode(int handle, int* mode) {
    return Gate("IBSU_GetLEOperationMode", Args().Int(handle).Ptr(mode), BODY {
        if (!mode) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { *mode = dev.leMode; return 0; });
    });
}

// Modes 0 to 2 are stored whatever the model, and IBSU_GetLEOperationMode reads them back.
IBSU_EXPORT IBSU_SetLEOperationMode(int handle, int mode) {
    return Gate("IBSU_SetLEOperationMode", Args().Int(handle).Int(mode), BODY {
        if (mode < 0 || mode > kLeModeMax) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { dev.leMode = mode; return 0; });
    });
}

// Judged by the finger qualities, not by the count state, so IBSIM_FireFingerCount alone does not
// change the answer.
IBSU_EXPORT IBSU_IsTouchedFinger(int handle, int* touched) {
    return Gate("IBSU_IsTouchedFinger", Args().Int(handle).Ptr(touched), BODY {
        if (!touched) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { *touched = AnyFinger(dev) ? 1 : 0; return 0; });
    });
}

// Needs all three outputs. A model without LEDs is described here with type 0 and is not refused,
// so callers can ask this before they use the LED calls.
IBSU_EXPORT IBSU_GetOperableLEDs(int handle, int* led_type, int* led_count, uint32_t* operable) {
    return Gate("IBSU_GetOperableLEDs", Args().Int(handle).Ptr(led_type).Ptr(led_count).Ptr(operable), BODY {
        if (!led_type || !led_count || !operable) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            *led_type = dev.model->ledType;
            *led_count = dev.model->ledCount;
            *operable = dev.model->operableLeds;
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_GetLEDs(int handle, uint32_t* mask) {
    return Gate("IBSU_GetLEDs", Args().Int(handle).Ptr(mask), BODY {
        if (!mask) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // Decided before the output is touched, so the caller's mask stays as it was on such a
            // model.
            if (!dev.model->ledType) return static_cast<int>(IBSIM_ERR_NOT_SUPPORTED);
            *mask = dev.leds;
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_SetLEDs(int handle, uint32_t mask) {
    return Gate("IBSU_SetLEDs", Args().Int(handle).Hex(mask), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            if (!dev.model->ledType) return static_cast<int>(IBSIM_ERR_NOT_SUPPORTED);
            // One bit outside the operable set refuses the whole mask: with operable 0x0F, a mask
            // of 0x11 leaves 0x10 over, and the LEDs do not change.
            if (mask & ~dev.model->operableLeds) return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
            // Replaces the complete state, so bits left out go off and a mask of 0 turns all LEDs
            // off.
            dev.leds = mask;
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_GetOperableBeeper(int handle, int* beeper_type) {
    return GateOut("IBSU_GetOperableBeeper", Args().Int(handle).Ptr(beeper_type), Outs().Int(beeper_type), BODY {
        if (!beeper_type) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // A type of 0 means the model has no beeper. This is reported as an error, unlike the
            // LED type in IBSU_GetOperableLEDs.
            if (!dev.model->beeperType) return static_cast<int>(IBSIM_ERR_NOT_SUPPORTED);
            *beeper_type = dev.model->beeperType;
            return 0;
        });
    });
}

// The arguments are checked before the handle, so a tone of 16 gives the parameter error even on a
// closed handle. The two reserved values are not range checked.
IBSU_EXPORT IBSU_SetBeeper(int handle, int pattern, uint32_t tone, uint32_t duration, uint32_t reserved1,
                           uint32_t reserved2) {
    return Gate("IBSU_SetBeeper",
                Args().Int(handle).Int(pattern).Uint(tone).Uint(duration).Uint(reserved1).Uint(reserved2), BODY {
        // Pattern 0 one beep, 1 a beep repeated reserved1 times; tone 0..15,
        // duration in 25 ms units 1..100. The call is recorded in the journal.
        if (pattern < 0 || pattern > 1 || tone > kBeeperToneMax || duration < 1 || duration > kBeeperDurationMax)
            return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // No device state changes; the model alone decides between success and not supported.
            return dev.model->beeperType ? 0 : static_cast<int>(IBSIM_ERR_NOT_SUPPORTED);
        });
    });
}

// The untyped pointers go straight to FillImageOutputs, so their order must match the one it
// expects. A caller can pass null for those it does not need.
IBSU_EXPORT IBSU_BGetImage(int handle, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7) {
    return Gate("IBSU_BGetImage",
                Args().Int(handle).Ptr(p1).Ptr(p2).Ptr(p3).Ptr(p4).Ptr(p5).Ptr(p6).Ptr(p7), BODY {
        void* const out[7] = {p1, p2, p3, p4, p5, p6, p7};
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) { return FillImageOutputs(dev, out); });
    });
}

IBSU_EXPORT IBSU_BGetImageEx(int handle, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7,
                             void* p8, void* p9, void* p10) {
    return Gate("IBSU_BGetImageEx",
                Args().Int(handle).Ptr(p1).Ptr(p2).Ptr(p3).Ptr(p4).Ptr(p5).Ptr(p6).Ptr(p7).Ptr(p8).Ptr(p9).Ptr(p10),
                BODY {
        void* const out[7] = {p1, p2, p3, p4, p5, p6, p7};
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // The shared outputs come first, and their failure ends the call, so p8 to p10 are
            // written only while a capture is active.
            const int status = FillImageOutputs(dev, out);
            if (status != IBSIM_STATUS_OK) return status;
            if (p8) *static_cast<int*>(p8) = dev.rollOther;
            if (p9) *static_cast<int*>(p9) = dev.contrast;
            // Derived from the full quality list, so a finger beyond the four reported ones still
            // counts.
            if (p10) *static_cast<BOOL*>(p10) = AnyFinger(dev);
            return 0;
        });
    });
}

// Needs an open handle but no running capture.
IBSU_EXPORT IBSU_BGetClearPlatenAtCapture(int handle, int* state) {
    return Gate("IBSU_BGetClearPlatenAtCapture", Args().Int(handle).Ptr(state), BODY {
        if (!state) return IBSIM_ERR_INVALID_PARAM;
        // 0: the platen was clear when the capture started.
        return WithDevice(handle, [&](Library&, Device&, Guard&) { *state = 0; return 0; });
    });
}

// Works without a running capture, unlike the image calls. The other value comes first here, while
// IBSU_BGetImageEx gives the roll in p6 and the other value in p8.
IBSU_EXPORT IBSU_BGetRollingInfo(int handle, int* other, int* roll) {
    return GateOut("IBSU_BGetRollingInfo", Args().Int(handle).Ptr(other).Ptr(roll), Outs().Int(other).Int(roll), BODY {
        if (!other || !roll) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            *roll = dev.roll;
            *other = dev.rollOther;
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_GetIBSM_ResultImageInfo(int handle, int* image_type, int* finger_count) {
    return Gate("IBSU_GetIBSM_ResultImageInfo", Args().Int(handle).Ptr(image_type).Ptr(finger_count), BODY {
        if (!image_type || !finger_count) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            // A negative type means that no result has been recorded for this device. The check
            // asks for a recorded result, not for a capture that is running now.
            if (dev.lastResultType < 0) return static_cast<int>(IBSIM_ERR_CAPTURE_NOT_ACTIVE);
            *image_type = dev.lastResultType;
            *finger_count = dev.lastResultFingers;
            return 0;
        });
    });
}
