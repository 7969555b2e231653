/*
 * Runs a whole session in a fixed order: the finger jobs, the palm jobs, scoring, the contact
 * sheet, the table. Its backbone is one JobRecord per job, at the same index as the job table;
 * RunJob and FailJobs fill the records, and later stages read them and add the score. A missing
 * scanner or a family that fails to start does not end the run: the sheet and the table are still
 * attempted. Only a folder that cannot be made returns early. KLIX_PD must let go of the scanner
 * before scoring opens it again.
 */
#include "session_run.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KLIX_API.h"
#include "NTGTEN_API.h"
#include "box_watch.h"
#include "contact_sheet.h"
#include "picture_steps.h"
#include "quality_check.h"
#include "session_jobs.h"
#include "sim_person.h"

namespace {

constexpr double kResolutionPpi = 500.0;
constexpr double kSheetPpi = 96.0;

// State of one job. The defaults describe a job that was never reached, as when no scanner opened:
// the table then shows "not run" and dashes. `run` without `taken` means a picture that failed,
// was refused or could not be saved.
struct JobRecord {
    bool run = false;       // the job was attempted
    int result = 0;         // the NTGTEN result that decided
    // Points at string literals, so the record owns nothing here; do not set it from a temporary
    // string.
    const char* outcome = "not run";
    bool taken = false;     // a print came and its PNG file was written
    GreyImage image;
    double seconds = 0;
    int quality = 0;        // 0: none
};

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

std::string SizeText(const JobRecord& r) {
    if (!r.taken) return "-";
    return std::to_string(r.image.width) + " x " + std::to_string(r.image.height);
}

std::string QualityText(const JobRecord& r) { return r.quality ? std::to_string(r.quality) : "-"; }

// A job that ran shows the number too, such as "0 ok"; one that did not has no result to show.
std::string ResultText(const JobRecord& r) {
    if (!r.run) return r.outcome;
    return std::to_string(r.result) + " " + r.outcome;
}

void PrintTable(const SessionJob* jobs, const std::vector<JobRecord>& records) {
    std::printf("\n%-5s %-19s %-7s %-16s %-12s %-8s %s\n", "job", "finger", "kind", "result", "size", "quality",
                "time");
    for (size_t i = 0; i < records.size(); ++i) {
        const JobRecord& r = records[i];
        char seconds[16] = "-";
        if (r.run) std::snprintf(seconds, sizeof seconds, "%.1f s", r.seconds);
        std::printf("%-5s %-19s %-7s %-16s %-12s %-8s %s\n", jobs[i].id, jobs[i].finger, jobs[i].how,
                    ResultText(r).c_str(), SizeText(r).c_str(), QualityText(r).c_str(), seconds);
    }
    std::fflush(stdout);
}

// Runs one job of the open family and writes its PNG file.
void RunJob(const SessionJob& job, size_t number, size_t count, const CaptureOptions& o, const std::string& folder,
            TBoxWatch& watch, TSimulatedPerson& person, std::vector<uint8_t>& buffer, JobRecord& record) {
    std::printf("\n== picture %u of %u: job %s, %s, %s\n", static_cast<unsigned>(number), static_cast<unsigned>(count),
                job.id, job.finger, job.how);
    std::fflush(stdout);
    // The clock starts before the simulator is set up and stops before the PNG is written, so the
    // seconds cover settling and repeated attempts but not saving.
    const ULONGLONG start = GetTickCount64();
    person.Prepare(IsPalm(job), job.simSeed);
    PictureRequest request;
    request.palm = IsPalm(job);
    request.kind = job.kind;
    request.settleMs = o.settleGiven ? o.settleMs : SessionSettleMs(job);
    request.timeoutMs = o.timeoutMs;
    const int width = CanvasWidth(job), height = CanvasHeight(job);
    // One byte per pixel: a rolled finger takes 600 x 600 = 360000 bytes, a flat print or palm
    // 1576 x 1572 = 2477472. What lies beyond that in the shared buffer is not part of the
    // picture.
    const size_t bytes = static_cast<size_t>(width) * height;
    const PictureOutcome taken = TakeOnePicture(request, watch, buffer, bytes);
    record.run = true;
    record.seconds = static_cast<double>(GetTickCount64() - start) / 1000.0;
    record.result = taken.result;
    record.outcome = PictureEndText(taken.end);
    if (taken.end != PictureEnd::Taken) return;

    record.image = GreyImage(width, height, 255);
    // Copied out because the next job reuses the buffer, while scoring and the sheet need the
    // pixels after the last capture.
    record.image.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
    const std::string path = JoinPath(folder, job.file);
    char call[160];
    std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"%s\", %d x %d)", job.file, width, height);
    if (Report(call, KLIX_SavePngImage(path.c_str(), record.image.pixels.data(), width, height, width, kResolutionPpi,
                                       kResolutionPpi)) != 0) {
        // The result stays at the capture's 0, so the table reads "0 not saved". `taken` stays
        // false, which leaves the picture out of scoring, the sheet and the count.
        record.outcome = "not saved";
        return;
    }
    record.taken = true;
}

// Gives the jobs of one family, fingers or palms, the failed init result. They are marked as run
// so that the table prints that number beside the outcome; their time stays 0, shown as "0.0 s".
void FailJobs(const SessionJob* jobs, std::vector<JobRecord>& records, bool palms, int result, const char* outcome) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (IsPalm(jobs[i]) != palms) continue;
        records[i].run = true;
        records[i].result = result;
        records[i].outcome = outcome;
    }
}

}  // namespace

int RunSession(const CaptureOptions& o) {
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    // Must not be resized after this: scoring and the sheet hold pointers to the images inside.
    std::vector<JobRecord> records(count);
    const std::string folder = FullPath(o.outDir);
    if (!MakeFolder(folder)) {
        std::printf("session failed: the folder %s cannot be made\n", folder.c_str());
        return 1;
    }
    std::printf("booking session: %u pictures into %s\n", static_cast<unsigned>(count), folder.c_str());

    TBoxWatch watch;
    std::vector<uint8_t> buffer(NTGTEN_MAX_IMAGE_BYTES, 255);
    HWND window = o.preview ? CreatePreviewWindow(480, 520) : nullptr;
    // Stays all zero without a preview window; the families are then initialised with a null
    // window and an empty area.
    RECT area = {0, 0, 0, 0};
    if (window) GetClientRect(window, &area);
    char call[160];

    bool open = false;
    if (Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE)) != 0) {
        Say("no scanner attached");
    } else if (static_cast<short>(Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(nullptr, 0))) < 0) {
        Say("the scanner could not be opened");
    } else {
        // Init counts as failed only when negative, so a positive result opens the session too.
        open = true;
    }

    if (open) {
        // KLIX_PD binds the scanner library when it is loaded: look for the
        // simulator's controls now.
        TSimulatedPerson person;
        if (person.Present()) Say("simulated scanner library: the client plays the person at the scanner");
        short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
        size_t number = 0;
        std::snprintf(call, sizeof call, "NTGTEN_FINGER_Init(%s, 0, 0, %ld, %ld, ...)", window ? "window" : "NULL",
                      area.right, area.bottom);
        const short fingerInit = static_cast<short>(Report(
            call, NTGTEN_FINGER_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight, &rollWidth)));
        if (fingerInit != 0) {
            Say("  the FINGER family could not be initialised: no finger pictures");
            FailJobs(jobs, records, false, fingerInit, "init failed");
            // Skipped finger jobs still count, so the first palm is announced as picture 15 of 16,
            // not 1 of 16.
            for (size_t i = 0; i < count; ++i) number += IsPalm(jobs[i]) ? 0 : 1;
        } else {
            std::printf("  scanner image %d x %d, rolled image %d x %d\n", width, height, rollWidth, rollHeight);
            if (o.contrast >= 0) {
                std::snprintf(call, sizeof call, "NTGTEN_FINGER_optimizeContrast(%d)", o.contrast);
                Report(call, NTGTEN_FINGER_optimizeContrast(static_cast<unsigned char>(o.contrast)));
            }
            for (size_t i = 0; i < count; ++i)
                if (!IsPalm(jobs[i])) RunJob(jobs[i], ++number, count, o, folder, watch, person, buffer, records[i]);
            Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
        }

        std::snprintf(call, sizeof call, "NTGTEN_PALM_Init(%s, 0, 0, %ld, %ld, ...)", window ? "window" : "NULL",
                      area.right, area.bottom);
        std::printf("\n");
        const short palmInit = static_cast<short>(Report(
            call, NTGTEN_PALM_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight, &rollWidth)));
        if (palmInit != 0) {
            Say("  the PALM family could not be initialised (the scanner takes no palm): no palm pictures");
            FailJobs(jobs, records, true, palmInit, "init failed");
        } else {
            for (size_t i = 0; i < count; ++i)
                if (IsPalm(jobs[i])) RunJob(jobs[i], ++number, count, o, folder, watch, person, buffer, records[i]);
            Report("NTGTEN_PALM_exit()", NTGTEN_PALM_exit());
        }
    }
    // Needed after a good init even if neither family started, and before ScorePictures, which
    // opens the scanner itself.
    if (open) Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    // Comes after the exits because the families were initialised with this handle.
    if (window) DestroyWindow(window);

    // Quality scores, through a scanner opened again once KLIX_PD let it go.
    std::printf("\n== quality scores\n");
    std::vector<const GreyImage*> images;
    for (const JobRecord& r : records) images.push_back(r.taken ? &r.image : nullptr);
    const QualityCheck quality = ScorePictures(images);
    // Within range even when no scanner could be opened: scores has one entry per image passed in.
    for (size_t i = 0; i < count; ++i) records[i].quality = quality.scores[i];

    size_t taken = 0;
    for (const JobRecord& r : records) taken += r.taken ? 1 : 0;

    // The contact sheet.
    std::printf("\n== contact sheet\n");
    std::vector<SheetItem> items;
    for (size_t i = 0; i < count; ++i) {
        const JobRecord& r = records[i];
        SheetItem item;
        item.row = jobs[i].row;
        item.column = jobs[i].column;
        item.image = r.taken ? &r.image : nullptr;
        // A finger's caption starts with its job number, as in "11  right thumb"; a palm's id is
        // just "palm", which its name already says.
        item.caption = (IsPalm(jobs[i]) ? std::string() : std::string(jobs[i].id) + "  ") + jobs[i].finger;
        if (r.taken)
            item.detail = std::string(jobs[i].how) + "   " + SizeText(r) + "   quality " + QualityText(r);
        else
            item.detail = std::string(jobs[i].how) + "   " + ResultText(r);
        items.push_back(item);
    }
    const std::string title = "KLIX booking session" + (quality.scanner.empty() ? "" : "  -  " + quality.scanner) +
                              "  -  " + Now();
    const std::string subtitle = std::to_string(taken) + " of " + std::to_string(count) +
                                 " pictures taken.  Size: the result image in pixels (500 ppi).  "
                                 "Quality: the scanner library's score, 1 best to 5 worst.";
    GreyImage sheet;
    std::string error;
    bool sheetWritten = false;
    if (!RenderSheet(title, subtitle, items, sheet, error)) {
        std::printf("  the sheet could not be drawn: %s\n", error.c_str());
    } else {
        const std::string path = JoinPath(folder, "sheet.png");
        std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"sheet.png\", %d x %d)", sheet.width, sheet.height);
        sheetWritten = Report(call, KLIX_SavePngImage(path.c_str(), sheet.pixels.data(), sheet.width, sheet.height,
                                                      sheet.width, kSheetPpi, kSheetPpi)) == 0;
        if (sheetWritten) std::printf("sheet: %d x %d pixels, 8-bit grey -> %s\n", sheet.width, sheet.height, path.c_str());
    }
    // Placed after the scoring and the last PNG save, the final uses of the KLIX calls here.
    Report("KLIX_UnloadLibrary()", KLIX_UnloadLibrary());

    PrintTable(jobs, records);
    // Stricter than the count alone: 16 pictures without a written sheet still end as failed, with
    // exit status 1.
    const bool ok = taken == count && sheetWritten;
    std::printf("\nsession %s: %u of %u pictures taken%s; images and sheet in %s\n", ok ? "complete" : "failed",
                static_cast<unsigned>(taken), static_cast<unsigned>(count),
                sheetWritten ? "" : ", no sheet", folder.c_str());
    std::fflush(stdout);
    return ok ? 0 : 1;
}
