// A small hand-built soil column for the heat and water passes: uniform loam nodes on a regular
// grid, no surface nodes solved, the state filled directly.
#pragma once

#include <memory>

#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"
#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"
#include "support/small_point.hpp"

namespace zirta::testing {

// van Genuchten loam (alpha per cm), with the liquid-content limits the passes keep to.
inline void set_loam(zirta_global& g, int i) {
    g.ntype(i) = 6;
    g.node_type(i) = "LO";
    g.nsoilp(i, soil_col::porosity) = 0.43;
    g.nsoilp(i, soil_col::ksat) = 2.89e-4;  // cm/s
    g.nsoilp(i, soil_col::theta_r) = 0.078;
    g.nsoilp(i, soil_col::theta_s) = 0.43;
    g.nsoilp(i, soil_col::vg_alpha) = 0.036;  // 1/cm
    g.nsoilp(i, soil_col::vg_n) = 1.56;
    g.nsoilp(i, soil_col::vg_m) = 1.0 - 1.0 / 1.56;
    g.nsoilp(i, soil_col::theta_low) = 0.0858;
    g.nsoilp(i, soil_col::theta_high) = 0.4257;
    g.pheadmin(i) = -150.0;
    set_soil_law(g, i);
}

// van Genuchten silty sand (USCS class 7); its saturated conductivity and head limit left to the caller.
inline void set_silty_sand(zirta_global& g, int i) {
    g.ntype(i) = 7;
    g.node_type(i) = "SM";
    g.nsoilp(i, soil_col::porosity) = 0.45;
    g.nsoilp(i, soil_col::theta_r) = 0.05;
    g.nsoilp(i, soil_col::theta_s) = 0.45;
    g.nsoilp(i, soil_col::vg_alpha) = 0.036;  // 1/cm
    g.nsoilp(i, soil_col::vg_n) = 1.56;
    g.nsoilp(i, soil_col::vg_m) = 1.0 - 1.0 / 1.56;
    g.nsoilp(i, soil_col::theta_low) = 0.06;
    g.nsoilp(i, soil_col::theta_high) = 0.44;
}

// A water node ("WA", class 26) holding liquid water theta and ice: a lake's water, as the layer
// table gives it (no retention law: its van Genuchten values are the table's 999).
inline void set_water(zirta_global& g, int i, double theta, double ice = 0.0) {
    g.ntype(i) = soil_class::water;
    g.node_type(i) = "WA";
    g.nsoilp(i, soil_col::density) = 1.0;
    g.nsoilp(i, soil_col::porosity) = 1.0;
    g.nsoilp(i, soil_col::k_dry) = 999.0;
    g.nsoilp(i, soil_col::ksat) = 999.0;
    g.nsoilp(i, soil_col::theta_r) = 0.0;
    g.nsoilp(i, soil_col::theta_s) = 1.0;
    g.nsoilp(i, soil_col::vg_alpha) = 1.0 / 999.0;
    g.nsoilp(i, soil_col::vg_n) = 999.0;
    g.nsoilp(i, soil_col::vg_m) = 1.0 - 1.0 / 999.0;
    g.nsoilp(i, soil_col::solids_heat) = 4217.0;
    g.nsoilp(i, soil_col::theta_low) = 0.0;
    g.nsoilp(i, soil_col::theta_high) = 1.0;
    g.pheadmin(i) = -1e-5;
    g.soil_moist(i) = theta;
    g.ice(i) = ice;
    g.wvc(i) = 0.0;
    g.phead(i) = 0.0;
    g.dsmdh(i) = 0.0;
    set_soil_law(g, i);
}

// n nodes spread evenly over `depth` metres below the surface at elevation 100 m, all at
// temperature t (K) and liquid water theta; conductivity k (W/(m K)) and heat capacity c (J/(m³ K)).
inline std::unique_ptr<zirta_global> make_column(int n, double depth, double t, double theta, double k = 1.2,
                                                 double c = 2.5e6) {
    auto gp = std::make_unique<zirta_global>();
    zirta_global& g = *gp;
    test::small_point_records(g, 10);
    g.iw = 2;
    g.elev = 100.0;
    g.nnodes = n;
    g.ntot = n + 2;
    g.deltat = 900.0;
    g.step = 4;
    g.meltfl = "m";
    const double dz = n > 1 ? depth / (n - 1) : depth;
    for (int i = 1; i <= n; ++i) {
        set_loam(g, i);
        g.nz(i) = g.nzi(i) = 100.0 - depth + (i - 1) * dz;
        g.delzs(i) = g.delzsi(i) = dz;
        g.stt(i) = g.too(i) = t;
        g.soil_moist(i) = theta;
        g.phead(i) = head(g, i, theta);
        g.grthcond(i) = k;
        g.grspheat(i) = c;
    }
    for (int r = 1; r <= 10; ++r) {
        g.met(r, met_col::pressure) = 1000.0;
        g.met(r, met_col::air_temp) = t - 273.15;
        g.met(r, met_col::rel_humidity) = 70.0;
        g.met(r, met_col::precip_type) = 1.0;
    }
    return gp;
}

}  // namespace zirta::testing
