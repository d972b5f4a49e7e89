#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The first-step flags and values the land and open-water time steps keep between records.
struct StepMemory {
};

}  // namespace zirta
