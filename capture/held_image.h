// The held result image (g_pResultImage): replaced by the result event on
// the scanner library's thread, copied out by the picture routines on the
// client's thread. A guard keeps the two apart, so a result that arrives
// during a copy-out waits until the copy is done. The lock is only ever
// held for a pointer swap or one memcpy; nothing else runs under it.
#pragma once

// Makes `image` (a tracked block of `bytes` bytes, or null) the held image
// and releases the previous one.
void ReplaceHeldImage(unsigned char* image, int bytes);

// Releases the held image; g_pResultImage becomes null.
void ReleaseHeldImage();

bool HeldImageExists();

// Copies `bytes` bytes of the held image to `target`, never more than the
// held image has. False (nothing written) when no image is held.
bool CopyHeldImage(unsigned char* target, int bytes);
