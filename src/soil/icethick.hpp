// Ice layer lying on the ground outside the snowpack: melt from the top by rain and from the bottom
// by the heat the soil conducts up, once per record.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Advances the ground ice layer of record g.iw from thickness h_o (m) to h_n (m). Writes vimelt (melt
// water of the record, m of water) and refreezei (relative change of the thickness).
void icethick(zirta_global& g, double h_o, double& h_n);

}  // namespace zirta
