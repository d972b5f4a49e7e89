// The water a soil node offers the roots, shared by the low vegetation and the canopy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "state/extents.hpp"
#include "state/soil_columns.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Share (0..1) of soil node i's water between its wilting point and its field capacity that stands
// above the wilting point: none at or below it and none from a frozen node (at or below 273.15 K), all
// at field capacity and above. A soil whose two contents coincide offers all above them.
inline double root_availability(const zirta_global& g, std::int32_t i) {
    if (g.stt(i) <= tfreeze) return 0.0;
    const double theta = g.soil_moist(i), wp = g.nsoilp(i, soil_col::wilting),
                 fc = g.nsoilp(i, soil_col::field_capacity);
    if (!(fc - wp > eps)) return theta > wp ? 1.0 : 0.0;
    return std::min(1.0, std::max(0.0, (theta - wp) / (fc - wp)));
}

// Water available to the roots of vegetation class cls as the stomata feel it (0..1): the root-weighted
// water content of the unfrozen soil nodes its roots reach, from their root-weighted wilting point (0)
// to their root-weighted field capacity (1). 0 where the roots reach no unfrozen node: the stomata then
// close. (Compared with the wilting points and field capacities summed over every node, it was 0 in any
// column of more than one node, and the stomata never closed.)
inline double root_zone_water(const zirta_global& g, std::int32_t cls) {
    if (cls < 1 || cls > n_veg_classes) return 0.0;
    double wp = 0.0, fc = 0.0, theta = 0.0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double r = g.rk(cls, i);
        if (!(r > 0.0) || g.stt(i) <= tfreeze) continue;
        wp += r * g.nsoilp(i, soil_col::wilting);
        fc += r * g.nsoilp(i, soil_col::field_capacity);
        theta += r * g.soil_moist(i);
    }
    if (!(fc - wp > eps)) return theta - wp > eps ? 1.0 : 0.0;
    return std::min(1.0, std::max(0.0, (theta - wp) / (fc - wp)));
}

// Factor of the stomatal resistance for root-zone water w (root_zone_water): 1/w, infinite (closed
// stomata) at w = 0.
inline double root_water_factor(double w) { return w > eps ? 1.0 / w : std::numeric_limits<double>::infinity(); }

}  // namespace zirta
