// Site records of a multi-point run: one line of the complex file per point.
#pragma once

#include "common/array.hpp"
#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Reads the next site record of `complex_file` (one line; blank lines are passed over) into the
// point's state. status: 0 record read whole, -1 end of the file, 1 record cut short (the items
// before the fault are used, the others are 0). The caller has run zero_parameters.
// Writes: freq_id, vitd_index, slope, sloper, aspect, elev, water_flag, vegl_type, veg_flagl, isigfl,
// ihfol, vegh_type, veg_flagh, isigfh, izh, rough, toptemp, gwl, nlayers, soiltype, lthick, rho_fac,
// and zm(1), sm(1) when an initial moisture is given.
void read_complex(zirta_global& g, RecordReader& complex_file, int32& water_type, int32& status,
                  int32& user_soil_flag, int32& nmoist, double& water_param, double& water_depth, Text<1>& MTEST,
                  Fixed1<Text<4>, max_layers>& SNAME);

}  // namespace zirta
