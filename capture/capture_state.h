// The capture state of KLIX_PD: one instance per process, shared by every
// export (client's thread) and the event handlers (scanner library's threads).
//
// Values the event handlers read or write are TShared: every write is a
// release store and every read an acquire load. The result image itself
// passes from the result event to the picture request through the picture
// slot (picture_slot.h). Values that only the client's thread touches are
// plain.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "KLIX_API.h"

template <class T>
class TShared {
public:
    constexpr explicit TShared(T initial) : FValue(initial) {}
    T Get() const { return FValue.load(std::memory_order_acquire); }
    void Set(T value) { FValue.store(value, std::memory_order_release); }
    // Stores `value` and returns the previous one, in one step.
    T Exchange(T value) { return FValue.exchange(value, std::memory_order_acq_rel); }
    TShared(const TShared&) = delete;
    TShared& operator=(const TShared&) = delete;
private:
    std::atomic<T> FValue;
};

// Result image sizes and the rolled canvas.
constexpr int kRollSide = 600;
constexpr int kRollImageBytes = 600 * 600;      // 360000
constexpr int kFlatWidth = 1576;
constexpr int kFlatHeight = 1572;
constexpr int kFlatImageBytes = 1576 * 1572;    // 2477472

// Result codes (signed 16-bit at the interface).
constexpr short kResultOk = 0;
constexpr short kResultNoDevice = -201;
constexpr short kResultNotReady = -204;
constexpr short kResultCaptureNotAvailable = -207;
constexpr short kResultCanceled = 999;
constexpr short kResultNotAFinger = 994;
constexpr short kResultBusy = 995;
constexpr short kResultNoImage = 996;
constexpr short kResultNoMemory = 997;
constexpr short kResultInvalidPointer = 998;
constexpr short kResultTimedOut = 992;

// Finger-count state: 0 count right, 3 not a finger, others count wrong.
constexpr int kFingerCountOk = 0;
constexpr int kFingerCountNonFinger = 3;

// Image types of the jobs; 0 marks a palm job (captured as 4).
constexpr int kImageTypePalm = 0;
constexpr int kImageTypeRolled = 1;
constexpr int kImageTypeFlatFinger = 2;
constexpr int kImageTypeFourFingers = 4;

constexpr int kCaptureResolution = 500;

extern HINSTANCE g_hModule;
extern char g_szModuleFileName[1024];

extern TShared<KLIX_HANDLE> g_hDevice;
extern TShared<int> g_nDeviceType;
extern int g_nDeviceCount;
extern bool g_bSkipDevCnt;
extern int g_nPictureTimeoutS;   // OPTION / PICTURETIMEOUT: a picture call gives up after this long
extern bool g_bNoGuidanceBox;    // OPTION / NOGUIDANCEBOX: a refused picture shows no message box
extern unsigned char g_nContrast;
extern HWND g_hParentWnd;
extern bool g_bFingerInit;
extern bool g_bPalmInit;
extern TShared<int> g_nImageType;
extern TShared<int> g_nFingerPosition;
extern TShared<uint32_t> g_nLedMask;
extern TShared<bool> g_bCaptureStarted;
extern TShared<int> g_nFingerCountState;
extern TShared<bool> g_bTakePictureActive;
extern TShared<bool> g_bRequestCancel;

extern int g_nOverlayCrossH;
extern int g_nOverlayCrossV;
extern int g_nOverlayQuadrangle;
extern int g_nOverlayText;
extern int g_nOverlayLine;
extern unsigned char g_nActiveKey;

// Set while the detach routine runs (under the loader lock): waits then only
// sleep and leave the thread's messages alone.
extern TShared<bool> g_bDetaching;

// Model kind 4 drives the finger LEDs and prefers the scanner's beeper.
constexpr int kDeviceTypeKojak = 4;

// True while the scanner is capturing (false without an open device).
bool IsCaptureRunning();

// What the scanner answers when asked whether it captures: a failing
// question is no answer (the capture may well be running).
enum class CaptureActivity { Running, Stopped, Unknown };
CaptureActivity AskCaptureActivity();
// Whether a stop must cancel the capture: unless the scanner says that it
// stopped (a freeze or an exit must leave none running; a cancel of none
// only fails). An unanswered question is traced for `routine`.
bool CaptureMayBeRunning(const char* routine);

// The attach and detach work of the DLL entry point.
void Init(HINSTANCE module);
// processEnding: the detach of an ending process (no calls into KLIXu).
void Shutdown(bool processEnding);
void ReadSettings();
