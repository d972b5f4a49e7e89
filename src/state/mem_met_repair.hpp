#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The values the meteorological repair keeps between calls: none. Its cloud work arrays are loaded
// from the record before each use and its inserted records live for one call.
struct MetRepairMemory {
};

}  // namespace zirta
