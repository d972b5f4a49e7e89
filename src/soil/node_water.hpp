// The properties of the water at a node's temperature, which the heat pass, the ice-water split, the
// transport coefficients, the pore air and the thermal parameters each read while the node keeps
// its temperature.
#pragma once

#include <cstdint>

#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// The water's properties at temperature t (K).
inline NodeWater water_at(double t) {
    NodeWater w;
    w.set = true;
    w.t = t;
    w.rho_w = dense(t, 0.0, material::water);
    w.c_w = spheats(t, material::water);
    w.c_v = spheats(t, material::vapour);
    w.heat_w = w.c_w * w.rho_w;
    w.heat_v = w.c_v * dense(t, 0.0, material::vapour);
    return w;
}

// The water's properties at node i's present temperature, kept with the node
// (g.record_step.node_water) and worked out anew when its temperature has changed since: the
// laws are pure, so a kept value is the law's value to the bit.
inline const NodeWater& node_water(zirta_global& g, std::int32_t i) {
    NodeWater& w = g.record_step.node_water(i);
    if (!w.set || !same_bits(w.t, g.stt(i))) w = water_at(g.stt(i));
    return w;
}

// The water's properties at temperature t (K) for node i: those kept with the node when it is at t.
inline NodeWater node_water_at(const zirta_global& g, std::int32_t i, double t) {
    const NodeWater& kept = g.record_step.node_water(i);
    return kept.set && same_bits(kept.t, t) ? kept : water_at(t);
}

}  // namespace zirta
