// The vapour at a node of the column: over ice or over water by what the node holds, at the node's
// temperature.
#pragma once

#include <cstdint>

#include "common/last_result.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Whether the vapour at node i saturates over ice: a soil node holding ice or a surface node under
// a snow or ice cover; over water otherwise.
inline bool vapour_over_ice(const zirta_global& g, std::int32_t i) {
    return (i <= g.nnodes && g.ice(i) > 0.0) || (i > g.nnodes && g.hm > eps);
}

// Vapour pressure (Pa) at node i for relative humidity h (fraction) and air pressure p (hPa), over ice
// or over water as vapour_over_ice says. magnus: the kept result of the node's Magnus exponential,
// when the caller keeps one.
// Inline: the heat pass and the ice split ask for it at every node of every pass.
inline double vap_press(const zirta_global& g, std::int32_t i, double h, double p, LastResult<1>* magnus = nullptr) {
    return vap_press_at(g.stt(i), vapour_over_ice(g, i), h, p, magnus);
}

}  // namespace zirta
