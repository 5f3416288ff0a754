// What the factory reads of the settings in device_profile.h.
#pragma once

#include "platform/d3d8/device_profile.h"

namespace zq::d3d8 {

D3DDISPLAYMODE CurrentDisplayMode();

}  // namespace zq::d3d8
