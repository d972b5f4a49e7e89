#include "run/point_init.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/carry_over.hpp"
#include "run/point_step.hpp"
#include "site/radiation.hpp"
#include "state/zero_vars.hpp"
#include "support/run_process.hpp"

using namespace zirta;

namespace {

using test::lines_of;

// A land point after its reset, with `n` hourly night records from 2005 day 276 00:00 (no missing
// values) and room for `room` rows; tables and messages written in memory.
struct Point {
    std::unique_ptr<zirta_global> owner = std::make_unique<zirta_global>();
    zirta_global& g = *owner;
    RunFiles files;
    RunSettings rs;
    CaseValues cv;

    Point(int32 n, int32 room = 40) {
        int32 met_found = 0, ran_flag = 0, user_soil_flag = 0, water_type = 0;
        double water_param = 0, water_depth = 0;
        zero_parameters(g, met_found, rs.ntemps, rs.nmoist, ran_flag, user_soil_flag, water_type, water_param,
                        water_depth, rs.TTEST, rs.MTEST, rs.SNAME);
        allocate_records(g, room);
        g.mflag = -9999.0;
        g.timstep = 1.0;
        g.mgap = 2.0;
        g.ncols = 32;
        g.lat = 45.3;
        g.mlong = 5.77;
        g.elev = 1325.0;
        g.iheight = 2.0;
        g.gwl = -1.0;
        g.istart = 1;
        g.oldpos = 1;
        g.iend = n;
        for (int32 r = 1; r <= n; ++r) record(r, 2005, 276, r - 1);
        files.layerprop = RecordReader(std::string(ZIRTA_DATA_DIR) + "/ZIRTA_defaultlayerprop.inp");
        files.inferred.open_in_memory("inferred.out");
        files.node_out.open_in_memory();
        files.snow_out.open_in_memory();
    }
    void record(int32 r, double year, double day, double hour) {
        const double v[36] = {0,    year, day,  hour, 0,    1000, 10,   70,   2,    180,  0,   1,
                              0,    1,    0,    0,    0,    0,    0,    0,    0,    0,    0,   0,
                              0,    0,    g.mflag, 300, g.mflag, 100, 0, g.mflag, g.mflag, 0, 20, 0};
        for (int32 c = 1; c <= n_met_cols; ++c) g.met(r, c) = v[c];
    }
    void layer(int32 type, double thickness) {
        ++g.nlayers;
        g.soiltype(g.nlayers) = type;
        g.lthick(g.nlayers) = thickness;
    }
    void surface() {
        initsurface(g, files, rs, cv);
    }
    void water() {
        initwater(g, files, rs, cv);
    }
};

// One soil of a user soil file: name line, soil code, values 2..22 not given, a free line.
std::string user_soil(const std::string& name, const std::string& code) {
    std::string b = name + "\n" + code + "\n";
    for (int k = 2; k <= 22; ++k) b += "999\n";
    return b + "free line\n";
}

}  // namespace

TEST(PointInit, SoilRequestCodesAndTheDefaultSoilMessage) {
    for (int32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Point p(4);
        p.g.single_multi_flag = mode;
        for (int32 code : {0, -2, -3, -4, 5}) p.layer(code, 0.2);
        p.surface();
        const int32 want_type[5] = {7, 12, 6, 7, 5};
        for (int32 i = 1; i <= 5; ++i) EXPECT_EQ(p.g.soiltype(i), want_type[i - 1]) << i;
        EXPECT_EQ(p.g.rho_fac(4), 0.8);
        EXPECT_EQ(p.g.rho_fac(1), 1.0);
        EXPECT_EQ(p.g.error_code, 1);
        EXPECT_EQ(p.cv.NSTR_FLAG(p.g.nnodes), 1);  // top layer: a default soil for a request
        EXPECT_EQ(p.cv.NSTR_FLAG(1), 0);           // bottom layer: its own type from the table
        // The four request codes take a default and say so, naming the layer; a soil type the
        // user named takes none.
        std::string want;
        if (mode == 0)
            for (int k = 0; k < 4; ++k)
                want += " Used default soil type. \n Soil layer " + std::to_string(k + 1) + ": request code " +
                        std::to_string(std::array{0, -2, -3, -4}[static_cast<std::size_t>(k)]) + " takes soil type " +
                        std::to_string(want_type[k]) + " of the soil-layer property table.\n\n";
        EXPECT_EQ(p.files.inferred.memory(), want);
    }
    // Layers of soil types the user named (a program class, a USDA class mapped onto one) take no
    // default: no message, and the case is not reported as having remarks.
    Point p(4);
    p.layer(7, 0.2);
    p.layer(10, 0.5);
    p.surface();
    EXPECT_EQ(p.g.error_code, 0);
    EXPECT_EQ(p.files.inferred.memory(), "");
}

TEST(PointInit, UserSoilLayersEachFindTheirSoil) {
    Point p(4);
    p.files.usersoil = reader_from_text(user_soil("OTHR", "3") + user_soil("MUCK", "5"), "usersoil");
    p.layer(-1, 0.3);
    p.layer(-1, 0.3);
    p.layer(9, 0.5);
    p.rs.SNAME(1) = "muck";
    p.rs.SNAME(2) = "Muck";
    p.surface();
    EXPECT_EQ(p.rs.SNAME(1), "MUCK");
    EXPECT_EQ(p.rs.SNAME(2), "MUCK");
    EXPECT_EQ(p.g.soiltype(1), 5);  // both found the soil, the file read from its start each time
    EXPECT_EQ(p.g.soiltype(2), 5);
    EXPECT_EQ(p.cv.NSTR_FLAG(p.g.nnodes), 3);
    EXPECT_EQ(p.g.error_code, 0);  // the third layer is of a type the user named: no default
    EXPECT_EQ(p.files.inferred.memory(), "");
    EXPECT_EQ(p.files.usersoil.line_number(), 0);
}

TEST(PointInit, InitialSnowDepthAndSnowValues) {
    struct Case { double input, measured, want, swe = 999.0; };
    const Case cases[] = {{0.0, 0.3, 0.3}, {999.0, 0.3, 0.3}, {0.5, 0.3, 0.5}, {0.1, 0.3, 0.3},
                          {0.2, -9999.0, 0.2}, {0.0, 0.0, 0.0},
                          // a depth not given: three times the water equivalent, or none
                          {999.0, -9999.0, 0.15, 0.05}, {999.0, -9999.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Point p(3);
        p.layer(7, 1.0);
        p.g.hsaccum = c.input;
        p.g.iswe = c.swe;
        p.g.met(1, met_col::snow_depth) = c.measured;
        p.surface();
        EXPECT_EQ(p.g.hsaccum, round(c.want, 15));  // stored at 15 decimals
        EXPECT_EQ(p.g.hm, round(p.g.newsd + p.g.hi + p.g.hsaccum, 15));
        EXPECT_EQ(p.cv.prev_snow_depth, p.g.hsaccum);
        EXPECT_EQ(p.cv.new_snow_density, 500.0);
        EXPECT_EQ(p.cv.initial_snow_density, 550.0);
        if (c.want > 0.0) {
            EXPECT_EQ(p.g.toptemp, 273.15);
            EXPECT_DOUBLE_EQ(p.cv.snow_porosity, 0.475);
        } else {
            EXPECT_EQ(p.cv.snow_porosity, 0.0);
        }
    }
    // Ice alone also sets the cover values.
    Point w(3);
    w.g.hi = 0.02;
    w.water();
    EXPECT_EQ(w.g.toptemp, 273.15);
    EXPECT_DOUBLE_EQ(w.cv.snow_porosity, 0.475);
    EXPECT_EQ(w.cv.prev_ice_thickness, 0.02);
}

TEST(PointInit, RoughnessFromTheTopSoil) {
    struct Case { int32 type; double want; };
    for (const Case& c : {Case{3, 0.05}, Case{15, 0.05}, Case{1, 0.05}, Case{5, 0.01}, Case{6, 0.01}, Case{9, 0.001},
                          Case{18, 0.001}, Case{19, 0.001}, Case{26, 0.001}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(default_roughness(c.type), c.want);
    }
    Point p(3);
    p.layer(6, 1.0);
    p.surface();
    EXPECT_EQ(p.g.rough, 0.01);
    Point q(3);
    q.layer(6, 1.0);
    q.g.rough = 0.0234;
    q.surface();
    EXPECT_EQ(q.g.rough, 0.0234);
}

TEST(PointInit, TimeGapsAreFilledToTheEndOfTheTable) {
    // Hours 0, 1, 3, 4, 7: two gaps; the second lies beyond the table's first end once the first
    // is filled, and is filled too.
    Point p(5);
    const double hours[5] = {0, 1, 3, 4, 7};
    for (int32 r = 1; r <= 5; ++r) p.g.met(r, met_col::hour) = hours[r - 1];
    p.layer(7, 1.0);
    p.rs.SPRINT = 1;
    p.surface();
    ASSERT_EQ(p.g.iend, 8);
    for (int32 r = 1; r <= 8; ++r) EXPECT_EQ(p.g.met(r, met_col::hour), r - 1) << r;
    // The snow header counts the rows the table will hold: the records with the gaps filled.
    EXPECT_EQ(lines_of(p.files.snow_out.memory())[0].substr(10, 7), "      8");

    // Hourly records across the change of year have no gap.
    Point y(2);
    y.record(1, 2005, 365, 23);
    y.record(2, 2006, 1, 0);
    y.layer(7, 1.0);
    y.surface();
    EXPECT_EQ(y.g.iend, 2);

    // An open-water point fills its gaps as well.
    Point w(3);
    w.g.met(3, met_col::hour) = 4;
    w.water();
    EXPECT_EQ(w.g.iend, 5);
    EXPECT_EQ(w.g.met(5, met_col::hour), 4.0);
}

namespace {

// The direct and diffuse sunlight (W/m2) the shortwave model gives row r's total under its clouds at the
// ground albedo `albedo`.
std::pair<double, double> split_at(zirta_global& g, int32 r, double albedo) {
    const double kept = g.albedo;
    g.albedo = albedo;
    CloudCodes icl{};
    CloudReals cover{}, hgt{};
    for (int32 k = 1; k <= 3; ++k) {
        cover(k) = g.met(r, met_col::low_cloud + 3 * (k - 1));
        hgt(k) = g.met(r, met_col::low_cloud_base + 3 * (k - 1));
        icl(k) = static_cast<int32>(g.met(r, met_col::low_cloud_type + 3 * (k - 1)));
    }
    double total = g.met(r, met_col::solar), direct = 0.0, diffuse = 0.0;
    solflx(g, icl, g.met(r, met_col::zenith), g.met(r, met_col::day),
           g.met(r, met_col::precip) + g.met(r, met_col::precip2), total, cover, hgt, direct, diffuse);
    g.albedo = kept;
    return {direct, diffuse};
}

}  // namespace

TEST(PointInit, EveryRecordTheRunFillsSplitsItsSunlightAtTheAlbedoTheColumnStartsWith) {
    // 3 October 2005 08:00 to 16:00, 400 W/m2 of sunlight under a third of low cloud, its direct and
    // diffuse parts missing, 12:00 missing from the file; 30 cm of snow lie at the start (albedo 0.5).
    // The shortwave model splits the sunlight with the reflection between ground and clouds: every
    // record the run fills, those of the file and the one it inserts for the gap alike, takes the
    // albedo the column starts with, which the carry-over hands on. (The file's records were split
    // before the column existed, at an albedo of 0: 08:00 direct 268.9 W/m2 where 238.8, the
    // inserted 12:00 at 0.5.)
    Point p(8);
    const double hours[8] = {8, 9, 10, 11, 13, 14, 15, 16};
    for (int32 r = 1; r <= 8; ++r) {
        p.record(r, 2005, 276, hours[r - 1]);
        p.g.met(r, met_col::solar) = 400.0;
        p.g.met(r, met_col::solar_direct) = p.g.met(r, met_col::solar_diffuse) = p.g.mflag;
        p.g.met(r, met_col::zenith) = p.g.met(r, met_col::azimuth) = p.g.mflag;  // the sun's place computed
        p.g.met(r, met_col::low_cloud) = 0.3;
        p.g.met(r, met_col::low_cloud_type) = 6.0;
    }
    p.layer(7, 1.0);
    p.g.hsaccum = 0.3;
    p.g.iswe = 999.0;
    p.surface();
    ASSERT_EQ(p.g.iend, 9);
    EXPECT_EQ(p.g.albedo, 0.5);
    EXPECT_EQ(p.g.gap_fill_albedo, 0.5);
    double apart = 0.0;  // how far the split at an albedo of 0 lies
    for (int32 r = 1; r <= 9; ++r) {
        SCOPED_TRACE(p.g.met(r, met_col::hour));
        ASSERT_LT(p.g.met(r, met_col::zenith), 90.0);  // by day
        const auto [direct, diffuse] = split_at(p.g, r, 0.5);
        EXPECT_NEAR(p.g.met(r, met_col::solar_direct), direct, 1e-9);
        EXPECT_NEAR(p.g.met(r, met_col::solar_diffuse), diffuse, 1e-9);
        apart = std::max(apart, std::fabs(split_at(p.g, r, 0.0).first - direct));
    }
    EXPECT_GT(apart, 10.0);  // W/m2
}

TEST(PointInit, HeadersOfTheNodeAndSnowTables) {
    Point p(3);
    p.layer(7, 1.0);
    p.rs.SPRINT = 1;
    p.g.freq_id = 5;
    p.surface();
    const auto node = lines_of(p.files.node_out.memory());
    ASSERT_EQ(node.size(), 3u);
    EXPECT_EQ(node[0], " Total Number of Nodes: " + LineWriter().i(p.g.nnodes, 4).str() + ",  freq_id:         5");
    const auto snow = lines_of(p.files.snow_out.memory());
    ASSERT_EQ(snow.size(), 2u);
    EXPECT_EQ(snow[1].substr(0, 10), "      year");

    Point m(3);  // multi-point: no node header; no snow table
    m.layer(7, 1.0);
    m.g.single_multi_flag = 1;
    m.surface();
    EXPECT_EQ(m.files.node_out.memory(), "");
    EXPECT_EQ(m.files.snow_out.memory(), "");

    Point w(3);  // open water: the snow header without the year column, no node header
    w.rs.SPRINT = 1;
    w.water();
    EXPECT_EQ(w.files.node_out.memory(), "");
    EXPECT_EQ(lines_of(w.files.snow_out.memory())[1].substr(0, 9), "      doy");
}

TEST(PointInit, ContinuationRestoresTheSavedRecordAndJoinsTheNewRecords) {
    // An earlier run: a fresh land point whose record 3 (day 276, 02:00) is saved.
    Point before(3);
    before.layer(7, 1.0);
    before.g.freq_id = 1;
    before.surface();
    before.g.toptemp = 280.5;
    before.g.ftemp = 281.5;
    // A pack of 30 cm of 0.28 g/cm³, as the pack keeps itself and in its saved statistics.
    before.g.hsaccum = 0.3;
    before.g.snowpack.SD = before.g.sn_stat(2) = 30.0;
    before.g.snowpack.RHO = before.g.sn_stat(3) = 0.28;
    before.g.snowpack.SWE = before.g.sn_stat(12) = 8.4;
    // The record's forcing row, as its step builds it (air at 283.15 K).
    before.g.iw = 3;
    forcing_row(before.g, before.g.met(3, met_col::surface_temp), PointKind::land);
    before.files.temp_soil.open_in_memory();
    before.files.temp_times.open_in_memory();
    double isd = 612.0, por = 0.3;
    SavedTimes T{};
    read_old_data(before.g, before.files, 2, 3, 3, isd, por, T);

    // This run: new records from 04:00 (one hour missing after the saved one); row 1 is the saved record.
    Point p(4);
    p.g.infer_test = 1;
    p.g.istart = 2;
    p.g.mpos = 1;
    p.g.freq_id = 1;
    for (int32 r = 2; r <= 4; ++r) p.record(r, 2005, 276, r + 2);
    p.files.ro_soil.open_in_memory(before.files.temp_soil.memory());
    p.surface();
    EXPECT_EQ(p.g.nnodes, before.g.nnodes);
    EXPECT_EQ(p.g.stt, before.g.stt);
    EXPECT_EQ(p.cv.initial_snow_density, 612.0);
    EXPECT_EQ(p.g.met(1, met_col::hour), 2.0);  // the saved record
    ASSERT_EQ(p.g.iend, 5);          // 03:00 inserted before the new records
    for (int32 r = 1; r <= 5; ++r) EXPECT_EQ(p.g.met(r, met_col::hour), r + 1.0) << r;
    EXPECT_EQ(p.g.sdens(1), 280.0);  // the saved pack's density (kg/m³), not the new snow's
    EXPECT_EQ(p.g.tt(1), 280.5);
    EXPECT_EQ(p.g.ft(1), 281.5);
    EXPECT_EQ(p.g.airt(1, 1), p.g.met(1, met_col::air_temp) + 273.15);
    EXPECT_EQ(p.g.airt(2, 1), 283.15);
    EXPECT_EQ(p.files.inferred.memory(), "");  // no soil layers are resolved again

    // A point whose state was not saved cannot continue.
    Point q(4);
    q.g.infer_test = 1;
    q.g.istart = 2;
    q.g.mpos = 1;
    q.g.freq_id = 2;
    q.files.ro_soil.open_in_memory(before.files.temp_soil.memory());
    EXPECT_THROW(q.surface(), FatalStop);
}
