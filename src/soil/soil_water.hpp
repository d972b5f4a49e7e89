// Soil-water functions of one node from its van Genuchten curve (nsoilp columns 7-12, 15, 24): the
// pressure head, the relative humidity of the pore air, and the sorptivity integral of an
// infiltration event.
#pragma once

#include <cstdint>

#include "state/zirta_global.hpp"

namespace zirta {

// Pressure head (m, zero or negative) of node i at liquid water content theta.
double head(const zirta_global& g, std::int32_t i, double theta);

// Relative humidity (fraction in [0, 1]) of the pore air of node i at head psi (m), liquid water
// content theta and temperature t (K): the Kelvin equation for soils, a content ratio for materials.
double soilhumid(const zirta_global& g, std::int32_t i, double psi, double theta, double t);
// soilhumid through node i's kept result (g.column_memo): a pass asks it several times for the
// same state of a node. The heat pass asks for the start of the sub-step too, from a slot of its own.
// Inline: the passes ask some six million times a run, and about half are answered from the slot.
inline double soilhumid_through(LastResult<6>& slot, const zirta_global& g, std::int32_t i, double psi, double theta,
                                double t) {
    // Every input of soilhumid is in the key: the node's ice, class and saturated content too.
    return slot({psi, theta, t, g.ice(i), static_cast<double>(g.ntype(i)), g.nsoilp(i, 9)},
                [&] { return soilhumid(g, i, psi, theta, t); });
}
inline double soilhumid_kept(zirta_global& g, std::int32_t i, double psi, double theta, double t) {
    return soilhumid_through(g.column_memo.humidity(i), g, i, psi, theta, t);
}
inline double soilhumid_kept_start(zirta_global& g, std::int32_t i, double psi, double theta, double t) {
    // At the first pass of a sub-step the start is the state the node's slot last saw.
    const std::array<double, 6> key{psi, theta, t, g.ice(i), static_cast<double>(g.ntype(i)), g.nsoilp(i, 9)};
    if (const double* h = g.column_memo.humidity(i).find(key)) return *h;
    return soilhumid_through(g.column_memo.humidity_start(i), g, i, psi, theta, t);
}

// Sorptivity integral (m²/s) of node i from liquid content theta up to saturation: the
// Mualem-van Genuchten diffusivity integrated over effective saturation.
double maxinfiltrate(const zirta_global& g, std::int32_t i, double theta);

}  // namespace zirta
