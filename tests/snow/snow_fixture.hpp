// A small state for the snowpack: three cold soil nodes and a few records of cold, calm, dry air.
#pragma once

#include <memory>

#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"

namespace zirta::testing {

inline std::unique_ptr<zirta_global> make_snow_state(int records = 6, double air_c = -5.0) {
    auto gp = std::make_unique<zirta_global>();
    zirta_global& g = *gp;
    allocate_records(g, records);
    g.mflag = -9999.0;
    g.timstep = 1.0;
    g.iw = 1;
    g.istart = 1;
    g.iend = records;
    g.nnodes = 3;
    g.ntot = 5;
    g.stepi = 4;
    g.deltati = 900.0;
    g.iheightn = 2.0;
    g.iswe = 999.0;
    g.toptemp = 273.15 + air_c;
    g.ptemp = 273.15 + air_c;
    g.meltfl = "s";
    for (int i = 1; i <= 3; ++i) {
        g.stt(i) = 272.0;
        g.grthcond(i) = 0.5;
        g.nz(i) = 99.8 + 0.1 * i;
    }
    for (int r = 1; r <= records; ++r) {
        g.met(r, met_col::year) = 2005.0;
        g.met(r, met_col::day) = 340.0;
        g.met(r, met_col::hour) = r - 1.0;
        g.met(r, met_col::pressure) = 870.0;
        g.met(r, met_col::air_temp) = air_c;
        g.met(r, met_col::wind_speed) = 1.0;
        g.met(r, met_col::precip_type) = g.met(r, met_col::precip2_type) = 1.0;
        g.met(r, met_col::snow_depth) = g.mflag;
        g.met(r, met_col::surface_temp) = 273.15 + air_c;
        g.dmet1(r, forcing_slot::wind_speed) = 1.0;
        g.dmet1(r, forcing_slot::air_temp) = 273.15 + air_c;
    }
    return gp;
}

// Snow falling in record r: amount mm of water in the first stream.
inline void set_snowfall(zirta_global& g, int r, double mm) {
    g.met(r, met_col::precip) = mm;
    g.met(r, met_col::precip_type) = 3.0;
    g.dmet1(r, forcing_slot::precip) = mm * 0.001;
}

// Rain in record r.
inline void set_rain(zirta_global& g, int r, double mm) {
    g.met(r, met_col::precip) = mm;
    g.met(r, met_col::precip_type) = 2.0;
    g.dmet1(r, forcing_slot::precip) = mm * 0.001;
}

}  // namespace zirta::testing
