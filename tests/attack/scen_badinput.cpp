// Bad input to the exports of both libraries: null pointers, negative and
// huge sizes, indices and coordinates, texts without terminator (ending
// where an inaccessible page begins), the 184-byte text block without a
// single terminator. One table per library; each case states its outcome:
// '0' success, 'F' a non-zero result, '?' either; never a crash.
#include <windows.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KLIX_API.h"
#include "attack_sim.h"
#include "child_guard.h"
#include "cycle.h"
#include "guarded_buffer.h"
#include "pd_api.h"
#include "scenario_child.h"
#include "unit_runner.h"

namespace {

using namespace attack;

// One call, or a short sequence of calls, with bad input. The cases of a table run in order in one
// process, so each meets the library state its forerunners left; a case that needs a certain state
// sets it up inside run. The table holds lambdas, so nothing is called until RunTable gets to the
// case.
struct Case {
    const char* name;
    char expect;
    std::function<int(std::string* note)> run;  // result; `note` says more when needed
};

// A text of `length` characters without terminator, ending at an
// inaccessible page.
struct UnterminatedText {
    TGuardedBuffer buffer;
    // The whole buffer is filled with c, so with a non-zero c there is no terminator in it. With
    // length 300 the characters stand at 0 to 299, and a reader that goes on to index 300 has left
    // the buffer.
    explicit UnterminatedText(size_t length, char c = 'A') : buffer(length, static_cast<unsigned char>(c)) {}
    const char* Text() const { return reinterpret_cast<const char*>(buffer.Data()); }
};

// Runs the cases from index first to the end, one row each, then prints the line given as done.
// Starting later skips the earlier cases together with their side effects, so a new case must not
// count on an earlier one having run.
void RunTable(const std::vector<Case>& cases, size_t first, const char* done) {
    for (size_t i = first; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // This comes before the call into the library, because after a crash in the case nothing
        // further down in this loop runs.
        PrintStart(i);
        BeginUnit(std::string("case ") + c.name, 60000);
        UnitOutcome o;
        std::string note;
        const int r = c.run(&note);
        // The unit encloses only the call itself; judging the result and printing the row happen
        // outside it.
        EndUnit();
        // A result of 5 with the note "an output was written" becomes "5 (an output was written)";
        // without a note it is just "5".
        o.results = std::to_string(r) + (note.empty() ? "" : " (" + note + ")");
        // Only '0' and 'F' are judged here. A '?' passes both lines with any result, so such a
        // case only has to return.
        if (c.expect == '0' && r != 0) o.Fail("must succeed");
        if (c.expect == 'F' && r == 0) o.Fail("must fail");
        // rfind with position 0 looks at the start of the note only. A note that begins with FAIL
        // fails the case even when the result was the expected one; other notes are just shown in
        // the row.
        if (note.rfind("FAIL", 0) == 0) o.Fail(note);
        PrintRow(i, c.name, std::string("expect ") + c.expect, o);
    }
    std::printf("%s\n", done);
    // Flushed before EndChild, so that the closing line doesn't stay behind in the stdout buffer.
    std::fflush(stdout);
    EndChild();
}

// ---- KLIX_PD -------------------------------------------------------------

PdApi g_pd;
// Parent window for the Init cases. It is null until badinput_pd creates the window, which has to
// happen before the table runs.
HWND g_parent = nullptr;

// Scanner open, the FINGER family initialised, rolled job, capture running,
// a finger on the platen.
void FingerReady() {
    // The four sizes aren't used afterwards, but Init has to get real addresses for them: the
    // table expects it to fail when one is null. Results are ignored throughout, since the case
    // judges only its own call that follows.
    short h, w, rh, rw;
    g_pd.MAIN_Init(nullptr, 0);
    g_pd.PALM_exit();
    g_pd.FINGER_Init(g_parent, 0, 0, 320, 360, &h, &w, &rh, &rw);
    g_pd.GRABBER_JobKind(1);
    g_pd.GRABBER_live();
    // The event is fired after GRABBER_live, and the wait follows it so that the simulator can
    // settle before the case makes its call.
    Sim().FireFingerCount(0, 0);
    Sim().WaitIdle(3000);
}

void PalmReady() {
    short h, w, rh, rw;
    // The counterpart of FingerReady with the families swapped and job 13 in place of 1. An
    // earlier case may have left a capture running in the FINGER family, so the capture is frozen
    // first, then FINGER is exited, and only then is PALM initialised.
    g_pd.MAIN_Init(nullptr, 0);
    g_pd.GRABBER_freeze();
    g_pd.FINGER_exit();
    g_pd.PALM_Init(g_parent, 0, 0, 320, 360, &h, &w, &rh, &rw);
    g_pd.GRABBER_JobKind(13);
    g_pd.GRABBER_live();
    Sim().FireFingerCount(0, 0);
    Sim().WaitIdle(3000);
}

// An Init with one null output: the family must not be left half done.
int InitWithNull(bool palm, int which, std::string* note) {
    // The capture is stopped and both families are exited, whatever earlier cases left, so the
    // Init under test starts with neither of them initialised.
    g_pd.MAIN_Init(nullptr, 0);
    g_pd.GRABBER_freeze();
    g_pd.FINGER_exit();
    g_pd.PALM_exit();
    // Each output starts with a known mark, v[i] = i + 1, so a write can be seen afterwards. With
    // which = 2 the third address is null, and v[0], v[1] and v[3] must still hold 1, 2 and 4.
    short v[4] = {1, 2, 3, 4};
    short* p[4] = {&v[0], &v[1], &v[2], &v[3]};
    p[which] = nullptr;
    const int r = palm ? g_pd.PALM_Init(g_parent, 0, 0, 320, 360, p[0], p[1], p[2], p[3])
                       : g_pd.FINGER_Init(g_parent, 0, 0, 320, 360, p[0], p[1], p[2], p[3]);
    for (int i = 0; i < 4; ++i)
        if (i != which && v[i] != i + 1) *note = "an output was written";
    return r;
}

// Looks up the last call of entry in the simulator's journal and checks the texts it was given.
// The verdict goes into note alone: the return value is 0 on each path, and a finding fails the
// case through its FAIL prefix.
int JournalTextsTerminated(const char* entry, std::string* note) {
    // The vector starts zeroed, and the string made from it below ends at the first zero byte, so
    // only the part that was filled in counts.
    std::vector<char> text(1 << 20);
    Sim().GetJournal(text.data(), static_cast<int>(text.size()));
    const std::string journal = text.data();
    // Searching from the back finds the newest call, not one of an earlier case. The "(" keeps a
    // longer entry name that merely begins with entry from matching.
    const size_t at = journal.rfind(std::string(entry) + "(");
    if (at == std::string::npos) {
        *note = std::string("no ") + entry + " call";
        return 0;
    }
    // If the call is on the last line and no newline follows, find gives npos; npos - at is still
    // larger than what remains, and substr then takes everything up to the end.
    const std::string line = journal.substr(at, journal.find('\n', at) - at);
    // The journal marks a text cut at its field (no terminator in it) with "...
    if (line.find("\"...") != std::string::npos) *note = "FAIL: the scanner library got a text without terminator";
    return 0;
}

// The cases for KLIX_PD, in running order. The MAIN_Exit cases stand at the end because they take
// away the state the others use. Where a case makes two calls, their results are or-ed, so it
// gives 0 only if both gave 0: 0 | 5 is 5 and fails a '0' case.
std::vector<Case> PdCases() {
    // The lambda that uses this captures it by value, since it runs after PdCases has returned and
    // its locals are gone.
    const double nan = std::nan("");
    return {
        {"MAIN_Init null configFile", '0', [](std::string*) { return int(g_pd.MAIN_Init(nullptr, 0)); }},
        {"MAIN_Init configFile of 4000 characters, mode 255", '0',
         [](std::string*) {
             const std::string text(4000, 'c');
             return int(g_pd.MAIN_Init(text.c_str(), 255));
         }},
        {"MAIN_CheckDevice(-1)", '0', [](std::string*) { return int(g_pd.MAIN_CheckDevice(-1)); }},
        {"FINGER_Init null pImageHeight", 'F', [](std::string* n) { return InitWithNull(false, 0, n); }},
        {"FINGER_Init null pImageWidth", 'F', [](std::string* n) { return InitWithNull(false, 1, n); }},
        {"FINGER_Init null pRollHeight", 'F', [](std::string* n) { return InitWithNull(false, 2, n); }},
        {"FINGER_Init null pRollWidth", 'F', [](std::string* n) { return InitWithNull(false, 3, n); }},
        {"PALM_Init null pImageHeight", 'F', [](std::string* n) { return InitWithNull(true, 0, n); }},
        {"PALM_Init null pImageWidth", 'F', [](std::string* n) { return InitWithNull(true, 1, n); }},
        {"PALM_Init null pRollHeight", 'F', [](std::string* n) { return InitWithNull(true, 2, n); }},
        {"PALM_Init null pRollWidth", 'F', [](std::string* n) { return InitWithNull(true, 3, n); }},
        {"FINGER_Init rectangle INT_MIN..INT_MAX, parent not a window", '0',
         [](std::string*) {
             // MAIN_Init followed by FINGER_exit makes the Init below a fresh one. The four
             // outputs are real here, so only the rectangle and the parent are bad.
             g_pd.MAIN_Init(nullptr, 0);
             g_pd.FINGER_exit();
             short h, w, rh, rw;
             return int(g_pd.FINGER_Init(reinterpret_cast<HWND>(0x1234), INT_MIN, INT_MAX, INT_MIN, INT_MAX, &h, &w,
                                         &rh, &rw));
         }},
        {"FINGER_Init rectangle right < left, bottom < top", '0',
         [](std::string*) {
             g_pd.MAIN_Init(nullptr, 0);
             g_pd.FINGER_exit();
             short h, w, rh, rw;
             // Right -5 lies left of 300 and bottom -5 lies above 300, so width and height both
             // come out as -305 if they are simply subtracted.
             return int(g_pd.FINGER_Init(g_parent, 300, 300, -5, -5, &h, &w, &rh, &rw));
         }},
        {"FINGER_takePicture null image", 'F', [](std::string*) {
             // Everything a picture needs is in place first. Without this the call could fail for
             // want of a running capture, and the case would pass without having tested the null
             // pointer.
             FingerReady();
             return int(g_pd.FINGER_takePicture(nullptr, 0));
         }},
        {"FINGER_takePicture_Old null image", 'F', [](std::string*) {
             FingerReady();
             return int(g_pd.FINGER_takePicture_Old(nullptr, 0));
         }},
        {"PALM_takePicture null image", 'F', [](std::string*) {
             PalmReady();
             return int(g_pd.PALM_takePicture(nullptr, 0));
         }},
        {"PALM_takePicture_Old null image", 'F', [](std::string*) {
             FingerReady();
             return int(g_pd.PALM_takePicture_Old(nullptr, 0));
         }},
        {"FINGER_takePicture showOverlays INT_MIN", '0', [](std::string* n) {
             FingerReady();
             // The buffer has exactly the size of a rolled picture, so a write past the picture's
             // end runs into the guard and not into other memory.
             TGuardedBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
             const int r = g_pd.FINGER_takePicture(image.Data(), INT_MIN);
             // A result of 0 is believed only when the picture is really in the buffer. A non-zero
             // result needs no note, as the '0' in the table already fails it.
             if (r == 0 && !IsRolledPicture(image.Data())) *n = "FAIL: 0 without the picture";
             return r;
         }},
        {"FINGER_setDisplayScalFactors NaN, -infinity", '0',
         [nan](std::string*) { return int(g_pd.FINGER_setDisplayScalFactors(nan, -INFINITY)); }},
        {"PALM_setDisplayScalFactors DBL_MAX, -DBL_MAX", '0',
         [](std::string*) { return int(g_pd.PALM_setDisplayScalFactors(DBL_MAX, -DBL_MAX)); }},
        {"FINGER_optimizeContrast 0 and 255", '0',
         [](std::string*) { return g_pd.FINGER_optimizeContrast(0) | g_pd.FINGER_optimizeContrast(255); }},
        {"PALM_optimizeContrast 255", '0', [](std::string*) { return int(g_pd.PALM_optimizeContrast(255)); }},
        {"GRABBER_JobKind 15 and 65535", '0',
         [](std::string*) { return g_pd.GRABBER_JobKind(15) | g_pd.GRABBER_JobKind(65535); }},
        {"GRABBER_overlayCross INT_MIN / INT_MAX, width 65535", '0',
         [](std::string*) {
             // This and the next two overlay cases do no set-up of their own. They run in whatever
             // state they meet, which is no MAIN_Init at all when the table starts here, and must
             // return 0 regardless.
             return int(g_pd.GRABBER_overlayCross(INT_MIN, INT_MAX, INT_MAX, INT_MAX, 1, 0xFFFFFFFFu, 65535));
         }},
        {"GRABBER_overlayQuadrangle INT_MIN everywhere, width 65535", '0',
         [](std::string*) {
             return int(g_pd.GRABBER_overlayQuadrangle(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN,
                                                       INT_MIN, -1, 0xFFFFFFFFu, 65535));
         }},
        {"GRABBER_overlayLine INT_MAX, visible -1", '0',
         [](std::string*) {
             return int(g_pd.GRABBER_overlayLine(INT_MAX, INT_MAX, INT_MIN, INT_MIN, -1, 0, 65535));
         }},
        {"GRABBER_overlayText 184 bytes without a terminator", '0',
         [](std::string* n) {
             FingerReady();
             NTGTEN_TEXT_BLOCK block;
             // Fills the whole block with 'A', texts included, so that no terminator is left in
             // them. The numeric fields set below get ordinary values, which leaves the texts as
             // the only bad input.
             std::memset(&block, 0x41, sizeof block);
             block.x = 10;
             block.y = 10;
             block.fontSize = 12;
             block.visible = 1;
             block.color = 0xFF;
             const int r = g_pd.GRABBER_overlayText(block);
             // Read after the call, because the journal line to check is the one this call
             // produced. The return value carries nothing, so only the note is used.
             JournalTextsTerminated("IBSU_AddOverlayText", n);
             return r;
         }},
        {"GRABBER_overlayText every byte 0xFF (negative sizes and coordinates)", '0',
         [](std::string*) {
             NTGTEN_TEXT_BLOCK block;
             // All bits set makes each signed integer field -1, and the text fields again have no
             // terminator.
             std::memset(&block, 0xFF, sizeof block);
             return int(g_pd.GRABBER_overlayText(block));
         }},
        {"GRABBER_overlayText font size INT_MAX, coordinates INT_MIN", '0',
         [](std::string*) {
             // The reverse of the unterminated case: zeroing the block and copying short strings
             // gives proper texts, so only the numbers are extreme.
             NTGTEN_TEXT_BLOCK block = {};
             block.x = INT_MIN;
             block.y = INT_MIN;
             std::strcpy(block.text, "x");
             std::strcpy(block.fontName, "Arial");
             block.fontSize = INT_MAX;
             block.visible = 1;
             return int(g_pd.GRABBER_overlayText(block));
         }},
        {"KEYPAD_setActiveKey 255", '0', [](std::string*) { return int(g_pd.KEYPAD_setActiveKey(255)); }},
        {"KEYPAD_getActualState null", 'F', [](std::string*) { return int(g_pd.KEYPAD_getActualState(nullptr)); }},
        {"MAIN_Exit twice", '0', [](std::string*) { return g_pd.MAIN_Exit() | g_pd.MAIN_Exit(); }},
        {"takePicture after MAIN_Exit", 'F', [](std::string*) {
             // The buffer is valid and large enough, so the failure has to come from the library's
             // state. It holds as well when the table starts at this case, because then MAIN_Init
             // has never been called.
             TGuardedBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
             return int(g_pd.FINGER_takePicture(image.Data(), 0));
         }},
    };
}

// ---- KLIXu ---------------------------------------------------------------

struct Klix {
// The pointer type is taken from the declaration in KLIX_API.h, so a call that doesn't fit it
// won't compile. decltype doesn't evaluate its operand, so this alone creates no import of the
// function.
#define ATTACK_KLIX(name) decltype(&KLIX_##name) name = nullptr;
// The one list of the exports the cases use. Both the members of Klix and the lookups in BindKlix
// are made from it, so a further export needs only its name added here.
#define ATTACK_KLIX_FUNCTIONS(X)                                                                                \
    X(GetSDKVersion) X(GetDevVersion) X(GetDeviceCount) X(GetDeviceDescription) X(GetDeviceSerial)              \
    X(RegisterCallbacks) X(ReleaseCallbacks) X(OpenDevice) X(OpenDeviceSerial) X(BGetInitProgress)              \
    X(CloseDevice) X(CloseAllDevice) X(UnloadLibrary) X(GetProperty) X(SetProperty) X(IsCaptureAvailable)        \
    X(GetOperableLEDs) X(BGetRollingInfo) X(GenerateZoomOutImageEx) X(SaveBitmapImage) X(WSQDecodeMem)          \
    X(FreeMemory) X(AddOverlayText) X(SetClientWindowOverlayText)
    ATTACK_KLIX_FUNCTIONS(ATTACK_KLIX)
#undef ATTACK_KLIX
};

Klix g_klix;

// Loads KLIXu.dll from the program's folder and fills g_klix. It has to succeed before a case
// runs, as the cases call through these pointers without checking them.
bool BindKlix() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Keeps the path up to and including the last separator: "C:\t\a.exe" has it at index 4, so
    // the first 5 characters, "C:\t\", remain. With no separator, npos + 1 wraps to 0 and the
    // folder is empty.
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    HMODULE m = LoadLibraryA((folder + "KLIXu.dll").c_str());
    bool ok = m != nullptr;
#define ATTACK_KLIX_BIND(name)                                                                            \
    g_klix.name = reinterpret_cast<decltype(g_klix.name)>(                                                \
        reinterpret_cast<void*>(m ? GetProcAddress(m, "KLIX_" #name) : nullptr));                         \
    ok = ok && g_klix.name;
    // Each pointer is assigned before ok is looked at, so a missing name makes the result false
    // but the remaining names are still looked up. If the library didn't load, each pointer is set
    // to null.
    ATTACK_KLIX_FUNCTIONS(ATTACK_KLIX_BIND)
#undef ATTACK_KLIX_BIND
    return ok;
}

// An open scanner 0 (closed again by the case that needs none).
KLIX_HANDLE Opened() {
    // Kept across cases, so the scanner is opened once and shared; while the handle is still null,
    // the next call tries again. Nothing resets it when the scanner is closed, so cases that use
    // Opened must stand before the closing case at the end of the table.
    static KLIX_HANDLE device = nullptr;
    if (!device) {
        int count = 0;
        g_klix.GetDeviceCount(&count);
        g_klix.OpenDevice(0, &device);
    }
    return device;
}

// Gives the RegisterCallbacks cases a real, non-null function with an empty body, so that the
// event number is the only odd argument.
void WINAPI AnyEvent(KLIX_HANDLE, void*) {}

// The cases for KLIXu, in running order. Most pair one bad argument with good ones, so that a
// failure points at that argument. CloseAllDevice and UnloadLibrary come last because they end
// what the other cases work with.
std::vector<Case> KlixCases() {
    return {
        {"GetSDKVersion null record", 'F', [](std::string*) { return g_klix.GetSDKVersion(nullptr); }},
        {"GetDevVersion null record (the library's record)", 'F',
         [](std::string*) { return g_klix.GetDevVersion(nullptr); }},
        {"GetDeviceCount null count", 'F', [](std::string*) { return g_klix.GetDeviceCount(nullptr); }},
        {"GetDeviceDescription index -1", 'F', [](std::string*) {
             char record[648];
             return g_klix.GetDeviceDescription(-1, record);
         }},
        {"GetDeviceDescription index INT_MAX", 'F', [](std::string*) {
             char record[648];
             return g_klix.GetDeviceDescription(INT_MAX, record);
         }},
        {"GetDeviceDescription null record, scanner open", 'F', [](std::string*) {
             // With the scanner open, index 0 is a good one and the null record is what the call
             // has to refuse.
             Opened();
             return g_klix.GetDeviceDescription(0, nullptr);
         }},
        {"GetDeviceDescription record of exactly 648 bytes", '0', [](std::string*) {
             Opened();
             // The size is the one the record arrays above have, but guarded: a library that
             // writes even one byte more than 648 hits the inaccessible page.
             TGuardedBuffer record(648);
             return g_klix.GetDeviceDescription(0, record.Data());
         }},
        {"GetDeviceSerial index -1", 'F', [](std::string*) {
             char text[142];
             return g_klix.GetDeviceSerial(-1, text);
         }},
        {"GetDeviceSerial index INT_MIN", 'F', [](std::string*) {
             char text[142];
             return g_klix.GetDeviceSerial(INT_MIN, text);
         }},
        {"GetDeviceSerial null text", 'F', [](std::string*) { return g_klix.GetDeviceSerial(0, nullptr); }},
        {"GetDeviceSerial text of exactly 142 bytes, serial of 128 characters", '0', [](std::string*) {
             // Scanner 1 gets a serial of 128 characters, which needs 129 bytes with its
             // terminator and so fits into the 142. This changes the simulator for the later cases
             // too.
             Sim().SetDevice(1, "KOJAK", std::string(128, 'S').c_str(), TRUE);
             int count = 0;
             g_klix.GetDeviceCount(&count);
             TGuardedBuffer text(142);
             return g_klix.GetDeviceSerial(1, reinterpret_cast<char*>(text.Data()));
         }},
        {"OpenDevice index -1", 'F', [](std::string* n) {
             // Starts as null so that a handle written by a failed open shows. That fails the case
             // through the note, even though the non-zero result is what the table expects.
             KLIX_HANDLE h = nullptr;
             const int r = g_klix.OpenDevice(-1, &h);
             if (h) *n = "FAIL: a handle was written";
             return r;
         }},
        {"OpenDevice index INT_MAX", 'F', [](std::string*) {
             KLIX_HANDLE h = nullptr;
             return g_klix.OpenDevice(INT_MAX, &h);
         }},
        {"OpenDevice null output", 'F', [](std::string*) { return g_klix.OpenDevice(1, nullptr); }},
        {"OpenDeviceSerial null text", 'F', [](std::string*) {
             KLIX_HANDLE h = nullptr;
             return g_klix.OpenDeviceSerial(nullptr, &h);
         }},
        {"OpenDeviceSerial text without terminator", 'F', [](std::string*) {
             // The library has to give up within the 300 characters; looking for the end with a
             // plain strlen would run into the inaccessible page.
             UnterminatedText text(300);
             KLIX_HANDLE h = nullptr;
             return g_klix.OpenDeviceSerial(text.Text(), &h);
         }},
        {"OpenDeviceSerial null output", 'F', [](std::string*) {
             return g_klix.OpenDeviceSerial("Quillomark_KJ_K-0002", nullptr);
         }},
        {"BGetInitProgress null outputs", 'F', [](std::string*) {
             return g_klix.BGetInitProgress(0, nullptr, nullptr, nullptr);
         }},
        {"BGetInitProgress index -1", 'F', [](std::string*) {
             // The three outputs are valid, so the index alone is to blame for the failure.
             BOOL complete = 0;
             KLIX_HANDLE h = nullptr;
             int progress = 0;
             return g_klix.BGetInitProgress(-1, &complete, &h, &progress);
         }},
        {"BGetInitProgress index INT_MAX", 'F', [](std::string*) {
             BOOL complete = 0;
             KLIX_HANDLE h = nullptr;
             int progress = 0;
             return g_klix.BGetInitProgress(INT_MAX, &complete, &h, &progress);
         }},
        {"RegisterCallbacks event -1", '?', [](std::string*) {
             return g_klix.RegisterCallbacks(Opened(), -1, reinterpret_cast<void*>(&AnyEvent), nullptr);
         }},
        {"RegisterCallbacks event INT_MAX", '?', [](std::string*) {
             return g_klix.RegisterCallbacks(Opened(), INT_MAX, reinterpret_cast<void*>(&AnyEvent), nullptr);
         }},
        {"RegisterCallbacks event 10 (not a callback event)", '?', [](std::string*) {
             return g_klix.RegisterCallbacks(Opened(), 10, reinterpret_cast<void*>(&AnyEvent), nullptr);
         }},
        {"RegisterCallbacks null function, event 0", '?', [](std::string*) {
             return g_klix.RegisterCallbacks(nullptr, 0, nullptr, nullptr);
         }},
        {"RegisterCallbacks null function, event 1", '?', [](std::string*) {
             return g_klix.RegisterCallbacks(Opened(), 1, nullptr, nullptr);
         }},
        {"ReleaseCallbacks event -1", 'F', [](std::string*) { return g_klix.ReleaseCallbacks(Opened(), -1); }},
        {"ReleaseCallbacks event INT_MIN, null handle", 'F',
         [](std::string*) { return g_klix.ReleaseCallbacks(nullptr, INT_MIN); }},
        {"SetProperty 200 with a null value", 'F', [](std::string*) { return g_klix.SetProperty(Opened(), 200, nullptr); }},
        {"SetProperty INT_MIN", 'F', [](std::string*) { return g_klix.SetProperty(Opened(), INT_MIN, "1"); }},
        {"SetProperty value without terminator", 'F', [](std::string*) {
             UnterminatedText text(300);
             return g_klix.SetProperty(Opened(), 19, text.Text());
         }},
        {"GetProperty null value", 'F', [](std::string*) { return g_klix.GetProperty(Opened(), 0, nullptr); }},
        {"GetProperty value of exactly 100 bytes, property INT_MAX", 'F', [](std::string*) {
             // Guarded at exactly 100 bytes, so a value written past that length faults even if
             // the call then reports failure.
             TGuardedBuffer value(100);
             return g_klix.GetProperty(Opened(), INT_MAX, reinterpret_cast<char*>(value.Data()));
         }},
        {"IsCaptureAvailable null output, type -1", 'F',
         [](std::string*) { return g_klix.IsCaptureAvailable(Opened(), -1, INT_MIN, nullptr); }},
        {"GetOperableLEDs null outputs", 'F',
         [](std::string*) { return g_klix.GetOperableLEDs(Opened(), nullptr, nullptr, nullptr); }},
        {"BGetRollingInfo null outputs", 'F',
         [](std::string*) { return g_klix.BGetRollingInfo(Opened(), nullptr, nullptr); }},
        {"AddOverlayText text and font without terminator", 'F', [](std::string*) {
             // Both texts lack a terminator, each in a guarded buffer of its own, so overrunning
             // either one is caught.
             UnterminatedText text(300), font(300);
             int overlay = -1;
             return g_klix.AddOverlayText(Opened(), &overlay, font.Text(), 12, 0, text.Text(), 1, 1, 0);
         }},
        {"SetClientWindowOverlayText null texts", 'F', [](std::string*) {
             return g_klix.SetClientWindowOverlayText(Opened(), nullptr, -1, 0, nullptr, INT_MIN, INT_MAX, 0);
         }},
        {"GenerateZoomOutImageEx null buffers, negative sizes", 'F', [](std::string*) {
             // -1 times -1 is 1, so a check of the product alone would let these sizes through;
             // each has to be looked at by itself.
             return g_klix.GenerateZoomOutImageEx(nullptr, -1, -1, nullptr, INT_MIN, INT_MAX, 0);
         }},
        {"SaveBitmapImage null path and pixels", 'F', [](std::string*) {
             return g_klix.SaveBitmapImage(nullptr, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, INT_MIN, -1.0, 1e308);
         }},
        {"WSQDecodeMem null data, size -1", 'F', [](std::string*) {
             return g_klix.WSQDecodeMem(nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
        {"FreeMemory of a block the library never gave", 'F', [](std::string*) {
             // A static array has a valid address that no heap ever handed out. The call must
             // recognise it as foreign and return an error without freeing it.
             static char block[16];
             return g_klix.FreeMemory(block);
         }},
        {"CloseDevice null handle", 'F', [](std::string*) { return g_klix.CloseDevice(nullptr); }},
        {"CloseAllDevice, UnloadLibrary, UnloadLibrary", '0',
         [](std::string*) { return g_klix.CloseAllDevice() | g_klix.UnloadLibrary() | g_klix.UnloadLibrary(); }},
    };
}

}  // namespace

// badinput_pd <unused> <first case>
SCENARIO(badinput_pd) {
    StartChildGuard();
    const size_t first = args.size() > 1 ? static_cast<size_t>(std::atoi(args[1].c_str())) : 0;
    // The simulator is reset and its scanners are set up before the library is loaded, so KLIX_PD
    // meets them from its first call on.
    ResetSimulator();
    ConfigureScanners();
    g_parent = NewClientWindow();
    CHECK(g_pd.Load());
    RunTable(PdCases(), first, "BADINPUT DONE");
}

// badinput_klixu <unused> <first case>
SCENARIO(badinput_klixu) {
    // The number of the first case is the second argument; without it, or with text that isn't a
    // number, the table starts at 0.
    StartChildGuard();
    const size_t first = args.size() > 1 ? static_cast<size_t>(std::atoi(args[1].c_str())) : 0;
    ResetSimulator();
    ConfigureScanners();
    // Needed before the table runs, because the lambdas in KlixCases read g_klix when they are
    // called. No window is created here, as no case of this table uses g_parent.
    CHECK(BindKlix());
    RunTable(KlixCases(), first, "BADINPUT DONE");
}
