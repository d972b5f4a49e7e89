// Shortwave albedo and longwave emissivity of the surface the sky sees: the top soil node (soil,
// water or another material) or the snow or ice on it, replaced by a measured albedo where the
// record has a usable one.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Writes albedo and emis (rounded to 20 decimals) and sgralbedo (albedo of the uncovered ground). prev_snow_depth: snow depth at the end of the previous record (m); s_in and s_refl: the
// incoming and reflected shortwave of the current forcing (W/m², slots 1 and 8).
void albedo_emis(zirta_global& g, double prev_snow_depth, double s_in, double s_refl);

}  // namespace zirta
