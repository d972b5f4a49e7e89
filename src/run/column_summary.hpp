// Summaries of the soil column after a land record: averages over the surface layer, the lines of
// the node-profile table, and the freeze/thaw state of the ground with the frozen and thawed depths.
#pragma once

#include <ostream>

#include "state/zirta_global.hpp"

namespace zirta {

// Liquid water, ice (as water equivalent) and dry density averaged over the top surface_depth (m) of
// the soil, by volume and by mass. Writes row g.iw of surfmoist, surfice, surfmoistp, surficep and surfd.
void surface_averages(zirta_global& g, double surface_depth);

// One node-profile line per soil node, top node first, for record g.iw. A node counts as frozen when
// its ice, as water equivalent, is at least FROZEN percent of its water.
void node_profile_lines(const zirta_global& g, int32 FROZEN, std::ostream& out);

// Freeze/thaw state letter of the ground surface and the depths of the base of the frozen and of the
// thawed layer for record g.iw. Writes row g.iw of sstate, frthick and twthick.
void freeze_thaw_depths(zirta_global& g, int32 FROZEN);

}  // namespace zirta
