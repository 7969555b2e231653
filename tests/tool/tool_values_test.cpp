// The tool's texts and values that need no window: log prefix, clock,
// version label, status texts, integers typed into edit boxes and their
// ranges, the text overlay block, the size of the result buffer and the
// canvas a picture wrote, the meanings of results, the counting of the log's
// rows and which buttons the library's state allows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <set>

#include "edit_values.h"
#include "library_view.h"
#include "log_rows.h"
#include "log_text.h"
#include "result_image.h"
#include "result_names.h"
#include "text_block.h"
#include "utf8.h"

namespace {

using klixtest::Utf8;

// Builds a local time for the cases below; the day of the week stays 0.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
    SYSTEMTIME t = {};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    t.wMilliseconds = ms;
    return t;
}

// The first case has a one-digit value in each time field, so missing padding shows up at once: 9,
// 5, 7 and 4 become 09:05:07.004. The dates differ between cases but must not appear in the
// prefix.
TEST(LogText, PrefixHasTwoDigitFieldsAndThreeDigitMilliseconds) {
    struct Case {
        SYSTEMTIME t;
        const wchar_t* expected;
    } cases[] = {
        {Time(2023, 5, 8, 9, 5, 7, 4), L"09:05:07.004 >> "},
        {Time(2023, 5, 8, 19, 29, 29, 123), L"19:29:29.123 >> "},
        {Time(2023, 5, 8, 0, 0, 0, 0), L"00:00:00.000 >> "},
        {Time(2023, 12, 31, 23, 59, 59, 999), L"23:59:59.999 >> "},
    };
    for (const Case& c : cases) EXPECT_EQ(tool::LogPrefix(c.t), c.expected);
}

// The call text already ends in " : ", so only the number is appended. SHRT_MIN covers the lowest
// 16-bit result, sign included.
TEST(LogText, CallEntryIsCallTextAndSignedResult) {
    EXPECT_EQ(tool::CallEntry(L"NTGTEN_MAIN_Init(NULL, 0) : ", 0), L"NTGTEN_MAIN_Init(NULL, 0) : 0");
    EXPECT_EQ(tool::CallEntry(L"NTGTEN_FINGER_Init() : ", -204), L"NTGTEN_FINGER_Init() : -204");
    EXPECT_EQ(tool::CallEntry(L"X : ", SHRT_MIN), L"X : -32768");
    EXPECT_EQ(tool::CallEntry(L"X : ", 999), L"X : 999");
}

// Milliseconds are dropped, not rounded: 29 s and 500 ms still reads 29. The window test picks
// this text apart by position and expects 22 characters, so a changed separator breaks both.
TEST(LogText, ClockReadsYearMonthDayHourMinuteSecond) {
    EXPECT_EQ(tool::ClockText(Time(2023, 5, 8, 19, 29, 29, 500)), L"2023.05.08  19:29 . 29");
    EXPECT_EQ(tool::ClockText(Time(2024, 1, 2, 3, 4, 5, 0)), L"2024.01.02  03:04 . 05");
}

// Each 32-bit value gives its high half first, so 0x00010002 reads 1.2. The 0xFFFF halves must
// print as 65535, not as -1. With false as the first argument the numbers are ignored and only the
// label remains.
TEST(LogText, VersionLabelTakesTheFourHalvesInOrder) {
    EXPECT_EQ(tool::VersionText(true, 0x00020000, 0x00000000), L"Version : 2.0.0.0");
    EXPECT_EQ(tool::VersionText(true, 0x00010002, 0x00030004), L"Version : 1.2.3.4");
    EXPECT_EQ(tool::VersionText(true, 0xFFFF0000, 0x0000FFFF), L"Version : 65535.0.0.65535");
    EXPECT_EQ(tool::VersionText(false, 0x00010002, 0x00030004), L"Version : ");
}

// Ready and Closing take no call name and are passed null; the other two states append theirs.
TEST(LogText, StateTextNamesWhatTheToolDoes) {
    EXPECT_EQ(tool::StateText(tool::ToolState::Ready, nullptr), L"준비");
    EXPECT_EQ(tool::StateText(tool::ToolState::Busy, L"NTGTEN_MAIN_Init"), L"처리 중 : NTGTEN_MAIN_Init");
    EXPECT_EQ(tool::StateText(tool::ToolState::PictureWait, L"NTGTEN_PALM_takePicture"),
              L"취득 대기 중 : NTGTEN_PALM_takePicture");
    EXPECT_EQ(tool::StateText(tool::ToolState::Closing, nullptr), L"종료 중");
}

// The whole text has to be a number: "12x" gives the fallback, not 12, and a leading space or a
// lone sign is refused too. INT_MAX and INT_MIN still parse, while 2147483648, one too many, gives
// the fallback 9 instead of being clamped.
TEST(EditValues, SignedDecimalOrTheHandlersDefault) {
    struct Case {
        const wchar_t* text;
        int fallback;
        int expected;
    } cases[] = {
        {L"279", 0, 279},         {L"23", 0, 23},
        {L"-5", 2, -5},           {L"+7", 2, 7},
        {L"", 2, 2},              {L"abc", 0, 0},
        {L"x", 1, 1},             {L"12x", 1, 1},
        {L" 5", 1, 1},            {L"-", 1, 1},
        {L"2147483647", 0, INT_MAX}, {L"-2147483648", 0, INT_MIN},
        {L"2147483648", 9, 9},    {L"99999999999999999999", 9, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(tool::IntOrDefault(c.text, c.fallback), c.expected) << c.text;
}

TEST(TextBlock, FingerTextIsNineteenBytesOfCodePage949) {
    // Nine Hangul characters of two bytes each and one space make the 19 bytes.
    const std::string bytes = tool::ToCodePage(L"오른손첫번째손가락 ", 949, 127);
    const unsigned char expected[] = {0xBF, 0xC0, 0xB8, 0xA5, 0xBC, 0xD5, 0xC3, 0xB9, 0xB9, 0xF8,
                                      0xC2, 0xB0, 0xBC, 0xD5, 0xB0, 0xA1, 0xB6, 0xF4, 0x20};
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);

    const NTGTEN_TEXT_BLOCK b = tool::MakeTextBlock(10, 10, bytes, 16, "Tahoma", 1, 255);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 10);
    EXPECT_EQ(std::memcmp(b.text, expected, sizeof expected), 0);
    // The comparison above covers the text alone; this loop checks that it is terminated and that
    // the rest of the field is zero.
    for (size_t i = sizeof expected; i < sizeof b.text; ++i) ASSERT_EQ(b.text[i], 0) << i;
    EXPECT_EQ(b.fontSize, 16);
    EXPECT_STREQ(b.fontName, "Tahoma");
    // Starts at 6, the length of "Tahoma", so the terminator is included.
    for (size_t i = 6; i < sizeof b.fontName; ++i) ASSERT_EQ(b.fontName[i], 0) << i;
    EXPECT_EQ(b.visible, 1);
    EXPECT_EQ(b.color, 255u);
}

TEST(TextBlock, LongTextIsCutToStayZeroTerminated) {
    // 200 single-byte characters: 127 bytes kept, the 128th byte is the end.
    const std::string ascii = tool::ToCodePage(std::wstring(200, L'a'), 949, 127);
    EXPECT_EQ(ascii.size(), 127u);
    // The 300 bytes bypass ToCodePage and its limit, so MakeTextBlock has to do the cutting
    // itself.
    const NTGTEN_TEXT_BLOCK b = tool::MakeTextBlock(0, 0, std::string(300, 'b'), 30, "Tahoma", 1, 65280);
    EXPECT_EQ(b.text[126], 'b');
    EXPECT_EQ(b.text[127], 0);
    EXPECT_EQ(b.fontSize, 30);  // the text did not run into the next field

    // Double-byte characters are never split: 63 of them fill 126 bytes.
    const std::string korean = tool::ToCodePage(std::wstring(100, L'가'), 949, 127);
    // A 64th character would need byte 128, one over the limit of 127, so the last byte stays
    // unused.
    EXPECT_EQ(korean.size(), 126u);

    // The font name is cut in the same way: of 40 characters, 31 stay and index 31 holds the
    // terminator.
    const NTGTEN_TEXT_BLOCK f = tool::MakeTextBlock(0, 0, "", 30, std::string(40, 'F').c_str(), 1, 0);
    EXPECT_EQ(f.fontName[30], 'F');
    EXPECT_EQ(f.fontName[31], 0);
}

// The floor is 1572 x 1576 = 2477472 bytes. A reported 600 x 600 gives only 360000 and is raised
// to it, while 2000 x 2000 exceeds it and is kept. A height of -1 counts as 65535, so a negative
// size can enlarge the buffer but never shrink it.
TEST(ResultImage, BufferIsNeverSmallerThanTheLargestImage) {
    struct Case {
        short height, width;
        size_t expected;
    } cases[] = {
        {1572, 1576, 2477472},                     // a flat image exactly
        {600, 600, 2477472},                       // rolled size reported: still room for a flat result
        {0, 0, 2477472},                           // sizes not readable
        {-1, 100, 65535u * 100u},                  // read as unsigned 16-bit
        {2000, 2000, 4000000},                     // bigger than any result
    };
    for (const Case& c : cases) {
        tool::InitOutputs out;
        out.height = c.height;
        out.width = c.width;
        EXPECT_EQ(out.BufferBytes(), c.expected) << c.height << " x " << c.width;
    }
}

// Setting just the roll pair is enough for Written, although height and width keep their initial
// values; the buffer size then stays at the floor.
TEST(ResultImage, OutputsCountAsWrittenWhenAnyOfThemChanged) {
    tool::InitOutputs untouched;
    EXPECT_FALSE(untouched.Written());
    tool::InitOutputs rollOnly;
    rollOnly.rollWidth = 600;
    rollOnly.rollHeight = 600;
    EXPECT_TRUE(rollOnly.Written());
    EXPECT_EQ(rollOnly.BufferBytes(), 2477472u);
}

TEST(ResultImage, AllocatesTheAskedSize) {
    const auto image = tool::ResultImage::Allocate(NTGTEN_MAX_IMAGE_BYTES);
    ASSERT_TRUE(image);
    // Written as a number so that a change to NTGTEN_MAX_IMAGE_BYTES is noticed here.
    EXPECT_EQ(image->Size(), 2477472u);
    image->Data()[0] = 1;
    image->Data()[image->Size() - 1] = 2;  // the whole block is usable
    EXPECT_EQ(image->Data()[image->Size() - 1], 2);
}

TEST(LogText, WaitTextSaysWhatAndHowLong) {
    EXPECT_EQ(tool::WaitText(tool::WaitFor::Finger, 0), L"손가락을 기다리는 중 : 0.0 초 (waiting for a finger: 0.0 s)");
    EXPECT_EQ(tool::WaitText(tool::WaitFor::Finger, 3499), L"손가락을 기다리는 중 : 3.4 초 (waiting for a finger: 3.4 s)");
    EXPECT_EQ(tool::WaitText(tool::WaitFor::Palm, 61250), L"손바닥을 기다리는 중 : 61.2 초 (waiting for a palm: 61.2 s)");
    EXPECT_EQ(tool::WaitText(tool::WaitFor::Finger, 1100, true),
              L"손가락을 기다리는 중\n1.1 초\n(waiting for a finger: 1.1 s)");
}

// Every result the tool can be handed has its words: KLIXu's and the
// scanner library's statuses, NTGTEN's own codes, and a plain fallback.
TEST(ResultNames, EveryKnownCodeHasItsWordsInKoreanAndEnglish) {
    const int kNamed[] = {-1,  -2,  -3,  -5,  -8,  -10, -11, -12, -13, -14, -15, -16, -17, -201,
                          -203, -204, -206, -207, -250, -251, -252, -253, -254, -255, -256,
                          992,  993,  994,  995,  996,  997,  998,  999};
    unsigned count = 0;
    const results::ResultName* table = results::ResultNames(&count);
    EXPECT_EQ(count, sizeof kNamed / sizeof kNamed[0]);
    std::set<int> seen;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_TRUE(seen.insert(table[i].code).second) << "one row a code: " << table[i].code;
        EXPECT_GT(wcslen(table[i].korean), 1u) << table[i].code;
        EXPECT_GT(strlen(table[i].english), 3u) << table[i].code;
        for (const char* c = table[i].english; *c; ++c) EXPECT_LT(static_cast<unsigned char>(*c), 0x80u);
    }
    for (int code : kNamed) {
        const results::ResultName* r = results::FindResultName(code);
        ASSERT_NE(r, nullptr) << code;
        std::wstring english;
        for (const char* c = r->english; *c; ++c) english += static_cast<wchar_t>(*c);
        EXPECT_EQ(results::ResultMeaning(code), std::wstring(r->korean) + L" (" + english + L")") << code;
    }
    EXPECT_EQ(results::ResultMeaning(-204), L"스캐너가 열리지 않았거나 Init 전 (not ready: no scanner open, or Init not done)");
    EXPECT_EQ(results::ResultMeaning(-15), L"스캐너 연결 끊김 (scanner unplugged)");
    EXPECT_EQ(results::ResultMeaning(999), L"취소됨 (canceled)");
    EXPECT_EQ(results::ResultMeaning(0), L"") << "success carries no words";
    EXPECT_EQ(results::FindResultName(0), nullptr);
    for (int code : {-4, -9999, 1, 991, 1000, 32767, -32768})
        EXPECT_EQ(results::ResultMeaning(code), L"알 수 없는 결과 (unknown result)") << code;
}

// The values an edit box may send, and what a refusal says.
TEST(EditValues, TypedValuesOutsideTheirRangeAreRefusedNeverChanged) {
    struct Case {
        const tool::TypedField* field;
        const wchar_t* text;
        bool accepted;
        int value;
    } cases[] = {
        {&tool::kJobKindField, L"1", true, 1},       {&tool::kJobKindField, L"14", true, 14},
        {&tool::kJobKindField, L"", true, 1},        {&tool::kJobKindField, L"+3", true, 3},
        {&tool::kJobKindField, L"0", false, 0},      {&tool::kJobKindField, L"15", false, 0},
        {&tool::kJobKindField, L"99999", false, 0},  {&tool::kJobKindField, L"x", false, 0},
        {&tool::kContrastField, L"2", true, 2},      {&tool::kContrastField, L"35", true, 35},
        {&tool::kContrastField, L"", true, 2},       {&tool::kContrastField, L"1", false, 0},
        {&tool::kContrastField, L"300", false, 0},   {&tool::kContrastField, L"36", false, 0},
        {&tool::kKeyField, L"0", true, 0},           {&tool::kKeyField, L"255", true, 255},
        {&tool::kKeyField, L"", true, 0},            {&tool::kKeyField, L"256", false, 0},
        {&tool::kKeyField, L"279", false, 0},        {&tool::kKeyField, L"-1", false, 0},
        {&tool::kKeyField, L"abc", false, 0},        {&tool::kKeyField, L"2147483648", false, 0},
    };
    for (const Case& c : cases) {
        int value = -12345;
        std::wstring refusal;
        const bool ok = tool::CheckTyped(*c.field, c.text, &value, &refusal);
        EXPECT_EQ(ok, c.accepted) << Utf8(c.text);
        if (ok) {
            EXPECT_EQ(value, c.value) << Utf8(c.text);
            EXPECT_TRUE(refusal.empty());
        } else {
            EXPECT_EQ(value, -12345) << "nothing to send: " << Utf8(c.text);
            const std::wstring range =
                std::to_wstring(c.field->lowest) + L" ~ " + std::to_wstring(c.field->highest);
            EXPECT_NE(refusal.find(L"\"" + std::wstring(c.text) + L"\""), std::wstring::npos) << Utf8(refusal);
            EXPECT_NE(refusal.find(range), std::wstring::npos) << Utf8(refusal);
            EXPECT_NE(refusal.find(c.field->english), std::wstring::npos) << Utf8(refusal);
        }
    }
}

TEST(EditValues, OverlayTextIsSentOnlyWhenTheCodePageCarriesAllOfIt) {
    std::string bytes;
    std::wstring refusal;
    ASSERT_TRUE(tool::CheckOverlayText(L"오른손 엄지손가락", 949, 127, &bytes, &refusal));
    EXPECT_EQ(bytes, "\xBF\xC0\xB8\xA5\xBC\xD5\x20\xBE\xF6\xC1\xF6\xBC\xD5\xB0\xA1\xB6\xF4");
    ASSERT_TRUE(tool::CheckOverlayText(L"", 949, 127, &bytes, &refusal));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(tool::CheckOverlayText(std::wstring(63, L'가') + L"a", 949, 127, &bytes, &refusal));
    EXPECT_EQ(bytes.size(), 127u) << "exactly what fits";
    EXPECT_FALSE(tool::CheckOverlayText(std::wstring(64, L'가'), 949, 127, &bytes, &refusal));
    EXPECT_NE(refusal.find(L"128 바이트"), std::wstring::npos) << Utf8(refusal);
    EXPECT_FALSE(tool::CheckOverlayText(L"ok ก", 949, 127, &bytes, &refusal)) << "Thai has no code page 949 form";
    EXPECT_NE(refusal.find(L"코드 페이지"), std::wstring::npos) << Utf8(refusal);
}

// What a picture call wrote is told from the buffer's mark: the rolled
// canvas leaves everything past its 360000 bytes unwritten.
TEST(ResultImage, WrittenCanvasIsTheOneThePictureFilled) {
    const auto image = tool::ResultImage::Allocate(NTGTEN_MAX_IMAGE_BYTES);
    ASSERT_TRUE(image);
    image->MarkUnwritten();
    std::memset(image->Data(), 255, NTGTEN_ROLL_IMAGE_BYTES);
    tool::CanvasSize size = image->WrittenCanvas();
    EXPECT_EQ(size.width, 600);
    EXPECT_EQ(size.height, 600);

    image->MarkUnwritten();
    std::memset(image->Data(), 255, NTGTEN_FLAT_IMAGE_BYTES);
    size = image->WrittenCanvas();
    EXPECT_EQ(size.width, 1576);
    EXPECT_EQ(size.height, 1572);

    // One byte past the rolled canvas is enough to tell.
    image->MarkUnwritten();
    image->Data()[NTGTEN_ROLL_IMAGE_BYTES] = 0;
    EXPECT_EQ(image->WrittenCanvas().width, 1576);

    // A buffer too small for the canvas found names none.
    const auto small = tool::ResultImage::Allocate(1000);
    ASSERT_TRUE(small);
    small->MarkUnwritten();
    EXPECT_EQ(small->WrittenCanvas().Bytes(), 0u);
}

tool::LogEntry Timer(const wchar_t* text) { return tool::LogEntry(L"12:00:00.000 >> ", text, L"", true); }
tool::LogEntry Click(const wchar_t* text) { return tool::LogEntry(L"12:00:00.000 >> ", text); }

// Only the check timer floods the list: each tick that repeats the tick
// before is counted on that tick's rows; every other entry keeps its row.
TEST(LogRows, RepeatedTicksAreCountedOnTheirRows) {
    const tool::LogEntry keypad = Timer(L"NTGTEN_KEYPAD_getActualState() : 0");
    const tool::LogEntry live = Timer(L"NTGTEN_GRABBER_live() : 0");
    tool::LogRows rows;
    for (int tick = 0; tick < 50; ++tick) {
        rows.Add(keypad, rows.RepeatOf(keypad));
        tool::LogEntry l = live;
        if (tick > 0) l.prefix = L"12:00:01.234 >> ";
        rows.Add(l, rows.RepeatOf(l));
    }
    ASSERT_EQ(rows.Size(), 2u);
    EXPECT_EQ(rows.Row(0).count, 50);
    EXPECT_EQ(rows.Row(1).count, 50);
    EXPECT_EQ(tool::RowLine(rows.Row(1)), L"12:00:00.000 >> NTGTEN_GRABBER_live() : 0") << "the first entry's line";
    EXPECT_EQ(tool::RowShown(rows.Row(1)),
              L"12:00:00.000 >> NTGTEN_GRABBER_live() : 0  \u00D750 (마지막 / last 12:00:01.234)");

    // An operator's entry between ticks: the ticks after it start new rows.
    const tool::LogEntry click = Click(L"NTGTEN_GRABBER_live() : 0");
    rows.Add(click, rows.RepeatOf(click));
    EXPECT_EQ(rows.RepeatOf(click), tool::LogRows::kNew) << "a click is never counted on another row";
    EXPECT_EQ(rows.RepeatOf(live), tool::LogRows::kNew) << "not on the click's row, though the texts are equal";
    rows.Add(live, rows.RepeatOf(live));
    rows.Add(keypad, rows.RepeatOf(keypad));
    ASSERT_EQ(rows.Size(), 5u);
    EXPECT_EQ(rows.RepeatOf(live), 3u) << "the tick's order changed: its rows follow it";

    // A tick with another result is a row of its own, with its meaning.
    tool::LogEntry gone = Timer(L"NTGTEN_GRABBER_live() : -15");
    gone.note = L"스캐너 연결 끊김 (scanner unplugged)";
    EXPECT_EQ(rows.RepeatOf(gone), tool::LogRows::kNew);
    rows.Add(gone, rows.RepeatOf(gone));
    EXPECT_EQ(tool::RowShown(rows.Row(5)), L"12:00:00.000 >> NTGTEN_GRABBER_live() : -15  스캐너 연결 끊김 (scanner unplugged)");
    rows.Clear();
    EXPECT_EQ(rows.Size(), 0u);
    EXPECT_EQ(rows.RepeatOf(keypad), tool::LogRows::kNew);
}

// The buttons of the MAIN, FINGER and PALM pages from the library's state,
// whichever page or step made the calls.
TEST(LibraryView, PagesFollowWhatTheLibraryHolds) {
    using tool::Call;
    tool::LibraryView v;
    tool::PageButtons b = tool::ButtonsFor(v);
    EXPECT_TRUE(b.mainInit && !b.mainExit && b.fingerInit && !b.fingerPicture && !b.fingerExit && b.palmInit &&
                !b.palmPicture && !b.palmExit)
        << "the start states";

    v.Note(Call::FingerInit, NTGTEN_ERR_NOT_READY);  // before MAIN_Init
    EXPECT_TRUE(tool::ButtonsFor(v).fingerInit && !v.deviceOpen);
    v.Note(Call::MainInit, -203);  // the open failed
    EXPECT_FALSE(v.deviceOpen);
    v.Note(Call::MainInit, 0);
    v.Note(Call::FingerInit, 0);
    v.Note(Call::PalmInit, 0);
    b = tool::ButtonsFor(v);
    EXPECT_TRUE(!b.mainInit && b.mainExit && !b.fingerInit && b.fingerPicture && b.fingerExit && !b.palmInit &&
                b.palmPicture && b.palmExit);

    // The scanner unplugged: no picture can be had until it is reopened.
    v.ScannerLeft();
    b = tool::ButtonsFor(v);
    EXPECT_TRUE(!b.fingerPicture && !b.palmPicture && b.fingerExit && b.mainExit);

    // Closed (after the families' exits): the start states again.
    v.Note(Call::FingerExit, 0);
    v.Note(Call::PalmExit, -1);  // PALM's exit counts whatever its result
    v.Note(Call::MainExit, 0);
    b = tool::ButtonsFor(v);
    EXPECT_TRUE(b.mainInit && !b.mainExit && b.fingerInit && !b.fingerPicture && !b.fingerExit && b.palmInit &&
                !b.palmPicture && !b.palmExit);
    EXPECT_FALSE(v.scannerGone);

    // A failed close keeps the scanner open; a PALM Init the scanner cannot
    // take (-207) changes nothing.
    v.Note(Call::MainInit, 0);
    v.Note(Call::PalmInit, NTGTEN_ERR_CAPTURE_NOT_AVAILABLE);
    v.Note(Call::MainExit, -5);
    b = tool::ButtonsFor(v);
    EXPECT_TRUE(b.mainExit && !b.palmPicture && b.palmInit);
    // Unplugged while nothing is open: nothing to say about pictures.
    tool::LibraryView closed;
    closed.ScannerLeft();
    EXPECT_FALSE(closed.scannerGone);
}

}  // namespace
