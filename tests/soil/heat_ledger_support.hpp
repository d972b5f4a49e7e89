// Test support: the heat account of the soil column record by record (the soil nodes, and a grass node
// standing on them), shared by the tests of `make test` and the whole-season checks.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/constants.hpp"
#include "material/properties.hpp"
#include "state/zirta_global.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta::testing {

// Heat flux into the bottom of the column (W/m²).
constexpr double column_bottom_flux = 0.15;

// What a temperature node holds for the heat it stores: temperature (K), heat capacity (J/(m³ K)),
// and the latent heat of its ice and vapour contents (J/m³); or, for the grass node, whose heat is
// that of its leaves whatever its thickness, its heat capacity per unit of ground (J/(m² K)).
struct HeldHeat {
    double t = 0.0, c = 0.0, latent = 0.0, per_ground = 0.0;
};

// The soil nodes, and the low-vegetation node standing on them, which holds the heat of its leaves.
inline std::vector<HeldHeat> held_heat(const zirta_global& g) {
    std::vector<HeldHeat> h;
    for (int i = 1; i <= g.nnodes; ++i) {
        const double t = g.stt(i);
        h.push_back({t, g.grspheat(i),
                     -dense(t, 0, material::ice) * lfusion * g.ice(i) +
                         dense(t, 0, material::water) * lvaporisation(t) * g.wvc(i),
                     0.0});
    }
    if (g.icase == 2) h.push_back({g.stt(g.nnodes + 1), 0.0, 0.0, foliage_heat_capacity(g, g.sigfl)});
    return h;
}

// Heat (J/m²) of the nodes h over the control volumes of the heat equation in the latest record,
// relative to liquid water at the melting point. The record's volumes weigh the state before and
// after it alike: a volume that changes between records moves the heat of the model's nodes without
// a flux.
inline double heat_of(const zirta_global& g, const std::vector<HeldHeat>& h) {
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k)
        sum += h[k].per_ground > 0.0 ? h[k].per_ground * (h[k].t - tfreeze)
                                     : g.record_step.dz(static_cast<int>(k) + 1) * (h[k].c * (h[k].t - tfreeze) + h[k].latent);
    return sum;
}

// Heat of water (J/m² per m of water) at temperature t, from the melting point.
inline double water_heat(double t) { return spheats(t, material::water) * dense(t, 0, material::water) * (t - tfreeze); }

// Heat the latest record's water drained through the bottom of the column took with it (J/m²).
inline double drained_heat(const zirta_global& g) { return g.water_ledger.drainage * water_heat(g.stt(1)); }

// Heat the latest record's root uptake took out of the soil (J/m²): the uptake shared among the nodes
// as they draw at its end, each at its temperature.
inline double roots_heat(const zirta_global& g) {
    double draw = 0.0, heat = 0.0;
    for (int i = 1; i <= g.nnodes; ++i) {
        draw += g.sink(i);
        heat += g.sink(i) * water_heat(g.stt(i));
    }
    return draw > 0.0 ? g.water_ledger.root_uptake * heat / draw : 0.0;
}

// Record-by-record heat account of a column without a snow or ice cover: the heat its soil nodes (and a
// grass node on them) hold changes by what the ground surface and the foliage took in, the bottom flux
// and the heat the column booked for the water the surface gave it, less the latent heat the top node
// gave to the ice of a pack too thin to stay and the heat of the water drained at the bottom and taken by
// the roots. Worst record (W/m²) and run (J/m²).
struct SoilHeatLedger {
    double worst = 0.0, run = 0.0;
    // Books the latest record, `before` the heat the column held before it; returns what it left over (J/m²).
    double book(const zirta_global& g, const std::vector<HeldHeat>& before, const std::vector<HeldHeat>& now) {
        const double seconds = 3600.0 * g.timstep;
        const double left = g.heat_ledger.ground + g.heat_ledger.foliage + column_bottom_flux * seconds +
                            g.heat_ledger.water - g.heat_ledger.thaw - drained_heat(g) - roots_heat(g) -
                            (heat_of(g, now) - heat_of(g, before));
        run += left;
        worst = std::max(worst, std::fabs(left) / seconds);
        return left;
    }
};

}  // namespace zirta::testing
