// A small point under a canopy for the canopy step's tests: a loam column of ten nodes 0.05 m
// apart, an evergreen needleleaf canopy of three layers, and records of hourly forcing.
#pragma once

#include <memory>

#include "soil/column_fixture.hpp"
#include "state/soil_columns.hpp"
#include "state/zirta_global.hpp"

namespace zirta::testing {

// Class 3 row of the vegetation table (the values the canopy step reads).
inline void set_needleleaf_row(zirta_global& g, int cls = 3) {
    const double row[18] = {0.0,
                            125.0,  // 1 minimum stomatal resistance (s/m)
                            80.0,   // 2 largest cover (%)
                            70.0,   // 3 smallest cover (%)
                            1.0,    // 4 roughness cap (m)
                            5.0,    // 5 largest leaf area index
                            4.0,    // 6 smallest leaf area index
                            0.2,    // 7 interception capacity per unit area (mm)
                            0.5,    // 8 stem area index
                            0.0,  0.0, 0.0,
                            0.95,   // 12 emissivity, dormant
                            0.98,   // 13 emissivity, full growth
                            0.80,   // 14 absorptivity of the bottom layer
                            0.90,   // 15 absorptivity of the top layer
                            0.0,  0.0};
    for (int j = 1; j <= 17; ++j) g.veg_prp(cls, j) = row[j];
}

// Point at 45° N under a 25.5 m canopy (11.2, 11.8 and 2.5 m), 10 records of 1 h at t (K).
inline std::unique_ptr<zirta_global> make_canopy_point(double t = 283.15) {
    auto gp = make_column(10, 0.45, t, 0.25);
    zirta_global& g = *gp;
    for (int i = 1; i <= g.nnodes; ++i) {
        g.nsoilp(i, soil_col::albedo) = 0.25;   // dry albedo
        g.nsoilp(i, soil_col::wilting) = 0.10;  // wilting point
        g.nsoilp(i, soil_col::field_capacity) = 0.32;  // field capacity
    }
    g.stt(g.nnodes + 1) = t;
    g.refn = 6;
    g.lat = 45.0;
    g.iheight = 2.0;
    g.vegh_type = 3;
    g.veg_flagh = 1;
    set_needleleaf_row(g);
    for (int i = 1; i <= g.nnodes; ++i) g.rk(3, i) = 0.1;
    g.zh = 25.5;
    g.dzveg(1) = 11.2;
    g.dzveg(2) = 11.8;
    g.dzveg(3) = 2.5;
    g.laif(1) = 0.5;
    g.laif(2) = 0.35;
    g.laif(3) = 0.15;
    g.sigfh = 0.75;
    g.albedo = 0.2;
    g.emis = 0.95;
    for (int k = 1; k <= 3; ++k) {
        g.ifoliage_type(k) = g.iclump(k) = g.irho(k) = g.itau(k) = g.ialp(k) = g.ieps(k) = 999.0;
        g.ilai(k) = 999.0;
    }
    g.isigfh = 999.0;
    for (int r = 1; r <= 10; ++r) {
        g.met(r, met_col::year) = 2005.0;
        g.met(r, met_col::day) = 300.0;
        g.met(r, met_col::hour) = r - 1;
        g.met(r, met_col::precip2_type) = 1.0;
        g.dmet1(r, forcing_slot::solar) = 200.0;
        g.dmet1(r, forcing_slot::ir_down) = 300.0;
        g.dmet1(r, forcing_slot::wind_speed) = 2.0;
        g.dmet1(r, forcing_slot::air_temp) = t;
        g.dmet1(r, forcing_slot::rel_humidity) = 70.0;
        g.dmet1(r, forcing_slot::pressure) = 1000.0;
    }
    g.iw = 1;
    g.istart = 1;
    return gp;
}

}  // namespace zirta::testing
