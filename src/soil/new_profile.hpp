// One meteorological record of the soil column with its surface nodes: sub-steps of interpolated
// forcing, each iterated in up to ten passes of water flow, heat flow with freezing and thawing,
// surface energy terms and parameters; before them the surface configuration and surface water,
// after them the closing of the record.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "state/zirta_global.hpp"

namespace zirta {

// FIRST_TIME: 0 at the first record of a case, set to 1. new_snow_density (kg/m³) of the record's
// new snow. prev_snow_depth (m) at the end of the previous record. melt_in (m of water) entering
// the column. snow_porosity: 0.65 at the first record of a case; the vapour content of a cover
// node. reflected_out and upwelling_out: shortwave reflected by and longwave going up from the
// low-vegetation foliage (W/m²). inferred: the message file, or null when none is open.
void new_profile(zirta_global& g, std::int32_t& FIRST_TIME, double& new_snow_density, double prev_snow_depth,
                 double melt_in, double& snow_porosity, double& reflected_out, double& upwelling_out,
                 std::ostream* inferred);

// Surface configuration icase of the record and the number of temperature nodes it solves
// (record-step NTEMP): 0 bare, 1 snow or ice cover, 2 low vegetation, 3 vegetation standing above
// the cover, 4 vegetation buried in it.
void surface_configuration(zirta_global& g);

// The snow or ice cover node of the record's configuration, or 0 when none lies.
std::int32_t cover_node(const zirta_global& g);

// Sub-step length (s) and count of the current record: a quarter of the base sub-step under a
// snow or ice cover, a fortieth while it rains (in this or the previous record), else the base.
void substep_length(zirta_global& g);

}  // namespace zirta
