#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The per-record increments of the sub-step forcing and the other values the surface procedures keep between calls.
struct SubDivideMemory {
};

}  // namespace zirta
