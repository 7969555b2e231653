// KLIXu's reader of "KLIX.env": the debug log keys, OPTION / DRYMODE and
// OPENEX, and the two access texts of the scanner library's RESERVED_ calls
// (section VENDOR). The access texts are never written to the log.
#pragma once

// Reads every key KLIXu uses; a missing file leaves every value as it was.
void ReadSettings();
// Reads OPTION / DRYMODE alone into g_bDryMode (kept when the file is missing).
void ReadDryMode();

// Access text of RESERVED_GetDeviceInfo (VENDOR / DEVICEINFOACCESS).
const char* DeviceInfoAccessText();
// Access text of RESERVED_SetProperty (VENDOR / PROPERTYACCESS).
const char* PropertyAccessText();
