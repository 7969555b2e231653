// The line that names the scanner a session opened, for support:
//   "[KLIX] KLIX_OpenDevice() : scanner opened : handle 0x..., model "KOJAK",
//    serial "1234" (Quillomark_KJ_1234), description "2.1.0" "USB" "1.0""
// (one line). The model and serial are those the registry read when it
// listed the scanner; the description lists the texts of the scanner
// library's description record (the firmware among them), read only while
// the log writes the line.
#pragma once
#include <string>

#include "KLIX_API.h"

class TIBScanIF;
struct TScannerName;

// A text of the scanner library as a log line carries it: bytes outside
// printable ASCII, '%', '"' and '\\' as "\xNN", so that no text can end
// the line, forge another one, or read as a format directive to a tool
// that prints the line.
std::string LogSafeText(const std::string& text);

void TraceOpenedScanner(const char* function, TIBScanIF* object, const TScannerName& name, KLIX_HANDLE handle);

// The texts of a description record: each 128-byte field that holds a
// printable text (bounded, NUL-terminated within its field), quoted, the
// serial and product fields left out; "none" when there is none.
std::string DescriptionTexts(const unsigned char* record, std::size_t size, const std::string& serial,
                             const std::string& product);
