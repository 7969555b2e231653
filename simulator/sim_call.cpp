#include "sim_call.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "sim_once_faults.h"
#include "sim_sync.h"

namespace sim {

// The search stops at the field's end, so an unterminated text is not read beyond it. "abc" gives
// 3 in a field of 4, but -1 in a field of 3.
int BoundedLength(const char* s, size_t field) {
    if (!s) return -1;
    const void* nul = std::memchr(s, 0, field);
    return nul ? static_cast<int>(static_cast<const char*>(nul) - s) : -1;
}

void Args::Keep(const ArgPiece& piece) {
    if (count_ < kMaxPieces) pieces_[count_] = piece;
    ++count_;
}

void Args::KeepNumber(ArgPiece::Kind kind, long long number) {
    ArgPiece piece;
    piece.kind = kind;
    piece.number = number;
    Keep(piece);
}

void Args::Sep() {
    if (!text_.empty()) text_ += ", ";
}

Args& Args::Add(const std::string& piece) {
    Sep();
    text_ += piece;
    return *this;
}

Args& Args::Int(int v) {
    KeepNumber(ArgPiece::Int, v);
    return Add(std::to_string(v));
}

Args& Args::Uint(uint32_t v) {
    KeepNumber(ArgPiece::Uint, v);
    return Add(std::to_string(v));
}

Args& Args::Hex(uint32_t v) {
    KeepNumber(ArgPiece::Uint, v);
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return Add(buf);
}

Args& Args::Real(double v) {
    ArgPiece piece;
    piece.kind = ArgPiece::Real;
    piece.real = v;
    Keep(piece);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return Add(buf);
}

Args& Args::Text(const char* s, size_t field) {
    ArgPiece piece;
    piece.kind = ArgPiece::Text;
    piece.p = s;
    piece.field = field;
    Keep(piece);
    Sep();
    if (!s) {
        text_ += "NULL";
        return *this;
    }
    const int len = BoundedLength(s, field);
    const size_t n = len < 0 ? field : static_cast<size_t>(len);
    text_ += '"';
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            text_ += buf;
        } else {
            text_ += static_cast<char>(c);
        }
    }
    text_ += len < 0 ? "\"..." : "\"";
    return *this;
}

Args& Args::Ptr(const void* p, const char* word) {
    ArgPiece piece;
    piece.kind = ArgPiece::Ptr;
    piece.p = p;
    Keep(piece);
    return Add(p ? word : "NULL");
}

Args& Args::Image(const IBSU_ScanImage& image) {
    ArgPiece piece;
    piece.kind = ArgPiece::Image;
    piece.image = image;
    Keep(piece);
    char buf[64];
    std::snprintf(buf, sizeof buf, "image(%ux%u)", image.width, image.height);
    return Add(buf);
}

namespace journal {
namespace {

Lock g_lock;
std::string g_text;
HANDLE g_file = INVALID_HANDLE_VALUE;
std::string g_path;

}  // namespace

// Existing file content is kept and appended to. If opening fails, the handle stays invalid and
// the journal goes on in memory only.
void Configure(const std::string& file) {
    Guard guard(g_lock);
    if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
    g_path = file;
    if (!file.empty())
        g_file = CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Write(const char* name, const std::string& args, int status) {
    std::string line = name;
    line += '(';
    line += args;
    line += ") = ";
    line += std::to_string(status);
    line += '\n';
    // Held over both appends, so memory and file list the calls in the same order.
    Guard guard(g_lock);
    g_text += line;
    if (g_file != INVALID_HANDLE_VALUE) {
        // Unbuffered: the line is in the file when the call returns, even if
        // the process is killed afterwards.
        DWORD written = 0;
        WriteFile(g_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

std::string Read() {
    Guard guard(g_lock);
    return g_text;
}

void Clear() {
    Guard guard(g_lock);
    g_text.clear();
    if (g_file != INVALID_HANDLE_VALUE) {
        CloseHandle(g_file);
        // CREATE_ALWAYS empties the file, unlike the OPEN_ALWAYS in Configure.
        g_file = CreateFileA(g_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
}

}  // namespace journal

namespace faults {
namespace {

Lock g_lock;
std::map<std::string, int> g_faults;

}  // namespace

void Set(const std::string& name, int status) {
    Guard guard(g_lock);
    // Zero means no fault, so this table cannot force a status of 0.
    if (status == 0) g_faults.erase(name);
    else g_faults[name] = status;
}

void Clear() {
    oncefaults::Clear();
    callhooks::Clear();
    Guard guard(g_lock);
    g_faults.clear();
}

bool Lookup(const char* name, int* status) {
    // A one-time fault wins over the lasting entry below, which stays until it is removed or
    // cleared.
    if (oncefaults::TakeCall(name, status)) return true;
    Guard guard(g_lock);
    auto it = g_faults.find(name);
    if (it == g_faults.end()) return false;
    *status = it->second;
    return true;
}

}  // namespace faults
}  // namespace sim
