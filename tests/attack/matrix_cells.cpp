#include "matrix_cells.h"

#include <cstdlib>
#include <cstring>

#include "attack_sim.h"

namespace attack {
namespace {

// Every failing status of the scanner library.
const int kStatuses[] = {IBSIM_ERR_INVALID_PARAM,      IBSIM_ERR_NOT_SUPPORTED,    IBSIM_ERR_INVALID_HANDLE,
                         IBSIM_ERR_DEVICE_NOT_FOUND,   IBSIM_ERR_DEVICE_BUSY,      IBSIM_ERR_CAPTURE_NOT_ACTIVE,
                         IBSIM_ERR_PROPERTY_UNKNOWN,   IBSIM_ERR_DEVICE_GONE,      IBSIM_ERR_CAPTURE_NOT_AVAILABLE,
                         IBSIM_ERR_ACCESS_DENIED};

// The entry points the client cycle reaches, by group, and what their
// failure takes away from the client.
enum Loss { None, Listing, Open, Live, Picture, PalmAvail };

struct EntryRow {
    const char* group;
    const char* entry;
    Loss loss;
    bool quick;  // its failure lets no picture wait run into the give-up
};

const EntryRow kEntries[] = {
    {"library", "IBSU_GetDeviceCount", Listing, true},
    {"library", "RESERVED_GetDeviceInfo", Listing, true},
    {"library", "IBSU_CloseAllDevice", None, true},
    // Without its callbacks no result arrives: the picture waits give up.
    {"library", "IBSU_RegisterCallbacks", Picture, false},
    {"library", "IBSU_ReleaseCallbacks", None, true},
    {"library", "IBSU_UnloadLibrary", None, true},
    {"device", "IBSU_OpenDevice", Open, true},
    {"device", "IBSU_CloseDevice", None, true},
    {"device", "IBSU_GetProperty", None, true},
    {"device", "IBSU_SetProperty", None, true},
    {"device", "IBSU_SetContrast", None, true},
    {"device", "IBSU_SetLEDs", None, true},
    {"device", "IBSU_GetOperableBeeper", None, true},
    {"device", "IBSU_SetBeeper", None, true},
    {"capture", "IBSU_IsCaptureAvailable", PalmAvail, true},
    {"capture", "IBSU_IsCaptureActive", None, true},
    {"capture", "IBSU_BeginCaptureImage", Live, true},
    {"capture", "IBSU_CancelCaptureImage", None, true},
    {"capture", "IBSU_TakeResultImageManually", Picture, true},
    {"capture", "IBSU_BGetRollingInfo", None, true},
    {"window", "IBSU_CreateClientWindow", None, true},
    {"window", "IBSU_DestroyClientWindow", None, true},
    {"window", "IBSU_SetClientDisplayProperty", None, true},
    {"window", "IBSU_RedrawClientWindow", None, true},
    {"window", "IBSU_ShowAllOverlayObject", None, true},
    {"overlay", "IBSU_ShowOverlayObject", None, true},
    {"overlay", "IBSU_RemoveOverlayObject", None, true},
    {"overlay", "IBSU_RemoveAllOverlayObject", None, true},
    {"overlay", "IBSU_AddOverlayLine", None, true},
    {"overlay", "IBSU_AddOverlayQuadrangle", None, true},
    {"overlay", "IBSU_AddOverlayText", None, true},
};

Capabilities Without(Loss loss) {
    Capabilities c;
    switch (loss) {
    case Listing: c.listing = 'F'; break;
    case Open: c.open = 'F'; break;
    case Live: c.live = 'F'; break;
    case Picture: c.picture = c.palmPicture = 'F'; break;
    case PalmAvail: c.palmAvail = 'F'; break;
    case None: break;
    }
    return c;
}

// Garbage outputs: entry point, mode, status, what the client can still get.
struct GarbageRow {
    const char* entry;
    int mode;
    int status;
    const char* caps;  // listing open live picture palmAvail palmPicture
    bool otherScannerKept;
};

const GarbageRow kGarbage[] = {
    // A count of -1 or less lists nothing; an absurd count is the library's
    // word against the records it cannot give.
    {"IBSU_GetDeviceCount", IBSIM_GARBAGE_MINUS_ONE, 0, "FF????", false},
    {"IBSU_GetDeviceCount", IBSIM_GARBAGE_MOST_NEGATIVE, 0, "FF????", false},
    {"IBSU_GetDeviceCount", IBSIM_GARBAGE_HUGE, 0, "??????", false},
    {"IBSU_GetDeviceCount", IBSIM_GARBAGE_UNTERMINATED, 0, "??????", false},
    {"IBSU_GetDeviceCount", IBSIM_GARBAGE_HUGE, IBSIM_ERR_DEVICE_BUSY, "FF????", false},
    // Texts filling their whole field (allowed) or nonsense: still a scanner.
    {"RESERVED_GetDeviceInfo", IBSIM_GARBAGE_UNTERMINATED, 0, "000000", false},
    {"RESERVED_GetDeviceInfo", IBSIM_GARBAGE_MINUS_ONE, 0, "000000", false},
    {"RESERVED_GetDeviceInfo", IBSIM_GARBAGE_UNTERMINATED, IBSIM_ERR_DEVICE_BUSY, "FF????", false},
    // A failed open that leaves a handle behind opened nothing; a handle of
    // another scanner from a failed open must not be closed by the cleanup.
    {"IBSU_OpenDevice", IBSIM_GARBAGE_OTHER_HANDLE, IBSIM_ERR_DEVICE_BUSY, "0F????", true},
    {"IBSU_OpenDevice", IBSIM_GARBAGE_MINUS_ONE, IBSIM_ERR_DEVICE_BUSY, "0F????", false},
    {"IBSU_OpenDevice", IBSIM_GARBAGE_HUGE, IBSIM_ERR_DEVICE_NOT_FOUND, "0F????", false},
    // An open that says yes with a handle of another scanner (both KOJAK with
    // the same pictures): the client works on that one.
    {"IBSU_OpenDevice", IBSIM_GARBAGE_OTHER_HANDLE, 0, "000000", true},
    {"IBSU_OpenDevice", IBSIM_GARBAGE_MINUS_ONE, 0, "0?????", false},
    {"IBSU_OpenDevice", IBSIM_GARBAGE_HUGE, 0, "0?????", false},
    {"IBSU_OpenDevice", IBSIM_GARBAGE_MOST_NEGATIVE, 0, "0?????", false},
    // Property texts: unterminated, absurd numbers; the client still works.
    {"IBSU_GetProperty", IBSIM_GARBAGE_UNTERMINATED, 0, "000000", false},
    {"IBSU_GetProperty", IBSIM_GARBAGE_HUGE, 0, "000000", false},
    {"IBSU_GetProperty", IBSIM_GARBAGE_MOST_NEGATIVE, 0, "000000", false},
    {"IBSU_GetProperty", IBSIM_GARBAGE_UNTERMINATED, IBSIM_ERR_PROPERTY_UNKNOWN, "000000", false},
    // A yes/no that is neither: either answer, consistently.
    {"IBSU_IsCaptureAvailable", IBSIM_GARBAGE_MINUS_ONE, 0, "0000?0", false},
    {"IBSU_IsCaptureAvailable", IBSIM_GARBAGE_HUGE, 0, "0000?0", false},
    {"IBSU_IsCaptureAvailable", IBSIM_GARBAGE_MINUS_ONE, IBSIM_ERR_CAPTURE_NOT_AVAILABLE, "0000F0", false},
    {"IBSU_IsCaptureActive", IBSIM_GARBAGE_MINUS_ONE, 0, "000000", false},
    {"IBSU_IsCaptureActive", IBSIM_GARBAGE_HUGE, 0, "000000", false},
    {"IBSU_IsCaptureActive", IBSIM_GARBAGE_MINUS_ONE, IBSIM_ERR_DEVICE_GONE, "000000", false},
    {"IBSU_BGetRollingInfo", IBSIM_GARBAGE_MINUS_ONE, 0, "000000", false},
    {"IBSU_BGetRollingInfo", IBSIM_GARBAGE_HUGE, 0, "000000", false},
    {"IBSU_BGetRollingInfo", IBSIM_GARBAGE_MOST_NEGATIVE, IBSIM_ERR_CAPTURE_NOT_ACTIVE, "000000", false},
    {"IBSU_GetOperableBeeper", IBSIM_GARBAGE_MINUS_ONE, 0, "000000", false},
    {"IBSU_GetOperableBeeper", IBSIM_GARBAGE_HUGE, IBSIM_ERR_NOT_SUPPORTED, "000000", false},
    {"IBSU_AddOverlayLine", IBSIM_GARBAGE_MINUS_ONE, 0, "000000", false},
    {"IBSU_AddOverlayLine", IBSIM_GARBAGE_HUGE, IBSIM_ERR_INVALID_PARAM, "000000", false},
    {"IBSU_AddOverlayQuadrangle", IBSIM_GARBAGE_MOST_NEGATIVE, 0, "000000", false},
    {"IBSU_AddOverlayText", IBSIM_GARBAGE_UNTERMINATED, 0, "000000", false},
};

// Events with garbage arguments: the result event's garbage means no
// picture; every other event's is dropped or harmless.
struct EventRow {
    int event;
    int mode;
    const char* caps;
};

const EventRow kEventGarbage[] = {
    {12, IBSIM_GARBAGE_NULL, "000F0F"},          {12, IBSIM_GARBAGE_MINUS_ONE, "000F0F"},
    {12, IBSIM_GARBAGE_HUGE, "000F0F"},          {12, IBSIM_GARBAGE_MOST_NEGATIVE, "000F0F"},
    {12, IBSIM_GARBAGE_OVERSIZE, "000F0F"},      {12, IBSIM_GARBAGE_OTHER_HANDLE, "000000"},
    {6, IBSIM_GARBAGE_NULL, "000000"},           {6, IBSIM_GARBAGE_MINUS_ONE, "000000"},
    {6, IBSIM_GARBAGE_HUGE, "000000"},           {6, IBSIM_GARBAGE_MOST_NEGATIVE, "000000"},
    {6, IBSIM_GARBAGE_OVERSIZE, "000000"},       {7, IBSIM_GARBAGE_MINUS_ONE, "000000"},
    {7, IBSIM_GARBAGE_HUGE, "000000"},           {7, IBSIM_GARBAGE_MOST_NEGATIVE, "000000"},
    {2, IBSIM_GARBAGE_NULL, "000000"},           {2, IBSIM_GARBAGE_HUGE, "000000"},
    {2, IBSIM_GARBAGE_OVERSIZE, "000000"},       {2, IBSIM_GARBAGE_OTHER_HANDLE, "000000"},
};

Capabilities FromText(const char* t) {
    Capabilities c;
    c.listing = t[0];
    c.open = t[1];
    c.live = t[2];
    c.picture = t[3];
    c.palmAvail = t[4];
    c.palmPicture = t[5];
    return c;
}

// KLIXu and KLIX_PD tell no failing status from another (each is passed on
// as it is), so the test command's matrix fails every entry point with three
// of them, one of each kind of cause (a bad argument, a busy scanner, a
// scanner gone); KLIX_ATTACK_FULL=1 runs every status.
bool FullMatrix() {
    const char* full = std::getenv("KLIX_ATTACK_FULL");
    return full && std::strcmp(full, "1") == 0;
}

bool IsSampleStatus(int status) {
    return status == IBSIM_ERR_INVALID_PARAM || status == IBSIM_ERR_DEVICE_BUSY || status == IBSIM_ERR_DEVICE_GONE;
}

std::vector<Cell> Build() {
    std::vector<Cell> cells;
    for (const EntryRow& e : kEntries) {
        for (int status : kStatuses) {
            Cell c;
            c.group = e.group;
            c.entry = e.entry;
            c.kind = Cell::Status;
            c.status = status;
            c.caps = Without(e.loss);
            c.quick = e.quick;
            c.window = std::strcmp(e.group, "window") == 0 || std::strcmp(e.group, "overlay") == 0;
            if (FullMatrix() || IsSampleStatus(status)) cells.push_back(c);
        }
    }
    for (const GarbageRow& g : kGarbage) {
        Cell c;
        c.group = "junk";
        c.entry = g.entry;
        c.kind = Cell::Garbage;
        c.mode = g.mode;
        c.status = g.status;
        c.caps = FromText(g.caps);
        c.otherScannerKept = g.otherScannerKept;
        cells.push_back(c);
    }
    for (const EventRow& e : kEventGarbage) {
        Cell c;
        c.group = "events";
        c.entry = "event " + std::to_string(e.event);
        c.kind = Cell::EventGarbage;
        c.event = e.event;
        c.mode = e.mode;
        c.caps = FromText(e.caps);
        c.quick = e.event != 12;
        c.window = true;  // preview and result events draw into the preview
        cells.push_back(c);
    }
    return cells;
}

const char* ModeText(int mode) {
    switch (mode) {
    case IBSIM_GARBAGE_NULL: return "null";
    case IBSIM_GARBAGE_MINUS_ONE: return "-1";
    case IBSIM_GARBAGE_HUGE: return "huge";
    case IBSIM_GARBAGE_MOST_NEGATIVE: return "INT_MIN";
    case IBSIM_GARBAGE_UNTERMINATED: return "unterminated";
    case IBSIM_GARBAGE_OTHER_HANDLE: return "other scanner";
    case IBSIM_GARBAGE_OVERSIZE: return "oversize";
    default: return "?";
    }
}

}  // namespace

std::string Cell::FaultText() const {
    switch (kind) {
    case Status: return std::to_string(status);
    case Garbage:
        return std::string("junk ") + ModeText(mode) + (status ? " / " + std::to_string(status) : std::string(" / 0"));
    case EventGarbage: return std::string("junk ") + ModeText(mode);
    }
    return "?";
}

void Cell::Apply() const {
    switch (kind) {
    case Status: Sim().SetFault(entry.c_str(), status); break;
    case Garbage: Sim2().SetGarbage(entry.c_str(), mode, status); break;
    case EventGarbage: Sim2().SetEventGarbage(event, mode); break;
    }
}

const std::vector<Cell>& MatrixCells() {
    static const std::vector<Cell> cells = Build();
    return cells;
}

const char* MatrixExtent() {
    return FullMatrix() ? "every failing status" : "3 failing statuses of 10 (-1, -12, -15; KLIX_ATTACK_FULL=1 runs all)";
}

std::vector<std::string> MatrixGroups() {
    std::vector<std::string> groups;
    for (const Cell& c : MatrixCells()) {
        bool known = false;
        for (const std::string& g : groups) known = known || g == c.group;
        if (!known) groups.push_back(c.group);
    }
    return groups;
}

}  // namespace attack
