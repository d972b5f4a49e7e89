// Bulk transfer coefficient for heat or vapour between a surface and the air at the reference height,
// from Monin-Obukhov similarity with a scalar roughness length iterated with the friction velocity.
#pragma once

#include <cstdint>
#include <optional>

#include "state/zirta_global.hpp"

namespace zirta {

// Dimensionless transfer coefficient (rounded to 20 decimals). flag 0: the ground or its snow or ice
// cover; any other value: the low-vegetation foliage. ta, ts: air and surface temperature (K);
// d: molecular diffusivity of the transported quantity (m²/s). Reads iheightn, hm, uaf, rough, z0l.
// A height above the surface or a roughness length that is not positive gives 0.
double newdrag(const zirta_global& g, std::int32_t flag, double ta, double ts, double d);

// One step of the friction-velocity iteration: the new friction velocity (m/s) and the coefficient;
// calm: no wind and neutral air, where the step ends the iteration.
struct DragStep {
    double ustar = 0.0;
    double c = 0.0;
    bool calm = false;
};

// What the coefficients of heat and of vapour share for one surface at one state of the air: the
// logarithmic wind profile, the first guess of the friction velocity, and the step at the capped
// scalar roughness (0.9·z0), which depends on neither the friction velocity nor the diffusivity
// (worked out by the first newdrag that needs it). newdrag(g, flag, ta, ts, d) is
// newdrag(drag_start(g, flag, ta, ts), d).
struct DragStart {
    bool profile = false;  // false: no height above the surface or no roughness, so no transfer
    double z = 0.0;        // reference height above the surface (m)
    double z0 = 0.0;       // momentum roughness length (m)
    double u = 0.0;        // wind speed (m/s)
    double ri = 0.0;       // bulk Richardson number
    double lm = 0.0;       // ln(z/z0)
    double ustar = 0.0;    // first guess of the friction velocity (m/s)
    std::optional<DragStep> capped;  // the step at the capped scalar roughness, once worked out
};
DragStart drag_start(const zirta_global& g, std::int32_t flag, double ta, double ts);
double newdrag(DragStart& s, double d);

// The older law of the coefficient (rounded to 20 decimals), kept beside newdrag; nothing in the
// program calls it. One pass, no iteration: a neutral heat coefficient for the momentum and scalar
// roughness lengths of the ground (or its snow or ice cover), times a fitted stability factor,
// weighted with the foliage's coefficient chnf by the low-vegetation cover sigfl. ta, ts: air and
// surface temperature (K); d: molecular diffusivity (m²/s). Reads iheightn, hm, uaf, rough, chnf,
// sigfl; no height above the surface or no roughness gives 0.
double drag(const zirta_global& g, double ta, double ts, double d);

}  // namespace zirta
