// Capture scenarios, child side: live and freeze, contrast, jobs and LEDs,
// overlays.
#include <windows.h>

#include <cstring>
#include <sstream>

#include "child_support.h"
#include "journal.h"
#include "scenario_child.h"
#include "sim_control.h"

using namespace child;
namespace kj = klixjournal;

namespace {

// The journal since the last call, parsed; the journal is cleared.
std::vector<kj::Call> TakeJournal() {
    const int n = Sim().GetJournal(nullptr, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    Sim().GetJournal(&text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    Sim().ClearJournal();
    return kj::Parse(text);
}

int CountIbsuCalls(const std::vector<kj::Call>& calls) {
    int n = 0;
    for (const kj::Call& c : calls)
        if (c.name.compare(0, 5, "IBSU_") == 0) ++n;
    return n;
}

uint32_t Leds() {
    uint32_t mask = 0xDEADBEEF;
    Sim().GetLEDs(0, &mask);
    return mask;
}

const int kLiveEvents[4] = {6, 7, 12, 2};

}  // namespace

SCENARIO(live_checks) {
    (void)args;
    CHECK_EQ(NTGTEN_GRABBER_live(), -204);
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);  // no family yet
    CHECK(!Capturing());
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    Sim().ClearJournal();
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    CHECK(Capturing());
    for (int e : kLiveEvents) CHECK_EQ(Sim().GetCallbackCount(0, e), 1);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);  // already capturing
    std::printf("-- freeze\n");
    CHECK_EQ(NTGTEN_GRABBER_freeze(), 0);
    CHECK(!Capturing());
    for (int e : kLiveEvents) CHECK_EQ(Sim().GetCallbackCount(0, e), 0);
    CHECK_EQ(NTGTEN_GRABBER_freeze(), 0);  // nothing capturing: no cancel
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// Starts live capture of a rolled job (settings from KLIX.env).
SCENARIO(contrast_live) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    NTGTEN_GRABBER_freeze();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// args: family (finger|palm), contrast value. The value is set with the
// scanner open, then live capture starts.
SCENARIO(optimize_contrast) {
    const bool palm = !args.empty() && args[0] == "palm";
    const int value = ArgInt(args, 1, 2);
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    Sim().ClearJournal();
    const unsigned char v = static_cast<unsigned char>(value);
    CHECK_EQ(palm ? NTGTEN_PALM_optimizeContrast(v) : NTGTEN_FINGER_optimizeContrast(v), 0);
    std::printf("-- live\n");
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    NTGTEN_GRABBER_freeze();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// args: job kinds applied in order (csv, "" none), LEDs expected after them
// (hex), qualities reported (csv), LEDs expected after them, and optionally
// "after_result" to report the qualities after a picture.
SCENARIO(leds) {
    const std::vector<int> jobs = ParseList(args.size() > 0 ? args[0] : "");
    const uint32_t afterJobs = static_cast<uint32_t>(std::strtoul(args.size() > 1 ? args[1].c_str() : "0", nullptr, 16));
    const std::vector<int> qualities = ParseList(args.size() > 2 ? args[2] : "");
    const uint32_t afterQuality =
        static_cast<uint32_t>(std::strtoul(args.size() > 3 ? args[3].c_str() : "0", nullptr, 16));
    const bool afterResult = args.size() > 4 && args[4] == "after_result";

    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    CHECK_EQ(Leds(), 0x10u);  // the rolled-finger job bit alone
    for (int job : jobs) CHECK_EQ(NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(job)), 0);
    CHECK_EQ(Leds(), afterJobs);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    if (afterResult) {
        Sim().FireFingerCount(0, 0);
        Sim().WaitIdle(5000);
        TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
        CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
        CHECK_EQ(Leds(), 0u);  // the result puts every LED out
    }
    CHECK_EQ(Sim().FireFingerQuality(0, qualities.data(), static_cast<int>(qualities.size())), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    std::printf("LEDs after the qualities: 0x%08X\n", static_cast<unsigned>(Leds()));
    CHECK_EQ(Leds(), afterQuality);
    NTGTEN_GRABBER_freeze();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// A scanner of another kind: the jobs and qualities set no LEDs at all.
SCENARIO(leds_other_kind) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    CHECK_EQ(NTGTEN_GRABBER_JobKind(3), 0);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    const int q[2] = {1, 1};
    Sim().FireFingerQuality(0, q, 2);
    Sim().WaitIdle(5000);
    CHECK_EQ(NTGTEN_GRABBER_JobKind(15), 0);
    NTGTEN_GRABBER_freeze();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

SCENARIO(overlays) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_FINGER_Init(ClientWindow(), 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
    TakeJournal();

    // Cross: two lines, each shown.
    CHECK_EQ(NTGTEN_GRABBER_overlayCross(100, 120, 10, 20, 1, 0xFF, 2), 0);
    auto j = TakeJournal();
    CHECK_EQ(kj::CountNamed(j, "IBSU_RemoveOverlayObject"), 0);
    auto lines = kj::Named(j, "IBSU_AddOverlayLine");
    CHECK_EQ(lines.size(), 2u);
    if (lines.size() == 2) {
        // handle, out, x1, y1, x2, y2, width, colour
        CHECK(lines[0].args[2] == "90" && lines[0].args[3] == "120" && lines[0].args[4] == "110" &&
              lines[0].args[5] == "120" && lines[0].args[6] == "2");
        CHECK(lines[1].args[2] == "100" && lines[1].args[3] == "100" && lines[1].args[4] == "100" &&
              lines[1].args[5] == "140");
    }
    CHECK_EQ(kj::CountNamed(j, "IBSU_ShowOverlayObject"), 2);

    // Drawn again: both old lines go first.
    NTGTEN_GRABBER_overlayCross(100, 120, 10, 20, 1, 0xFF, 2);
    j = TakeJournal();
    CHECK_EQ(kj::CountNamed(j, "IBSU_RemoveOverlayObject"), 2);
    CHECK_EQ(kj::CountNamed(j, "IBSU_AddOverlayLine"), 2);

    // Not visible: removed, nothing drawn; a second time nothing at all.
    NTGTEN_GRABBER_overlayCross(100, 120, 10, 20, 0, 0xFF, 2);
    j = TakeJournal();
    CHECK_EQ(kj::CountNamed(j, "IBSU_RemoveOverlayObject"), 2);
    CHECK_EQ(kj::CountNamed(j, "IBSU_AddOverlayLine"), 0);
    NTGTEN_GRABBER_overlayCross(100, 120, 10, 20, 0, 0xFF, 2);
    CHECK_EQ(CountIbsuCalls(TakeJournal()), 0);

    // Quadrangle: twice the width.
    CHECK_EQ(NTGTEN_GRABBER_overlayQuadrangle(2, 2, 317, 2, 317, 352, 2, 352, 1, 65280, 3), 0);
    auto quads = kj::Named(TakeJournal(), "IBSU_AddOverlayQuadrangle");
    CHECK_EQ(quads.size(), 1u);
    if (quads.size() == 1) CHECK(quads[0].args.size() == 12 && quads[0].args[10] == "6");

    // Line: a width passed in a full 32-bit word counts with its low 16 bits.
    using Line32 = NTGTEN_RESULT(WINAPI*)(int, int, int, int, int, uint32_t, uint32_t);
    const Line32 line = reinterpret_cast<Line32>(reinterpret_cast<void*>(&NTGTEN_GRABBER_overlayLine));
    CHECK_EQ(line(5, 6, 7, 8, 1, 0x00FF00, 0x10005), 0);
    auto added = kj::Named(TakeJournal(), "IBSU_AddOverlayLine");
    CHECK_EQ(added.size(), 1u);
    if (added.size() == 1) CHECK(added[0].args.size() == 8 && added[0].args[6] == "5");

    // Text.
    NTGTEN_TEXT_BLOCK block = {};
    block.x = 10;
    block.y = 12;
    std::strcpy(block.text, "finger one");
    block.fontSize = 16;
    std::strcpy(block.fontName, "Tahoma");
    block.visible = 1;
    block.color = 255;
    CHECK_EQ(NTGTEN_GRABBER_overlayText(block), 0);
    auto texts = kj::Named(TakeJournal(), "IBSU_AddOverlayText");
    CHECK_EQ(texts.size(), 1u);
    if (texts.size() == 1)
        CHECK(texts[0].args.size() == 9 && texts[0].args[2] == "\"Tahoma\"" && texts[0].args[3] == "16" &&
              texts[0].args[4] == "0" && texts[0].args[5] == "\"finger one\"" && texts[0].args[6] == "10" &&
              texts[0].args[7] == "12");

    // Freeze removes everything; the next overlay has nothing to remove.
    NTGTEN_GRABBER_freeze();
    CHECK_EQ(kj::CountNamed(TakeJournal(), "IBSU_RemoveAllOverlayObject"), 1);
    NTGTEN_GRABBER_overlayLine(1, 1, 50, 50, 1, 0, 1);
    j = TakeJournal();
    CHECK_EQ(kj::CountNamed(j, "IBSU_RemoveOverlayObject"), 0);
    CHECK_EQ(kj::CountNamed(j, "IBSU_AddOverlayLine"), 1);
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}
