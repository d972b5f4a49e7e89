#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The the canopy's previous optics and work arrays between records.
struct CanopyMemory {
};

}  // namespace zirta
