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
        g.met(r, 1) = 2005.0;
        g.met(r, 2) = 340.0;
        g.met(r, 3) = r - 1.0;
        g.met(r, 5) = 870.0;
        g.met(r, 6) = air_c;
        g.met(r, 8) = 1.0;
        g.met(r, 11) = g.met(r, 13) = 1.0;
        g.met(r, 31) = g.mflag;
        g.met(r, 32) = 273.15 + air_c;
        g.dmet1(r, 3) = 1.0;
        g.dmet1(r, 4) = 273.15 + air_c;
    }
    return gp;
}

// Snow falling in record r: amount mm of water in the first stream.
inline void set_snowfall(zirta_global& g, int r, double mm) {
    g.met(r, 10) = mm;
    g.met(r, 11) = 3.0;
    g.dmet1(r, 6) = mm * 0.001;
}

// Rain in record r.
inline void set_rain(zirta_global& g, int r, double mm) {
    g.met(r, 10) = mm;
    g.met(r, 11) = 2.0;
    g.dmet1(r, 6) = mm * 0.001;
}

}  // namespace zirta::testing
