#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The the snowpack's own state between records.
struct SnowpackMemory {
};

}  // namespace zirta
