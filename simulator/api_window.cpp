// Preview window and overlay entry points. Window calls run on the thread
// that owns the client's window; nothing here sends messages to it while
// the library's lock is held.
#include <cstdlib>
#include <cstring>

#include "api_common.h"
#include "sim_window.h"

using namespace sim;

namespace {

// Limits on caller input. The two text limits serve both the argument record and the check in
// MakeText, so they must be changed here and not in one of those places.
enum { kFontField = 32, kTextMax = 128, kMaxWidth = 100, kMaxFontSize = 400 };

// Accepts exactly the two upper-case words that IBSU_GetClientWindowProperty writes; "true" or "1"
// is refused. On refusal `*out` keeps its value.
bool ParseBool(const char* v, bool* out) {
    if (std::strcmp(v, "TRUE") == 0) *out = true;
    else if (std::strcmp(v, "FALSE") == 0) *out = false;
    else return false;
    return true;
}

// Colours are 0x00BBGGRR: the top byte must be 0.
bool ValidColor(uint32_t color) { return (color & 0xFF000000u) == 0; }

// Fills an overlay on the caller's stack, so it needs neither the lock nor a device. Everything is
// checked before the first assignment, and a refusal leaves the object as it was. Empty texts
// pass: IBSU_SetClientWindowOverlayText relies on that to switch its text off. Font sizes run from
// 1 to 400, and just the first two entries of `pts` are used, for the position.
int MakeText(Overlay* o, const char* font, int font_size, BOOL bold, const char* text, int x, int y, uint32_t color) {
    if (BoundedLength(font, kFontField) < 0 || BoundedLength(text, kTextMax) < 0 || font_size <= 0 ||
        font_size > kMaxFontSize || !ValidColor(color))
        return IBSIM_ERR_INVALID_PARAM;
    o->kind = Overlay::Text;
    o->font = font;
    o->text = text;
    o->fontSize = font_size;
    o->bold = bold != 0;
    o->pts[0] = x;
    o->pts[1] = y;
    o->color = color;
    return IBSIM_STATUS_OK;
}

// Shared by lines, quadrangles and shapes. `pts` holds x and y in turn, so n is twice the number
// of points: 4 for a line or shape, 8 for a quadrangle. `o->pts` must have room for n values.
// Widths from 0 to 100 pass, both ends included; coordinates are not checked.
int MakePoints(Overlay* o, Overlay::Kind kind, const int* pts, int n, int width, uint32_t color) {
    if (width < 0 || width > kMaxWidth || !ValidColor(color)) return IBSIM_ERR_INVALID_PARAM;
    o->kind = kind;
    for (int i = 0; i < n; ++i) o->pts[i] = pts[i];
    o->width = width;
    o->color = color;
    return IBSIM_STATUS_OK;
}

// Adds a new object (handle written to *overlay) or replaces one of the same kind.
int AddOverlay(int handle, int* overlay, const Overlay& made) {
    // Checked before the device is touched: an object added without a place for its id could not
    // be modified or removed singly afterwards.
    if (!overlay) return IBSIM_ERR_INVALID_PARAM;
    return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
        Overlay o = made;
        // Ids count up for each device, and removing an object does not give its number back. An
        // id kept after removal therefore does not hit a newer object.
        o.id = dev.win.nextOverlay++;
        dev.win.overlays.push_back(o);
        *overlay = o.id;
        PostWindowUpdate(dev);
        return 0;
    });
}

// Replaces the whole object, so the caller must pass every value again, not just the changed ones.
// Id and visibility survive. The kind must match, so a text cannot become a line, but a rectangle
// can become an ellipse, since both are Overlay::Shape.
int ModifyOverlay(int handle, int overlay, const Overlay& made) {
    return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
        for (Overlay& o : dev.win.overlays) {
            if (o.id != overlay) continue;
            if (o.kind != made.kind) return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
            // Saved before the assignment below, which overwrites all fields. `made` comes fresh
            // from a Make function that does not set the visibility, so without this a hidden
            // object could reappear on being modified.
            const bool visible = o.visible;
            o = made;
            o.id = overlay;
            o.visible = visible;
            PostWindowUpdate(dev);
            return 0;
        }
        // Reached when no object has this id, including an empty list.
        return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
    });
}

}  // namespace

// Coordinates are edges, not sizes: left 10 and right 410 make a window 400 wide. 0x7FFF limits
// them to 32767, and -1 arrives as 4294967295. The old window is detached under the lock but
// destroyed after its release, because destroying and creating windows sends messages whose
// handlers may need the same lock. The device is looked up again afterwards, since it may have
// been closed meanwhile and the old pointer would dangle.
IBSU_EXPORT IBSU_CreateClientWindow(int handle, HWND parent, uint32_t left, uint32_t top, uint32_t right,
                                    uint32_t bottom) {
    return Gate("IBSU_CreateClientWindow",
                Args().Int(handle).Ptr(parent, "hwnd").Uint(left).Uint(top).Uint(right).Uint(bottom), BODY {
        // Sizes are unsigned: a "negative" coordinate arrives huge and is refused.
        if (!parent || !IsWindow(parent) || right <= left || bottom <= top || right > 0x7FFF || bottom > 0x7FFF)
            return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        Device* dev = nullptr;
        int status = CheckHandle(lib, handle, &dev);
        if (status != IBSIM_STATUS_OK) return status;
        HWND old = dev->win.hwnd;
        dev->win.hwnd = nullptr;
        guard.Unlock();
        if (old && IsWindow(old)) DestroyWindow(old);
        HWND hwnd = CreatePreviewWindow(parent, handle, int(left), int(top), int(right - left), int(bottom - top));
        guard.Relock();
        dev = FindDevice(lib, handle);
        if (!hwnd || !dev) {
            // The window was created but its device is gone. Nobody else knows this window, so it
            // has to be destroyed here, again without the lock.
            if (hwnd) {
                guard.Unlock();
                DestroyWindow(hwnd);
            }
            // `hwnd` still holds its old value after DestroyWindow and only tells the two failures
            // apart: a window without a device is an invalid handle, no window at all an invalid
            // parameter.
            return hwnd ? IBSIM_ERR_INVALID_HANDLE : IBSIM_ERR_INVALID_PARAM;
        }
        dev->win.hwnd = hwnd;
        PostWindowUpdate(*dev);
        return IBSIM_STATUS_OK;
    });
}

// The window is taken out of the device under the lock, so other calls no longer find it when it
// is destroyed. A device without a window is no error: the call then just does the optional
// clearing.
IBSU_EXPORT IBSU_DestroyClientWindow(int handle, BOOL clear) {
    return Gate("IBSU_DestroyClientWindow", Args().Int(handle).Int(clear), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        // Works on an unplugged scanner too: its window must not outlive the cleanup.
        Device* dev = FindDevice(lib, handle);
        if (!dev) return IBSIM_ERR_INVALID_HANDLE;
        HWND hwnd = dev->win.hwnd;
        dev->win.hwnd = nullptr;
        // clear: the overlay objects and the window text go with the window.
        if (clear) {
            // Without `clear` the objects and the text stay with the device and are there for the
            // next window created for it.
            dev->win.overlays.clear();
            dev->win.hasWindowText = false;
        }
        guard.Unlock();
        if (hwnd && IsWindow(hwnd)) {
            // Windows lets only the thread that created a window destroy it. From another thread
            // the close request is posted, not sent, so this call does not wait for that thread
            // and the window may still exist on return.
            if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(hwnd);
            else PostMessageA(hwnd, WM_CLOSE, 0, 0);
        }
        return IBSIM_STATUS_OK;
    });
}

// Changes no state and just asks for a repaint. It goes through the same PostWindowUpdate as the
// calls that do change something.
IBSU_EXPORT IBSU_RedrawClientWindow(int handle) {
    return Gate("IBSU_RedrawClientWindow", Args().Int(handle), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            PostWindowUpdate(dev);
            return 0;
        });
    });
}

// `value` must have room for IBSU_PROPERTY_VALUE_MAX bytes even for a short answer, since
// CopyField clears the full field. The texts can be handed back to IBSU_SetClientDisplayProperty:
// the colour is written in decimal, so 0x0000FF becomes "255".
IBSU_EXPORT IBSU_GetClientWindowProperty(int handle, int property, char* value) {
    return Gate("IBSU_GetClientWindowProperty", Args().Int(handle).Int(property).Ptr(value), BODY {
        if (!value) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            std::string text;
            switch (property) {
            case IBSU_WINDOW_PROPERTY_BK_COLOR: text = std::to_string(dev.win.background); break;
            case IBSU_WINDOW_PROPERTY_ROLL_GUIDE_LINE: text = dev.win.guideLine ? "TRUE" : "FALSE"; break;
            case IBSU_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE: text = dev.win.keepLast ? "TRUE" : "FALSE"; break;
            // The cast gives this return the same type as the `return 0` below; a lambda without a
            // declared return type needs all its returns to agree.
            default: return static_cast<int>(IBSIM_ERR_PROPERTY_UNKNOWN);
            }
            CopyField(value, IBSU_PROPERTY_VALUE_MAX, text);
            return 0;
        });
    });
}

// Each case checks the value completely before storing it, so a refused text leaves the property
// as it was. Unknown properties and bad values return early, and only an accepted change reaches
// the repaint at the end.
IBSU_EXPORT IBSU_SetClientDisplayProperty(int handle, int property, const char* value) {
    return Gate("IBSU_SetClientDisplayProperty",
                Args().Int(handle).Int(property).Text(value, IBSU_PROPERTY_VALUE_MAX), BODY {
        if (BoundedLength(value, IBSU_PROPERTY_VALUE_MAX) < 0) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            bool flag = false;
            switch (property) {
            case IBSU_WINDOW_PROPERTY_BK_COLOR: {
                // Decimal (or 0x hexadecimal) 0x00BBGGRR.
                char* end = nullptr;
                // Base 0 lets the prefix choose the number base: "16711680" and "0xFF0000" both
                // give full blue, as blue is the highest of the three bytes.
                const unsigned long v = std::strtoul(value, &end, 0);
                // `*value` refuses an empty text, and `*end` refuses anything left behind the
                // number, as in "12px". The limit on v itself also covers platforms where unsigned
                // long is wider than 32 bits and the cast would drop the upper part.
                if (!*value || *end || !ValidColor(static_cast<uint32_t>(v)) || v > 0xFFFFFFul)
                    return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
                dev.win.background = static_cast<uint32_t>(v);
                break;
            }
            case IBSU_WINDOW_PROPERTY_ROLL_GUIDE_LINE:
                if (!ParseBool(value, &flag)) return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
                dev.win.guideLine = flag;
                break;
            case IBSU_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE:
                if (!ParseBool(value, &flag)) return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
                dev.win.keepLast = flag;
                break;
            default: return static_cast<int>(IBSIM_ERR_PROPERTY_UNKNOWN);
            }
            PostWindowUpdate(dev);
            return 0;
        });
    });
}

// This text is separate from the overlay list: there is one per device, it has no id, and setting
// it again replaces it. The show and remove calls for overlay objects do not touch it.
IBSU_EXPORT IBSU_SetClientWindowOverlayText(int handle, const char* font, int font_size, BOOL bold, const char* text,
                                            int x, int y, uint32_t color) {
    return Gate("IBSU_SetClientWindowOverlayText",
                Args().Int(handle).Text(font, kFontField).Int(font_size).Int(bold).Text(text, kTextMax).Int(x).Int(y).Hex(
                    color),
                BODY {
        Overlay o;
        const int status = MakeText(&o, font, font_size, bold, text, x, y, color);
        if (status != IBSIM_STATUS_OK) return status;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            dev.win.windowText = o;
            // An empty text is the way to take the window text away; IBSU_DestroyClientWindow with
            // `clear` does it as well.
            dev.win.hasWindowText = !o.text.empty();
            PostWindowUpdate(dev);
            return 0;
        });
    });
}

// Hiding keeps the object and its id, so it can be shown again later or modified while hidden. An
// unknown id is refused without a repaint.
IBSU_EXPORT IBSU_ShowOverlayObject(int handle, int overlay, BOOL show) {
    return Gate("IBSU_ShowOverlayObject", Args().Int(handle).Int(overlay).Int(show), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            for (Overlay& o : dev.win.overlays)
                if (o.id == overlay) {
                    o.visible = show != 0;
                    PostWindowUpdate(dev);
                    return 0;
                }
            return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
        });
    });
}

// Sets all objects to the same state, whatever each one had before; earlier single settings are
// not remembered. An empty list is no error here, unlike an unknown id in IBSU_ShowOverlayObject.
IBSU_EXPORT IBSU_ShowAllOverlayObject(int handle, BOOL show) {
    return Gate("IBSU_ShowAllOverlayObject", Args().Int(handle).Int(show), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            for (Overlay& o : dev.win.overlays) o.visible = show != 0;
            PostWindowUpdate(dev);
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_RemoveOverlayObject(int handle, int overlay) {
    return Gate("IBSU_RemoveOverlayObject", Args().Int(handle).Int(overlay), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            auto& list = dev.win.overlays;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->id == overlay) {
                    // Erasing makes `it` invalid, so the function must return before the loop
                    // would advance it.
                    list.erase(it);
                    PostWindowUpdate(dev);
                    return 0;
                }
            return static_cast<int>(IBSIM_ERR_INVALID_PARAM);
        });
    });
}

// The window text stays, and the id counter runs on: if the last object had id 7, the next one
// added gets 8.
IBSU_EXPORT IBSU_RemoveAllOverlayObject(int handle) {
    return Gate("IBSU_RemoveAllOverlayObject", Args().Int(handle), BODY {
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            dev.win.overlays.clear();
            PostWindowUpdate(dev);
            return 0;
        });
    });
}

// The text is checked first and the handle afterwards, so with both wrong the caller hears about
// the text. The object is built before the lock is involved, and AddOverlay writes the id only
// when the device was found.
IBSU_EXPORT IBSU_AddOverlayText(int handle, int* overlay, const char* font, int font_size, BOOL bold, const char* text,
                                int x, int y, uint32_t color) {
    return GateOut("IBSU_AddOverlayText",
                Args().Int(handle).Ptr(overlay).Text(font, kFontField).Int(font_size).Int(bold).Text(text, kTextMax).Int(
                    x).Int(y).Hex(color), Outs().Int(overlay),
                BODY {
        Overlay o;
        const int status = MakeText(&o, font, font_size, bold, text, x, y, color);
        return status != IBSIM_STATUS_OK ? status : AddOverlay(handle, overlay, o);
    });
}

// Font, size, position and colour are all replaced, even if just the text is to change. A hidden
// text stays hidden.
IBSU_EXPORT IBSU_ModifyOverlayText(int handle, int overlay, const char* font, int font_size, BOOL bold,
                                   const char* text, int x, int y, uint32_t color) {
    return Gate("IBSU_ModifyOverlayText",
                Args().Int(handle).Int(overlay).Text(font, kFontField).Int(font_size).Int(bold).Text(text, kTextMax).Int(
                    x).Int(y).Hex(color),
                BODY {
        Overlay o;
        const int status = MakeText(&o, font, font_size, bold, text, x, y, color);
        return status != IBSIM_STATUS_OK ? status : ModifyOverlay(handle, overlay, o);
    });
}

// The two end points go into `pts` as x1, y1, x2, y2; IBSU_ModifyOverlayLine must keep the same
// order.
IBSU_EXPORT IBSU_AddOverlayLine(int handle, int* overlay, int x1, int y1, int x2, int y2, int width, uint32_t color) {
    return GateOut("IBSU_AddOverlayLine",
                Args().Int(handle).Ptr(overlay).Int(x1).Int(y1).Int(x2).Int(y2).Int(width).Hex(color), Outs().Int(overlay),
                BODY {
        Overlay o;
        const int pts[] = {x1, y1, x2, y2};
        const int status = MakePoints(&o, Overlay::Line, pts, 4, width, color);
        return status != IBSIM_STATUS_OK ? status : AddOverlay(handle, overlay, o);
    });
}

IBSU_EXPORT IBSU_ModifyOverlayLine(int handle, int overlay, int x1, int y1, int x2, int y2, int width,
                                   uint32_t color) {
    return Gate("IBSU_ModifyOverlayLine",
                Args().Int(handle).Int(overlay).Int(x1).Int(y1).Int(x2).Int(y2).Int(width).Hex(color), BODY {
        Overlay o;
        const int pts[] = {x1, y1, x2, y2};
        const int status = MakePoints(&o, Overlay::Line, pts, 4, width, color);
        return status != IBSIM_STATUS_OK ? status : ModifyOverlay(handle, overlay, o);
    });
}

// The four corners are stored in the order given and are not sorted or checked, so the order of
// the arguments determines which corners are neighbours.
IBSU_EXPORT IBSU_AddOverlayQuadrangle(int handle, int* overlay, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                                      int y4, int width, uint32_t color) {
    return GateOut("IBSU_AddOverlayQuadrangle",
                Args().Int(handle).Ptr(overlay).Int(x1).Int(y1).Int(x2).Int(y2).Int(x3).Int(y3).Int(x4).Int(y4).Int(
                    width).Hex(color), Outs().Int(overlay),
                BODY {
        Overlay o;
        const int pts[] = {x1, y1, x2, y2, x3, y3, x4, y4};
        const int status = MakePoints(&o, Overlay::Quadrangle, pts, 8, width, color);
        return status != IBSIM_STATUS_OK ? status : AddOverlay(handle, overlay, o);
    });
}

// All four corners have to be passed again, even to move a single one.
IBSU_EXPORT IBSU_ModifyOverlayQuadrangle(int handle, int overlay, int x1, int y1, int x2, int y2, int x3, int y3,
                                         int x4, int y4, int width, uint32_t color) {
    return Gate("IBSU_ModifyOverlayQuadrangle",
                Args().Int(handle).Int(overlay).Int(x1).Int(y1).Int(x2).Int(y2).Int(x3).Int(y3).Int(x4).Int(y4).Int(
                    width).Hex(color),
                BODY {
        Overlay o;
        const int pts[] = {x1, y1, x2, y2, x3, y3, x4, y4};
        const int status = MakePoints(&o, Overlay::Quadrangle, pts, 8, width, color);
        return status != IBSIM_STATUS_OK ? status : ModifyOverlay(handle, overlay, o);
    });
}

namespace {

// Shapes: 0 rectangle, 1 ellipse, 2 cross, 3 arrow; the reserved pair must be 0.
int MakeShape(Overlay* o, int shape, int x1, int y1, int x2, int y2, int width, uint32_t color, int rx, int ry) {
    // The shape number and the reserved pair are checked here because MakePoints knows nothing of
    // them; it adds the limits for width and colour.
    if (shape < 0 || shape > 3 || rx != 0 || ry != 0) return IBSIM_ERR_INVALID_PARAM;
    const int pts[] = {x1, y1, x2, y2};
    const int status = MakePoints(o, Overlay::Shape, pts, 4, width, color);
    // Set even when MakePoints has refused. That does no harm, since both callers drop the object
    // unless the status is OK.
    o->shape = shape;
    return status;
}

}  // namespace

// The two points go in unsorted, so the order in which the caller gives them is kept.
IBSU_EXPORT IBSU_AddOverlayShape(int handle, int* overlay, int shape, int x1, int y1, int x2, int y2, int width,
                                 uint32_t color, int reserved_x, int reserved_y) {
    return GateOut("IBSU_AddOverlayShape",
                Args().Int(handle).Ptr(overlay).Int(shape).Int(x1).Int(y1).Int(x2).Int(y2).Int(width).Hex(color).Int(
                    reserved_x).Int(reserved_y), Outs().Int(overlay),
                BODY {
        Overlay o;
        const int status = MakeShape(&o, shape, x1, y1, x2, y2, width, color, reserved_x, reserved_y);
        return status != IBSIM_STATUS_OK ? status : AddOverlay(handle, overlay, o);
    });
}

// The shape number may differ from the stored one: ModifyOverlay compares just the kind, so shape
// 0 can be turned into shape 3 under the same id.
IBSU_EXPORT IBSU_ModifyOverlayShape(int handle, int overlay, int shape, int x1, int y1, int x2, int y2, int width,
                                    uint32_t color, int reserved_x, int reserved_y) {
    return Gate("IBSU_ModifyOverlayShape",
                Args().Int(handle).Int(overlay).Int(shape).Int(x1).Int(y1).Int(x2).Int(y2).Int(width).Hex(color).Int(
                    reserved_x).Int(reserved_y),
                BODY {
        Overlay o;
        const int status = MakeShape(&o, shape, x1, y1, x2, y2, width, color, reserved_x, reserved_y);
        return status != IBSIM_STATUS_OK ? status : ModifyOverlay(handle, overlay, o);
    });
}
