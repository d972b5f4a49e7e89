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
// Writes, through its stages: the column's node state (stt, ice, soil_moist, wvc, phead, sink, source,
// sinkr), flows and coefficients (flowu, flowl, fv1, vin, dsmdh, khl, khu, grthcond, grspheat) and the
// surface nodes' node_type; the surface terms (icase, icaseo, albedo, emis, sgralbedo, hpond, km, sphm,
// sigfl on a roll-back, isurfoldg, isurfoldf, toptemp, ftemp, ptemp, meltfl, uaf, chnf); the low
// vegetation's rsl, frl, frh, trmlm, stll, stls and lowveg, and the record's precipitation type codes
// in met; deltat and step; melt(iw), lhes(iw), tmelt(iw) and what close_record writes (the old level
// too, woo, ioo, phoo, smoo, the flux series, delzs, nz ...); cover_vapour, ground_rain, water_ledger, heat_ledger;
// forcing_mem (DELVAR, DELVAR1, DMET); the record step's work (old level, snapshots X and X1, residual
// registers, node geometry, pore air, infiltration event, heat and water work, kept results); the kept
// results of column_memo; error_code and error_type when the top temperature fails.
void new_profile(zirta_global& g, std::int32_t& FIRST_TIME, double& new_snow_density, double prev_snow_depth,
                 double melt_in, double& snow_porosity, double& reflected_out, double& upwelling_out,
                 std::ostream* inferred);

// Surface configuration icase of the record and the number of temperature nodes it solves
// (record-step NTEMP): 0 bare, 1 snow or ice cover, 2 low vegetation, 3 vegetation standing above
// the cover, 4 vegetation buried in it. Writes icase and the record step's NTEMP.
void surface_configuration(zirta_global& g);

// The snow or ice cover node of the record's configuration, or 0 when none lies. Reads the shared
// state only.
std::int32_t cover_node(const zirta_global& g);

// Whether the rain of record r can change the surface water within a base sub-step: rain (the
// record's liquid streams) whose water over one base sub-step changes the top soil node's liquid
// content by more than a head change the passes take for none would (0.002 m at the node's moisture
// capacity), or whose amount is not known. A trace below it (drip from a canopy's stores, a wisp of rain) cannot.
bool rain_moves_surface_water(const zirta_global& g, std::int32_t r);

// Sub-step length (s) and count of the current record: a quarter of the base sub-step under a
// snow or ice cover, a fortieth while rain that can change the surface water falls (in this or the
// previous record), else the base. Writes deltat and step.
void substep_length(zirta_global& g);

}  // namespace zirta
