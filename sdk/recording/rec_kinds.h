// What each argument word of a scanner-library entry point, a KLIX_ export
// and an event is, as far as a recording is concerned: one table, by name,
// one kind per parameter in declaration order, separated by blanks.
//
//   i       a number (int, unsigned, BOOL, byte, pointer-sized word)
//   d       a double
//   s       a text handed in (read up to 1024 bytes)
//   f       a file or folder path handed in: a text, compared by its last
//           part only (a station's folders are not the desk's)
//   k       an access text: never written, "<secret>" in its place
//   x       a pointer whose target is not read (window, function, context,
//           output buffers whose size the library decides)
//   m       an image record passed by value
//   M       an image record written by the library (IBSU_ScanImage*)
//   o       a 32-bit output (int*, BOOL*, uint32_t*)
//   tN      a text output in a field of N bytes
//   RN      a record output of N bytes
//   P2 P3   pixels handed in, followed by width, height (P3: and pitch)
//   H       a KLIX device handle handed in;  HO  one written out
//   Q       an array of qualities whose count is the next word
//   S       an array of image records whose count is the word before
#pragma once
#include <cstddef>

namespace rec {

struct EntryKinds {
    const char* name;
    const char* kinds;
};

inline constexpr EntryKinds kEntryKinds[] = {
    // The scanner library, library-wide.
    {"IBSU_GetDeviceCount", "o"},
    {"IBSU_CloseAllDevice", ""},
    {"RESERVED_GetDeviceInfo", "i k R1288"},
    {"IBSU_GenerateZoomOutImage", "m x i i i"},
    {"IBSU_GenerateZoomOutImageEx", "P2 i i x i i i"},
    {"IBSU_SaveBitmapImage", "f P3 i i i d d"},
    {"IBSU_SaveBitmapMem", "P3 i i i d d x i i i i"},
    {"IBSU_WSQEncodeMem", "P3 i i i i i d s x o"},
    {"IBSU_WSQEncodeToFile", "f P3 i i i i i d s"},
    {"IBSU_WSQDecodeMem", "x i x o o o o o"},
    {"IBSU_WSQDecodeFromFile", "f x o o o o o"},
    {"IBSU_FreeMemory", "x"},
    {"IBSU_SavePngImage", "f P3 i i i d d"},
    {"IBSU_SaveJP2Image", "f P3 i i i d d i"},
    {"IBSU_UnloadLibrary", ""},
    {"IBSU_CombineImage", "m m i M"},
    {"IBSU_RegisterCallbacks", "i i x x"},
    {"IBSU_BGetInitProgress", "i o o o"},
    {"IBSU_ReleaseCallbacks", "i i"},
    {"IBSU_GetSDKVersion", "R256"},
    {"RESERVED_SetProperty", "i k i s"},
    // The scanner library, per device (the first word is the handle, or the
    // device index where the declaration says so).
    {"IBSU_GetDeviceDescription", "i R780"},
    {"IBSU_EnableTraceLog", "i"},
    {"IBSU_OpenDevice", "i o"},
    {"IBSU_AsyncOpenDevice", "i"},
    {"IBSU_OpenDeviceEx", "i f i o"},
    {"IBSU_CloseDevice", "i"},
    {"IBSU_IsDeviceOpened", "i"},
    {"IBSU_GetProperty", "i i t100"},
    {"IBSU_SetProperty", "i i s"},
    {"IBSU_IsCaptureAvailable", "i i i o"},
    {"IBSU_BeginCaptureImage", "i i i i"},
    {"IBSU_CancelCaptureImage", "i"},
    {"IBSU_IsCaptureActive", "i o"},
    {"IBSU_TakeResultImageManually", "i"},
    {"IBSU_GetContrast", "i o"},
    {"IBSU_SetContrast", "i i"},
    {"IBSU_SetLEOperationMode", "i i"},
    {"IBSU_GetLEOperationMode", "i o"},
    {"IBSU_IsTouchedFinger", "i o"},
    {"IBSU_GetOperableLEDs", "i o o o"},
    {"IBSU_GetLEDs", "i o"},
    {"IBSU_SetLEDs", "i i"},
    {"IBSU_BGetImage", "i x x x x x x x"},
    {"IBSU_BGetImageEx", "i x x x x x x x x x x"},
    {"IBSU_BGetClearPlatenAtCapture", "i o"},
    {"IBSU_BGetRollingInfo", "i o o"},
    {"IBSU_GetIBSM_ResultImageInfo", "i o o"},
    {"IBSU_CreateClientWindow", "i x i i i i"},
    {"IBSU_DestroyClientWindow", "i i"},
    {"IBSU_GetClientWindowProperty", "i i t100"},
    {"IBSU_SetClientDisplayProperty", "i i s"},
    {"IBSU_SetClientWindowOverlayText", "i s i i s i i i"},
    {"IBSU_GetNFIQScore", "i P2 i i i o"},
    {"IBSU_ShowOverlayObject", "i i i"},
    {"IBSU_ShowAllOverlayObject", "i i"},
    {"IBSU_RemoveOverlayObject", "i i"},
    {"IBSU_RemoveAllOverlayObject", "i"},
    {"IBSU_AddOverlayText", "i o s i i s i i i"},
    {"IBSU_ModifyOverlayText", "i i s i i s i i i"},
    {"IBSU_AddOverlayLine", "i o i i i i i i"},
    {"IBSU_ModifyOverlayLine", "i i i i i i i i"},
    {"IBSU_AddOverlayQuadrangle", "i o i i i i i i i i i i"},
    {"IBSU_ModifyOverlayQuadrangle", "i i i i i i i i i i i i"},
    {"IBSU_AddOverlayShape", "i o i i i i i i i i i"},
    {"IBSU_ModifyOverlayShape", "i i i i i i i i i i i"},
    {"IBSU_RedrawClientWindow", "i"},
    {"IBSU_GetOperableBeeper", "i o"},
    {"IBSU_SetBeeper", "i i i i i i"},
    // KLIXu's exports.
    {"LoadLibraryModule", ""},
    {"UnloadLibraryModule", ""},
    {"KLIX_GetSDKVersion", "R256"},
    {"KLIX_GetDevVersion", "R256"},
    {"KLIX_GetDeviceCount", "o"},
    {"KLIX_GetDeviceDescription", "i R648"},
    {"KLIX_GetDeviceSerial", "i t142"},
    {"KLIX_RegisterCallbacks", "H i x x"},
    {"KLIX_ReleaseCallbacks", "H i"},
    {"KLIX_OpenDevice", "i HO"},
    {"KLIX_OpenDeviceSerial", "s HO"},
    {"KLIX_BGetInitProgress", "i o HO o"},
    {"KLIX_CloseDevice", "H"},
    {"KLIX_CloseAllDevice", ""},
    {"KLIX_UnloadLibrary", ""},
    {"KLIX_IsDeviceOpened", "H"},
    {"KLIX_GetProperty", "H i t100"},
    {"KLIX_SetProperty", "H i s"},
    {"KLIX_IsCaptureAvailable", "H i i o"},
    {"KLIX_BeginCaptureImage", "H i i i"},
    {"KLIX_CancelCaptureImage", "H"},
    {"KLIX_IsCaptureActive", "H o"},
    {"KLIX_TakeResultImageManually", "H"},
    {"KLIX_GetContrast", "H o"},
    {"KLIX_SetContrast", "H i"},
    {"KLIX_SetLEOperationMode", "H i"},
    {"KLIX_GetLEOperationMode", "H o"},
    {"KLIX_IsTouchedFinger", "H o"},
    {"KLIX_GetOperableLEDs", "H o o o"},
    {"KLIX_GetLEDs", "H o"},
    {"KLIX_SetLEDs", "H i"},
    {"KLIX_BGetImage", "H x x x x x x x"},
    {"KLIX_BGetImageEx", "H x x x x x x x x x x"},
    {"KLIX_BGetClearPlatenAtCapture", "H o"},
    {"KLIX_BGetRollingInfo", "H o o"},
    {"KLIX_CreateClientWindow", "H x i i i i"},
    {"KLIX_DestroyClientWindow", "H i"},
    {"KLIX_GetClientWindowProperty", "H i t100"},
    {"KLIX_SetClientDisplayProperty", "H i s"},
    {"KLIX_SetClientWindowOverlayText", "H s i i s i i i"},
    {"KLIX_GetNFIQScore", "H P2 i i i o"},
    {"KLIX_ShowOverlayObject", "H i i"},
    {"KLIX_ShowAllOverlayObject", "H i"},
    {"KLIX_RemoveOverlayObject", "H i"},
    {"KLIX_RemoveAllOverlayObject", "H"},
    {"KLIX_AddOverlayText", "H o s i i s i i i"},
    {"KLIX_ModifyOverlayText", "H i s i i s i i i"},
    {"KLIX_AddOverlayLine", "H o i i i i i i"},
    {"KLIX_ModifyOverlayLine", "H i i i i i i i"},
    {"KLIX_AddOverlayQuadrangle", "H o i i i i i i i i i i"},
    {"KLIX_ModifyOverlayQuadrangle", "H i i i i i i i i i i i"},
    {"KLIX_AddOverlayShape", "H o i i i i i i i i i"},
    {"KLIX_ModifyOverlayShape", "H i i i i i i i i i i"},
    {"KLIX_RedrawClientWindow", "H"},
    {"KLIX_GetOperableBeeper", "H o"},
    {"KLIX_SetBeeper", "H i i i i i"},
    {"KLIX_GenerateZoomOutImage", "m x i i i"},
    {"KLIX_GenerateZoomOutImageEx", "P2 i i x i i i"},
    {"KLIX_SaveBitmapImage", "f P3 i i i d d"},
    {"KLIX_SaveBitmapMem", "P3 i i i d d x i i i i"},
    {"KLIX_WSQEncodeMem", "P3 i i i i i d s x o"},
    {"KLIX_WSQEncodeToFile", "f P3 i i i i i d s"},
    {"KLIX_WSQDecodeMem", "x i x o o o o o"},
    {"KLIX_WSQDecodeFromFile", "f x o o o o o"},
    {"KLIX_FreeMemory", "x"},
    {"KLIX_SavePngImage", "f P3 i i i d d"},
    {"KLIX_SaveJP2Image", "f P3 i i i d d i"},
    {"KLIX_CombineImage", "m m i M"},
};

// Events, by number: the words of the library's callback including the
// handle and context (events 0 and 8 have no handle).
struct EventKinds {
    int event;
    const char* kinds;
};

inline constexpr EventKinds kEventKinds[] = {
    {0, "i x"},         // (count, context)
    {8, "i x i"},       // (device index, context, progress)
    {1, "i x"},
    {2, "i x m"},
    {3, "i x i"},
    {4, "i x i"},
    {5, "i x m i i i"},
    {6, "i x Q i"},
    {7, "i x i"},
    {9, "i x i"},
    {11, "i x i"},
    {12, "i x i m i i i S x"},  // status, image, type, fingers, segment count, segments, extra
    {13, "i x i"},
};

constexpr bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The kinds of `name`, null when the table has no row for it.
constexpr const char* KindsOf(const char* name) {
    for (const EntryKinds& row : kEntryKinds)
        if (SameName(row.name, name)) return row.kinds;
    return nullptr;
}

constexpr const char* EventKindsOf(int event) {
    for (const EventKinds& row : kEventKinds)
        if (row.event == event) return row.kinds;
    return nullptr;
}

// Number of kinds in a row.
constexpr int KindCount(const char* kinds) {
    int n = 0;
    bool inWord = false;
    for (; *kinds; ++kinds) {
        const bool blank = *kinds == ' ';
        if (!blank && !inWord) ++n;
        inWord = !blank;
    }
    return n;
}

// The kind of parameter `index` of a row: its letters and the number after
// them (tN, RN, P2/P3), or 0 letters when the row is shorter.
struct Kind {
    char letter = 0;   // first letter
    char second = 0;   // second letter (HO)
    int size = 0;      // the number after the letters
};

constexpr Kind KindAt(const char* kinds, int index) {
    Kind kind;
    int n = -1;
    bool inWord = false;
    for (; *kinds; ++kinds) {
        const bool blank = *kinds == ' ';
        if (!blank && !inWord) ++n;
        inWord = !blank;
        if (n == index && !blank) {
            const char c = *kinds;
            if (c >= '0' && c <= '9') kind.size = kind.size * 10 + (c - '0');
            else if (!kind.letter) kind.letter = c;
            else kind.second = c;
        }
        if (n > index) break;
    }
    return kind;
}

// True when a parameter of this kind is written by the call (its value
// after the call is recorded and replayed).
constexpr bool IsOutput(const Kind& kind) {
    return kind.letter == 'o' || kind.letter == 't' || kind.letter == 'R' || kind.letter == 'M' ||
           (kind.letter == 'H' && kind.second == 'O');
}

}  // namespace rec
