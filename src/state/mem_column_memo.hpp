// Kept results of the costly laws of each node (the thermal conductivity laws, the pore-air
// humidity, the Magnus law). Within a record the passes evaluate them again and again, often from
// unchanged inputs: a node's soil constants never change, and a pass that leaves a node's water or
// temperature as it was repeats the previous evaluation. One slot per node and call site; a slot
// answers only a call with bit-identical arguments (common/last_result.hpp).
#pragma once

#include <cstddef>

#include "common/array.hpp"
#include "common/last_result.hpp"
#include "state/extents.hpp"

namespace zirta {

struct ColumnMemo {
    template <std::size_t K>
    using PerNode = Fixed1<LastResult<K>, max_column_nodes>;

    // Thermal conductivity (th_param): Kersten number, the ice and water of the saturated mixture.
    PerNode<2> kersten, sat_ice, sat_water;
    // Relative humidity of the pore air (soilhumid): psi, theta, t, ice (cleared with the node's
    // properties, which hold its class and saturated content).
    PerNode<4> humidity;
    // Magnus exponential of the saturation vapour pressure at the node's temperature (vap_press,
    // sp_humid, flow_param; surfenergy for the top node's surface).
    PerNode<1> magnus;
};

}  // namespace zirta
