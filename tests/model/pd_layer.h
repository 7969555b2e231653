// The NTGTEN layer of the random test: check, MAIN_Init, the FINGER and
// PALM families, job kinds, live, the four picture routines, freeze, the
// exits and MAIN_Exit; the person at the scanner (finger down and up,
// something not a finger, a slap with a finger missing); results of odd
// shapes and statuses; scanners pulled and plugged; failing library calls;
// and, during a picture's wait, the client's timer actions: a result
// delivered, freeze, an exit, a posted message, WM_QUIT, a picture asked
// for again, a job change, the finger lifted.
#pragma once
#include <memory>

#include "layer.h"

namespace model {

std::unique_ptr<Layer> NewPdLayer();

}  // namespace model
