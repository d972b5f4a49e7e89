// Surface water of a record: the supply rate and vapour rate into the top soil node, the ponded
// depth with its run-off beyond the depression storage, and the albedo and emissivity of a ponded
// surface.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

struct SurfaceWaterIn {
    double melt_sub;   // melt water per sub-step (m)
    double rt;         // 1/deltat (1/s)
    double depress;    // depression storage (m)
    double rain0;      // start-of-record rate of the first precipitation amount (m/s)
    double rain2;      // the same of the second amount (m/s)
    double psi_top;    // head of the uppermost surface node (m)
    double evap;       // evaporation rate of the ground surface (m/s of water)
    double kv_psi;     // isothermal vapour conductivity of the top soil node (m/s)
    double kv_t;       // thermal vapour conductivity of the top soil node (m²/(s K))
    double ta;         // start-of-record air temperature (K)
};

struct SurfaceWaterOut {
    double supply = 0.0;  // Q: supply rate into the top soil node (m/s, downward positive)
    double supply_melt = 0.0;  // the part of Q that is melt or pond water, at the melting point (m/s)
    double vapour = 0.0;  // J_v: vapour rate (m/s of water, downward positive)
    double rain = 0.0;    // R: rain rate on bare soil (m/s)
    double runoff = 0.0;  // water beyond the depression storage, run off in the record (m)
    double pond_evaporation = 0.0;  // water the pond gave to the air in the record (m; negative: dew)
};

// Rain rate on bare ground in the record (m/s) from the forcing's two precipitation rates: the liquid
// part of the record's precipitation (precip_code::liquid_amount).
double bare_rain(const zirta_global& g, double precip, double precip2);

// Supply, vapour rate and pond (hpond) of the record, and the albedo and emissivity the first
// sub-step starts from (a0, e0: the values the record step was entered with). Writes hpond, albedo,
// emis and, under a pond, sgralbedo.
SurfaceWaterOut surface_water(zirta_global& g, const SurfaceWaterIn& in, double a0, double e0);

// Albedo and emissivity of a ponded surface: Fresnel reflection of the sun by water (the dry
// albedo of the top layer with the sun in the zenith), no reflected shortwave from the ground
// below the horizon; the albedo rounded to 20 decimals when round_albedo is set. Writes albedo, emis
// and sgralbedo.
void pond_albedo(zirta_global& g, bool round_albedo);

}  // namespace zirta
