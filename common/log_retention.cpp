#include "log_retention.h"
#include "long_path.h"
#include <cstring>
#include <cwchar>

namespace {

const std::size_t kPathChars = kLogPathChars;
const std::size_t kDateDigits = 8;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The date of a day file's name "YYYYMMDD_<tag>.log"; -1 for any other name.
long DayOfName(const wchar_t* name, const char* tag) {
    const std::size_t tagLength = std::strlen(tag);
    if (std::wcslen(name) != kDateDigits + 1 + tagLength + 4) return -1;
    int digits[kDateDigits];
    for (std::size_t i = 0; i < kDateDigits; ++i) {
        if (name[i] < L'0' || name[i] > L'9') return -1;
        digits[i] = name[i] - L'0';
    }
    if (name[kDateDigits] != L'_') return -1;
    for (std::size_t i = 0; i < tagLength; ++i)
        if (name[kDateDigits + 1 + i] != static_cast<unsigned char>(tag[i])) return -1;
    if (std::wcscmp(name + kDateDigits + 1 + tagLength, L".log") != 0) return -1;
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    return DayNumber(year, digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
}

// folder + '\' + name into `out` in the form the file functions take.
bool Join(const wchar_t* folder, const wchar_t* name, wchar_t* out) {
    wchar_t joined[kPathChars];
    const std::size_t f = std::wcslen(folder), n = std::wcslen(name);
    if (f + 1 + n + 1 > kPathChars) return false;
    std::wmemcpy(joined, folder, f);
    joined[f] = L'\\';
    std::wmemcpy(joined + f + 1, name, n + 1);
    return ForFileFunctions(joined, kPlainFileLimit, out, kPathChars);
}

}  // namespace

long DayNumber(int year, int month, int day) {
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return -1;
    // Counted from 1 March, so that a leap day ends its year.
    const int y = month <= 2 ? year - 1 : year;
    const int m = month <= 2 ? month + 9 : month - 3;
    return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
}

int RemoveOldDayFiles(const wchar_t* folder, const char* tag, const SYSTEMTIME& today, int keepDays) {
    const long now = DayNumber(today.wYear, today.wMonth, today.wDay);
    if (keepDays <= 0 || now < 0 || std::strlen(tag) > 64) return 0;
    wchar_t pattern[80] = L"????????_";
    for (std::size_t i = 0; tag[i]; ++i) pattern[9 + i] = static_cast<unsigned char>(tag[i]);
    std::wcscat(pattern, L".log");
    wchar_t search[kPathChars];
    if (!Join(folder, pattern, search)) return 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(search, &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const long day = DayOfName(found.cFileName, tag);
        wchar_t file[kPathChars];
        if (day >= 0 && now - day >= keepDays && Join(folder, found.cFileName, file) && DeleteFileW(file)) ++removed;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}
