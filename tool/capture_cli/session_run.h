// A booking desk's whole session through the NTGTEN interface: every job of
// session_jobs.h, each image as a PNG file, the contact sheet and a table.
#pragma once
#include "cli_options.h"

// Returns the process exit status: 0 when every picture was taken and
// written and the sheet was written, 1 otherwise.
int RunSession(const CaptureOptions& options);
