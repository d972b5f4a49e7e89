#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The values the meteorological repair keeps between calls.
struct MetRepairMemory {
};

}  // namespace zirta
