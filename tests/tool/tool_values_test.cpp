// The tool's texts and values that need no window: log prefix, clock,
// version label, status texts, integers typed into edit boxes, the text overlay block and
// the size of the result buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "edit_values.h"
#include "log_text.h"
#include "result_image.h"
#include "text_block.h"

namespace {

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

}  // namespace
