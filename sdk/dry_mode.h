// DRYMODE: scanner property 26 is set to "TRUE" or "FALSE" after
// g_bDryMode when a device has just been opened and before each capture
// start and each result taken by hand.
#pragma once

class TIBScanIF;

// Sends g_bDryMode as property 26; the library's status is not used.
void ApplyDryMode(TIBScanIF* device);
// Reads DRYMODE from KLIX.env again, then sends it.
void ReloadAndApplyDryMode(TIBScanIF* device);
