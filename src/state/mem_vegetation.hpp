#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// The own-class records each vegetation reader has met so far in "ZIRTA_defaultvegprop.inp", kept for
// the whole run: a row is overwritten when its class is found again, never cleared between points.
// Columns are the 17 properties as stored (fractions and heights scaled as the reader stores them).
struct VegTableMemory {
    Fixed2<double, n_veg_classes, n_veg_props> DEFVEG_PRP_h{};  // canopy reader: heights in m, kept to 20 decimals
    Fixed2<double, n_veg_classes, n_veg_props> DEFVEG_PRP_l{};  // low-vegetation reader: heights in cm, kept to 10 decimals
};

// Precipitation caught by the low vegetation at its last interception pass (m of water per record), kept
// for the whole run so that the later passes of a sub-step carry the heat of the same amounts.
struct LowvegMemory {
    double INTERCO = 0.0;   // liquid
    double INTERC1O = 0.0;  // snow
};

}  // namespace zirta
