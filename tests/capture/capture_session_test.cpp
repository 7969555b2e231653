// klix_capture.exe --session: a booking desk's whole sequence against the
// simulated scanner, end to end (every job kind, the palms, the PNG files,
// the contact sheet, the table, the flags for a second look, the exit
// status, and a scanner unplugged during the session).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "NTGTEN_API.h"
#include "contact_sheet.h"
#include "png_read.h"
#include "print_review.h"
#include "scale.h"
#include "scenario.h"
#include "session_jobs.h"

namespace {

using klixtest::CountOf;
using klixtest::RunResult;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;

ScenarioSetup SessionSetup(const std::string& simIni) {
    ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", "klix_capture.exe"};
    setup.log = false;
    setup.simIni = "[Simulator]\r\n" + simIni;
    return setup;
}

const char kKojak[] = "Mode=automatic\r\nDevice0=KOJAK|SIM1001|1\r\nFingerArriveMs=200\r\n";

// A headless session into the folder "booking" of `dir`, with `args` more.
RunResult RunBooking(const ScenarioDir& dir, const std::string& args, int timeoutMs) {
    return dir.Run("klix_capture.exe", "--session --no-preview --out-dir booking " + args, timeoutMs);
}

// The session's table, by picture number: the cells under each heading of
// its header line ("no  job  finger ... check").
using TableRow = std::map<std::string, std::string>;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \r") - a + 1);
}

std::map<int, TableRow> Table(const std::string& output) {
    std::map<int, TableRow> rows;
    std::istringstream in(output);
    std::string line;
    std::vector<std::pair<std::string, size_t>> columns;
    while (std::getline(in, line)) {
        if (columns.empty()) {
            if (line.rfind("no  job", 0) != 0) continue;
            std::istringstream names(line);
            for (std::string name; names >> name;) columns.push_back({name, line.find(name, columns.empty() ? 0 : columns.back().second + 1)});
            continue;
        }
        if (Trim(line).empty()) break;
        TableRow row;
        for (size_t c = 0; c < columns.size(); ++c) {
            const size_t from = columns[c].second;
            const size_t to = c + 1 < columns.size() ? columns[c + 1].second : line.size();
            row[columns[c].first] = from < line.size() ? Trim(line.substr(from, to - from)) : std::string();
        }
        rows[std::atoi(row["no"].c_str())] = row;
    }
    return rows;
}

GreyImage AsGrey(const PngPixels& png) {
    GreyImage g(png.width, png.height, 255);
    g.pixels = png.grey;
    return g;
}

// Print columns of `area` of a sheet (same rule as the prints' own width).
int SheetPrintColumns(const PngPixels& sheet, const Box& area) {
    GreyImage g(area.width, area.height, 255);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            g.pixels[static_cast<size_t>(y) * area.width + x] = sheet.At(area.x + x, area.y + y);
    return PrintColumns(g);
}

int DarkPixels(const PngPixels& png, const Box& b, int below) {
    int n = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) n += png.At(x, y) < below;
    return n;
}

// Mean grey of the middle of a picture: where the print is.
double CentreMean(const PngPixels& png) {
    const Box b = {png.width / 4, png.height / 4, png.width / 2, png.height / 2};
    double sum = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) sum += png.At(x, y);
    return sum / (double(b.width) * b.height);
}

// A copy of a session's sheet to look at: build/screenshots/ on this
// machine; in the emulated 32-bit machine (which runs a copy of the
// programs) its results folder shared with the host, which the stage keeps
// in build/test32/results/.
void KeepSheet(const ScenarioDir& dir, const std::string& folder, const std::string& name) {
    std::string shots = "Z:\\share\\results\\";
    if (GetFileAttributesA(shots.c_str()) == INVALID_FILE_ATTRIBUTES) {
        shots = klixtest::BinDir() + "..\\..\\screenshots\\";
        CreateDirectoryA(shots.c_str(), nullptr);
    }
    const std::string to = shots + name + "-" + std::to_string(sizeof(void*) * 8) + ".png";
    CopyFileA((dir.Path() + folder + "\\sheet.png").c_str(), to.c_str(), FALSE);
}

// The exit status and the last line agree with the table's check column.
void ExpectVerdictOfChecks(const RunResult& r, const std::map<int, TableRow>& rows, size_t pictures) {
    bool flagged = false;
    for (const auto& row : rows) flagged = flagged || row.second.at("check") != "pass";
    const std::string n = std::to_string(pictures);
    if (flagged) {
        EXPECT_EQ(r.exitCode, 4) << r.output;
        EXPECT_NE(r.output.find("session taken, to look at again: " + n + " of " + n + " pictures taken"),
                  std::string::npos)
            << r.output;
    } else {
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("session complete: " + n + " of " + n + " pictures taken and passed"),
                  std::string::npos)
            << r.output;
    }
}

// A whole session with a four-finger scanner in automatic mode, with the
// client's own settle times; the finger lands 200 ms after live starts.
TEST(CaptureSession, TakesEveryJobAndWritesImagesSheetAndTable) {
    ScenarioDir dir(SessionSetup(kKojak));
    // The client's limit on the scanner's work grows with the machine's time
    // scale: in the emulated machine a first four-finger print can take most
    // of the default 20 s to be drawn, and a second attempt must still fit.
    const std::string timeout = std::to_string(20000 * klixtest::TimeScale());
    const RunResult r = RunBooking(dir, "--timeout-ms " + timeout, 360000);
    ASSERT_FALSE(r.timedOut) << r.output;
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 16u) << r.output;
    ExpectVerdictOfChecks(r, rows, 16);
    EXPECT_EQ(r.output.find("  sheet: "), std::string::npos) << r.output;  // no warning of the texts

    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    std::vector<PngPixels> pictures(count);
    for (size_t i = 0; i < count; ++i) {
        const SessionJob& job = jobs[i];
        SCOPED_TRACE(std::string(job.id) + " " + job.finger);
        const TableRow& row = rows.at(static_cast<int>(i) + 1);
        EXPECT_EQ(row.at("job"), job.id);
        EXPECT_EQ(row.at("finger"), job.finger);
        EXPECT_EQ(row.at("result"), "0 ok");
        EXPECT_EQ(row.at("size"), std::to_string(CanvasWidth(job)) + " x " + std::to_string(CanvasHeight(job)));
        const int quality = std::atoi(row.at("quality").c_str());
        EXPECT_GE(quality, 1);
        EXPECT_LE(quality, 5);

        ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\" + job.file, pictures[i]));
        EXPECT_EQ(pictures[i].width, CanvasWidth(job));
        EXPECT_EQ(pictures[i].height, CanvasHeight(job));
        EXPECT_LT(CentreMean(pictures[i]), 235.0);  // a print, not a white canvas
        // The table's width and check are those of the image written.
        const PrintReview review = ReviewPrint(AsGrey(pictures[i]), IsRolled(job), quality, kDefaultMinRolledWidth);
        EXPECT_EQ(row.at("width"), std::to_string(review.width));
        EXPECT_EQ(row.at("check"), review.Text());
    }
    // The simulator's estimate marks down a print that covers less than a
    // quarter of its image: a flat thumb on its 1576 x 1572 canvas is one.
    for (int thumb : {11, 12}) EXPECT_EQ(rows.at(thumb).at("check").rfind("quality ", 0), 0u) << rows.at(thumb).at("check");
    // Each finger is a print of its own; the palms are not slaps.
    EXPECT_NE(pictures[0].grey, pictures[1].grey);
    EXPECT_NE(pictures[12].grey, pictures[14].grey);

    // The scanner library was asked for rolled, flat and four-finger-sized
    // captures (more than one for a picture taken again: an early request
    // under load finds the platen still empty), and scored 16 pictures.
    const std::string journal = dir.ReadJournal();
    EXPECT_GE(CountOf(journal, "IBSU_BeginCaptureImage(1, 1, 500,"), 10) << journal.substr(0, 4000);
    EXPECT_GE(CountOf(journal, "IBSU_BeginCaptureImage(1, 2, 500,"), 2);
    EXPECT_GE(CountOf(journal, "IBSU_BeginCaptureImage(1, 4, 500,"), 4);
    EXPECT_EQ(CountOf(journal, "IBSU_BeginCaptureImage(1, 3, 500,"), 0);
    EXPECT_EQ(CountOf(journal, "IBSU_GetNFIQScore("), 16);
    EXPECT_EQ(CountOf(r.output, "KLIX_SavePngImage("), 17);

    // The sheet: the card's size, a print in every cell at half its size,
    // every label written.
    PngPixels sheet;
    ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\sheet.png", sheet));
    KeepSheet(dir, "booking", "session-sheet");
    const SheetLayout layout = LayoutSheet();
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(jobs[i].finger);
        // Scaled down, ridges blend into grey: more than 2 % of the cell is
        // darker than 200 (a flat thumb in its cell about 10 %, a rolled
        // print over 20 %; an empty cell is 224 with a few letters).
        const Box cell = SheetCell(layout, jobs[i].row, jobs[i].column);
        EXPECT_GT(DarkPixels(sheet, cell, 200), cell.width * cell.height / 50);
        EXPECT_GT(DarkPixels(sheet, SheetLabel(layout, jobs[i].row, jobs[i].column), 128), 40);
        // One scale for every print: half the print's width on its canvas.
        const int width = PrintColumns(AsGrey(pictures[i]));
        EXPECT_NEAR(SheetPrintColumns(sheet, cell), width / 2.0, 3.0);
    }
}

// Nothing lands on a scripted scanner, and a single-finger model takes no
// four-finger image: every picture fails, each for its reason, the sheet is
// still written, and the exit status says the session failed.
TEST(CaptureSession, FailuresAreTabledAndFailTheSession) {
    ScenarioDir dir(SessionSetup("Mode=scripted\r\nDevice0=WATSON MINI|W-0002|1\r\n"));
    const RunResult r = RunBooking(dir, "--settle-ms 0 --timeout-ms 1", 120000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("session failed: 0 of 16 pictures taken"), std::string::npos) << r.output;
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 16u) << r.output;
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    for (size_t i = 0; i < count; ++i) {
        const TableRow& row = rows.at(static_cast<int>(i) + 1);
        SCOPED_TRACE(jobs[i].finger);
        // A refusal's result is the picture call's own; the others are fixed.
        if (IsPalm(jobs[i])) EXPECT_EQ(row.at("result"), "-207 init failed");
        else if (jobs[i].kind >= 13) EXPECT_EQ(row.at("result"), "-16 no live");
        else EXPECT_NE(row.at("result").find(" refused"), std::string::npos) << row.at("result");
        EXPECT_EQ(row.at("check"), "-");
        EXPECT_TRUE(dir.ReadFile(std::string("booking\\") + jobs[i].file).empty());
    }
    PngPixels sheet;
    ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\sheet.png", sheet));
    const SheetLayout layout = LayoutSheet();
    const Box cell = SheetCell(layout, SheetRow::Palms, 1);
    EXPECT_EQ(sheet.At(cell.x + 3, cell.y + 3), kNoImageGrey);
}

TEST(CaptureSession, NoScannerFailsAndSaysSo) {
    ScenarioDir dir(SessionSetup("Mode=automatic\r\nDeviceCount=0\r\n"));
    const RunResult r = dir.Run("klix_capture.exe", "--session --no-preview", 60000);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("NTGTEN_MAIN_CheckDevice(TRUE)                              -> -201"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("no scanner attached"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("session failed: 0 of 16 pictures taken"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("NTGTEN_FINGER_Init"), std::string::npos) << r.output;
}

// Two rolled prints, fully rolled within the client's settle time: the
// session is complete only now that each has passed its check.
TEST(CaptureSession, PicturesThatPassCompleteTheSession) {
    ScenarioDir dir(SessionSetup(kKojak));
    const RunResult r = RunBooking(dir, "--jobs 1,6", 120000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("session complete: 2 of 2 pictures taken and passed"), std::string::npos) << r.output;
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 2u) << r.output;
    for (int n : {1, 6}) {
        EXPECT_EQ(rows.at(n).at("check"), "pass");
        EXPECT_GE(std::atoi(rows.at(n).at("width").c_str()), kDefaultMinRolledWidth);
    }
    EXPECT_EQ(CountOf(dir.ReadJournal(), "IBSU_GetNFIQScore("), 2);
    EXPECT_EQ(r.output.find("picture 3 of"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("picture 2 of 2 (no. 6): job 6, left thumb, rolled"), std::string::npos) << r.output;
}

// The person lays picture 2's finger down and hardly rolls it, and picture
// 3's print does not show; the simulator's estimate gives the flat thumb
// (small on its canvas) 4 or 5. Every picture is taken, so the session is
// not failed, but not complete either: the table, the last line, the exit
// status and the sheet name what to look at again. Labels with English.
TEST(CaptureSession, FlaggedPicturesAreNamedAndSetTheExitStatus) {
    ScenarioDir dir(SessionSetup(kKojak));
    const RunResult r = RunBooking(dir, "--english --jobs 2,3,11 --settle-ms 2000 --sim-act 2:narrow,3:blank", 120000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("session taken, to look at again: 3 of 3 pictures taken, 0 passed; flagged: 2 right "
                            "index rolled ("),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("  sheet: "), std::string::npos) << r.output;  // no warning of the texts
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 3u) << r.output;
    EXPECT_NE(rows.at(2).at("check").find("narrow " + rows.at(2).at("width") + " px"), std::string::npos)
        << rows.at(2).at("check");
    EXPECT_LE(std::atoi(rows.at(2).at("width").c_str()), 240);
    EXPECT_NE(rows.at(3).at("check").find("blank"), std::string::npos) << rows.at(3).at("check");
    EXPECT_EQ(rows.at(11).at("check").rfind("quality ", 0), 0u) << rows.at(11).at("check");
    for (int n : {2, 3, 11}) EXPECT_EQ(rows.at(n).at("result"), "0 ok");

    PngPixels sheet;
    ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\sheet.png", sheet));
    KeepSheet(dir, "booking", "session-sheet-flagged");
    const SheetLayout layout = LayoutSheet();
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    for (size_t i : {0, 1, 2, 10}) {
        SCOPED_TRACE(jobs[i].finger);
        const Box cell = SheetCell(layout, jobs[i].row, jobs[i].column);
        // A heavy frame around the flagged cells; picture 1 was not taken.
        EXPECT_EQ(sheet.At(cell.x - 3, cell.y + cell.height / 2) < 64, i != 0);
    }
}

// The cable is pulled during picture 2 (a rolled finger, while it settles)
// and during the palm (while KLIX_PD waits for its result, which the
// scanner delivers 1.5 s after the request), and plugged in again a second
// later: each time the session pauses, opens the scanner again, initialises
// the family and takes the picture where it stopped; the picture before the
// second unplug keeps its score (scored while the session waited, before
// KLIX_PD took the scanner again).
TEST(CaptureSession, UnplugPausesTheSessionAndGoesOnWhereItStopped) {
    ScenarioDir dir(SessionSetup(std::string(kKojak) + "ResultDelayMs=1500\r\n"));
    const RunResult r = RunBooking(
        dir, "--jobs 2,15 --settle-ms 3000 --sim-act 2:unplug:300:1000,15:unplug:3600:1000", 180000);
    ASSERT_FALSE(r.timedOut) << r.output;
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 2u) << r.output;
    ExpectVerdictOfChecks(r, rows, 2);
    for (int n : {2, 15}) {
        EXPECT_EQ(rows.at(n).at("result"), "0 ok") << r.output;
        const int quality = std::atoi(rows.at(n).at("quality").c_str());
        EXPECT_TRUE(quality >= 1 && quality <= 5) << rows.at(n).at("quality");
    }
    const std::string& out = r.output;
    // The palm's request was under way when the scanner went.
    EXPECT_NE(out.find("NTGTEN_PALM_takePicture(image, FALSE)                      -> 996"), std::string::npos) << out;
    const struct {
        const char* paused;
        const char* goesOn;
        const char* family;
        const char* scored;
    } pauses[] = {
        {"the scanner was unplugged during picture no. 2 (right index, rolled): session paused",
         "the session goes on with picture no. 2",
         "NTGTEN_FINGER_Init(", nullptr},
        {"the scanner was unplugged during picture no. 15 (right palm, palm): session paused",
         "the session goes on with picture no. 15",
         "NTGTEN_PALM_Init(", "KLIX_GetNFIQScore(picture 2,"},
    };
    for (const auto& p : pauses) {
        SCOPED_TRACE(p.paused);
        const size_t paused = out.find(p.paused);
        const size_t goesOn = out.find(p.goesOn);
        ASSERT_NE(paused, std::string::npos) << out;
        ASSERT_NE(goesOn, std::string::npos) << out;
        // Closed, waited for, scored, opened and initialised again, in that order.
        size_t at = paused;
        for (const char* step : {"NTGTEN_MAIN_Exit()", "NTGTEN_MAIN_CheckDevice(TRUE) [1]", p.scored,
                                 "NTGTEN_MAIN_Init(NULL, 0)", p.family}) {
            if (!step) continue;  // nothing taken yet to score
            at = out.find(step, at);
            EXPECT_LT(at, goesOn) << step << "\n" << out;
        }
    }
    // Every picture scored once.
    EXPECT_EQ(CountOf(dir.ReadJournal(), "IBSU_GetNFIQScore("), 2);
    for (const char* file : {"02_right_index_rolled.png", "15_right_palm.png"})
        EXPECT_FALSE(dir.ReadFile(std::string("booking\\") + file).empty()) << file;
}

// The cable is pulled during the first picture and stays out: the session
// waits as long as --reconnect-ms says, then ends; nothing was taken.
TEST(CaptureSession, ScannerThatStaysAwayEndsTheSessionAfterTheWait) {
    ScenarioDir dir(SessionSetup(kKojak));
    const RunResult r =
        RunBooking(dir, "--jobs 1,2 --settle-ms 1000 --reconnect-ms 1500 --sim-act 1:unplug:300", 60000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("the scanner did not come back within 1.5 s: the session ends"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("session failed: 0 of 2 pictures taken"), std::string::npos) << r.output;
    const std::map<int, TableRow> rows = Table(r.output);
    ASSERT_EQ(rows.size(), 2u) << r.output;
    EXPECT_NE(rows.at(1).at("result").find(" unplugged"), std::string::npos) << rows.at(1).at("result");
    EXPECT_EQ(rows.at(2).at("result"), "unplugged");
    EXPECT_EQ(r.output.find("picture 2 of 2 (no. 2)"), std::string::npos) << r.output;
    EXPECT_FALSE(dir.ReadFile("booking\\sheet.png").empty());
}

}  // namespace
