// What every surface energy evaluation of a sub-step reads of the air above the surfaces. The air
// is the sub-step's forcing, which no pass changes: the values are kept with what they were worked
// out from and worked out anew when any of it differs.
#pragma once

#include <cstdint>

namespace zirta {

// What the air above is worked out from.
struct SurfaceAirKey {
    bool set = false;
    std::int32_t phase = 0;     // saturation over water (0) or over ice under a cover (1)
    bool wind_profile = false;  // whether the diffusivity of vapour is needed
    double ta = 0.0;            // air temperature (K), bit for bit
    double p = 0.0;             // air pressure (hPa), bit for bit
    double rh = 0.0;            // relative humidity (%), bit for bit
};

struct SurfaceAirMemory {
    SurfaceAirKey key;
    double r = 0.0;   // mixing ratio of the air (kg/kg)
    double tw = 0.0;  // wet-bulb temperature of the air (K)
    double es = 0.0;  // saturation vapour pressure of the air (Pa)
    double dv = 0.0;  // molecular diffusivity of vapour in the air (m²/s); 0 where no wind profile is used
    double km = 0.0;  // thermal conductivity of the moist air (W/(m K))
    double cp = 0.0;  // specific heat of the air (J/(kg K))
};

}  // namespace zirta
