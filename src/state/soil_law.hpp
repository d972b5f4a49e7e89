// Constants of the water and heat laws of a soil node, worked out once when the node's properties are set
// (set_soil_law, soil/soil_water.hpp) instead of at every evaluation of the transport coefficients.
#pragma once

#include <cstdint>

namespace zirta {

// Constants of the heat laws of a soil node's solids, fixed by its property row.
struct SolidsLaw {
    double conductivity = 0.0;  // k_s of the solids (W/(m K)); 0 for a material class
    double saturated_share = 0.0;  // k_s^(1−φ): the solids' factor of the saturated conductivity while the
                                   // water of both phases fills no more than the porosity φ
    bool holds_heat = false;       // solids with a given specific heat and porosity below 1, not a water node
    double heat = 0.0;             // 1000·ρ_b·c_s (J/(m³ K)): bulk heat capacity of the dry solids (ρ_b in g/cm³)
    bool operator==(const SolidsLaw&) const = default;
};

struct SoilLaw {
    bool flows = false;        // a soil with a retention curve: not water, air, nor a material without one
    double inv_m = 0.0;        // 1/m of the van Genuchten curve
    double alpha_n = 0.0;      // α^n (cm^-n; α in 1/cm)
    double liquid_gain = 0.0;  // gain of the thermal liquid conductivity: 10 for peat, else 5..10 with the clay
    double clay_factor = 0.0;  // 1 + 2.6/√(100·clay), scaling the liquid content in the vapour enhancement (0: no clay)
    SolidsLaw solids;          // the solids' heat constants (solids_law, soil/th_param.hpp)
    // The properties they come from (n, m, α in 1/cm, clay fraction, soil class).
    double n = 0.0, m = 0.0, alpha = 0.0, clay = 0.0;
    std::int32_t type = 0;
    bool operator==(const SoilLaw&) const = default;
};

}  // namespace zirta
