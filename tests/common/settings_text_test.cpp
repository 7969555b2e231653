// The text of a settings file: the encodings it may be saved in, and the
// rules of the system's profile service for sections, keys and values,
// which the reader keeps (checked against the service itself).
#include "common_test_util.h"
#include "profile_text.h"
#include "settings.h"
#include "text_encoding.h"
#include <gtest/gtest.h>
#include <vector>

using namespace commontest;

namespace {

std::string Utf16(const std::wstring& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (wchar_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        out += little ? lo : hi;
        out += little ? hi : lo;
    }
    return out;
}

std::string InCodePage(const std::wstring& text, UINT codePage) {
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromCodePage(const std::string& bytes) {
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

const std::wstring kHangul = L"C:\\\uB85C\uADF8\\\uAE30\uB85D";  // "log" and "record"

struct EncodingCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::wstring text;
};

std::vector<EncodingCase> EncodingCases() {
    return {
        {"UTF-8 without mark", InCodePage(kHangul, CP_UTF8), TextEncoding::Utf8, kHangul},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + InCodePage(kHangul, CP_UTF8), TextEncoding::Utf8Bom, kHangul},
        {"code page 949", InCodePage(kHangul, 949), TextEncoding::CodePage, kHangul},
        {"UTF-16 little-endian", Utf16(kHangul, true), TextEncoding::Utf16Le, kHangul},
        {"UTF-16 big-endian", Utf16(kHangul, false), TextEncoding::Utf16Be, kHangul},
        {"ASCII", "[DEBUG]\r\nDEBUGPATH=C:\\log\r\n", TextEncoding::CodePage, L"[DEBUG]\r\nDEBUGPATH=C:\\log\r\n"},
        {"empty", "", TextEncoding::CodePage, L""},
        {"mark alone", "\xEF\xBB\xBF", TextEncoding::Utf8Bom, L""},
        // One Hangul syllable of code page 949 that is no UTF-8 (D1 cannot follow C7).
        {"949 syllable", "\xC7\xD1", TextEncoding::CodePage, L"\uD55C"},
        // An overlong UTF-8 form is no UTF-8: the code page reads it.
        {"overlong", "a\xC0\xAF", TextEncoding::CodePage, FromCodePage("a\xC0\xAF")},
        // The rare text of code page 949 that is valid UTF-8 reads as UTF-8.
        {"949 text that is UTF-8", "\xC2\xA1", TextEncoding::Utf8, L"\u00A1"},
        // An odd last byte of UTF-16 is no character.
        {"UTF-16 odd length", Utf16(L"ab", true) + "c", TextEncoding::Utf16Le, L"ab"},
        // Marked UTF-8 with an invalid byte: the replacement character.
        {"marked UTF-8 with junk", "\xEF\xBB\xBFx\xFFy", TextEncoding::Utf8Bom, L"x\uFFFDy"},
    };
}

TEST(SettingsText, EncodingsAreToldApart) {
    ASSERT_EQ(GetACP(), 949u) << "the tests run in the Korean locale";
    for (const EncodingCase& c : EncodingCases()) {
        TextEncoding found = TextEncoding::Utf16Be;
        EXPECT_EQ(DecodeText(c.bytes, &found), c.text) << c.name;
        EXPECT_EQ(found, c.encoding) << c.name;
    }
}

// How the profile service reads a file, row by row: the same answers from
// the reader and from GetPrivateProfileStringW.
struct ProfileCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const wchar_t* value;  // null: missing
};

const wchar_t* const kMissing = nullptr;

std::vector<ProfileCase> ProfileCases() {
    return {
        {"blanks around", "[DEBUG]\r\n  K  =   v 1  \r\n", "DEBUG", "K", L"v 1"},
        {"tabs, vertical tab, form feed, Ctrl-Z", "[DEBUG]\r\n\tK\t=\v\f1\x1a\t\r\n", "DEBUG", "K", L"1"},
        {"double quotes", "[DEBUG]\r\nK=\"a b\"\r\n", "DEBUG", "K", L"a b"},
        {"single quotes", "[DEBUG]\r\nK='ab'\r\n", "DEBUG", "K", L"ab"},
        {"blanks inside quotes", "[DEBUG]\r\nK= \" ab \" \r\n", "DEBUG", "K", L" ab "},
        {"one quote", "[DEBUG]\r\nK=\"ab\r\n", "DEBUG", "K", L"\"ab"},
        {"unequal quotes", "[DEBUG]\r\nK=\"ab'\r\n", "DEBUG", "K", L"\"ab'"},
        {"a quote alone", "[DEBUG]\r\nK=\"\r\n", "DEBUG", "K", L"\""},
        {"empty quotes", "[DEBUG]\r\nK=\"\"\r\n", "DEBUG", "K", L""},
        {"empty value", "[DEBUG]\r\nK=\r\n", "DEBUG", "K", L""},
        {"no equals sign", "[DEBUG]\r\nK\r\n", "DEBUG", "K", kMissing},
        {"equals sign in the value", "[DEBUG]\r\nK=b=c\r\n", "DEBUG", "K", L"b=c"},
        {"first of two keys", "[DEBUG]\r\nK=1\r\nK=2\r\n", "DEBUG", "K", L"1"},
        {"blanks in the section line", "  [ DEBUG ]  \r\nK=1\r\n", "DEBUG", "K", L"1"},
        {"text after the bracket", "[DEBUG] x\r\nK=1\r\n", "DEBUG", "K", L"1"},
        {"up to the last bracket", "[DE]BUG]\r\nK=1\r\n", "DE]BUG", "K", L"1"},
        {"unclosed section", "[DEBUG\r\nK=1\r\n", "DEBUG", "K", kMissing},
        {"bracket key in a section", "[DEBUG]\r\n[K=1\r\n", "DEBUG", "[K", L"1"},
        {"key on the section line", "[DEBUG]K=1\r\n", "DEBUG", "K", kMissing},
        {"bracketed key opens a section", "[DEBUG]\r\n[K]=1\r\nJ=2\r\n", "K", "J", L"2"},
        {"only the first section", "[DEBUG]\r\nA=1\r\n[OTHER]\r\n[DEBUG]\r\nK=2\r\n", "DEBUG", "K", kMissing},
        {"semicolon is no comment", "[DEBUG]\r\n;K=1\r\nK=3\r\n", "DEBUG", ";K", L"1"},
        {"semicolon in a value", "[DEBUG]\r\nK=1 ;c\r\n", "DEBUG", "K", L"1 ;c"},
        {"inner blanks of a key", "[DEBUG]\r\nA  B=1\r\n", "DEBUG", "A B", kMissing},
        {"letter case", "[debug]\r\nk=1\r\n", "DEBUG", "K", L"1"},
        {"CR alone", "[DEBUG]\rK=7\r", "DEBUG", "K", L"7"},
        {"LF alone", "[DEBUG]\nK=8\n", "DEBUG", "K", L"8"},
        {"CR CR LF", "[DEBUG]\r\r\nK=4\r\r\n", "DEBUG", "K", L"4"},
        {"NUL ends a value", std::string("[DEBUG]\r\nK=1\0x\r\nJ=2\r\n", 20), "DEBUG", "K", L"1"},
        {"NUL inside a line", std::string("[DEBUG]\r\nK=1\0x\r\nJ=2\r\n", 20), "DEBUG", "J", L"2"},
        {"control characters kept", "[DEBUG]\r\nK=\x01" "1\r\n", "DEBUG", "K", L"\x01" L"1"},
        {"UTF-16 file", Utf16(L"[DEBUG]\r\nK=\uB85C\uADF8\r\n", true), "DEBUG", "K", L"\uB85C\uADF8"},
        {"UTF-16 big-endian file", Utf16(L"[DEBUG]\r\nK = 9 \r\n", false), "DEBUG", "K", L"9"},
        {"code page 949 file", "[DEBUG]\r\nK=\xC7\xD1\r\n", "DEBUG", "K", L"\uD55C"},
    };
}

class SettingsTextFiles : public FreshFilesTest {};

TEST_F(SettingsTextFiles, ProfileRulesAgreeWithTheSystemService) {
    for (const ProfileCase& c : ProfileCases()) {
        const std::string path = Write(c.file);
        const TSettingsFile file(path);
        std::wstring value;
        const bool found = FindProfileValue(DecodeText(ReadBinary(path)), c.section, c.key, &value);
        EXPECT_EQ(found, c.value != kMissing) << c.name;
        if (c.value) {
            EXPECT_EQ(value, c.value) << c.name;
        }
        EXPECT_EQ(file.Text(c.section, c.key), c.value ? c.value : L"") << c.name;

        wchar_t service[256] = {};
        const std::wstring section = klixtest::Widen(c.section), key = klixtest::Widen(c.key);
        const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<missing>", service, 256,
                                                 klixtest::Widen(path).c_str());
        EXPECT_EQ(std::wstring(service, n), c.value ? c.value : L"<missing>") << "the service, " << c.name;
    }
}

// A long value is read whole; a file too large for a settings file, and one
// that cannot be opened, read as files without keys.
TEST_F(SettingsTextFiles, LongValuesLargeAndLockedFiles) {
    EXPECT_EQ(TSettingsFile(Write("[DEBUG]\r\nK=" + std::string(70000, 'a') + "\r\n")).Text("DEBUG", "K"),
              std::wstring(70000, L'a'));

    std::string large = "[DEBUG]\r\nDEBUGPRINT=1\r\n";
    large += std::string(kMaxSettingsFileBytes, ' ');
    EXPECT_EQ(TSettingsFile(Write(large)).Int("DEBUG", "DEBUGPRINT", 7), 7);
    large.resize(kMaxSettingsFileBytes);
    EXPECT_EQ(TSettingsFile(Write(large)).Int("DEBUG", "DEBUGPRINT", 7), 1);

    const std::string path = Write("[DEBUG]\r\nDEBUGPRINT=1\r\n");
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(TSettingsFile(path).Int("DEBUG", "DEBUGPRINT", 7), 7);
    CloseHandle(held);
    EXPECT_EQ(TSettingsFile(path).Int("DEBUG", "DEBUGPRINT", 7), 1);
    EXPECT_EQ(TSettingsFile(dir.Path() + "missing.env").Int("DEBUG", "DEBUGPRINT", 7), 7);
}

}  // namespace
