#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The work state the record step of the soil column keeps between records (snapshots, shift registers, the infiltration event).
struct RecordStepMemory {
};

}  // namespace zirta
