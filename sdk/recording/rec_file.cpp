/*
 * Turns the text of a recording into a Recording, or into an error phrase that stops at the first
 * fault. The file is read whole into memory, then taken line by line: checksum first, then the
 * line's own number, then its kind letter, which picks the parser of the rest. Those parsers eat
 * their text from the front, so fields must come in the order they are asked for. Parsed lines
 * land in the Recording in file order. Two further functions turn a parsed call or event back into
 * text.
 */
#include "rec_file.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rec_text.h"

namespace rec {
namespace {

// A recording above this size is not read (images of a whole day stay far
// below it with the cap of the writer).
const unsigned long long kMaxFileBytes = 1ull << 31;

// The phrase follows the file's name, so it starts with a verb and `what` must go on from "line
// N".
std::string Damaged(int line, const std::string& what) {
    return "is damaged: line " + std::to_string(line) + " " + what;
}

// "key=value" at the front of `rest`; the value runs to the next blank.
bool TakeField(std::string& rest, const char* key, std::string* value) {
    // The key must stand at the very front: a field out of order counts as absent, and `rest` is
    // then left untouched, which lets a caller try an optional field.
    const std::size_t n = std::strlen(key);
    if (rest.compare(0, n, key) != 0 || rest.size() <= n || rest[n] != '=') return false;
    // From "th=40 in=3" with key "th" the value is "40" and `rest` becomes "in=3"; the blank
    // between them is dropped, so the next key is at the front again.
    const std::size_t end = rest.find(' ', n + 1);
    *value = rest.substr(n + 1, end == std::string::npos ? std::string::npos : end - n - 1);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    return true;
}

// A value that is not an integer fails just like a missing field, and `value` keeps what it held.
bool TakeLong(std::string& rest, const char* key, long* value) {
    std::string text;
    long long v = 0;
    if (!TakeField(rest, key, &text) || !ParseInteger(text, &v)) return false;
    *value = static_cast<long>(v);
    return true;
}

bool TakeReal(std::string& rest, const char* key, double* value) {
    std::string text;
    return TakeField(rest, key, &text) && ParseReal(text, value);
}

// NAME(args) at the front of `rest`; what follows it stays in `rest`.
bool TakeCall(std::string& rest, std::string* name, std::vector<std::string>* args) {
    // A parenthesis at position 0 would mean an empty name, which is refused.
    const std::size_t open = rest.find('(');
    if (open == std::string::npos || open == 0) return false;
    const std::size_t close = ClosingParenthesis(rest, open);
    if (close == std::string::npos) return false;
    *name = rest.substr(0, open);
    // Any field still standing before the call would end up in the name; its '=' or blank makes
    // the check fail here instead of yielding a wrong name.
    for (char c : *name)
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    *args = SplitTokens(rest.substr(open + 1, close - open - 1));
    rest = rest.substr(close + 1);
    return true;
}

// Works on its own copy of the text, e.g. "c=7 t=1.5 d=0.002 th=40 NAME(1, 2) = 0 -> 5". On
// failure `call` may be half filled, so the caller keeps it only on success.
bool ParseCallLine(std::string rest, CallLine* call, std::string* why) {
    long thread = 0, in = 0;
    if (!TakeLong(rest, "c", &call->number) || !TakeReal(rest, "t", &call->t) || !TakeReal(rest, "d", &call->d) ||
        !TakeLong(rest, "th", &thread)) {
        *why = "lacks one of its fields c, t, d, th";
        return false;
    }
    call->thread = static_cast<unsigned>(thread);
    // Optional: without it `in` stays 0, the mark for a call made outside any event callback.
    if (TakeLong(rest, "in", &in)) call->in = static_cast<int>(in);
    if (!TakeCall(rest, &call->name, &call->args)) {
        *why = "has no call NAME(...)";
        return false;
    }
    if (rest.compare(0, 3, " = ") != 0) {
        *why = "has no result after its call";
        return false;
    }
    rest = rest.substr(3);
    // For "0 -> 5, 6" the status is "0" and the outputs are split from "5, 6". With no arrow, find
    // gives npos and substr takes the whole rest as the status.
    const std::size_t arrow = rest.find(" -> ");
    call->status = rest.substr(0, arrow);
    if (call->status.empty()) {
        *why = "has an empty result";
        return false;
    }
    if (arrow != std::string::npos) call->outs = SplitTokens(rest.substr(arrow + 4));
    return true;
}

bool ParseEventLine(std::string rest, EventLine* event, std::string* why) {
    long thread = 0;
    if (!TakeReal(rest, "t", &event->t) || !TakeLong(rest, "th", &thread) || !TakeLong(rest, "after", &event->after) ||
        !TakeLong(rest, "done", &event->done)) {
        *why = "lacks one of its fields t, th, after, done";
        return false;
    }
    event->thread = static_cast<unsigned>(thread);
    std::string name;
    // The event's number is part of its name: "event12" gives 12. Unlike a call, an event has no
    // result, so text after the closing parenthesis is an error.
    long long number = -1;
    if (!TakeCall(rest, &name, &event->args) || name.compare(0, 5, "event") != 0 ||
        !ParseInteger(name.substr(5), &number) || !rest.empty()) {
        *why = "has no eventN(...)";
        return false;
    }
    event->event = static_cast<int>(number);
    return true;
}

bool ParseImageLine(std::string rest, ImageLine* image, std::string* why) {
    long of = 0, part = 0, w = 0, h = 0, pitch = 0;
    std::string data;
    if (!TakeLong(rest, "of", &of) || !TakeLong(rest, "part", &part) || !TakeLong(rest, "w", &w) ||
        !TakeLong(rest, "h", &h) || !TakeLong(rest, "pitch", &pitch) || !TakeField(rest, "data", &data)) {
        *why = "lacks one of its fields of, part, w, h, pitch, data";
        return false;
    }
    // The limits are checked before the product is formed: 65535 * 65535 still fits in 32 bits, so
    // the size cannot wrap in a 32-bit build. The data holds exactly w * h bytes, without row
    // padding; `pitch` is kept but plays no part in the check.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || !FromBase64(data, &image->rows) ||
        image->rows.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        *why = "holds image rows that do not fit its size";
        return false;
    }
    image->of = static_cast<int>(of);
    image->part = static_cast<int>(part);
    image->width = static_cast<uint32_t>(w);
    image->height = static_cast<uint32_t>(h);
    image->pitch = static_cast<int32_t>(pitch);
    return true;
}

bool ParseHeader(const std::string& body, Recording* out, std::string* error) {
    std::string rest = body;
    const std::string magic = std::string(kMagic) + " ";
    if (rest.compare(0, magic.size(), magic) != 0) {
        *error = "is not a recording: its first line is not a KLIXREC header";
        return false;
    }
    // The version is checked before any field, so that a recording of another format is reported
    // as such and not as damaged.
    rest = rest.substr(magic.size());
    const std::size_t blank = rest.find(' ');
    long long version = 0;
    if (!ParseInteger(rest.substr(0, blank), &version)) {
        *error = "is not a recording: its header has no format version";
        return false;
    }
    if (version != kFormatVersion) {
        *error = "is a recording of format version " + std::to_string(version) + "; this program reads version " +
                 std::to_string(kFormatVersion);
        return false;
    }
    out->version = static_cast<int>(version);
    // A header that ends after its version leaves `rest` empty and fails below for its missing
    // fields.
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    long bits = 0, pid = 0, images = 0;
    std::string start;
    if (!TakeLong(rest, "bits", &bits) || !TakeLong(rest, "pid", &pid) || !TakeField(rest, "start", &start) ||
        !TakeLong(rest, "images", &images)) {
        *error = Damaged(1, "(the header) lacks one of its fields bits, pid, start, images");
        return false;
    }
    out->bits = static_cast<int>(bits);
    out->pid = static_cast<unsigned>(pid);
    out->start = start;
    out->images = static_cast<int>(images);
    return true;
}

}  // namespace

// `out` is emptied first and filled as lines are read; after a failure it may hold the lines
// before the fault, so its content counts only when true is returned.
bool ParseRecording(const std::string& text, bool acceptCut, Recording* out, std::string* error) {
    *out = Recording();
    if (text.empty()) {
        *error = "is empty: no line was recorded";
        return false;
    }
    std::size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        ++number;
        // With `acceptCut` an unfinished last line is dropped and `lines` stays at the last whole
        // one. An unfinished first line is refused even then, as there would be no header.
        if (end == std::string::npos) {
            // The writer appends whole lines: one without its end was cut.
            if (acceptCut && number > 1) break;
            *error = "is cut short: line " + std::to_string(number) + " is incomplete (it has no line end)";
            return false;
        }
        const std::string line = text.substr(pos, end + 1 - pos);
        pos = end + 1;
        // Holds with `acceptCut` too: that excuses a missing end, not lines after it.
        if (out->complete) {
            *error = "is damaged: it goes on after its end line (line " + std::to_string(number) + ")";
            return false;
        }
        std::string body;
        if (!CheckLine(line, &body)) {
            *error = number == 1 && line.compare(0, std::strlen(kMagic), kMagic) != 0
                         ? "is not a recording: its first line is not a KLIXREC header"
                         : Damaged(number, "does not match its checksum");
            return false;
        }
        // The header carries no number of its own, so it must leave the loop before the number
        // check; the next line must then be numbered 2.
        if (number == 1) {
            if (!ParseHeader(body, out, error)) return false;
            out->lines = 1;
            continue;
        }
        const std::size_t blank = body.find(' ');
        long long written = 0;
        if (blank == std::string::npos || !ParseInteger(body.substr(0, blank), &written) || written != number) {
            *error = Damaged(number, "is numbered " + body.substr(0, blank) + " (a line is missing or out of place)");
            return false;
        }
        // The kind is a single character followed by a blank or the end of the line: "5 N" passes,
        // "5 Nx" does not.
        if (body.size() < blank + 2 || (body.size() > blank + 2 && body[blank + 2] != ' ')) {
            *error = Damaged(number, "has no line kind");
            return false;
        }
        const char kind = body[blank + 1];
        const std::string rest = body.size() > blank + 3 ? body.substr(blank + 3) : std::string();
        std::string why;
        bool ok = true;
        switch (kind) {
        case 'C':
        // Both kinds have the same layout and share the parser; the letter decides which list
        // receives the call.
        case 'X': {
            CallLine call;
            call.line = number;
            call.kind = kind;
            ok = ParseCallLine(rest, &call, &why);
            if (ok) (kind == 'C' ? out->calls : out->exports).push_back(std::move(call));
            break;
        }
        case 'E': {
            EventLine event;
            event.line = number;
            ok = ParseEventLine(rest, &event, &why);
            if (ok) out->events.push_back(std::move(event));
            break;
        }
        case 'I': {
            ImageLine image;
            image.line = number;
            ok = ParseImageLine(rest, &image, &why);
            if (ok) out->kept.push_back(std::move(image));
            break;
        }
        case 'N':
            out->notes.push_back(rest);
            break;
        // The count includes the header and the end line itself, so a recording of three lines
        // ends with "3 Z lines=3 reason=...". A wrong count returns at once with its own message;
        // missing fields go through the common error below.
        case 'Z': {
            std::string r = rest;
            long lines = 0;
            std::string reason;
            ok = TakeLong(r, "lines", &lines) && TakeField(r, "reason", &reason);
            if (!ok) {
                why = "(the end line) lacks its fields lines, reason";
            } else if (lines != number) {
                *error = "is damaged: its end line counts " + std::to_string(lines) + " lines, the file holds " +
                         std::to_string(number);
                return false;
            }
            out->complete = ok;
            out->endReason = reason;
            break;
        }
        default:
            ok = false;
            why = std::string("has an unknown line kind '") + kind + "'";
        }
        if (!ok) {
            *error = Damaged(number, why);
            return false;
        }
        out->lines = number;
    }
    // Catches a file cut exactly between two lines, where every line is whole and only the end
    // line is missing.
    if (!out->complete && !acceptCut) {
        *error = "is cut short: it ends at line " + std::to_string(out->lines) +
                 " without its end line (the recording process did not close it)";
        return false;
    }
    return true;
}

bool LoadRecording(const std::wstring& path, bool acceptCut, Recording* out, std::string* error) {
    // Sharing write and delete access lets the file be opened while another process still has it
    // open for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot be read (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    LARGE_INTEGER size{};
    std::string text;
    // The limit also keeps the size within the DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) != 0 && static_cast<unsigned long long>(size.QuadPart) < kMaxFileBytes;
    if (ok) {
        text.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file skips the read and goes on to ParseRecording, which has its own message
        // for it. A read that brings fewer bytes than the size is a failure.
        ok = text.empty() || (ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &got, nullptr) &&
                              got == text.size());
    }
    CloseHandle(file);
    if (!ok) {
        *error = "cannot be read whole";
        return false;
    }
    return ParseRecording(text, acceptCut, out, error);
}

namespace {

std::string Joined(const std::vector<std::string>& tokens) {
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) text += ", ";
        text += tokens[i];
    }
    return text;
}

}  // namespace

// Without outputs the arrow is left out too: "NAME(1, 2) = 0", otherwise "NAME(1, 2) = 0 -> 5".
std::string CallText(const CallLine& call) {
    std::string text = call.name + "(" + Joined(call.args) + ") = " + call.status;
    if (!call.outs.empty()) text += " -> " + Joined(call.outs);
    return text;
}

std::string EventText(const EventLine& event) {
    return "event" + std::to_string(event.event) + "(" + Joined(event.args) + ")";
}

}  // namespace rec
