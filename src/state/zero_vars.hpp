// Per-point reset of the shared state.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Resets the fixed-size state for a new point and the main program's per-case values.
void zero_parameters(zirta_global& g, int32& met_found, int32& ntemps, int32& nmoist, int32& ran_flag,
                     int32& user_soil_flag, int32& water_type, double& water_param, double& water_depth,
                     Text<1>& TTEST, Text<1>& MTEST, Fixed1<Text<4>, max_layers>& SNAME);

// Sets every row 1..maxlines of every per-record array to 0 (sstate to a blank).
void zero_mxl_params(zirta_global& g);

}  // namespace zirta
