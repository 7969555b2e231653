// The recording of what passes between KLIXu and the scanner library (and
// between the client and KLIXu): with [DEBUG] RECORD=1 in KLIX.env every
// call of the library, every event and every call of a KLIX_ export is
// appended as one line to "<DEBUGPATH>\YYYYMMDD_KLIX_<pid>.rec" (format:
// sdk/recording/rec_text.h). Off, the only cost is the check of one flag.
// Lines are written under a lock of the recording's own, one write each,
// never while a registry or device lock is held.
#pragma once
#include <string>

class TSettingsFile;

namespace recorder {

// The one flag every recorded call checks; set only at attach.
extern bool g_bRecording;
inline bool On() { return g_bRecording; }

// What is kept of the images of events: their shape and hash always; the
// rows of result images (events 5 and 12 with segments) at 1, of preview
// images too at 2.
enum class ImageRows { None = 0, Results = 1, All = 2 };

// Reads [DEBUG] RECORD, RECORDIMAGES and RECORDMAXMB; the folder is the
// log's (DEBUGPATH), read before. Writes a trace line of what it does.
void ReadSettings(const TSettingsFile& file);
// The detach: the end line, the file closed. Further lines are dropped.
void Finish(const char* reason);

ImageRows KeptRows();
// Seconds since the recording started.
double Now();

// A call under way: its number (calls are numbered as they start), its
// start, and the event line whose callback this thread runs (0 none).
struct CallStart {
    long number = 0;
    double t = 0;
    int in = 0;
    bool main = false;  // a call of the library made outside a callback
};
CallStart BeginCall(bool libraryCall);
// The call has returned (events after this moment came after its return).
void CallReturned(const CallStart& start);
// Appends "C"/"X" line of a finished call.
void WriteCall(char kind, const CallStart& start, const std::string& callText);
// Appends the "E" line of an event arriving now; its line number (0 when it
// was not written).
int WriteEvent(int event, const std::string& args);
// Appends the rows of an image kept with the event at `eventLine`.
void WriteImage(int eventLine, int part, unsigned width, unsigned height, int pitch, const unsigned char* rows);
// Appends a note line.
void WriteNote(const std::string& text);

// The event line whose client callback runs on this thread (0 none); an
// event scope sets it for its callback.
int CurrentEventLine();
void SetCurrentEventLine(int line);

}  // namespace recorder
