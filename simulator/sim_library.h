// The library's one state object: configured scanners, open devices,
// registered callbacks and the event queue, all under one lock. The worker
// thread (sim_worker.cpp) delivers events and drives automatic captures.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ibsim_control.h"
#include "ibsu_vendor.h"
#include "sim_frame.h"
#include "sim_models.h"
#include "sim_render.h"
#include "sim_settings.h"
#include "sim_sync.h"

namespace sim {

struct Overlay {
    enum Kind { Text, Line, Quadrangle, Shape } kind = Line;
    int id = 0;
    bool visible = true;
    std::string font, text;
    int fontSize = 0;
    bool bold = false;
    int pts[8] = {};   // x1 y1 .. x4 y4 (lines and shapes use the first two points)
    int shape = 0;     // Shape: 0 rectangle, 1 ellipse, 2 cross, 3 arrow
    int width = 1;
    uint32_t color = 0;  // 0x00BBGGRR
};

struct ClientWindow {
    HWND hwnd = nullptr;
    uint32_t background = 0x00FFFFFF;
    bool guideLine = false;
    bool keepLast = false;
    FrameRef image;      // what the window shows
    int rollX = -1;      // guide column in image pixels, -1 none
    std::vector<Overlay> overlays;
    int nextOverlay = 1;
    Overlay windowText;  // IBSU_SetClientWindowOverlayText
    bool hasWindowText = false;
};

struct Capture {
    bool active = false;
    int type = 0;
    int resolution = 0;
    uint32_t options = 0;
    DWORD start = 0;
    uint32_t generation = 0;       // changes at every start, cancel and end
    bool resultRequested = false;  // TakeResultImageManually called, result not yet out
    Pose pose;                     // automatic mode: what lies on the platen now
    int lastCount = -100;          // last finger count state reported
    DWORD nextFrame = 0;
    std::shared_ptr<const Sequence> sequence;
    FrameRef empty;  // the empty platen shown while the sequence is built
    bool sequenceWanted = false;
    bool frameOut = false;  // a preview of this capture has reached the client
    int fingerPhase = 0;    // automatic mode: IBSIM_FINGER_ of the moment last queued
};

// Result settings of a scanner; kept by its slot across opens and copied to
// each open handle.
struct ResultSettings {
    ShapeSpec shape;
    bool negativePitch = false;
    int delivery = IBSIM_RESULT_ASYNC;
    int delayMs = 0;
    int flatContent = 0;
    uint32_t seed = 1;
};

// An open handle.
struct Device {
    int handle = -1;
    int slot = -1;
    bool gone = false;
    const Model* model = nullptr;
    std::map<int, std::string> props;
    int contrast = 16;
    int leMode = 0;
    uint32_t leds = 0;
    Capture cap;
    // Scripted values (also kept up to date by automatic captures).
    int roll = 0;
    int rollOther = 0;
    int countState = 3;
    std::vector<int> qualities;
    // Result control (from the slot at open; IBSIM_ calls change both).
    ResultSettings result;
    ClientWindow win;
    FrameRef lastFrame;   // last preview frame shown
    FrameRef handedOut;   // the frame IBSU_BGetImage last pointed to (lives until its next call)
    int lastResultType = -1, lastResultFingers = 0;
};

struct Slot {
    DeviceConfig cfg;
    ResultSettings result;
    bool attached = true;
    int handle = -1;       // open handle, -1 none
    bool opening = false;  // IBSU_AsyncOpenDevice under way
    DWORD openStart = 0;
    int openProgress = 0;
};

struct Callback {
    void* fn = nullptr;
    void* context = nullptr;
};

// One queued event. Per-device events name the handle; 0 and 8 use handle 0.
struct EventItem {
    uint64_t seq = 0;
    DWORD due = 0;
    int handle = 0;
    int event = 0;
    int words[3] = {};             // values: count/progress/state/status, type, fingers
    int slot = -1;                 // event 8: device index
    FrameRef image;                // events 2 and 5 (rendered on delivery when null)
    std::vector<int> qualities;    // event 6
    bool result = false;           // event 12: rendered on delivery from the fields below
    uint32_t generation = 0;       // capture the result belongs to (0: none)
    Pose pose;
    std::shared_ptr<const Sequence> sequence;  // event 2 of an automatic capture: its frame of `pose`
    int imageType = 0;
    int malformed = 0;             // IBSIM_MALFORMED_ kind applied on delivery (0: none)
};

struct Library {
    Lock lock;
    CondVar changed;  // queue, deliveries and captures changed
    std::string folder;
    Settings settings;
    int mode = IBSIM_MODE_AUTOMATIC;
    std::vector<Slot> slots;
    std::map<int, std::unique_ptr<Device>> devices;
    int nextHandle = 1;
    std::map<std::pair<int, int>, Callback> callbacks;  // (handle, event)
    std::multimap<DWORD, EventItem> queue;              // by due tick (ties keep order)
    uint64_t nextSeq = 1;
    std::set<uint64_t> pending;                         // queued or being delivered
    bool delivering = false;                            // a callback runs on the worker
    int deliveringHandle = 0, deliveringEvent = -1;
    HANDLE worker = nullptr;
    DWORD workerId = 0;
    bool stopWorker = false;
    HANDLE workerDone = nullptr;  // set by the worker just before it exits
    bool holdEvents = false;      // IBSIM_HoldEvents: nothing is delivered meanwhile
};

// The state, loaded on first use (settings file read then).
Library& Lib();
HMODULE Module();
void SetModule(HMODULE module);

// Helpers that expect the lock held.
Device* FindDevice(Library& lib, int handle);
int AttachedCount(const Library& lib);
int SlotOfIndex(const Library& lib, int index);  // vendor index -> slot, -1 none
int IndexOfSlot(const Library& lib, int slot);   // slot -> vendor index, -1 detached
// Per-device status check: invalid handle, device gone, or 0 with *dev set.
int CheckHandle(Library& lib, int handle, Device** dev);
uint64_t Enqueue(Library& lib, EventItem item, DWORD delayMs = 0);
void EnsureWorker(Library& lib);
// Closes an open handle (capture stopped, callbacks released, window left to
// its owner); waits for a running callback of the handle unless called from
// the worker. The guard is released while waiting.
void CloseHandleLocked(Library& lib, Guard& guard, int handle);
// Waits until no callback of (handle, event) runs (event -1: any event of it).
void WaitForCallbacks(Library& lib, Guard& guard, int handle, int event);
// Plugs a configured slot in or pulls it: a pulled open scanner stops its
// capture, answers IBSIM_ERR_DEVICE_GONE from then on and gets event 1; event
// 0 reports the new count. Nothing happens when the slot is already so.
void PlugSlotLocked(Library& lib, int slot, bool attached);
// Waits until the events queued up to sequence `upTo` have been delivered
// and their callbacks returned: 0, or -1 when the time ran out, when called
// on the worker (which would wait for itself) or while events are held.
int WaitDeliveredLocked(Library& lib, Guard& guard, uint64_t upTo, int timeoutMs);
// Fresh defaults from the settings (devices, mode); everything open is closed.
void ResetLocked(Library& lib, Guard& guard, bool rereadSettings);
bool OnWorker(const Library& lib);
// Appends a scanner slot with the result settings of the settings file.
void AddSlot(Library& lib, const DeviceConfig& cfg);
// A new open handle for a slot (properties and result settings from the defaults).
int NewDevice(Library& lib, int slot);
// Progress of an asynchronous open (0..100); finishes it when its time is up.
int OpenProgress(Library& lib, Slot& slot, DWORD now);
// Stops the worker and waits for it to leave (unless called on it).
void StopWorker(Library& lib, Guard& guard);
void StopCapture(Library& lib, Device& dev);
void PostWindowUpdate(Device& dev);
// Queues the result of the device's capture as its delivery mode says; the
// event's sequence number, 0 when it waits for IBSIM_DeliverResult.
uint64_t RequestResult(Library& lib, Device& dev, int status);

}  // namespace sim
