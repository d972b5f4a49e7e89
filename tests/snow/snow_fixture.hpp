// A small state for the snowpack: three cold soil nodes and a few records of cold, calm, dry air.
#pragma once

#include <memory>

#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"
#include "support/small_point.hpp"

namespace zirta::testing {

inline std::unique_ptr<zirta_global> make_snow_state(int records = 6, double air_c = -5.0) {
    auto gp = std::make_unique<zirta_global>();
    zirta_global& g = *gp;
    test::small_point_records(g, records);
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
    test::hourly_stamps(g, 2005, 340);
    for (int r = 1; r <= records; ++r) {
        // Dry air; no radiation in the met row.
        test::set_weather(g, r, {.pressure = 870.0, .air_c = air_c, .rel_humidity = 0.0, .wind = 1.0, .ir_down = 0.0});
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
