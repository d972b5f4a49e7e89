// One meteorological record of a land point (bare or vegetated ground, or a water body over a soil
// column): the forcing row, new snow, the soil column, soil strength, the snowpack and ground-ice
// decisions, the column summary and the carry-over save.
#pragma once

#include <iosfwd>
#include <string>

#include "run/point_step.hpp"
#include "run/run_files.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"
#include "state/met_columns.hpp"

namespace zirta {

// Depth (m) of the top soil over which the land step averages the surface layer.
inline constexpr double surface_depth = 0.05;

// Advances the land point by record g.iw (the main program calls it for iw = istart .. iend). Of the
// run's settings: NPRINT 1 writes the node-profile lines, SPRINT 1 the empty snow rows; FROZEN is the
// percent of a node's water that ice must reach for the node to count as frozen. Of the case's
// values: err_canopy, err_surf and err_snow are only ever raised to 1; first_step_flag is 0 before
// the first record of a case (set to 1 here); the snow values carry from record to record.
// Writes row iw of the per-record series and the point's state: directly the cover height hm, the
// melt water carried to the next record (vsmelt, vimelt, refreeze, refreezei, hsaccum), error_type,
// the step memory's first-call flags and, of met, the surface temperature, the snow depth and the
// ice thickness; through its steps the rest.
void zirta_main(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv);

// The pieces of the land step, in the order the step takes them.

// Progress line of record g.iw for standard output, or "" when the record shows none: every 100th
// record of a single-point run, every 50th of a multi-point run of more than 50 records.
std::string land_progress_line(const zirta_global& g);

// Forcing row of a land point, the surface temperature being met(iw, met_col::surface_temp) (see forcing_row).
inline void land_forcing_row(zirta_global& g) { forcing_row(g, g.met(g.iw, met_col::surface_temp), PointKind::land); }

// New snow of a land point (see new_snow).
inline void land_new_snow(zirta_global& g, double& snow_porosity, double& new_snow_density) {
    new_snow(g, PointKind::land, snow_porosity, new_snow_density);
}

// Shortwave reflected by and longwave going up from the low vegetation's foliage over the record
// (W/m², as the record step of the soil column gives them).
struct FoliageRadiation {
    double reflected = 0.0;
    double upwelling = 0.0;
};

// The soil column of record iw (steps 9 to 12): the height of the cover on the ground, the record
// step of the column with the melt water of the previous record's snowpack and ground ice, the
// record's results of the column, and the outgoing radiation the data lack. A failed surface
// balance raises err_surf; inferred: the message file, or null when none is open. Returns what the
// foliage reflected and sent up. Writes hm, the soil column (what new_profile writes), the record's
// precipitation in dmet1 as the low vegetation lets it reach the ground, surfemis, ft,
// surfemisf and tt of record iw, met(iw, ·)'s surface temperature and the outgoing radiation it
// lacked, and clears vsmelt, vimelt, refreeze and refreezei.
FoliageRadiation land_soil_column(zirta_global& g, CaseValues& cv, std::ostream* inferred);

// Reflected shortwave met(iw, met_col::reflected) and upwelling longwave met(iw, met_col::ir_up) the data lack, from
// the ground's surface fluxes of the record and the foliage's (reflected, upwelling; W/m²). Writes
// those two columns of met(iw, ·).
void land_fill_radiation(zirta_global& g, double reflected, double upwelling);

// Whether the snowpack runs for the record: snow lying, falling or a snow top node, unless the top
// node is air or water without ice.
bool land_snowpack_runs(const zirta_global& g);

// Row of the snow table for a record of a land point without a snowpack.
inline std::string land_empty_snow_row(const zirta_global& g) { return empty_snow_row(g, PointKind::land); }

// Ground ice layer after the snow step, d being the snow depth (m) after it: grows or melts the
// layer when it lies or rain falls and no snow lies. Writes hi (through icethick) and
// met(iw, met_col::ice_thickness).
void land_ground_ice(zirta_global& g, double d, double& prev_ice_thickness);

}  // namespace zirta
