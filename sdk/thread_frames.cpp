#include "thread_frames.h"
#include <windows.h>

namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;

// TlsGetValue clears the thread's last error: the caller's is kept.
TKlixFrame* Top() {
    if (g_slot == TLS_OUT_OF_INDEXES) return nullptr;
    const DWORD lastError = GetLastError();
    TKlixFrame* top = static_cast<TKlixFrame*>(TlsGetValue(g_slot));
    SetLastError(lastError);
    return top;
}

}  // namespace

void InitThreadFrames() {
    if (g_slot == TLS_OUT_OF_INDEXES) g_slot = TlsAlloc();
}

void FreeThreadFrames() {
    if (g_slot != TLS_OUT_OF_INDEXES) TlsFree(g_slot);
    g_slot = TLS_OUT_OF_INDEXES;
}

void PushFrame(TKlixFrame* frame) {
    if (g_slot == TLS_OUT_OF_INDEXES) return;
    frame->outer = Top();
    TlsSetValue(g_slot, frame);
}

void PopFrame(TKlixFrame* frame) {
    // Frames end in the reverse order of their start (they live in scopes).
    if (g_slot != TLS_OUT_OF_INDEXES && Top() == frame) TlsSetValue(g_slot, frame->outer);
}

int OwnFrames(const void* object) {
    int n = 0;
    for (const TKlixFrame* f = Top(); f; f = f->outer)
        if (f->object == object) ++n;
    return n;
}

int OwnFrames(const void* object, FrameKind kind, int event) {
    int n = 0;
    for (const TKlixFrame* f = Top(); f; f = f->outer)
        if (f->object == object && f->kind == kind && (event < 0 || f->event == event)) ++n;
    return n;
}

bool InsideKlixu() { return Top() != nullptr; }
