// klix_capture.exe --session: a booking desk's whole sequence against the
// simulated scanner, end to end (every job kind, the palms, the PNG files,
// the contact sheet and the table).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "png_read.h"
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

// The table row of a picture: "<job> <finger> <kind> ..." up to the line end.
std::string TableRow(const std::string& output, const SessionJob& job) {
    std::istringstream in(output);
    std::string line;
    std::string row;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string id;
        words >> id;
        if (id != job.id) continue;
        if (line.find(job.finger) != std::string::npos && line.find(job.how) != std::string::npos) row = line;
    }
    return row;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

int DarkPixels(const PngPixels& png, const Box& b, int below) {
    int n = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) n += png.At(x, y) < below;
    return n;
}

double Mean(const PngPixels& png, const Box& b) {
    double sum = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) sum += png.At(x, y);
    return sum / (double(b.width) * b.height);
}

// Mean grey of the middle of a picture: where the print is.
double CentreMean(const PngPixels& png) {
    return Mean(png, {png.width / 4, png.height / 4, png.width / 2, png.height / 2});
}

// A whole session with a four-finger scanner in automatic mode, with the
// client's own settle times; the finger lands 200 ms after live starts.
TEST(CaptureSession, TakesEveryJobAndWritesImagesSheetAndTable) {
    ScenarioDir dir(SessionSetup("Mode=automatic\r\nDevice0=KOJAK|SIM1001|1\r\nFingerArriveMs=200\r\n"));
    // The client's limit on the scanner's work grows with the machine's time
    // scale: in the emulated machine a first four-finger print can take most
    // of the default 20 s to be drawn, and a second attempt must still fit.
    const std::string timeout = std::to_string(20000 * klixtest::TimeScale());
    const RunResult r =
        dir.Run("klix_capture.exe", "--session --no-preview --out-dir booking --timeout-ms " + timeout, 360000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("session complete: 16 of 16 pictures taken"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("job   finger"), std::string::npos) << r.output;

    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    std::vector<PngPixels> pictures(count);
    for (size_t i = 0; i < count; ++i) {
        const SessionJob& job = jobs[i];
        SCOPED_TRACE(std::string(job.id) + " " + job.finger);
        // job, finger (several words), kind, "0 ok", "W x H", quality, "T s"
        const std::vector<std::string> w = Words(TableRow(r.output, job));
        ASSERT_GE(w.size(), 11u) << r.output;
        const size_t n = w.size();
        EXPECT_EQ(w[n - 8], "0");
        EXPECT_EQ(w[n - 7], "ok");
        EXPECT_EQ(w[n - 6] + w[n - 5] + w[n - 4],
                  std::to_string(CanvasWidth(job)) + "x" + std::to_string(CanvasHeight(job)));
        const int quality = std::atoi(w[n - 3].c_str());
        EXPECT_GE(quality, 1);
        EXPECT_LE(quality, 5);
        EXPECT_EQ(w[n - 1], "s");

        ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\" + job.file, pictures[i]));
        EXPECT_EQ(pictures[i].width, CanvasWidth(job));
        EXPECT_EQ(pictures[i].height, CanvasHeight(job));
        EXPECT_LT(CentreMean(pictures[i]), 235.0);  // a print, not a white canvas
    }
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

    // The sheet: the card's size, a print in every cell, every label written.
    PngPixels sheet;
    ASSERT_TRUE(ReadPngGrey(dir.Path() + "booking\\sheet.png", sheet));
    const SheetLayout layout = LayoutSheet();
    ASSERT_EQ(sheet.width, layout.width);
    ASSERT_EQ(sheet.height, layout.height);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(jobs[i].finger);
        // Scaled down, ridges blend into grey: more than 2 % of the cell is
        // darker than 200 (a flat thumb on its big canvas about 5 %, a rolled
        // print over 20 %; an empty cell is 224 with a few letters).
        const Box cell = SheetCell(layout, jobs[i].row, jobs[i].column);
        EXPECT_GT(DarkPixels(sheet, cell, 200), cell.width * cell.height / 50);
        EXPECT_GT(DarkPixels(sheet, SheetLabel(layout, jobs[i].row, jobs[i].column), 128), 40);
    }
}

// Nothing lands on a scripted scanner, and a single-finger model takes no
// four-finger image: every picture fails, each for its reason, the sheet is
// still written, and the exit status says the session failed.
TEST(CaptureSession, FailuresAreTabledAndFailTheSession) {
    ScenarioDir dir(SessionSetup("Mode=scripted\r\nDevice0=WATSON MINI|W-0002|1\r\n"));
    const RunResult r =
        dir.Run("klix_capture.exe", "--session --no-preview --out-dir booking --settle-ms 0 --timeout-ms 1", 120000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("session failed: 0 of 16 pictures taken"), std::string::npos) << r.output;
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    for (size_t i = 0; i < count; ++i) {
        const std::string row = TableRow(r.output, jobs[i]);
        SCOPED_TRACE(row);
        // A refusal's result is the picture call's own; the others are fixed.
        const char* expected = jobs[i].kind == 0 ? " -207 init failed " : jobs[i].kind >= 13 ? " -16 no live " : " refused ";
        EXPECT_NE(row.find(expected), std::string::npos) << r.output;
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

}  // namespace
