// Parent side of the KLIXu scenarios: runs one scenario of the child
// program klixu_scenarios.exe in a fresh folder and hands back its exit
// code, output, the day's log and the simulator's journal.
#pragma once
#include <string>
#include <vector>
#include "scenario.h"

struct ChildSetup {
    klixtest::Vendor vendor = klixtest::Vendor::Simulator;
    std::string vendorDll;   // a test DLL of the bin folder copied as IBScanUltimate.dll
    std::string options;     // appended to KLIX.env after the log settings
    bool log = true;
    std::string simIni;      // IBScanUltimate.ini, section [Simulator] lines
    std::string args;
    int timeoutMs = 60000;

    ChildSetup& Vendor(klixtest::Vendor v) { vendor = v; return *this; }
    ChildSetup& VendorDll(const std::string& name) { vendorDll = name; vendor = klixtest::Vendor::None; return *this; }
    ChildSetup& Options(const std::string& text) { options = text; return *this; }
    ChildSetup& NoLog() { log = false; return *this; }
    ChildSetup& SimIni(const std::string& text) { simIni = text; return *this; }
    ChildSetup& Args(const std::string& text) { args = text; return *this; }
    ChildSetup& Timeout(int ms) { timeoutMs = ms; return *this; }
};

struct ChildOutcome {
    int exitCode = -1;
    bool timedOut = false;
    std::string folder;  // with trailing backslash (removed by now)
    std::string output;
    std::string log;
    std::string journal;
};

ChildOutcome RunChild(const std::string& scenario, const ChildSetup& setup = ChildSetup());
// The child neither timed out nor failed (its output shown when it failed).
void ExpectPassed(const ChildOutcome& r);

// Lines several scenarios count: a device object destroyed, the detach report
// with no tracked block left, a scanner closed in the simulator's journal.
const std::string kObjectDestroyed = "[KLIX] TIBScanIF::~TIBScanIF() ----<<";
const std::string kNoLiveBlocks = "[KLIXu.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0\r\n";
const std::string kScannerClosed = "IBSU_CloseDevice(";

// The lines of `text` that contain `needle`, in order.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle);
// Position of the first occurrence of `needle` at or after `from`; npos when absent.
size_t Find(const std::string& text, const std::string& needle, size_t from = 0);
// True when the needles occur in this order (each after the previous one).
bool InOrder(const std::string& text, const std::vector<std::string>& needles);
