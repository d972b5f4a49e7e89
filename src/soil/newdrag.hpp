// Bulk transfer coefficient for heat or vapour between a surface and the air at the reference height,
// from Monin-Obukhov similarity with a scalar roughness length iterated with the friction velocity.
#pragma once

#include <cstdint>

#include "state/zirta_global.hpp"

namespace zirta {

// Dimensionless transfer coefficient (rounded to 20 decimals). flag 0: the ground or its snow or ice
// cover; any other value: the low-vegetation foliage. ta, ts: air and surface temperature (K);
// d: molecular diffusivity of the transported quantity (m²/s). Reads iheightn, hm, uaf, rough, z0l.
// A height above the surface or a roughness length that is not positive gives 0.
double newdrag(const zirta_global& g, std::int32_t flag, double ta, double ts, double d);

}  // namespace zirta
