// klix_capture.exe: a console client of the NTGTEN interface that takes one
// picture, or a whole booking session, and writes PNG files.
#include <cstdio>
#include <string>

#include "capture_run.h"
#include "cli_options.h"
#include "session_run.h"

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string message;
    switch (ParseCaptureOptions(argc, argv, options, message)) {
    case ParseOutcome::Help:
        std::fputs(CaptureUsage(), stdout);
        return 0;
    case ParseOutcome::Error:
        std::fprintf(stderr, "klix_capture: %s\n", message.c_str());
        return 2;
    case ParseOutcome::Run:
        break;
    }
    return options.session ? RunSession(options) : RunCapture(options);
}
