// Density, specific heat and thermal conductivity of the pore and surface materials as functions of
// temperature. Material kinds: 0 water vapour, 1 liquid water, 2 ice, 3 air, 4 new snow (density
// only). Results rounded to 20 decimals; any other kind gives 0.
#pragma once

#include <cstdint>

namespace zirta {

// Density (kg/m³) at temperature t (K); for new snow t is the air temperature and wind (m/s) is read.
double dense(double t, double wind, std::int32_t kind);
// Specific heat (J/(kg K)).
double spheats(double t, std::int32_t kind);
// Thermal conductivity (W/(m K)).
double thconds(double t, std::int32_t kind);
// Temperature derivative of the density laws (kg/(m³ K)), without the clamps.
double dddt(double t, std::int32_t kind);

}  // namespace zirta
