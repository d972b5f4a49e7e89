// Bearing strength of the ground near the surface: cone index per soil node from its class and
// gravimetric moisture, averaged over the top 6 inches and the 6-12 inch band, and the California
// bearing ratio of the top 6 inches.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Strength code of soil class t (1..30): 0 none, 1 clean coarse soil (cone index), 2 fine-grained
// soil (rating cone index), 3 hard material, 4 peat. Any other class has none (0).
int32 strength_code(int32 t);

// Cone index ci6 and bearing ratio cbr6 over the top 0.1524 m, rating cone index rci12 over 0.1524
// to 0.3048 m; mflag where no node gives a value.
void soil_strength(const zirta_global& g, double& ci6, double& rci12, double& cbr6);

}  // namespace zirta
