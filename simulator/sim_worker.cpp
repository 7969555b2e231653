// The library's own thread: delivers queued events in due order, drives the
// automatic captures (preview at a steady rate, each frame drawn once) and
// finishes asynchronous opens. It holds a reference to the module so that a
// FreeLibrary never unmaps code it runs; IBSU_UnloadLibrary stops it.
#include <algorithm>

#include "sim_events.h"
#include "sim_library.h"
#include "sim_timeline.h"

namespace sim {
namespace {

DWORD Until(DWORD due, DWORD now) {
    const long d = static_cast<long>(due - now);
    return d <= 0 ? 0 : static_cast<DWORD>(d);
}

int PreviewWidth(const Device& dev, Content c) {
    return c == Content::FourFingers || c == Content::Palm ? dev.model->width : std::min(dev.model->width, 800);
}
int PreviewHeight(const Device& dev, Content c) {
    return c == Content::FourFingers || c == Content::Palm ? dev.model->height : std::min(dev.model->height, 750);
}

// Builds the frames of a capture that has none yet (outside the lock: a
// first build of a print takes a fraction of a second here, seconds on a slow
// machine). While events are due it waits until the capture's first frame
// (the empty platen, with its finger count) has gone out, as a scanner's
// does as soon as it captures; a client slower than the frame rate must not
// hold the build off for ever either.
bool BuildSequenceIfWanted(Library& lib, Guard& guard, bool eventsDue) {
    for (auto& entry : lib.devices) {
        Device& dev = *entry.second;
        if (!dev.cap.active || dev.cap.sequence || !dev.cap.sequenceWanted) continue;
        if (eventsDue && !dev.cap.frameOut) continue;
        const int handle = dev.handle;
        const uint32_t generation = dev.cap.generation;
        const Content c = ContentOf(dev.cap.type, dev.result.flatContent);
        const uint32_t seed = dev.result.seed;
        const int w = PreviewWidth(dev, c), h = PreviewHeight(dev, c);
        guard.Unlock();
        std::shared_ptr<const Sequence> seq = BuildSequence(c, seed, w, h);
        guard.Relock();
        Device* again = FindDevice(lib, handle);
        if (again && again->cap.active && again->cap.generation == generation) {
            again->cap.sequence = seq;
            // The finger's time line starts with the frames that show it.
            again->cap.start = GetTickCount();
        }
        return true;  // the device map may have changed meanwhile
    }
    return false;
}

// One step of every automatic capture; returns the time to the next step.
DWORD DriveCaptures(Library& lib, DWORD now) {
    DWORD wait = INFINITE;
    if (lib.mode != IBSIM_MODE_AUTOMATIC) return wait;
    for (auto& entry : lib.devices) {
        Device& dev = *entry.second;
        Capture& cap = dev.cap;
        if (!cap.active || dev.gone) continue;
        if (!cap.sequence) cap.sequenceWanted = true;  // built next; meanwhile the empty platen
        if (Until(cap.nextFrame, now) > 0) {
            wait = std::min(wait, Until(cap.nextFrame, now));
            continue;
        }
        const Content c = ContentOf(cap.type, dev.result.flatContent);
        const Moment m = AutomaticMoment(c, cap.sequence ? now - cap.start : 0, std::max(1, lib.settings.fingerArriveMs));
        if (!cap.resultRequested) cap.pose = m.pose;  // the result shows the platen when it was asked for
        dev.roll = cap.resultRequested ? dev.roll : m.roll;
        dev.rollOther = RollLineX(c, PreviewWidth(dev, c), m.pose);
        dev.qualities = m.qualities;
        dev.countState = m.countState;
        // Read by IBSIM_GetFingerPhase: the events of this moment are queued below.
        if (!cap.resultRequested) cap.fingerPhase = FingerPhaseOf(m);

        if (m.countState != cap.lastCount) {
            cap.lastCount = m.countState;
            EventItem e;
            e.handle = dev.handle;
            e.event = IBSU_EVENT_FINGER_COUNT;
            e.generation = cap.generation;
            e.words[0] = m.countState;
            Enqueue(lib, e);
        }
        EventItem q;
        q.handle = dev.handle;
        q.event = IBSU_EVENT_FINGER_QUALITY;
        q.generation = cap.generation;
        q.qualities = m.qualities;
        Enqueue(lib, q);

        EventItem p;
        p.handle = dev.handle;
        p.event = IBSU_EVENT_PREVIEW_IMAGE;
        p.generation = cap.generation;
        if (cap.sequence) {
            // A frame not drawn yet is drawn when delivered, outside the lock.
            p.image = cap.sequence->Drawn(cap.sequence->Index(m.pose));
            p.sequence = cap.sequence;
        } else {
            if (!cap.empty) cap.empty = std::make_shared<Frame>(PreviewWidth(dev, c), PreviewHeight(dev, c), 255);
            p.image = cap.empty;
        }
        p.pose = m.pose;
        Enqueue(lib, p);

        // Option bit 2: the scanner takes the result on its own once settled.
        if ((cap.options & 2) && m.settled && !cap.resultRequested) {
            cap.resultRequested = true;
            RequestResult(lib, dev, IBSIM_STATUS_OK);
        }
        const DWORD interval = static_cast<DWORD>(lib.settings.frameIntervalMs);
        cap.nextFrame += interval;
        if (Until(cap.nextFrame, now) == 0) cap.nextFrame = now + interval;  // fell behind: no burst
        wait = std::min(wait, Until(cap.nextFrame, now));
    }
    return wait;
}

// Asynchronous opens finish after the configured delay; progress in steps of 25.
DWORD DriveOpens(Library& lib, DWORD now);

void Deliver(Library& lib, Guard& guard, EventItem& item) {
    ResultSet images;
    images.main = item.image;
    if (!IsLibraryWide(item.event)) {
        Device* dev = FindDevice(lib, item.handle);
        const bool goneNotice = item.event == IBSU_EVENT_COMMUNICATION_BREAK;
        if (!dev || (dev->gone && !goneNotice) || (item.generation && dev->cap.generation != item.generation)) {
            lib.pending.erase(item.seq);
            lib.changed.NotifyAll();
            return;
        }
        const EventRow* row = EventRowOf(item.event);
        const bool needsImage = row && (row->shape == EventShape::Image || row->shape == EventShape::ImageValues);
        if (item.result || (needsImage && !images.main)) {
            // Rendered now, outside the lock, from the capture's state.
            const int handle = item.handle;
            const int type = item.result ? item.imageType : (dev->cap.active ? dev->cap.type : 1);
            const Content c = ContentOf(type, dev->result.flatContent);
            const uint32_t seed = dev->result.seed;
            const ShapeSpec shape = dev->result.shape;
            const bool bottomUp = dev->result.negativePitch;
            int w = PreviewWidth(*dev, c), h = PreviewHeight(*dev, c);
            // Scripted captures (and frames fired without a capture) show a
            // finger pressed down and fully rolled; an automatic capture's
            // frame shows its moment.
            Pose pose = item.pose;
            const bool ownMoment = !item.result && item.sequence;
            if (!ownMoment && (lib.mode == IBSIM_MODE_SCRIPTED || (!item.result && !pose.present)))
                pose = Pose{true, 1.0, 1.0};
            guard.Unlock();
            if (item.result) {
                NaturalSize(c, &w, &h);
                images = RenderResult(c, seed, w, h, pose, shape, bottomUp);
            } else if (ownMoment) {
                images.main = item.sequence->At(item.sequence->Index(pose));
            } else {
                images.main = RenderFrame(c, seed, w, h, pose);
            }
            guard.Relock();
            dev = FindDevice(lib, handle);
            if (!dev || dev->gone || (item.generation && dev->cap.generation != item.generation)) {
                lib.pending.erase(item.seq);
                lib.changed.NotifyAll();
                return;
            }
            item.pose = pose;
        }
        if (item.event == IBSU_EVENT_PREVIEW_IMAGE) {
            if (dev->cap.active) dev->cap.frameOut = true;
            dev->lastFrame = images.main;
            dev->win.image = images.main;
            const Content c = ContentOf(dev->cap.active ? dev->cap.type : 1, dev->result.flatContent);
            dev->win.rollX = dev->cap.active ? RollLineX(c, images.main->width, item.pose) : -1;
            PostWindowUpdate(*dev);
        }
        if (item.event == IBSU_EVENT_RESULT_IMAGE_EX) {
            dev->lastResultType = item.imageType;
            dev->lastResultFingers = images.fingerCount;
        }
        if (item.event == IBSU_EVENT_RESULT_IMAGE_EX && dev->cap.active) {
            const bool keep = dev->win.keepLast;
            StopCapture(lib, *dev);
            if (keep && images.main) dev->win.image = images.main;
            PostWindowUpdate(*dev);
        }
    }

    auto it = lib.callbacks.find({item.handle, item.event});
    if (it != lib.callbacks.end()) {
        const Callback cb = it->second;
        lib.delivering = true;
        lib.deliveringHandle = item.handle;
        lib.deliveringEvent = item.event;
        guard.Unlock();
        Invoke(cb, item, images);
        guard.Relock();
        lib.delivering = false;
        lib.deliveringEvent = -1;
    }
    lib.pending.erase(item.seq);
    lib.changed.NotifyAll();
    // The images die here, after the callback returned (with the lock released).
    guard.Unlock();
    images = ResultSet();
    item.image = nullptr;
    guard.Relock();
}

DWORD DriveOpens(Library& lib, DWORD now) {
    DWORD wait = INFINITE;
    const DWORD step = static_cast<DWORD>(std::max(1, lib.settings.openDelayMs / 4));
    for (Slot& s : lib.slots)
        if (s.opening && OpenProgress(lib, s, now) < 100) wait = std::min(wait, step);
    return wait;
}

DWORD WINAPI WorkerMain(LPVOID) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    while (!lib.stopWorker) {
        DWORD now = GetTickCount();
        DWORD wait = std::min(DriveCaptures(lib, now), DriveOpens(lib, now));
        now = GetTickCount();
        auto it = lib.queue.begin();
        // IBSIM_HoldEvents: the queue waits (captures still queue their frames).
        const bool due = !lib.holdEvents && it != lib.queue.end() && Until(it->first, now) == 0;
        if (BuildSequenceIfWanted(lib, guard, due)) continue;
        if (due) {
            EventItem item = std::move(it->second);
            lib.queue.erase(it);
            Deliver(lib, guard, item);
            continue;
        }
        if (it != lib.queue.end() && !lib.holdEvents) wait = std::min(wait, Until(it->first, now));
        lib.changed.Wait(guard, wait);
    }
    const HANDLE done = lib.workerDone;
    lib.changed.NotifyAll();
    guard.Unlock();
    SetEvent(done);
    FreeLibraryAndExitThread(Module(), 0);
    return 0;
}

}  // namespace

void EnsureWorker(Library& lib) {
    if (lib.worker && WaitForSingleObject(lib.workerDone, 0) == WAIT_OBJECT_0) {
        // Stopped from inside one of its own callbacks: gone by now.
        CloseHandle(lib.worker);
        lib.worker = nullptr;
        lib.stopWorker = false;
    }
    if (lib.worker) return;
    HMODULE self = nullptr;
    // The worker's own reference keeps the code mapped until it has left it.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&WorkerMain), &self);
    if (!lib.workerDone) lib.workerDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(lib.workerDone);
    lib.worker = CreateThread(nullptr, 0, WorkerMain, nullptr, 0, &lib.workerId);
    if (!lib.worker && self) FreeLibrary(self);
}

void StopWorker(Library& lib, Guard& guard) {
    if (!lib.worker) return;
    lib.stopWorker = true;
    lib.changed.NotifyAll();
    if (OnWorker(lib)) return;  // it leaves once the running callback returns
    const HANDLE worker = lib.worker;
    const HANDLE done = lib.workerDone;
    guard.Unlock();
    // Its "done" signal, not the thread's end: the thread's exit needs the
    // loader lock, which a caller in a DLL detach holds.
    WaitForSingleObject(done, 10000);
    guard.Relock();
    CloseHandle(worker);
    lib.worker = nullptr;
    lib.stopWorker = false;
}

void PostWindowUpdate(Device& dev) {
    if (dev.win.hwnd) PostMessageA(dev.win.hwnd, WM_APP + 0x51, 0, 0);
}

}  // namespace sim
