// The replay's work folder: KLIXu.dll, KLIX_PD.dll and the simulated
// scanner library copied from the program's folder, the recording, a
// KLIX.env that records the replay into the folder's log (with the
// station's options after it), and an IBScanUltimate.ini that starts the
// replay at the library's first call.
#pragma once
#include <string>
#include <vector>

#include "replay_options.h"

struct WorkFolder {
    std::wstring dir;       // with its trailing backslash
    std::wstring programDir;
    std::wstring LogDir() const { return dir + L"log\\"; }
};

// The folder of this program, with its trailing backslash.
std::wstring ProgramFolder();
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// A file's bytes; false when it cannot be read.
bool ReadBytes(const std::wstring& path, std::string* bytes);

// `extra` names more files of the program's folder to copy (the client).
bool PrepareWorkFolder(const ReplayOptions& options, const std::vector<std::wstring>& extra, WorkFolder* out,
                       std::string* error);
// The newest recording in the work folder's log (the replay's own).
std::wstring NewestRecording(const WorkFolder& work);
