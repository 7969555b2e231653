// What this thread is doing inside KLIXu: a chain of frames on the thread's
// own stack, reached through one TLS slot (nothing is allocated). A wait
// tells from it which of the uses it waits for are this thread's own (a
// close made inside a callback of the same device must not wait for that
// callback), and the unload whether it was entered from a callback or from a
// message handler that one of KLIXu's waits dispatched.
#pragma once

enum class FrameKind {
    DeviceCall,       // a per-device export on a device object
    DeviceCallback,   // a client callback of a per-device event
    DeviceClose,      // closing a device object
    LibraryCallback,  // a client callback of event 0 or 8
    LibraryWork       // KLIX_CloseAllDevice, KLIX_UnloadLibrary, a release of event 0 or 8
};

struct TKlixFrame {
    FrameKind kind;
    const void* object;  // device object or registry
    int event;           // callbacks: the event number; else -1
    TKlixFrame* outer;
};

// The TLS slot, taken at attach and given back at detach. Without a slot
// (the system had none left) no frame is kept: then a close inside its own
// device's callback waits like any other close.
void InitThreadFrames();
void FreeThreadFrames();

void PushFrame(TKlixFrame* frame);
void PopFrame(TKlixFrame* frame);

// Frames of this thread on `object`: all of them, or those of one kind and
// event (event -1: any event).
int OwnFrames(const void* object);
int OwnFrames(const void* object, FrameKind kind, int event);
// This thread is inside KLIXu already (any frame).
bool InsideKlixu();

// A frame for one scope.
class TFrameScope {
public:
    TFrameScope(FrameKind kind, const void* object, int event = -1) : FFrame{kind, object, event, nullptr} {
        PushFrame(&FFrame);
    }
    ~TFrameScope() { PopFrame(&FFrame); }
    TFrameScope(const TFrameScope&) = delete;
    TFrameScope& operator=(const TFrameScope&) = delete;

private:
    TKlixFrame FFrame;
};
