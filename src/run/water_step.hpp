// One meteorological record of an open-water point (a lake or sea surface without a soil column):
// the water temperature from latitude and month, the forcing row, ice growth on cold water, the
// surface state of open or frozen water and the carry-over save.
#pragma once

#include "run/run_files.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Water temperature (K) of month index k (1..12) at latitude lat (degrees): an empirical law of
// latitude with a monthly correction, the law itself (331.8 K at the equator in July, 248.2 K at the
// pole in January; the step takes the water within what open water can be).
double water_temperature(double lat, int32 k);

// Advances the open-water point by record g.iw. Of the case's values: first_step_flag is 0 before the
// first record of a case (set to 1 here); err_canopy and err_snow are only ever raised to 1;
// prev_snow_depth (m) is the snow depth at the end of the previous record and becomes that of this
// record. Writes the empty snow row to files.snow_out when the run's SPRINT is 1 and no snowpack
// runs, the carry-over save of the point's last 15 records, and notes to files.inferred: the first
// time in a case the law's water temperature is above what open water reaches or below its freezing
// point. A given initial ice (g.hi) is handed to the water's ice at a fresh case's first record;
// water under ice stands at its melting point whatever the month. Writes row iw of the per-record
// series (tt, ft, surfemisf, melt, tmelt, surfemis, the surface-state series and, of met,
// the surface temperature, the snow depth, the ice thickness and the outgoing radiation), hm, the
// melt water carried on (vsmelt, vimelt), meltfl and the step memory's first-call and note flags;
// through its steps the rest.
void open_water(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv);

}  // namespace zirta
