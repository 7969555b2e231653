// Reading a recording: every line checked (its checksum, its number, its
// fields), the end line required unless a cut recording is accepted, and
// the lines sorted into calls, exports, events, kept images and notes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// A call of the scanner library ("C") or of a KLIX_ export ("X").
struct CallLine {
    int line = 0;
    char kind = 'C';
    long number = 0;      // calls are numbered in the order they started
    double t = 0;         // seconds since the recording started, at the call's start
    double d = 0;         // its duration
    unsigned thread = 0;
    int in = 0;           // line of the event whose callback made the call; 0 none
    std::string name;
    std::vector<std::string> args;
    std::string status;   // as written ("0", "-15", "void")
    std::vector<std::string> outs;
};

// An event the scanner library reported ("E").
struct EventLine {
    int line = 0;
    double t = 0;
    unsigned thread = 0;
    long after = 0;  // number of the last call started outside a callback before it; 0 none
    long done = 0;   // number of the last such call that had returned
    int event = 0;
    std::vector<std::string> args;
};

// Rows of an image kept with its event ("I"): part 0 the event's image,
// 1.. its segments in order.
struct ImageLine {
    int line = 0;
    int of = 0;
    int part = 0;
    uint32_t width = 0, height = 0;
    int32_t pitch = 0;
    std::vector<unsigned char> rows;  // `width` bytes a row, in stored order
};

struct Recording {
    int version = 0;
    int bits = 0;          // 32 or 64: the build that recorded
    unsigned pid = 0;
    std::string start;     // local time of the first line
    int images = 0;        // 0 shapes and hashes only, 1 results kept, 2 previews too
    std::vector<CallLine> calls;    // "C", in the order written
    std::vector<CallLine> exports;  // "X"
    std::vector<EventLine> events;  // in the order they arrived
    std::vector<ImageLine> kept;
    std::vector<std::string> notes;
    int lines = 0;         // lines read
    bool complete = false; // it has its end line
    std::string endReason;
};

// Reads and checks the file. On failure `error` says what is wrong in a
// sentence that follows the file's name ("is cut short: ...").
bool LoadRecording(const std::wstring& path, bool acceptCut, Recording* out, std::string* error);
// The same from text already read (tests, and the reader of a file).
bool ParseRecording(const std::string& text, bool acceptCut, Recording* out, std::string* error);

// A call as it reads in the recording: NAME(args) = status [-> outs].
std::string CallText(const CallLine& call);
std::string EventText(const EventLine& event);

}  // namespace rec
