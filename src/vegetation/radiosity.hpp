// Multiple scattering of solar radiation between the canopy layers and the floor.
#pragma once

#include <cstdint>

#include "vegetation/canopy_arrays.hpp"

namespace zirta {

// Per unit of diffuse radiation from the sky, over n active layers (1..3) and the floor n+1, each
// surface taking in what the sky and the others send it (SIJ(source, receiver)):
// SABS(u) the share absorbed by layer u and, at n+1, by the floor; FGROUND the share reaching the
// floor (not below 0). PSI(u) is a layer's leaf scattering coefficient (reflectance plus
// transmittance) and, at n+1, the floor reflectance. Both results rounded to 20 decimals; a layer
// with PSI above 0.5 gets a negative share, returned as it is. The system matrix goes through the
// element check of ludcmp (iw is the record index of its message).
void radiosity(std::int32_t iw, std::int32_t n, const SurfaceTable& SIJ, const SurfaceReal& PSI, SurfaceReal& SABS,
               double& FGROUND);

}  // namespace zirta
