// Initialisation of a point before its first record: a land point (initsurface) or an open-water
// point (initwater), either from the state an earlier run saved (continuation) or from the input
// (fresh start); both then repair the point's meteorological records and write the table headers.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "run/run_files.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

using NodeFlags = Fixed1<int32, max_soil_nodes>;
using SoilNames = Fixed1<Text<4>, max_layers>;

// Land point. Of the run's settings: ntemps, nmoist, the measured initial temperatures and
// moistures; TTEST, MTEST: 'y'/'Y' when they were given (the profile may add a bottom entry to the
// counts and turn MTEST off); SNAME: user soil name of each layer (upper-cased here). Of the case's
// values: NSTR_FLAG, where each node's properties come from (filled by the profile); the five snow
// values are in and out: snow_porosity, new_snow_density (kg/m³), prev_snow_depth (m),
// prev_ice_thickness (m), initial_snow_density (kg/m³). Writes the node-table header (single point,
// node table open) and the snow-table header (SPRINT 1).
// Writes: a continuation, the saved state read_old_data restores and row oldpos of sdens, tt, ft and
// airt; a fresh start, the layers' soilp, isoilp, soiltype and rho_fac, hsaccum, hm, toptemp, storll,
// storls, error_code (a layer from the table), and what initprofile writes (node grid and profile);
// both, the vegetation rows (veg_prp, rk), iseason, zh, laif, dzveg, iheightn, rough, and met and iend
// (missing values filled, gaps inserted).
void initsurface(zirta_global& g, RunFiles& files, RunSettings& rs, CaseValues& cv);

// Open-water point: the same snow values; no soil layers, profile or vegetation rows.
// Writes: a continuation, the saved state and row oldpos as initsurface; a fresh start, hsaccum, hm,
// toptemp, storll and storls; both, iseason, zh, laif, dzveg, iheightn, and met and iend.
void initwater(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv);

// Roughness length (m) of a bare surface by the soil type of its top node.
double default_roughness(int32 top_soil_type);

}  // namespace zirta
