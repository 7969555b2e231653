// Scanner model kind from the product name.
#pragma once

// Searches the product name (any letter case) for COLUMBO, DANNO, WATSON,
// SHERLOCK, KOJAK, FIVE in that order; the first found decides. -1 for none.
int DeviceTypeFromProductName(const char* productName);
