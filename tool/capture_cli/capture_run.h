// One picture through the NTGTEN interface, start to end.
#pragma once
#include "cli_options.h"

// Returns the process exit status: 0 picture written, 1 capture failed.
int RunCapture(const CaptureOptions& options);
