/*
 * Sends g_bDryMode to one scanner as text; the reloading variant must read the setting before it
 * sends.
 */
#include "dry_mode.h"
#include "TIBScanIF.h"
#include "klix_settings.h"
#include "uKLIX_API.h"

void ApplyDryMode(TIBScanIF* device) {
    device->Call(DeviceEntry::IBSU_SetProperty, static_cast<int>(IBSU_PROPERTY_DRY_MODE),
                 g_bDryMode ? "TRUE" : "FALSE");
}

void ReloadAndApplyDryMode(TIBScanIF* device) {
    ReadDryMode();
    ApplyDryMode(device);
}
