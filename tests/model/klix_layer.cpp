#include "klix_layer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <vector>

#include "client.h"
#include "klix_api.h"
#include "scale.h"
#include "sequence_end.h"

namespace model {
namespace {

constexpr int kSlots = 3;
constexpr int kPropertySerial = 1;
constexpr int kReservedProperty = 200;

struct ScannerSetup {
    const char* product;
    const char* serial;
    const char* code;  // model code of the serial text
};
const ScannerSetup kScanners[kSlots] = {
    {"KOJAK", "K-1001", "KJ"}, {"WATSON MINI", "W-2002", "WS"}, {"FIVE-0", "F-3003", "FV"}};

std::string SerialText(int slot) { return std::string("Quillomark_") + kScanners[slot].code + "_" + kScanners[slot].serial; }

// What the client may still expect of a handle it was given.
enum class HState {
    Open,    // reaches its scanner
    Gone,    // its scanner was pulled and the event-0 client told: the client's to close
    Maybe,   // pulled without an event-0 client: still to close, or destroyed by KLIXu
    Closed   // closed or destroyed: every call is refused
};
const char* StateName(HState s) {
    switch (s) {
    case HState::Open: return "open";
    case HState::Gone: return "pulled";
    case HState::Maybe: return "pulled unseen";
    case HState::Closed: return "closed";
    }
    return "?";
}

struct Handle {
    KLIX_HANDLE value = nullptr;
    int slot = -1;
    HState state = HState::Closed;
    int cb7 = -1;  // mode of the finger-count callback registered on it, -1 none
    bool noticed = false;  // handed to the event-0 client
};

// Event-0 callback modes: what the client does inside the notice.
enum Cb0Mode { kCb0Record, kCb0Close, kCb0Enumerate, kCb0Unload, kCb0CloseAll, kCb0Modes };
// Finger-count callback modes.
enum Cb7Mode { kCb7Count, kCb7Send, kCb7CloseSelf, kCb7Modes };
// What the main thread does while a finger-count callback runs.
enum Fire7Then { kThenWait, kThenClose, kThenCloseAll, kThenUnload, kThenCount };

const char* const kFaultEntries[] = {"IBSU_OpenDevice",  "RESERVED_GetDeviceInfo", "IBSU_GetDeviceCount",
                                     "IBSU_GetProperty", "IBSU_CloseDevice",       "IBSU_RegisterCallbacks"};
constexpr int kFaultEntryCount = sizeof kFaultEntries / sizeof kFaultEntries[0];
const int kFaultStatuses[] = {-1, -12, -15};

// ---- The client's callbacks (they run on the library's thread) -----------

struct Exclusive {
    explicit Exclusive(SRWLOCK& l) : lock(l) { AcquireSRWLockExclusive(&lock); }
    ~Exclusive() { ReleaseSRWLockExclusive(&lock); }
    SRWLOCK& lock;
};

struct Notice {
    KLIX_HANDLE device;
    int count;
    int status;             // of the call the callback made, 0 when none
    bool duringOpen = false; // came while an open call had not returned
};

struct Callbacks {
    SRWLOCK lock = SRWLOCK_INIT;  // a slim lock keeps no kernel object
    std::vector<Notice> event0;
    std::vector<Notice> event7;
    std::atomic<int> cb0Mode{kCb0Record};
    std::atomic<bool> openUnderWay{false};  // an open call has not yet returned its handle
    std::atomic<int> returned7{0};
    HANDLE entered7 = nullptr;
    KlixApi* api = nullptr;
};
Callbacks& Cb() {
    static Callbacks c;
    return c;
}

void WINAPI OnDeviceCount(KLIX_HANDLE device, int count, void*) {
    Callbacks& c = Cb();
    int status = 0;
    switch (c.cb0Mode.load()) {
    case kCb0Close:
        if (device) status = c.api->CloseDevice(device);
        break;
    case kCb0Enumerate: {
        int n = 0;
        status = c.api->GetDeviceCount(&n);
        break;
    }
    case kCb0Unload: status = c.api->UnloadLibrary(); break;
    case kCb0CloseAll: status = c.api->CloseAllDevice(); break;
    default: break;
    }
    Exclusive hold(c.lock);
    c.event0.push_back({device, count, status, c.openUnderWay.load()});
}

void WINAPI OnFingerCount(KLIX_HANDLE device, void* context, int) {
    Callbacks& c = Cb();
    const int mode = static_cast<int>(reinterpret_cast<intptr_t>(context));
    SetEvent(c.entered7);
    int status = 0;
    if (mode == kCb7Send) {
        // Long enough for the main thread to be inside its close.
        Sleep(30 * klixtest::TimeScale());
        SendMessageW(MessageWindow(), kSentMessage, 0, 0);
    } else if (mode == kCb7CloseSelf) {
        Sleep(10);
        status = c.api->CloseDevice(device);
    }
    {
        Exclusive hold(c.lock);
        c.event7.push_back({device, mode, status});
    }
    ++c.returned7;
}

template <class T>
std::vector<T> Take(std::vector<T>& v) {
    Exclusive hold(Cb().lock);
    std::vector<T> out;
    out.swap(v);
    return out;
}

std::string Ptr(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// A thread that asks for the device list again and again (another part of
// the client enumerating while a notice is handled).
struct Enumerator {
    KlixApi* api = nullptr;
    std::atomic<bool> stop{false};
    HANDLE thread = nullptr;
    static DWORD WINAPI Run(LPVOID self) {
        Enumerator* e = static_cast<Enumerator*>(self);
        while (!e->stop.load()) {
            int n = 0;
            e->api->GetDeviceCount(&n);
        }
        return 0;
    }
    void Start(KlixApi* a) {
        api = a;
        stop = false;
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    void Stop() {
        stop = true;
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        thread = nullptr;
    }
};

// A never-opened handle: zeroed memory the size of a device object.
alignas(16) unsigned char g_bogus[1024];

class KlixLayer : public Layer {
public:
    const char* Name() const override { return "klix"; }
    int Length(Rng& rng) const override { return 20 + rng.Below(25); }
    // Every step is quick; the longest waits are 3 s limits of a failure.
    unsigned StepLimitMs() const override { return 6000; }
    int DllsLoaded() const override { return 1; }
    Steps WarmUp() const override {
        Steps s;
        ParseSteps("count open:0 dev:0:0 reg0 unplug:0:0 plug:0 close:0 unload", &s);
        return s;
    }

    void Begin(Verdict& v) override {
        attack::ResetSimulator();
        Sim().SetDeviceCount(kSlots);
        for (int s = 0; s < kSlots; ++s) {
            Sim().SetDevice(s, kScanners[s].product, kScanners[s].serial, TRUE);
            FAttached[s] = true;
        }
        if (!Cb().entered7) Cb().entered7 = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        FBaseline.Take();
        FHandles.clear();
        FSeen.clear();
        FEvent0 = false;
        FListFresh = false;
        FFault = false;
        FGarbage = false;
        FTainted = false;
        Cb().cb0Mode = kCb0Record;
        Take(Cb().event0);
        Take(Cb().event7);
        if (!FApi.Load()) v.Fail("load", "KLIXu.dll could not be loaded");
        Cb().api = &FApi;
    }

    void End(Verdict& v) override {
        if (FApi.module) {
            ClearJournal();
            const int r = FApi.UnloadLibrary();
            if (r != 0) v.Fail("unload", "KLIX_UnloadLibrary at the end: " + std::to_string(r) + " (expected 0)");
            WaitIdlePumping(3000);
            FApi.Unload();
        }
        attack::ResetSimulator();
        FBaseline.Compare(1, v);
    }

    Step Generate(Rng& rng) override;
    void Apply(const Step& s, Verdict& v) override;
    std::string Describe(const Step& s) const override;

private:
    KlixApi FApi;
    TProcessBaseline FBaseline;
    bool FAttached[kSlots] = {};
    std::vector<Handle> FHandles;
    std::set<const void*> FSeen;  // every handle value handed out by this load of KLIXu
    bool FEvent0 = false;          // the event-0 client is registered
    bool FListFresh = false;       // the registry's list is known to be the attached scanners
    bool FFault = false;           // a library fault strikes during the present step
    bool FGarbage = false;         // ... and it strikes every call of it (garbage outputs), not only the first
    bool FTainted = false;         // a library close failed: a scanner may stay held there until KLIX_CloseAllDevice

    int AttachedCount() const {
        int n = 0;
        for (bool a : FAttached) n += a ? 1 : 0;
        return n;
    }
    bool HeldOpen(int slot) const {
        for (const Handle& h : FHandles)
            if (h.slot == slot && h.state == HState::Open) return true;
        return false;
    }
    int SlotOfSerial(const std::string& raw) const {
        for (int s = 0; s < kSlots; ++s)
            if (raw == kScanners[s].serial) return s;
        return -1;
    }
    int SlotOfSerialText(const std::string& text) const {
        for (int s = 0; s < kSlots; ++s)
            if (text == SerialText(s)) return s;
        return -1;
    }
    // A step's handle number (0 the latest, 1 the one before, ...; -1 or
    // beyond the first: never opened) as an index of FHandles, -1 for none.
    int Ref(int k) const { return k < 0 || k >= static_cast<int>(FHandles.size()) ? -1 : static_cast<int>(FHandles.size()) - 1 - k; }
    KLIX_HANDLE ValueOf(int k) const {
        if (k >= 0 && k < static_cast<int>(FHandles.size())) return FHandles[k].value;
        return g_bogus;
    }
    Handle* HandleAt(int k) { return k >= 0 && k < static_cast<int>(FHandles.size()) ? &FHandles[k] : nullptr; }
    Handle* HandleOf(KLIX_HANDLE value) {
        for (Handle& h : FHandles)
            if (h.value == value && h.state != HState::Closed) return &h;
        return nullptr;
    }
    // A handle value in words: which of the client's handles it is, if any.
    std::string Known(KLIX_HANDLE value) const {
        for (size_t k = 0; k < FHandles.size(); ++k)
            if (FHandles[k].value == value)
                return Ptr(value) + " (handle " + std::to_string(k) + " of scanner " +
                       (FHandles[k].slot >= 0 ? kScanners[FHandles[k].slot].serial : "unknown") +
                       ", " + StateName(FHandles[k].state) + ")";
        return Ptr(value) + " (no handle of the client)";
    }
    // KLIX_CloseAllDevice and the unload also close what the library held.
    void CloseEverything() {
        for (Handle& h : FHandles) h.state = HState::Closed;
        FTainted = false;
    }
    void AfterUnload() {
        CloseEverything();
        FEvent0 = false;
        FListFresh = false;
    }

    // The step's checks.
    void NoLibraryCall(const Handle* h, const std::string& what, Verdict& v);
    void CheckReaches(Handle& h, const std::string& what, Verdict& v);
    void RecordOpen(int status, KLIX_HANDLE value, int namedSlot, bool mustOpen, const std::string& what,
                    Verdict& v, int pulledSlot = -1);
    void CheckNotices(const std::vector<Notice>& notices, const std::vector<KLIX_HANDLE>& leaving,
                      const std::string& what, Verdict& v);

    void StepCount(Verdict& v);
    void StepOpen(int index, Verdict& v);
    void StepOpenSerial(int slot, int variant, Verdict& v);
    void StepClose(int k, Verdict& v);
    void StepDevice(int k, int op, Verdict& v);
    void StepPlug(int slot, bool attached, bool enumerate, Verdict& v);
    void StepOpenDuring(int index, int entry, bool plug, int slot, bool afterWork, Verdict& v);
    void AfterNotices(const std::vector<Notice>& notices, const std::string& what, Verdict& v);
    void StepRegister7(int k, int mode, Verdict& v);
    void StepFire7(int k, int then, Verdict& v);
};

// ---- Checks -----------------------------------------------------------------

// The rule a refused handle breaks: one closed (or destroyed), or one never
// handed out (a shrunk sequence's handle number that no open gave).
std::string Refused(const Handle* h, const char* what) {
    return std::string(h ? "closed-handle-" : "never-opened-handle-") + what;
}

void KlixLayer::NoLibraryCall(const Handle* h, const std::string& what, Verdict& v) {
    const std::string j = Journal();
    if (!j.empty()) v.Fail(Refused(h, "reaches-library"), what + ": the scanner library was called: " + j.substr(0, 200));
}

// A handle the model holds open must reach its own scanner.
void KlixLayer::CheckReaches(Handle& h, const std::string& what, Verdict& v) {
    char value[128] = {};
    const int r = FApi.GetProperty(h.value, kPropertySerial, value);
    value[sizeof value - 1] = '\0';
    if (r != 0) {
        if (!FFault) v.Fail("open-handle-fails", what + ": KLIX_GetProperty(serial) " + std::to_string(r) + " (expected 0)");
        return;
    }
    const int reached = SlotOfSerial(value);
    if (reached != h.slot)
        v.Fail("handle-reaches-other-scanner", what + ": the handle of scanner " + std::to_string(h.slot) + " (" +
                                                   (h.slot >= 0 ? kScanners[h.slot].serial : "unknown") + ") reaches \"" +
                                                   value + "\"");
}

// `pulledSlot`: a scanner pulled during the open; a handle of it may answer
// as a pulled scanner's does.
void KlixLayer::RecordOpen(int status, KLIX_HANDLE value, int namedSlot, bool mustOpen, const std::string& what,
                           Verdict& v, int pulledSlot) {
    if (status != 0) {
        if (value) v.Fail("failed-open-writes-handle", what + " " + std::to_string(status) + " wrote " + Ptr(value));
        if (mustOpen && !FFault && !FTainted)
            v.Fail("open-fails", what + " " + std::to_string(status) + " (expected 0: scanner attached, not open)");
        return;
    }
    if (!value) {
        v.Fail("open-without-handle", what + " 0 without a handle");
        return;
    }
    char serial[128] = {};
    int pr = FApi.GetProperty(value, kPropertySerial, serial);
    // A fault strikes one call: the second read tells which scanner it is.
    if (pr != 0 && FFault) pr = FApi.GetProperty(value, kPropertySerial, serial);
    serial[sizeof serial - 1] = '\0';
    const int reached = pr == 0 ? SlotOfSerial(serial) : -1;
    Handle h;
    h.value = value;
    h.slot = reached >= 0 ? reached : namedSlot;
    h.state = HState::Open;
    if (pr != 0) {
        if (pulledSlot >= 0 && (namedSlot < 0 || namedSlot == pulledSlot)) {
            h.slot = pulledSlot;  // the scanner named was pulled: its handle answers as such
        } else if (pulledSlot >= 0 && FAttached[namedSlot]) {
            v.Fail("open-reaches-other-scanner", what + " named " + kScanners[namedSlot].serial +
                                                     ", but the new handle answers as the pulled scanner does (" +
                                                     std::to_string(pr) + ")");
        } else if (!FFault) {
            v.Fail("open-handle-fails", what + ": the new handle answers KLIX_GetProperty(serial) with " + std::to_string(pr));
        }
    } else if (namedSlot >= 0 && reached != namedSlot) {
        v.Fail("open-reaches-other-scanner", what + " named " + kScanners[namedSlot].serial + ", opened \"" + serial + "\"");
    } else if (reached >= 0 && HeldOpen(reached)) {
        v.Fail("scanner-opened-twice", what + " opened " + serial + ", which another handle holds open");
    } else if (reached >= 0 && !FAttached[reached]) {
        v.Fail("open-reaches-pulled-scanner", what + " opened " + serial + ", which is not attached");
    }
    FHandles.push_back(h);
    // Checked after the scanner it reaches: whether the heap gives an
    // address out again varies from run to run, the scanner does not.
    if (FSeen.count(value)) v.Fail("handle-value-reused", what + " handed out " + Ptr(value) + " again");
    FSeen.insert(value);
    if (v.failed || reached < 0) return;
    // The handle is recorded on that scanner's entry of the list.
    for (int j = 0; j < 16; ++j) {
        char text[160] = {};
        if (FApi.GetDeviceSerial(j, text) != 0) break;
        if (SlotOfSerialText(text) != reached) continue;
        unsigned char record[648] = {};
        const int dr = FApi.GetDeviceDescription(j, record);
        record[127] = 0;
        // An entry of a list older than the last plug or pull may have lost
        // its library index; it must never describe another scanner.
        if (dr != 0 && !FFault && FListFresh)
            v.Fail("handle-not-on-its-entry", what + ": KLIX_GetDeviceDescription(" + std::to_string(j) + ") of " + serial +
                                                  " gives " + std::to_string(dr) + " (expected 0: open)");
        else if (dr == 0 && std::strcmp(reinterpret_cast<char*>(record), serial) != 0)
            v.Fail("handle-not-on-its-entry", what + ": the entry of " + serial + " describes \"" +
                                                  reinterpret_cast<char*>(record) + "\"");
        return;
    }
}

// Every open handle of a pulled scanner told once; a handle whose scanner
// left while nobody listened may be told at a later notice, once; nothing
// else is told.
void KlixLayer::CheckNotices(const std::vector<Notice>& notices, const std::vector<KLIX_HANDLE>& leaving,
                             const std::string& what, Verdict& v) {
    if (!FEvent0 && !notices.empty()) v.Fail("notice-without-client", what + ": event 0 called back although released");
    for (const Notice& n : notices) {
        if (!n.device) continue;
        Handle* h = nullptr;
        for (Handle& c : FHandles)
            if (c.value == n.device) h = &c;
        const bool pulledNow = std::find(leaving.begin(), leaving.end(), n.device) != leaving.end();
        if (h && h->noticed)
            v.Fail("notice-twice", what + ": event 0 handed " + Known(n.device) + " once more");
        else if (!h || (!pulledNow && h->state != HState::Maybe))
            v.Fail("notice-of-other-handle", what + ": event 0 handed " + Known(n.device) +
                                                 ", not a handle of a scanner that left");
        if (!h) continue;
        h->noticed = true;
        if (h->state == HState::Maybe) h->state = HState::Gone;
    }
    if (!FEvent0) return;
    for (KLIX_HANDLE h : leaving) {
        int told = 0;
        for (const Notice& n : notices) told += n.device == h ? 1 : 0;
        // One failing read must not lose the notice; a library that answers
        // every count with garbage may.
        if (told > 1 || (told == 0 && !FGarbage))
            v.Fail("unplug-notice", what + ": the open handle " + Ptr(h) + " was handed to event 0 " + std::to_string(told) +
                                        " times (expected once)");
    }
}

// ---- Steps ------------------------------------------------------------------

void KlixLayer::StepCount(Verdict& v) {
    int n = -1;
    const int r = FApi.GetDeviceCount(&n);
    if (FFault) {
        FListFresh = false;
        return;
    }
    if (r != 0) {
        v.Fail("count", "KLIX_GetDeviceCount " + std::to_string(r) + " (expected 0)");
        return;
    }
    int expected = AttachedCount();
    if (planted == "count") expected += 1;  // deliberately false: the shrinker's own test
    if (n != expected) {
        v.Fail("count", "KLIX_GetDeviceCount reports " + std::to_string(n) + " scanners, " + std::to_string(expected) + " attached");
        return;
    }
    int i = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (!FAttached[s]) continue;
        char text[160] = {};
        const int sr = FApi.GetDeviceSerial(i, text);
        if (sr != 0 || text != SerialText(s))
            v.Fail("list", "KLIX_GetDeviceSerial(" + std::to_string(i) + ") " + std::to_string(sr) + " \"" + text +
                               "\" (expected " + SerialText(s) + ")");
        ++i;
    }
    char text[160] = {};
    if (FApi.GetDeviceSerial(n, text) != KLIX_ERR_NOT_LISTED)
        v.Fail("list", "KLIX_GetDeviceSerial(" + std::to_string(n) + ") lists \"" + std::string(text) + "\" past the end");
    FListFresh = true;
}

void KlixLayer::StepOpen(int index, Verdict& v) {
    char text[160] = {};
    const bool listed = FApi.GetDeviceSerial(index, text) == 0;
    const int named = listed ? SlotOfSerialText(text) : -1;
    const bool must = FListFresh && named >= 0 && FAttached[named] && !HeldOpen(named);
    KLIX_HANDLE h = nullptr;
    const int r = FApi.OpenDevice(index, &h);
    RecordOpen(r, h, named, must, "KLIX_OpenDevice(" + std::to_string(index) + ")", v);
    if (r == 0) FListFresh = FListFresh || !listed;  // an empty list is rebuilt by the open
    if (r != 0 && listed && named >= 0 && !FAttached[named]) FListFresh = false;
}

void KlixLayer::StepOpenSerial(int slot, int variant, Verdict& v) {
    std::string text = SerialText(slot);
    if (variant == 1)
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    KLIX_HANDLE h = nullptr;
    const int r = FApi.OpenDeviceSerial(text.c_str(), &h);
    const std::string what = "KLIX_OpenDeviceSerial(\"" + text + "\")";
    if (variant == 1) {
        if (r != KLIX_ERR_DEVICE_NOT_FOUND && !FFault)
            v.Fail("serial-case", what + " " + std::to_string(r) + " (expected -201: the letter case counts)");
        if (r == 0) FHandles.push_back({h, slot, HState::Open, -1});
        return;
    }
    RecordOpen(r, h, slot, FListFresh && FAttached[slot] && !HeldOpen(slot), what, v);
}

void KlixLayer::StepClose(int k, Verdict& v) {
    Handle* h = HandleAt(k);
    const KLIX_HANDLE value = ValueOf(k);
    const HState before = h ? h->state : HState::Closed;
    ClearJournal();
    const int r = FApi.CloseDevice(value);
    const std::string what = "KLIX_CloseDevice(handle " + std::to_string(k) + ", " + (h ? StateName(before) : "never opened") + ")";
    switch (before) {
    case HState::Open:
    case HState::Gone:
        if (r != 0) v.Fail("close", what + " " + std::to_string(r) + " (expected 0)");
        break;
    case HState::Maybe:
        if (r != 0 && r != KLIX_ERR_INVALID_ACCESS_POINTER) v.Fail("close", what + " " + std::to_string(r) + " (expected 0 or -8)");
        break;
    case HState::Closed:
        if (r != KLIX_ERR_INVALID_ACCESS_POINTER) v.Fail(Refused(h, "not-refused"), what + " " + std::to_string(r) + " (expected -8)");
        NoLibraryCall(h, what, v);
        break;
    }
    if (h) h->state = HState::Closed;
}

void KlixLayer::StepDevice(int k, int op, Verdict& v) {
    Handle* h = HandleAt(k);
    const KLIX_HANDLE value = ValueOf(k);
    const HState state = h ? h->state : HState::Closed;
    static const char* const kOps[] = {"KLIX_GetProperty(serial)", "KLIX_IsDeviceOpened", "KLIX_SetProperty(200)",
                                       "KLIX_GetContrast"};
    const std::string what = std::string(kOps[op & 3]) + " on handle " + std::to_string(k) + " (" + (h ? StateName(state) : "never opened") + ")";
    if (state == HState::Open && (op & 3) == 0) {
        ClearJournal();
        if (planted == "dev") {
            v.Fail("planted", what + ": the deliberately false rule of the shrinker's own test");
            return;
        }
        CheckReaches(*h, what, v);
        return;
    }
    ClearJournal();
    int r = 0;
    char text[128] = {};
    int contrast = 0;
    switch (op & 3) {
    case 0: r = FApi.GetProperty(value, kPropertySerial, text); break;
    case 1: r = FApi.IsDeviceOpened(value); break;
    case 2: r = FApi.SetProperty(value, kReservedProperty, "7"); break;
    case 3: r = FApi.GetContrast(value, &contrast); break;
    }
    switch (state) {
    case HState::Open:
        if (r != 0 && !FFault) v.Fail("open-handle-fails", what + " " + std::to_string(r) + " (expected 0)");
        break;
    case HState::Gone:
    case HState::Maybe:
        // The scanner is gone: nothing may answer as if it were there.
        if (r == 0) v.Fail("pulled-handle-answers", what + " 0: a pulled scanner's handle reaches a scanner");
        break;
    case HState::Closed:
        if (r != KLIX_ERR_INVALID_ACCESS_POINTER)
            v.Fail(Refused(h, "not-refused"), what + " " + std::to_string(r) + " (expected -8)");
        NoLibraryCall(h, what, v);
        break;
    }
}

void KlixLayer::StepPlug(int slot, bool attached, bool enumerate, Verdict& v) {
    std::vector<KLIX_HANDLE> leaving;
    if (!attached)
        for (const Handle& h : FHandles)
            if (h.slot == slot && h.state == HState::Open) leaving.push_back(h.value);
    Take(Cb().event0);
    Enumerator e;
    if (enumerate) e.Start(&FApi);
    Sim().Plug(slot, attached);
    const bool idle = WaitIdlePumping(3000);
    if (enumerate) e.Stop();
    const std::vector<Notice> notices = Take(Cb().event0);
    const std::string what = std::string(attached ? "plugging in " : "pulling ") + kScanners[slot].serial +
                             (enumerate ? " while another thread enumerates" : "");
    if (!idle) v.Fail("events-stuck", what + ": the library's events did not finish");
    const bool wasAttached = FAttached[slot];
    FAttached[slot] = attached;
    (void)wasAttached;
    for (Handle& h : FHandles) {
        if (h.slot != slot || h.state != HState::Open || attached) continue;
        h.state = FEvent0 ? HState::Gone : HState::Maybe;
    }
    CheckNotices(notices, leaving, what, v);
    // Not told yet (a library answering with garbage): it may be told later.
    for (Handle& h : FHandles)
        if (h.state == HState::Gone && !h.noticed) h.state = HState::Maybe;
    AfterNotices(notices, what, v);
}

// What the event-0 callback did inside the notices, and the model after it.
void KlixLayer::AfterNotices(const std::vector<Notice>& notices, const std::string& what, Verdict& v) {
    for (const Notice& n : notices)
        if (n.count != AttachedCount())
            v.Fail("notice-count", what + ": event 0 reports " + std::to_string(n.count) + " scanners, " +
                                       std::to_string(AttachedCount()) + " attached");
    const int mode = Cb().cb0Mode.load();
    if (FEvent0 && mode == kCb0Close) {
        for (const Notice& n : notices) {
            if (!n.device) continue;
            if (n.status != 0) v.Fail("close-in-notice", what + ": KLIX_CloseDevice inside the notice " + std::to_string(n.status));
            if (Handle* h = HandleOf(n.device)) h->state = HState::Closed;
        }
    }
    // Closing everything or unloading inside a notice: done (0), or refused
    // as called from a callback, nothing changed.
    for (const Notice& n : notices) {
        if (mode != kCb0CloseAll && mode != kCb0Unload) break;
        if (n.status == 0) CloseEverything();
        else if (n.status != KLIX_ERR_IN_CALLBACK)
            v.Fail("call-in-notice", what + ": " + (mode == kCb0Unload ? "KLIX_UnloadLibrary" : "KLIX_CloseAllDevice") +
                                         " inside the notice " + std::to_string(n.status) + " (expected 0 or -251)");
    }
    if (FEvent0 && !notices.empty() && mode == kCb0Unload) {
        // Refused or done after the callback: the client unloads once more itself.
        ClearJournal();
        const int r = FApi.UnloadLibrary();
        if (r != 0) v.Fail("unload", "KLIX_UnloadLibrary after an unload inside the notice: " + std::to_string(r));
        WaitIdlePumping(3000);
        AfterUnload();
        return;
    }
    FListFresh = FListFresh && FEvent0;
}

// An open while a scanner is plugged in or pulled at a chosen moment inside
// it (before or after the library's work of `entry`): it opens the scanner
// the list named when the call began, or fails; the new handle is never
// handed to event 0 before the open has returned it.
void KlixLayer::StepOpenDuring(int index, int entry, bool plug, int slot, bool afterWork, Verdict& v) {
    static const char* const kEntries[] = {"IBSU_OpenDevice", "RESERVED_GetDeviceInfo", "IBSU_GetDeviceCount"};
    const char* name = kEntries[std::clamp(entry, 0, 2)];
    char text[160] = {};
    const bool listed = FApi.GetDeviceSerial(index, text) == 0;
    const int named = listed ? SlotOfSerialText(text) : -1;
    std::vector<KLIX_HANDLE> leaving;
    if (!plug)
        for (const Handle& h : FHandles)
            if (h.slot == slot && h.state == HState::Open) leaving.push_back(h.value);
    Take(Cb().event0);
    Sim3().AtNextCall(name, plug ? IBSIM_AT_CALL_PLUG : IBSIM_AT_CALL_UNPLUG, slot, afterWork);
    KLIX_HANDLE h = nullptr;
    Cb().openUnderWay = true;
    const int r = FApi.OpenDevice(index, &h);
    Cb().openUnderWay = false;
    const std::string what = "KLIX_OpenDevice(" + std::to_string(index) + ") while scanner " + kScanners[slot].serial +
                             (plug ? " is plugged in" : " is pulled") + (afterWork ? " after " : " before ") + name;
    // A scanner plugged in during the call may be the one opened; one pulled
    // during it was there when the open began. KLIXu's list may be older
    // than the change now.
    if (plug) FAttached[slot] = true;
    FListFresh = false;
    RecordOpen(r, h, named, false, what, v, plug ? -1 : slot);
    WaitIdlePumping(3000);
    Sim().ClearFaults();  // disarms the moment when the call did not come
    // The scanner ends in the state asked for, inside the call or now.
    Sim().Plug(slot, plug);
    WaitIdlePumping(3000);
    FAttached[slot] = plug;
    const bool newOnSlot = r == 0 && !FHandles.empty() && FHandles.back().value == h && FHandles.back().slot == slot;
    std::vector<Notice> notices = Take(Cb().event0);
    for (const Notice& n : notices)
        if (n.device && n.device == h && n.duringOpen)
            v.Fail("notice-before-open-returned", what + ": event 0 handed the new handle before the open returned it");
    if (!plug && newOnSlot) {
        // Opened, then pulled: told once, or the pull came before KLIXu
        // held it (it may be told later, or never).
        int told = 0;
        for (const Notice& n : notices) told += n.device == h ? 1 : 0;
        if (told) leaving.push_back(h);
    }
    for (Handle& c : FHandles)
        if (c.slot == slot && c.state == HState::Open && !plug) c.state = FEvent0 ? HState::Gone : HState::Maybe;
    CheckNotices(notices, leaving, what, v);
    for (Handle& c : FHandles)
        if (c.state == HState::Gone && !c.noticed) c.state = HState::Maybe;
    FListFresh = false;
    AfterNotices(notices, what, v);
}

void KlixLayer::StepRegister7(int k, int mode, Verdict& v) {
    Handle* h = HandleAt(k);
    const HState state = h ? h->state : HState::Closed;
    ClearJournal();
    const int r = FApi.RegisterCallbacks(ValueOf(k), ENUM_KLIX_ESSENTIAL_EVENT_FINGER_COUNT,
                                         reinterpret_cast<void*>(&OnFingerCount),
                                         reinterpret_cast<void*>(static_cast<intptr_t>(mode)));
    const std::string what = "KLIX_RegisterCallbacks(handle " + std::to_string(k) + " (" + (h ? StateName(state) : "never opened") + "), 7)";
    if (state == HState::Closed) {
        if (r != KLIX_ERR_INVALID_ACCESS_POINTER) v.Fail(Refused(h, "not-refused"), what + " " + std::to_string(r) + " (expected -8)");
        NoLibraryCall(h, what, v);
        return;
    }
    if (state == HState::Open && r != 0 && !FFault) v.Fail("open-handle-fails", what + " " + std::to_string(r) + " (expected 0)");
    // KLIXu keeps the new function and context whatever the library says;
    // they are called once the library was registered before.
    if (h && (r == 0 || h->cb7 >= 0)) h->cb7 = mode;
}

void KlixLayer::StepFire7(int k, int then, Verdict& v) {
    Handle* h = HandleAt(k);
    const bool live = h && h->state == HState::Open && h->cb7 >= 0 && FAttached[h->slot];
    Take(Cb().event7);
    ResetEvent(Cb().entered7);
    const int returnedBefore = Cb().returned7.load();
    const long sentBefore = SentHandled();
    const std::string what = "a finger-count event on handle " + std::to_string(k);
    if (!live) {
        // Nothing must reach the client for a handle that is not open.
        if (h && h->slot >= 0) Sim().FireFingerCount(h->slot, 0);
        WaitIdlePumping(3000);
        for (const Notice& n : Take(Cb().event7)) {
            Handle* of = HandleOf(n.device);
            if (!of || of->state != HState::Open) {
                v.Fail("event-for-closed-handle", what + ": the callback got " + Ptr(n.device) + ", not an open handle");
                continue;
            }
            // The scanner's open handle may be another one, whose callback closes it.
            if (n.count == kCb7CloseSelf && n.status == 0) of->state = HState::Closed;
        }
        return;
    }
    const int mode = h->cb7;
    Sim().FireFingerCount(h->slot, 0);
    int mainStatus = 0;
    if (then != kThenWait) {
        if (WaitForSingleObject(Cb().entered7, 3000 * klixtest::TimeScale()) != WAIT_OBJECT_0) {
            v.Fail("event-lost", what + ": the callback never ran");
            WaitIdlePumping(3000);
            return;
        }
        // The callback runs now (and may be sending this thread a message).
        ClearJournal();
        switch (then) {
        case kThenClose: mainStatus = FApi.CloseDevice(h->value); break;
        case kThenCloseAll: mainStatus = FApi.CloseAllDevice(); break;
        case kThenUnload: mainStatus = FApi.UnloadLibrary(); break;
        default: break;
        }
    }
    if (!WaitIdlePumping(3000)) v.Fail("events-stuck", what + ": the callback did not return");
    const std::vector<Notice> calls = Take(Cb().event7);
    const std::string how = what + (then == kThenClose ? " closed by the main thread while the callback runs"
                                    : then == kThenCloseAll ? " with KLIX_CloseAllDevice while the callback runs"
                                    : then == kThenUnload ? " with KLIX_UnloadLibrary while the callback runs" : "");
    int mine = 0, callbackClosed = 0;
    for (const Notice& n : calls) {
        if (n.device != h->value) {
            v.Fail("event-for-other-handle", how + ": the callback got " + Ptr(n.device));
            continue;
        }
        ++mine;
        if (n.count == kCb7CloseSelf && n.status == 0) ++callbackClosed;
    }
    if (mine != 1) v.Fail("event-lost", how + ": the callback ran " + std::to_string(mine) + " times (expected once)");
    if (Cb().returned7.load() - returnedBefore != static_cast<int>(calls.size()))
        v.Fail("callback-stuck", how + ": a callback did not return");
    if (mode == kCb7Send && SentHandled() - sentBefore != 1)
        v.Fail("sent-message-lost", how + ": the message the callback sent was handled " +
                                        std::to_string(SentHandled() - sentBefore) + " times");
    if (then == kThenClose) {
        // Exactly one close succeeds: the callback's own, or the main thread's.
        const int successes = callbackClosed + (mainStatus == 0 ? 1 : 0);
        if (successes != 1)
            v.Fail("close-during-callback", how + ": KLIX_CloseDevice " + std::to_string(mainStatus) +
                                                (mode == kCb7CloseSelf ? ", the callback's own close " + std::to_string(callbackClosed ? 0 : -8) : "") +
                                                " (expected one close to succeed)");
    } else if (then != kThenWait && mainStatus != 0) {
        v.Fail("close-during-callback", how + ": " + std::to_string(mainStatus) + " (expected 0)");
    } else if (then == kThenWait && mode == kCb7CloseSelf && callbackClosed != 1) {
        v.Fail("close-in-callback", how + ": the callback's KLIX_CloseDevice of its own handle failed");
    }
    if (mode == kCb7CloseSelf || then == kThenClose) h->state = HState::Closed;
    if (then == kThenCloseAll) CloseEverything();
    if (then == kThenUnload) AfterUnload();
}

void KlixLayer::Apply(const Step& s, Verdict& v) {
    const bool faultNow = FFault;
    if (s.op == "count") StepCount(v);
    else if (s.op == "open") StepOpen(s.Arg(0), v);
    else if (s.op == "opens") StepOpenSerial(std::clamp(s.Arg(0), 0, kSlots - 1), s.Arg(1), v);
    else if (s.op == "close") StepClose(Ref(s.Arg(0)), v);
    else if (s.op == "dev") StepDevice(Ref(s.Arg(0)), s.Arg(1), v);
    else if (s.op == "closeall") {
        const int r = FApi.CloseAllDevice();
        if (r != 0) v.Fail("closeall", "KLIX_CloseAllDevice " + std::to_string(r) + " (expected 0)");
        CloseEverything();
    } else if (s.op == "unload") {
        const int r = FApi.UnloadLibrary();
        if (r != 0) v.Fail("unload", "KLIX_UnloadLibrary " + std::to_string(r) + " (expected 0)");
        WaitIdlePumping(3000);
        AfterUnload();
    } else if (s.op == "reg0") {
        const int r = FApi.RegisterCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT,
                                             reinterpret_cast<void*>(&OnDeviceCount), nullptr);
        if (r != 0 && !FFault) v.Fail("register", "KLIX_RegisterCallbacks(event 0) " + std::to_string(r) + " (expected 0)");
        // A registration that fails leaves an earlier one in force.
        FEvent0 = FEvent0 || r == 0;
        FListFresh = false;
    } else if (s.op == "rel0") {
        const int r = FApi.ReleaseCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT);
        if (r != 0 && FEvent0 && !FFault) v.Fail("register", "KLIX_ReleaseCallbacks(event 0) " + std::to_string(r) + " (expected 0)");
        FEvent0 = false;
        FListFresh = false;
    } else if (s.op == "cb0") {
        Cb().cb0Mode = std::clamp(s.Arg(0), 0, kCb0Modes - 1);
    } else if (s.op == "unplug" || s.op == "plug") {
        const int slot = std::clamp(s.Arg(0), 0, kSlots - 1);
        StepPlug(slot, s.op == "plug", s.Arg(1) != 0, v);
    } else if (s.op == "openat") {
        StepOpenDuring(s.Arg(0), s.Arg(1), s.Arg(2) != 0, std::clamp(s.Arg(3), 0, kSlots - 1), s.Arg(4) != 0, v);
    } else if (s.op == "cb7") {
        StepRegister7(Ref(s.Arg(0)), std::clamp(s.Arg(1), 0, kCb7Modes - 1), v);
    } else if (s.op == "fire7") {
        StepFire7(Ref(s.Arg(0)), std::clamp(s.Arg(1), 0, kThenCount - 1), v);
    } else if (s.op == "fail") {
        const char* entry = kFaultEntries[std::clamp(s.Arg(0), 0, kFaultEntryCount - 1)];
        Sim3().FailNextCalls(entry, kFaultStatuses[std::clamp(s.Arg(1), 0, 2)], 1);
        if (std::strcmp(entry, "IBSU_CloseDevice") == 0) FTainted = true;
    } else if (s.op == "garbage") {
        attack::Sim2().SetGarbage("IBSU_GetDeviceCount", s.Arg(0) ? IBSIM_GARBAGE_HUGE : IBSIM_GARBAGE_MINUS_ONE, 0);
    } else if (s.op == "failopen") {
        // The failing open writes the library handle of handle a0's scanner.
        const Handle* h = HandleAt(Ref(s.Arg(0)));
        Sim3().FailNextOpen(-12, h && h->slot >= 0 ? attack::Sim2().GetOpenHandle(h->slot) : 1);
        FFault = true;
        StepOpen(s.Arg(1), v);
    }
    // A fault strikes during the step after the one that set it.
    const bool setsFault = s.op == "fail" || s.op == "garbage";
    if (faultNow || s.op == "failopen") {
        Sim().ClearFaults();
        attack::Sim2().ClearGarbage();
        FFault = false;
        FGarbage = false;
        FListFresh = false;  // a failed read may have left a scanner out
    }
    if (setsFault) FFault = true;
    if (s.op == "garbage") FGarbage = true;
}

// ---- Generation -------------------------------------------------------------

Step KlixLayer::Generate(Rng& rng) {
    const int handles = static_cast<int>(FHandles.size());
    int liveHandles = 0;
    for (const Handle& h : FHandles) liveHandles += h.state != HState::Closed ? 1 : 0;
    // A handle: mostly one in use, sometimes a closed one, rarely one never
    // opened (-1). Written from the latest handle back (0 the latest), so
    // that shrinking removes older opens without changing what a step names.
    auto pickHandle = [&]() {
        if (handles == 0 || rng.Chance(4)) return -1;
        int index = rng.Below(handles);
        if (liveHandles > 0 && rng.Chance(75)) {
            for (int tries = 0; tries < 20; ++tries) {
                const int k = rng.Below(handles);
                if (FHandles[k].state != HState::Closed) {
                    index = k;
                    break;
                }
            }
        }
        return handles - 1 - index;
    };
    auto pickSlot = [&](bool attached) {
        std::vector<int> slots;
        for (int s = 0; s < kSlots; ++s)
            if (FAttached[s] == attached) slots.push_back(s);
        return slots.empty() ? -1 : slots[rng.Below(static_cast<int>(slots.size()))];
    };
    enum Kind { kCount, kOpen, kOpenSerial, kClose, kDev, kCloseAll, kUnload, kReg0, kRel0, kCb0, kUnplug, kPlug,
                kCb7, kFire7, kFail, kGarbage, kFailOpen, kOpenDuring, kKinds };
    std::vector<int> w(kKinds, 0);
    w[kCount] = 8;
    w[kOpen] = liveHandles < 3 ? 12 : 4;
    w[kOpenSerial] = 5;
    w[kClose] = handles ? 8 : 1;
    w[kDev] = handles ? 14 : 1;
    w[kCloseAll] = 2;
    w[kUnload] = 2;
    w[kReg0] = FEvent0 ? 1 : 6;
    w[kRel0] = FEvent0 ? 1 : 0;
    w[kCb0] = FEvent0 ? 4 : 1;
    w[kUnplug] = pickSlot(true) >= 0 ? 7 : 0;
    w[kPlug] = pickSlot(false) >= 0 ? 7 : 0;
    w[kCb7] = liveHandles ? 4 : 0;
    w[kFire7] = liveHandles ? 5 : 0;
    w[kFail] = 4;
    w[kGarbage] = 1;
    w[kFailOpen] = liveHandles ? 1 : 0;
    w[kOpenDuring] = 5;
    switch (rng.Weighted(w)) {
    case kCount: return {"count", {}};
    case kOpen: return {"open", {rng.Chance(85) ? rng.Below(std::max(1, AttachedCount())) : rng.Below(kSlots + 2)}};
    case kOpenSerial: return {"opens", {rng.Below(kSlots), rng.Chance(10) ? 1 : 0}};
    case kClose: return {"close", {pickHandle()}};
    case kDev: return {"dev", {pickHandle(), rng.Below(4)}};
    case kCloseAll: return {"closeall", {}};
    case kUnload: return {"unload", {}};
    case kReg0: return {"reg0", {}};
    case kRel0: return {"rel0", {}};
    case kCb0: return {"cb0", {rng.Below(kCb0Modes)}};
    case kUnplug: return {"unplug", {pickSlot(true), rng.Chance(25) ? 1 : 0}};
    case kPlug: return {"plug", {pickSlot(false)}};
    case kCb7: return {"cb7", {pickHandle(), rng.Below(kCb7Modes)}};
    case kFire7: return {"fire7", {pickHandle(), rng.Below(kThenCount)}};
    case kFail: return {"fail", {rng.Below(kFaultEntryCount), rng.Below(3)}};
    case kGarbage: return {"garbage", {rng.Below(2)}};
    case kFailOpen: return {"failopen", {pickHandle(), rng.Below(std::max(1, AttachedCount()))}};
    case kOpenDuring: {
        const int slot = rng.Below(kSlots);
        return {"openat", {rng.Below(std::max(1, AttachedCount())), rng.Below(3), FAttached[slot] ? 0 : 1, slot, rng.Below(2)}};
    }
    default: return {"count", {}};
    }
}

std::string KlixLayer::Describe(const Step& s) const {
    auto handle = [](int k) {
        return k < 0 ? std::string("a never-opened handle")
               : k == 0 ? std::string("the latest handle")
                        : "the handle " + std::to_string(k) + " before the latest";
    };
    static const char* const kCb0Names[] = {"records", "closes the handed handle", "enumerates", "unloads the library",
                                            "closes all devices"};
    static const char* const kCb7Names[] = {"counts", "sends a message to the main thread", "closes its own handle"};
    static const char* const kThenNames[] = {"wait for it", "KLIX_CloseDevice meanwhile", "KLIX_CloseAllDevice meanwhile",
                                             "KLIX_UnloadLibrary meanwhile"};
    static const char* const kDevNames[] = {"KLIX_GetProperty(serial)", "KLIX_IsDeviceOpened", "KLIX_SetProperty(200)",
                                            "KLIX_GetContrast"};
    const int slot = std::clamp(s.Arg(0), 0, kSlots - 1);
    if (s.op == "count") return "KLIX_GetDeviceCount and the serial of every index";
    if (s.op == "open") return "KLIX_OpenDevice(" + std::to_string(s.Arg(0)) + ")";
    if (s.op == "opens") return std::string("KLIX_OpenDeviceSerial(") + (s.Arg(1) ? "lower-case " : "") + SerialText(slot) + ")";
    if (s.op == "close") return "KLIX_CloseDevice(" + handle(s.Arg(0)) + ")";
    if (s.op == "dev") return std::string(kDevNames[s.Arg(1) & 3]) + " on " + handle(s.Arg(0));
    if (s.op == "closeall") return "KLIX_CloseAllDevice";
    if (s.op == "unload") return "KLIX_UnloadLibrary";
    if (s.op == "reg0") return "register the event-0 callback";
    if (s.op == "rel0") return "release the event-0 callback";
    if (s.op == "cb0") return std::string("the event-0 callback ") + kCb0Names[std::clamp(s.Arg(0), 0, kCb0Modes - 1)];
    if (s.op == "unplug")
        return std::string("pull scanner ") + std::to_string(slot) + " (" + kScanners[slot].serial + ")" +
               (s.Arg(1) ? " while another thread enumerates" : "");
    if (s.op == "plug") return "plug scanner " + std::to_string(slot) + " (" + kScanners[slot].serial + ") in";
    if (s.op == "cb7")
        return "register a finger-count callback on " + handle(s.Arg(0)) + " that " +
               kCb7Names[std::clamp(s.Arg(1), 0, kCb7Modes - 1)];
    if (s.op == "fire7")
        return "the scanner of " + handle(s.Arg(0)) + " reports a finger count; " +
               kThenNames[std::clamp(s.Arg(1), 0, kThenCount - 1)];
    if (s.op == "fail")
        return std::string("the next call of ") + kFaultEntries[std::clamp(s.Arg(0), 0, kFaultEntryCount - 1)] +
               " fails with " + std::to_string(kFaultStatuses[std::clamp(s.Arg(1), 0, 2)]);
    if (s.op == "garbage") return std::string("IBSU_GetDeviceCount reports ") + (s.Arg(0) ? "0x7FFFFFFF" : "-1") + " scanners";
    if (s.op == "openat") {
        static const char* const kEntries[] = {"IBSU_OpenDevice", "RESERVED_GetDeviceInfo", "IBSU_GetDeviceCount"};
        return "KLIX_OpenDevice(" + std::to_string(s.Arg(0)) + ") while scanner " + std::to_string(std::clamp(s.Arg(3), 0, kSlots - 1)) +
               (s.Arg(2) ? " is plugged in " : " is pulled ") + (s.Arg(4) ? "after" : "before") + " the work of " +
               kEntries[std::clamp(s.Arg(1), 0, 2)];
    }
    if (s.op == "failopen")
        return "KLIX_OpenDevice(" + std::to_string(s.Arg(1)) + ") whose library open fails after writing the library handle of " +
               handle(s.Arg(0));
    return s.op;
}

}  // namespace

std::unique_ptr<Layer> NewKlixLayer() { return std::unique_ptr<Layer>(new KlixLayer()); }

}  // namespace model
