#include "soil/icethick.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {
constexpr double ice_latent_volume = ice_density * lfusion;  // J/m³ to melt a cubic metre of ice: 305652750
constexpr double thinnest_layer = 1e-5;                      // m; a thinner layer is removed
constexpr double water_per_ice = ice_density * 0.001;        // m of water per m of ice
}  // namespace

void icethick(zirta_global& g, double h_o, double& h_n) {
    // Snow lying on the layer shields it: the snowpack takes the melt energy.
    const bool active = std::fabs(g.hsaccum) <= eps && h_o > eps;

    double top = 0.0;  // m of ice melted at the top, at least 0
    if (active) {
        // The layer is the soil column's cover: the heat that held the cover at the melting point over
        // the record (melt is its flux times the sub-steps, each deltati seconds long) melts it from the
        // top, whatever the record brings, less what the snow on it spent melting. The soil's heat
        // reached the cover through the column's heat flow already: it melts nothing a second time.
        const double energy = std::max(0.0, g.melt(g.iw) * g.deltati - g.snow_melt_heat);  // J/m²
        top = std::min(h_o, energy / ice_latent_volume);
    }

    double h = h_o - top;
    double lost = top;  // m of ice the layer loses in the record
    // A layer thinner than the least the column tells apart leaves as the water it holds.
    if (h < thinnest_layer) {
        if (h > 0.0) lost += h;
        h = 0.0;
    }
    h_n = round(h, 10);
    g.vimelt = round(lost * water_per_ice, 15);
    g.refreezei = round(h_o > eps ? -lost / h_o : 0.0, 15);
}

}  // namespace zirta
