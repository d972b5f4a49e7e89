#include "soil/icethick.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {
constexpr double ice_latent_volume = ice_density * lfusion;  // J/m³ to melt a cubic metre of ice: 305652750
constexpr double thinnest_layer = 1e-5;                      // m; a thinner layer is removed
}  // namespace

void icethick(zirta_global& g, double h_o, double& h_n) {
    const double code = aint(g.met(g.iw, met_col::precip_type));
    const bool rain = code == precip_code::rain || code == precip_code::other_liquid;
    const bool dry = code == precip_code::none;
    // Snow lying on the layer shields it: the snowpack takes the melt energy.
    const bool active = (rain || dry) && std::fabs(g.hsaccum) <= eps && h_o > eps;

    double top = 0.0;     // m of ice, negative for melt
    double bottom = 0.0;  // m of ice melted at the base, at least 0
    if (active && rain) {
        // melt is the record's melt flux times its sub-steps: over a sub-step of deltati seconds
        // each, melt × deltati J/m² reach the layer in the record.
        top = -g.melt(g.iw) * g.deltati / ice_latent_volume;
        // The rain cannot melt more ice than the layer holds.
        top = std::max(top, -h_o);
    }
    // Bottom melt needs a soil node below the top one to give the conducted heat.
    if (active && g.nnodes >= 2 && g.stt(g.nnodes) > tfreeze) {
        const int32 n = g.nnodes;
        const double k = (g.grthcond(n) + g.grthcond(n - 1)) * 0.5;  // W/(m K)
        const double dz = (g.nz(n) - g.nz(n - 1)) * 0.5;             // m
        const double flux = k / dz * (g.stt(n) - tfreeze);             // W/m² conducted up from the soil
        const double potential = g.timstep * 3600.0 * flux / ice_latent_volume;
        bottom = std::max(0.0, std::min(h_o - std::fabs(top), potential));
    }

    if (active) {
        const double w_top = std::fabs(top) * ice_density * 0.001;  // m of water
        const double w_bottom = bottom * ice_density * 0.001;
        g.vimelt = round(w_top + w_bottom, 15);
    } else {
        g.vimelt = 0.0;
    }

    double h = h_o + top - bottom;
    if (h < thinnest_layer) h = 0.0;
    h_n = round(h, 10);

    g.refreezei = round(h_o > eps ? (top - bottom) / h_o : 0.0, 15);
}

}  // namespace zirta
