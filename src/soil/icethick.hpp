// Ice layer lying on the ground outside the snowpack: melt from the top by the heat that held the
// column's cover at the melting point, once per record.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Advances the ground ice layer of record g.iw from thickness h_o (m) to h_n (m): without snow lying
// it melts by the record's melt energy (melt, less the snowpack's snow_melt_heat), and a layer thinner
// than 1e-5 m leaves as its water. Writes vimelt (its water leaving in the record, m of water) and
// refreezei (relative change of the thickness).
void icethick(zirta_global& g, double h_o, double& h_n);

}  // namespace zirta
