// A bare land point for tests of the record step of the soil column: a meteorological file read
// into the table, a column of one soil layer built as at a fresh start, and a snow-free record of
// the land step around the record step.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "common/record_reader.hpp"
#include "run/land_step.hpp"
#include "site/initial_profile.hpp"
#include "soil/new_profile.hpp"
#include "soil/soil_water.hpp"
#include "soil/th_param.hpp"
#include "state/zero_vars.hpp"
#include "state/zirta_global.hpp"
#include "support/small_point.hpp"

namespace zirta::testing {

struct LandPoint {
    std::unique_ptr<zirta_global> gp = std::make_unique<zirta_global>();
    zirta_global& g = *gp;
    CaseValues cv;             // the case's values the land step carries from record to record
    FoliageRadiation foliage;  // of the latest record
};

// Reads a one-block meteorological file of 32 columns into met rows 1..n and the run values of
// its header; rows beyond n up to `rows` stay for records a test adds itself.
inline void read_met(zirta_global& g, const std::string& path, int extra_rows = 0) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::istringstream h(line);
    int nlines = 0, ncols = 0, id = 0, blocks = 0;
    double lat = 0, lon = 0, elev = 0, offset = 0, timstep = 0, mflag = 0, height = 0;
    h >> nlines >> ncols >> lat >> lon >> elev >> id >> blocks >> offset >> timstep >> mflag >> height;
    std::getline(in, line);
    std::getline(in, line);
    allocate_records(g, nlines + extra_rows);
    g.lat = lat;
    g.mlong = lon;
    g.elev = elev;
    g.timstep = timstep;
    g.mflag = mflag;
    g.iheight = height;
    for (int i = 1; i <= nlines; ++i) {
        for (int c = 1; c <= n_met_cols; ++c) g.met(i, c) = mflag;
        for (int c = 1; c <= 32; ++c) {
            double v = 0;
            in >> v;
            g.met(i, c) = round(v, 15);
        }
        if (g.met(i, met_col::precip) <= 0.0001) g.met(i, met_col::precip_type) = 1.0;
        if (g.met(i, met_col::precip2) <= 0.0001) g.met(i, met_col::precip2_type) = 1.0;
        // 60 degrees stands in for the repaired zenith.
        if (is_missing(g.met(i, met_col::zenith), mflag)) g.met(i, met_col::zenith) = 60.0;
    }
    g.istart = 1;
    g.iend = nlines;
}

// A fresh column of soil layers (class, thickness in m), the first at the top, initialised from
// record 1.
inline void init_layered_column(zirta_global& g, const std::vector<std::pair<int, double>>& layers) {
    std::int32_t met_found, ntemps, nmoist, ran_flag, user_soil_flag, water_type;
    double water_param, water_depth;
    Text<1> ttest, mtest;
    Fixed1<Text<4>, max_layers> sname;
    zero_parameters(g, met_found, ntemps, nmoist, ran_flag, user_soil_flag, water_type, water_param, water_depth,
                    ttest, mtest, sname);
    g.nlayers = static_cast<std::int32_t>(layers.size());
    for (std::int32_t l = 1; l <= g.nlayers; ++l) {
        g.soiltype(l) = layers[l - 1].first;
        g.lthick(l) = layers[l - 1].second;
    }
    g.gwl = -1.0;  // not given: estimated from the soil
    g.rough = 0.01;
    g.ihfol = 999.0;
    g.iw = g.istart;
    RecordReader table(std::string(ZIRTA_SOURCE_DIR) + "/data/ZIRTA_defaultlayerprop.inp");
    Fixed1<std::int32_t, max_layers> str_flag{};
    Fixed1<std::int32_t, max_soil_nodes> nstr_flag{};
    ntemps = nmoist = 0;
    ttest = "n";
    mtest = "n";
    initprofile(g, ttest, ntemps, mtest, nmoist, str_flag, nstr_flag, table);
}

// A fresh column of one soil layer of class cls, `depth` metres thick, initialised from record 1.
inline void init_bare_column(zirta_global& g, int cls, double depth) { init_layered_column(g, {{cls, depth}}); }

// One snow-free record of a bare land point: the land step's forcing row and soil column, without
// low vegetation, new snow or a snowpack.
inline void bare_record(LandPoint& p) {
    zirta_global& g = p.g;
    land_forcing_row(g);
    g.sigfl = 0.0;
    p.cv.new_snow_density = 0.0;
    g.newsd = 0.0;
    p.foliage = land_soil_column(g, p.cv, nullptr);
    g.met(g.iw, met_col::snow_depth) = 0.0;  // no snowpack ran: no snow on the ground
}

}  // namespace zirta::testing

namespace zirta::testing {

// A calm, overcast met table of nrec hourly records from 1 October 2005: no sun, no precipitation,
// air at ta (K) and saturated, 1 m/s of wind; the measured surface temperature of record i is
// surface(i) (K), or missing when surface is empty.
template <class Surface>
inline void calm_met(zirta_global& g, int nrec, double ta, Surface surface) {
    test::small_point_records(g, nrec);
    g.elev = 1000.0;
    g.iheight = 2.0;
    g.lat = 45.0;
    for (int i = 1; i <= nrec; ++i) test::all_missing(g, i);
    test::hourly_stamps(g, 2005, 274);
    for (int i = 1; i <= nrec; ++i) {
        test::set_weather(g, i, {.air_c = ta - 273.15, .rel_humidity = 100.0, .wind = 1.0,
                                 .ir_down = 5.669e-08 * ta * ta * ta * ta});
        g.met(i, met_col::zenith) = 100.0;
        g.met(i, met_col::snow_depth) = 0.0;
        g.met(i, met_col::surface_temp) = surface(i);
    }
}

// Sets every soil node to temperature t (K) and liquid water theta, without ice (its head from the
// curve; with theta < 0 each node keeps its water and ice), the surface nodes to t, and refreshes the
// thermal parameters.
inline void uniform_column(zirta_global& g, double t, double theta) {
    RealC rhov{}, rhoa{};
    for (int i = 1; i <= g.ntot; ++i) g.stt(i) = t;
    for (int i = 1; i <= g.nnodes; ++i) {
        if (theta >= 0.0) {
            g.soil_moist(i) = theta;
            g.ice(i) = 0.0;  // a cold start's column holds ice
            g.phead(i) = head(g, i, theta);
        }
        rhov(i) = 0.0;
        rhoa(i) = 1.2;
    }
    double cover_density = 0.0;
    th_param(g, 1, 100, 0.0, 0.0, rhov, rhoa, cover_density);
    g.toptemp = t;
}

}  // namespace zirta::testing

#include "soil/column_fixture.hpp"

namespace zirta::testing {

// A hand-built column of n loam nodes over `depth` metres below elev, at temperature t and liquid
// water theta, with the grid, sub-step and water table a fresh start would give it.
inline void hand_column(zirta_global& g, int n, double depth, double t, double theta) {
    g.nnodes = n;
    g.ntot = n + 2;
    const double dz = depth / (n - 1);
    for (int i = 1; i <= n; ++i) {
        set_loam(g, i);
        g.nz(i) = g.nzi(i) = g.elev - depth + (i - 1) * dz;
        g.delzs(i) = g.delzsi(i) = dz;
        g.soil_moist(i) = theta;
        g.phead(i) = head(g, i, theta);
    }
    for (int i = 1; i <= g.ntot; ++i) g.stt(i) = t;
    for (int i = n + 1; i <= g.ntot; ++i) g.node_type(i) = "AI";
    g.gwl = g.elev - 10.0;
    g.stepi = 12;
    g.deltati = 300.0;
    g.step = g.stepi;
    g.deltat = g.deltati;
    g.albedo = 0.2;
    g.emis = 0.95;
    g.rough = 0.01;
    uniform_column(g, t, -1.0);
}

}  // namespace zirta::testing
