// The statuses of KLIXu that say why no scanner can be used at all (the
// scanner library missing, of the other width, lacking entry points, not
// loadable, or refusing the scanners' information), with the words support
// reads in the log. NTGTEN_MAIN_CheckDevice and NTGTEN_MAIN_Init hand them
// to the client as they are.
#pragma once

// The cause's words; null when `status` is none of these.
const char* LibraryCauseText(int status);
