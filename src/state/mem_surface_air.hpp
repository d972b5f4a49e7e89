// What every surface energy evaluation of a sub-step reads of the air above the surfaces: the air
// is the sub-step's forcing, which no pass changes, so these are worked out once, at its first pass.
#pragma once

namespace zirta {

struct SurfaceAirMemory {
    double r = 0.0;   // mixing ratio of the air (kg/kg)
    double tw = 0.0;  // wet-bulb temperature of the air (K)
    double es = 0.0;  // saturation vapour pressure of the air (Pa)
    double dv = 0.0;  // molecular diffusivity of vapour in the air (m²/s); 0 where no wind profile is used
    double km = 0.0;  // thermal conductivity of the moist air (W/(m K))
    double cp = 0.0;  // specific heat of the air (J/(kg K))
};

}  // namespace zirta
