// Soil-water functions of one node from its van Genuchten curve (nsoilp columns 7-12, 15, 24): the
// pressure head, the relative humidity of the pore air, and the sorptivity integral of an
// infiltration event.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "common/last_result.hpp"
#include "common/numeric.hpp"
#include "state/zirta_global.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

// Works out the constants of node i's water and heat laws (g.soil_law) from its type, class and
// property row, and forgets the powers, the head and the pore-air humidity kept from its previous
// soil: call whenever they or its lowest head (pheadmin) are set, after setting them. Writes
// soil_law(i) and clears node i's kept results (its slots in column_memo, record_step.heads and
// record_step.flow_work.powers).
void set_soil_law(zirta_global& g, std::int32_t i);

// The constants of node i's water and heat laws from its present type, class and property row (what
// set_soil_law keeps; a test build checks the kept ones against it).
SoilLaw soil_law_of(const zirta_global& g, std::int32_t i);

// Whether the column's soil lies under a body of water (its top node is the water's): saturated,
// below the water table that the water holds up, its water at rest. (A column under water has no
// flow of soil water: with heads no higher than 0 the saturated soil would drain by gravity, water
// no face brings back, down to its lowest content.)
inline bool soil_under_water(const zirta_global& g) {
    return g.nnodes >= 1 && g.ntype(g.nnodes) == soil_class::water;
}

// Pressure head (m, zero or negative) of node i at liquid water content theta.
double head(const zirta_global& g, std::int32_t i, double theta);

// Relative humidity (fraction in [0, 1]) of the pore air of node i at head psi (m), liquid water
// content theta and temperature t (K): the Kelvin equation for soils, a content ratio for materials.
double soilhumid(const zirta_global& g, std::int32_t i, double psi, double theta, double t);
// soilhumid through node i's kept result (g.column_memo): a pass asks it several times for the
// same state of a node. The state is the key (head, water, temperature and the node's ice); the
// node's class and saturated content are set with its properties, which forget the kept result
// (set_soil_law). A test build checks every kept answer against the law.
// Inline: the passes ask some five million times a run, and many are answered from the slot.
inline double soilhumid_kept(zirta_global& g, std::int32_t i, double psi, double theta, double t) {
    const double h =
        g.column_memo.humidity(i)({psi, theta, t, g.ice(i)}, [&] { return soilhumid(g, i, psi, theta, t); });
    assert(same_bits(h, soilhumid(g, i, psi, theta, t)));
    return h;
}

// Sorptivity integral (m²/s) of node i from liquid content theta up to saturation: the
// Mualem-van Genuchten diffusivity integrated over effective saturation.
double maxinfiltrate(const zirta_global& g, std::int32_t i, double theta);

}  // namespace zirta
