// The water a soil node offers the roots, shared by the low vegetation and the canopy.
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/constants.hpp"
#include "common/numeric.hpp"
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

}  // namespace zirta
