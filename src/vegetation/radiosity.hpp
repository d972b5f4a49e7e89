// Multiple scattering of solar radiation between the canopy layers and the floor.
#pragma once

#include <cstdint>

#include "vegetation/canopy_arrays.hpp"

namespace zirta {

// Per unit of diffuse radiation from the sky, over n active layers (1..3) and the floor n+1, each
// surface taking in what the sky and the others send it (SIJ(source, receiver)):
// SABS(u) the share absorbed by layer u and, at n+1, by the floor; FGROUND the share reaching the
// floor (not below 0). PSI(u) is a layer's leaf scattering coefficient (reflectance plus
// transmittance), of which each face sends half, and at n+1 the floor reflectance; a layer absorbs
// 1 - PSI of what it intercepts, the floor 1 - PSI. Both results rounded to 20 decimals. Black and
// hidden surfaces are solved like any other. Only a scattering that makes light, PSI above 1, can make
// the equations singular; that stops the run with a message naming the record iw.
void radiosity(std::int32_t iw, std::int32_t n, const SurfaceTable& SIJ, const SurfaceReal& PSI, SurfaceReal& SABS,
               double& FGROUND);

}  // namespace zirta
