// Overlay objects on the preview window (one of each kind at most).
#pragma once
#include "KLIX_API.h"

// Removes every overlay object and forgets the five handles.
void RemoveAllOverlays(KLIX_HANDLE device);
