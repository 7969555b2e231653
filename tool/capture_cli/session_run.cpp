#include "session_run.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "KLIX_API.h"
#include "NTGTEN_API.h"
#include "box_watch.h"
#include "message_pump.h"
#include "contact_sheet.h"
#include "picture_steps.h"
#include "quality_check.h"
#include "session_jobs.h"
#include "session_record.h"
#include "session_scanner.h"
#include "session_table.h"
#include "sheet_labels.h"
#include "sim_person.h"

namespace {

constexpr double kResolutionPpi = 500.0;

// The operator's wait when none is given: longer than for a single picture,
// since every picture of the session is a new finger or hand (and the
// simulated scanner first draws its print).
int SessionSettleMs(const SessionJob& job) {
    if (IsPalm(job)) return 5000;
    return job.kind <= 10 ? 4500 : 4000;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

// An existing folder counts as success, so a session may write into the same folder again; a plain
// file of that name does not. Missing parent folders are not created.
bool MakeFolder(const std::string& folder) {
    if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

// Everything one session uses.
struct Session {
    const CaptureOptions& o;
    const SessionJob* jobs;
    size_t count;
    std::vector<JobRecord> records;
    std::string folder;
    TBoxWatch watch;
    TSimulatedPerson person;
    TSessionScanner scanner;
    std::vector<uint8_t> buffer;
    std::string scannerName;  // product and serial, from the first scoring

    Session(const CaptureOptions& options, HWND window, const SessionJob* all, size_t n)
        : o(options), jobs(all), count(n), records(n), person(options.simActs), scanner(options, window),
          buffer(NTGTEN_MAX_IMAGE_BYTES, 255) {}
};

// One picture of the open family, and its PNG file.
PictureEnd RunJob(Session& s, size_t i, int number, int total) {
    const SessionJob& job = s.jobs[i];
    JobRecord& record = s.records[i];
    std::printf("\n== picture %d of %d (no. %u): job %s, %s, %s\n", number, total, static_cast<unsigned>(i + 1), job.id,
                job.finger, job.how);
    std::fflush(stdout);
    const ULONGLONG start = GetTickCount64();
    s.person.Prepare(IsPalm(job), job.simSeed);
    s.person.Act(static_cast<int>(i) + 1);
    PictureRequest request;
    request.palm = IsPalm(job);
    request.kind = job.kind;
    request.settleMs = s.o.settleGiven ? s.o.settleMs : SessionSettleMs(job);
    request.timeoutMs = s.o.timeoutMs;
    request.plugWatch = &s.scanner.PlugWatch();
    // An operator's own settle time holds as given; else, with the simulated
    // scanner library, the picture is asked when the simulated finger rests.
    if (!s.o.settleGiven) request.person = &s.person;
    const int width = CanvasWidth(job), height = CanvasHeight(job);
    const size_t bytes = static_cast<size_t>(width) * height;
    const PictureOutcome taken = TakeOnePicture(request, s.watch, s.buffer, bytes);
    record.run = true;
    record.seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
    record.result = taken.result;
    record.outcome = OutcomeOf(taken.end);
    if (taken.end != PictureEnd::Taken) return taken.end;

    record.image = GreyImage(width, height, 255);
    record.image.pixels.assign(s.buffer.begin(), s.buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    const std::string path = JoinPath(s.folder, job.file);
    char call[160];
    std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"%s\", %d x %d)", job.file, width, height);
    if (Report(call, KLIX_SavePngImage(path.c_str(), record.image.pixels.data(), width, height, width, kResolutionPpi,
                                       kResolutionPpi)) != 0) {
        record.outcome = JobOutcome::NotSaved;
        return taken.end;
    }
    record.taken = true;
    return taken.end;
}

// The scanner library's score of every picture taken and not yet scored,
// through a scanner opened here: only while KLIX_PD does not hold it. A
// picture keeps its score when the scanner goes away later.
void ScorePending(Session& s) {
    std::vector<const GreyImage*> images;
    bool any = false;
    for (const JobRecord& r : s.records) {
        const bool pending = r.taken && !r.scored;
        images.push_back(pending ? &r.image : nullptr);
        any = any || pending;
    }
    if (!any) return;
    std::printf("\n== quality scores\n");
    const QualityCheck quality = ScorePictures(images);
    if (quality.opened && s.scannerName.empty()) s.scannerName = quality.scanner;
    // A picture without a score (the scanner could not be opened, or went
    // away while scoring) is asked for again at the next chance.
    for (size_t i = 0; i < s.records.size(); ++i) {
        if (!images[i] || quality.scores[i] == 0) continue;
        s.records[i].scored = true;
        s.records[i].quality = quality.scores[i];
    }
}

enum class Return { Back, Gone, InitFailed };

// The scanner went away during picture `i`: the session pauses until it is
// attached again, opens it, scores what was taken meanwhile and initialises
// the family again. Gone when it stayed away for the whole wait (or could
// not be opened again); InitFailed with the family Init's result.
Return Resume(Session& s, bool palm, size_t i, short& initResult) {
    const unsigned number = static_cast<unsigned>(i + 1);
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG deadline = start + static_cast<ULONGLONG>(s.o.reconnectMs);
    std::printf("\n== the scanner was unplugged during picture no. %u (%s, %s): session paused\n"
                "   plug the scanner in again; it is waited for up to %.1f s (--reconnect-ms)\n",
                number, s.jobs[i].finger, s.jobs[i].how, s.o.reconnectMs / 1000.0);
    std::fflush(stdout);
    s.scanner.ExitFamily(palm);
    s.scanner.Close();
    for (;;) {
        if (s.scanner.WaitForScanner(deadline)) {
            ScorePending(s);
            if (s.scanner.Open()) break;
        }
        if (GetTickCount64() >= deadline) {
            std::printf("  the scanner did not come back within %.1f s: the session ends\n",
                        s.o.reconnectMs / 1000.0);
            std::fflush(stdout);
            return Return::Gone;
        }
        PumpMessagesFor(500);  // attached, but it could not be opened yet
    }
    initResult = s.scanner.InitFamily(palm);
    if (initResult != 0) {
        Say("  the family could not be initialised again: its other pictures are not taken");
        return Return::InitFailed;
    }
    std::printf("== scanner back after %.1f s: the session goes on with picture no. %u\n",
                static_cast<double>(GetTickCount64() - start) / 1000.0, number);
    std::fflush(stdout);
    return Return::Back;
}

// The pictures of a family that its Init refused.
void FailFamily(Session& s, bool palm, short result) {
    for (size_t i = 0; i < s.count; ++i) {
        JobRecord& r = s.records[i];
        if (!r.chosen || r.taken || IsPalm(s.jobs[i]) != palm) continue;
        r.run = true;
        r.result = result;
        r.outcome = JobOutcome::InitFailed;
    }
}

// The scanner stayed away: every picture not yet asked for is not taken.
void EndUnplugged(Session& s) {
    for (JobRecord& r : s.records)
        if (r.chosen && r.outcome == JobOutcome::NotRun) r.outcome = JobOutcome::Unplugged;
}

// The chosen pictures of one family; false when the scanner went away and
// did not come back.
bool RunFamily(Session& s, bool palm, int& number, int total) {
    std::vector<size_t> mine;
    for (size_t i = 0; i < s.count; ++i)
        if (s.records[i].chosen && IsPalm(s.jobs[i]) == palm) mine.push_back(i);
    if (mine.empty()) return true;
    std::printf("\n");
    const short init = s.scanner.InitFamily(palm);
    if (init != 0) {
        Say(palm ? "  the PALM family could not be initialised (the scanner takes no palm): no palm pictures"
                 : "  the FINGER family could not be initialised: no finger pictures");
        FailFamily(s, palm, init);
        number += static_cast<int>(mine.size());
        return true;
    }
    for (size_t i : mine) {
        ++number;
        while (RunJob(s, i, number, total) == PictureEnd::Unplugged) {
            short again = 0;
            switch (Resume(s, palm, i, again)) {
            case Return::Back: continue;
            case Return::InitFailed:
                FailFamily(s, palm, again);
                number += static_cast<int>(mine.end() - std::find(mine.begin(), mine.end(), i)) - 1;
                return true;
            case Return::Gone: EndUnplugged(s); return false;
            }
        }
    }
    s.scanner.ExitFamily(palm);
    return true;
}

}  // namespace

int RunSession(const CaptureOptions& o) {
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    const std::string folder = FullPath(o.outDir);
    if (!MakeFolder(folder)) {
        std::printf("session failed: the folder %s cannot be made\n", folder.c_str());
        return kExitFailed;
    }
    HWND window = o.preview ? CreatePreviewWindow(480, 520) : nullptr;
    // KLIX_PD bound the scanner library when it was loaded: the simulator's
    // controls, if any, are found now.
    Session s(o, window, jobs, count);
    s.folder = folder;
    int total = 0;
    for (size_t i = 0; i < count; ++i) {
        bool chosen = o.pictures.empty();
        for (int n : o.pictures) chosen = chosen || n == static_cast<int>(i) + 1;
        s.records[i].chosen = chosen;
        total += chosen ? 1 : 0;
    }
    std::printf("booking session: %d pictures into %s\n", total, folder.c_str());
    if (s.person.Present()) Say("simulated scanner library: the client plays the person at the scanner");

    if (s.scanner.Open()) {
        int number = 0;
        if (RunFamily(s, false, number, total)) RunFamily(s, true, number, total);
    }
    s.scanner.Close();
    if (window) DestroyWindow(window);

    // The rest of the scores, through a scanner opened again once KLIX_PD let it go.
    ScorePending(s);
    SheetCounts counts;
    for (size_t i = 0; i < count; ++i) {
        JobRecord& r = s.records[i];
        if (!r.chosen) continue;
        ++counts.chosen;
        if (!r.taken) continue;
        r.review = ReviewPrint(r.image, IsRolled(jobs[i]), r.quality, o.minRolledWidth);
        ++counts.taken;
        ++(r.Passed() ? counts.passed : counts.flagged);
    }

    // The contact sheet.
    std::printf("\n== contact sheet\n");
    std::vector<SheetItem> items;
    for (size_t i = 0; i < count; ++i) items.push_back(SessionSheetItem(jobs[i], s.records[i], o.english));
    const SheetTexts texts = SessionSheetTexts(o.english, s.scannerName, Now(), counts, o.minRolledWidth);
    GreyImage sheet;
    std::string error, warning;
    bool sheetWritten = false;
    if (!RenderSheet(texts, items, sheet, error, &warning)) {
        std::printf("  the sheet could not be drawn: %s\n", error.c_str());
    } else {
        if (!warning.empty()) std::printf("  sheet: %s\n", warning.c_str());
        const std::string path = JoinPath(folder, "sheet.png");
        char call[160];
        std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"sheet.png\", %d x %d)", sheet.width, sheet.height);
        sheetWritten = Report(call, KLIX_SavePngImage(path.c_str(), sheet.pixels.data(), sheet.width, sheet.height,
                                                      sheet.width, kSheetPpi, kSheetPpi)) == 0;
        if (sheetWritten)
            std::printf("sheet: %d x %d pixels, 8-bit grey, %.0f ppi -> %s\n", sheet.width, sheet.height, kSheetPpi,
                        path.c_str());
    }
    Report("KLIX_UnloadLibrary()", KLIX_UnloadLibrary());

    PrintSessionTable(jobs, s.records);
    const SessionVerdict verdict = JudgeSession(jobs, s.records, sheetWritten, folder);
    std::printf("\n%s\n", verdict.line.c_str());
    std::fflush(stdout);
    return verdict.status;
}
