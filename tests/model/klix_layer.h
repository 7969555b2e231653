// The KLIX_ layer of the random test: the device list, opens by index and by
// serial text, closes, per-device calls with live and closed handles, the
// event-0 client whose callback may close, enumerate or unload, a
// per-device callback that closes its own device or sends a message to the
// thread that closes it, plugging and pulling scanners, and failing library
// calls. Three simulated scanners of different models.
#pragma once
#include <memory>

#include "layer.h"

namespace model {

std::unique_ptr<Layer> NewKlixLayer();

}  // namespace model
