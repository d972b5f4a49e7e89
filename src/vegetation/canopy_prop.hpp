// Leaf optics of the three canopy layers for one record: leaf-angle code, clumping, reflectance,
// transmittance, longwave absorptivity and emissivity, and the reflectance of the ground below.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "vegetation/canopy_arrays.hpp"
#include "state/zirta_global.hpp"
#include "vegetation/veg_tables.hpp"  // the vegetation classes

namespace zirta {

// Returns the record's season and sets the optics of the canopy layers (1 top .. 3 bottom); PSI(4)
// is the ground reflectance. optics arrives holding the previous record's values, which the step
// copies into previous and averages with the new ones from the second record of a case on. Sets
// iseason at the first record of a fresh run. Warns on standard output (single-point runs) when a
// layer's reflectance and transmittance add up to more than 1, and repairs them. Writes optics,
// previous and iseason.
std::int32_t canopy_prop(zirta_global& g, LeafOptics& optics, LeafOptics& previous);

}  // namespace zirta
