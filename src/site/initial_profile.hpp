// The soil column of a land point at a fresh start: layer rows, node grid, node properties and the
// initial state (temperatures, ground water, moistures, ice, heads, vapour, elevations, thermal
// parameters, node thicknesses and the sub-step of the records).
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// TTEST, MTEST: "y"/"Y" when measured initial temperatures / moistures are given; ntemps and nmoist
// gain a bottom entry when the measurements stop above the column's bottom; MTEST becomes "3" when
// measured moistures cannot apply (a water body, or a column of materials only). STR_FLAG: how each
// layer's properties are obtained (4 set here for materials); NSTR_FLAG: its copy per node.
// layer_file is the open soil-layer property table. Stops the run on equal water-content limits of a
// layer, a measured moisture outside its node's limits, or a column of more than 100 nodes.
// Writes the layer rows (soilp, stype), the node grid and the nodes' properties (nnodes, ntot, refn,
// nz, nzi, delzs, delzsi, node_type, ntype, icourse, lthick, nsoilp, pheadmin, soil_law), the
// column's initial state (stt, soil_moist, ice, phead, wvc, grthcond, grspheat, ftemp, toptemp) with
// the measured profiles (tm, zti, sm, zm), the cover and surface at the start (hsaccum, hi, newsd,
// albedo, emis, sgralbedo, sgremis), gwl (an elevation) and the sub-step (step, stepi, deltat,
// deltati).
void initprofile(zirta_global& g, const Text<1>& TTEST, std::int32_t& ntemps, Text<1>& MTEST, std::int32_t& nmoist,
                 Fixed1<std::int32_t, max_layers>& STR_FLAG, Fixed1<std::int32_t, max_soil_nodes>& NSTR_FLAG,
                 RecordReader& layer_file);

}  // namespace zirta
