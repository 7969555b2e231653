// What a result code means, in words: the results of the NTGTEN calls
// (KLIX_PD's own, and KLIX or scanner library statuses cut to 16 bits that
// it passes on). One table, for the tool's log list and for anyone else who
// shows a result to a person: the test tool's log list, and both DLLs' log
// lines (compiled into each, as the rest of common/).
#pragma once
#include <string>

namespace results {

struct ResultName {
    int code;
    const wchar_t* korean;  // as the station's operator reads it
    const char* english;    // plain ASCII, for logs and support
};

// The row of `code`, or null for 0 and for a code the table does not know.
const ResultName* FindResultName(int code);

// The table itself and its length (for tests and for a log that lists them).
const ResultName* ResultNames(unsigned* count);

// "<Korean> (<English>)" for a non-zero result; codes the table does not
// know read "알 수 없는 결과 (unknown result)". Empty for 0.
std::wstring ResultMeaning(int code);

// The English words of a result for a log line: "ok" for 0, "unknown
// result" for a code the table does not know. Allocates nothing.
const char* ResultEnglish(int code);

}  // namespace results
