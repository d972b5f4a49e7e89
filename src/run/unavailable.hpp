// Stops for records that need a part of the model this version does not have yet: the vegetation
// (canopy and low vegetation).
#pragma once

#include <string>

#include "state/zirta_global.hpp"

namespace zirta {

// Stops the run at record g.iw of a point with a vegetation canopy (canopy true) or low vegetation.
[[noreturn]] void vegetation_unavailable(const zirta_global& g, bool canopy);

}  // namespace zirta
