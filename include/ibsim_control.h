/*
 * Control interface of the simulated scanner library (IBScanUltimate.dll
 * built from simulator/). These IBSIM_ exports exist only in the simulator;
 * tests, the demo and benchmarks find them with GetProcAddress (or link the
 * simulator's import library) to script the scanner, inject faults and read
 * the call journal.
 *
 * All functions are __stdcall and return 0 on success or a negative
 * IBSIM status. Device numbers are the scanner library's device indices
 * (enumeration order, attached or not).
 *
 * Events fired through this interface are delivered on the library's own
 * event thread, never on the caller's thread; IBSIM_WaitIdle waits until
 * every event queued so far has been delivered and its callback returned.
 *
 * The same settings can be given before the library loads in the file
 * "IBScanUltimate.ini" beside the DLL (see the README's simulator section).
 */
#ifndef IBSIM_CONTROL_H
#define IBSIM_CONTROL_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef IBSIM_BUILD
#define IBSIM_API
#else
#define IBSIM_API __declspec(dllimport)
#endif

/* Statuses of the simulated library (scanner library entry points and IBSIM_). */
enum {
    IBSIM_STATUS_OK                  = 0,
    IBSIM_ERR_INVALID_PARAM          = -1,   /* null output pointer, bad size, unknown value */
    IBSIM_ERR_NOT_SUPPORTED          = -2,   /* WSQ / JPEG 2000, or model lacks the feature */
    IBSIM_ERR_INVALID_HANDLE         = -5,   /* handle never opened or already closed */
    IBSIM_ERR_DEVICE_NOT_FOUND       = -11,  /* device index out of range or not attached */
    IBSIM_ERR_DEVICE_BUSY            = -12,  /* already open, or a capture already running */
    IBSIM_ERR_CAPTURE_NOT_ACTIVE     = -13,  /* result requested / cancelled without a capture */
    IBSIM_ERR_PROPERTY_UNKNOWN       = -14,  /* unknown or read-only property */
    IBSIM_ERR_DEVICE_GONE            = -15,  /* the scanner was unplugged while open */
    IBSIM_ERR_CAPTURE_NOT_AVAILABLE  = -16,  /* image type the model cannot take */
    IBSIM_ERR_ACCESS_DENIED          = -17   /* a RESERVED_ call with the wrong access text */
};

/* Run modes. */
enum {
    IBSIM_MODE_AUTOMATIC = 0, /* a finger arrives ~1 s after capture start, settles, rolls */
    IBSIM_MODE_SCRIPTED  = 1  /* nothing happens unless the test says so */
};

/* How a result is delivered after IBSU_TakeResultImageManually. */
enum {
    IBSIM_RESULT_ASYNC    = 0, /* on the event thread after the configured delay (default 0 ms) */
    IBSIM_RESULT_AT_ONCE  = 1, /* on the event thread, completed before TakeResultImageManually returns */
    IBSIM_RESULT_MANUAL   = 2  /* only when the test calls IBSIM_DeliverResult */
};

/* Back to the defaults of the settings file (or the built-in ones): devices,
 * mode, faults and journal are reset; open handles are closed without events. */
IBSIM_API int WINAPI IBSIM_Reset(void);
IBSIM_API int WINAPI IBSIM_SetMode(int mode);

/* Devices. Product names decide the model (FIVE, KOJAK, WATSON, SHERLOCK,
 * DANNO, COLUMBO). info_readable = 0 makes RESERVED_GetDeviceInfo fail. */
IBSIM_API int WINAPI IBSIM_SetDeviceCount(int count);
IBSIM_API int WINAPI IBSIM_SetDevice(int index, const char* product, const char* serial, BOOL info_readable);
/* Plug (attached = 1) or unplug (0) a device; fires event 0 on the event thread.
 * An open scanner that is unplugged stops its capture and answers every call
 * with IBSIM_ERR_DEVICE_GONE. */
IBSIM_API int WINAPI IBSIM_Plug(int index, BOOL attached);

/* Scripted events for an open device (fired on the event thread). */
IBSIM_API int WINAPI IBSIM_FireFingerCount(int index, int state);                   /* event 7 */
IBSIM_API int WINAPI IBSIM_FireFingerQuality(int index, const int* qualities, int count); /* event 6 */
IBSIM_API int WINAPI IBSIM_FirePreview(int index);                                  /* event 2 */
IBSIM_API int WINAPI IBSIM_FireInitProgress(int index, int progress);               /* event 8 */
/* Any per-device event with raw words after (handle, context); for events
 * whose words include an image record the simulator supplies a frame. */
IBSIM_API int WINAPI IBSIM_FireEvent(int index, int event, const int* words, int word_count);
/* Value returned through the roll output of IBSU_BGetRollingInfo. */
IBSIM_API int WINAPI IBSIM_SetRoll(int index, int roll);

/* Shape of the next results: main image width x height, segment count and
 * segment size, pitch sign (negative = bottom-up rows). Pixels are a
 * synthetic print; with fill >= 0 every pixel is that byte value instead,
 * and pixel (x, y) of a segment is ((x + y) & 0xFF) when fill == -2 (a
 * pattern tests can check row by row). */
IBSIM_API int WINAPI IBSIM_SetResultShape(int index, int width, int height, int segment_count,
                                          int segment_width, int segment_height, BOOL negative_pitch, int fill);
IBSIM_API int WINAPI IBSIM_SetResultDelivery(int index, int delivery, int delay_ms);
/* Deliver a result now (event 12) even without a request; status word as given. */
IBSIM_API int WINAPI IBSIM_DeliverResult(int index, int status);

/* Fault injection: make the named entry point (e.g. "IBSU_SetLEDs") return
 * `status` on every call from now on; IBSIM_ClearFaults removes them all.
 * A status of 0 with a name removes that one fault. */
IBSIM_API int WINAPI IBSIM_SetFault(const char* entry_point, int status);
IBSIM_API int WINAPI IBSIM_ClearFaults(void);

/* Wait until every queued event has been delivered (0) or the time ran out (-1). */
IBSIM_API int WINAPI IBSIM_WaitIdle(int timeout_ms);

/* Journal: one line per call, "NAME(arg1, arg2, ...) = status\n", in call
 * order, entry points of the scanner library only. Returns the journal's
 * length in bytes; copies at most size - 1 bytes and a NUL when buffer is
 * not null. */
IBSIM_API int WINAPI IBSIM_GetJournal(char* buffer, int size);
IBSIM_API int WINAPI IBSIM_ClearJournal(void);

/* State readers for tests. */
IBSIM_API int WINAPI IBSIM_GetLEDs(int index, uint32_t* mask);
IBSIM_API int WINAPI IBSIM_GetCallbackCount(int index, int event); /* callbacks currently registered */
IBSIM_API int WINAPI IBSIM_IsCaptureRunning(int index, BOOL* running);
IBSIM_API HWND WINAPI IBSIM_GetClientWindow(int index);

/* ---- Added by the simulator (append only; nothing above changed) ------- */

/* What an image type 4 capture shows: four fingers with four segments (the
 * default) or a palm without segments. Settings file key FlatContent. */
enum {
    IBSIM_CONTENT_FINGERS = 0,
    IBSIM_CONTENT_PALM    = 1
};
IBSIM_API int WINAPI IBSIM_SetFlatContent(int index, int content);
/* Seed of a device's synthetic prints: the same seed gives the same prints. */
IBSIM_API int WINAPI IBSIM_SetSeed(int index, uint32_t seed);
/* Overlay objects the open device holds (shown or hidden; not the window text). */
IBSIM_API int WINAPI IBSIM_GetOverlayCount(int index, int* count);

/* ---- Malformed events (append only) ------------------------------------ */

/* Fires a result (event 12) or finger-quality (event 6) event of the open
 * device whose arguments break the interface's promises, so that tests can
 * check the guards of its callers. Result kinds are built from the result
 * shape set with IBSIM_SetResultShape, then changed as named. */
enum {
    IBSIM_MALFORMED_SEGMENTS_NULL       = 1, /* segment count > 0, null segment array */
    IBSIM_MALFORMED_BUFFER_NULL         = 2, /* null pixel buffers */
    IBSIM_MALFORMED_SIZE_HUGE           = 3, /* widths and heights far beyond the buffers */
    IBSIM_MALFORMED_WIDTH_OVER_PITCH    = 4, /* widths 4 times the row pitch */
    IBSIM_MALFORMED_QUALITIES_NULL      = 5, /* quality count 4, null array */
    IBSIM_MALFORMED_QUALITY_COUNT_HUGE  = 6  /* quality count 0x01000000 with a 4-entry array */
};
IBSIM_API int WINAPI IBSIM_FireMalformed(int index, int kind);

/* ---- Garbage outputs (append only; nothing above changed) -------------- */

/* What a garbage output holds. Integer outputs and counts: -1, 0x7FFFFFFF,
 * the most negative int, or 0x41414141 (UNTERMINATED); handles likewise, or
 * the handle of another open scanner (OTHER_HANDLE: one is opened on the
 * last free slot when none is). Texts: "-1", "99999999999999999999",
 * "-2147483649", or the whole field without terminator (UNTERMINATED).
 * Events: NULL makes the pointer words null (image buffers, quality and
 * segment arrays, counts kept or made positive); the number modes go into
 * counts, values and image sizes (width, height, pitch); OVERSIZE reports
 * images about twice as large as their buffers and 100 more qualities than
 * the array holds. Event image buffers and arrays always end where an
 * inaccessible page begins, so reading past them faults. */
enum {
    IBSIM_GARBAGE_NONE          = 0,
    IBSIM_GARBAGE_NULL          = 1,
    IBSIM_GARBAGE_MINUS_ONE     = 2,
    IBSIM_GARBAGE_HUGE          = 3,
    IBSIM_GARBAGE_MOST_NEGATIVE = 4,
    IBSIM_GARBAGE_UNTERMINATED  = 5,
    IBSIM_GARBAGE_OTHER_HANDLE  = 6,
    IBSIM_GARBAGE_OVERSIZE      = 7
};
/* The named entry point writes garbage of `mode` into its outputs. With
 * status 0 it does its work first and returns its own status; otherwise it
 * does nothing else and returns `status` (a failing call that leaves junk
 * behind). Mode 0 removes the entry. */
IBSIM_API int WINAPI IBSIM_SetGarbage(const char* entry_point, int mode, int status);
/* Event `event` is delivered with garbage arguments (mode 0 removes). */
IBSIM_API int WINAPI IBSIM_SetEventGarbage(int event, int mode);
/* Removes every garbage entry (IBSIM_Reset does too). */
IBSIM_API int WINAPI IBSIM_ClearGarbage(void);
/* Open handle of a slot, -1 when none. */
IBSIM_API int WINAPI IBSIM_GetOpenHandle(int index);

/* ---- Faults that strike a given number of times (append only) ------------ */

/* The named entry point returns `status` for its next `count` calls (its
 * work not done, outputs not written), then works again; count 0 or status
 * 0 removes it. IBSIM_ClearFaults and IBSIM_Reset remove these too. */
IBSIM_API int WINAPI IBSIM_FailNextCalls(const char* entry_point, int status, int count);
/* The next IBSU_OpenDevice or IBSU_OpenDeviceEx fails with `status` (not 0)
 * after writing `handle_written` into its handle output, as a careless
 * library might (for example the handle of another open scanner). */
IBSIM_API int WINAPI IBSIM_FailNextOpen(int status, int handle_written);

/* ---- Moments inside a call (append only) -------------------------------- */

/* What happens at the next call of an entry point (IBSIM_AtNextCall). */
enum {
    IBSIM_AT_CALL_PLUG   = 1, /* scanner slot `index` is plugged in (event 0) */
    IBSIM_AT_CALL_UNPLUG = 2, /* scanner slot `index` is pulled (events 1 and 0) */
    IBSIM_AT_CALL_HOLD   = 3  /* the call waits until IBSIM_ReleaseHeldCall */
};
/* Once, at the next call of the named entry point: `action` happens before
 * the entry point does its work (after_work = 0) or after it, before the call
 * returns. A plug or unplug then waits until the events it queued have been
 * delivered and their callbacks returned (not on the library's own thread,
 * nor while events are held), so that the caller's view of the scanners
 * changes inside its call. A held call waits with the library's lock free.
 * IBSIM_Reset and IBSIM_ClearFaults remove what is armed and release a held
 * call. */
IBSIM_API int WINAPI IBSIM_AtNextCall(const char* entry_point, int action, int index, BOOL after_work);
/* Waits until a call is held (0) or the time ran out (-1). */
IBSIM_API int WINAPI IBSIM_WaitHeldCall(int timeout_ms);
/* Lets a held call go on (0), or -1 when none is held. */
IBSIM_API int WINAPI IBSIM_ReleaseHeldCall(void);
/* While held (hold = 1) the library's thread delivers no event; queued
 * events go out in their order once released (hold = 0). */
IBSIM_API int WINAPI IBSIM_HoldEvents(BOOL hold);

/* Replay of a recording that KLIXu wrote with RECORD=1 (see the README's
 * support section). While it runs, the library answers each call with the
 * recorded result and outputs and fires the recorded events at their
 * recorded moments after the calls before them (IBSIM_REPLAY_FAST: as soon
 * as those calls come), with the kept image rows or synthetic prints of the
 * recorded sizes; a call that is not the recording's is reported with its
 * place in the recording and answered as usual (scripted mode). A recording
 * that is cut short or damaged is refused: IBSIM_ERR_INVALID_PARAM, and the
 * report says why. The file "IBScanUltimate.ini" starts one with the keys
 * ReplayFile, ReplayTiming (recorded / fast), ReplayAcceptCut and
 * ReplayReport (a file the report is written to). */
enum {
    IBSIM_REPLAY_FAST       = 1, /* events as soon as the call before them comes */
    IBSIM_REPLAY_ACCEPT_CUT = 2  /* a recording without its end line is replayed as far as it goes */
};
IBSIM_API int WINAPI IBSIM_StartReplay(const char* path, int flags);
IBSIM_API int WINAPI IBSIM_StopReplay(void);
/* The replay's report (as IBSIM_GetJournal): its lines, then a summary. */
IBSIM_API int WINAPI IBSIM_GetReplayReport(char* buffer, int size);

/* ---- The simulated person (append only) ------------------------------- */

/* Where the finger of an automatic capture is: away (the platen is empty),
 * pressing down (a flat print not yet settled, a rolled finger before its
 * roll), rolling, or resting (rolled to its end, or a flat print settled: a
 * picture asked now shows the whole print). The events that told the client
 * of that moment have been queued when the phase is read: IBSIM_WaitIdle
 * waits for them. Once a result has been asked for, the phase stays. */
enum {
    IBSIM_FINGER_AWAY     = 0,
    IBSIM_FINGER_PRESSING = 1,
    IBSIM_FINGER_ROLLING  = 2,
    IBSIM_FINGER_RESTING  = 3
};
/* IBSIM_ERR_NOT_SUPPORTED in scripted mode (no person there),
 * IBSIM_ERR_CAPTURE_NOT_ACTIVE without a running capture. */
IBSIM_API int WINAPI IBSIM_GetFingerPhase(int index, int* phase);

#ifdef __cplusplus
}
#endif

#endif /* IBSIM_CONTROL_H */
