#include "run/output_tables.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "common/line_writer.hpp"
#include "state/zero_vars.hpp"
#include "support/run_process.hpp"
#include "support/small_point.hpp"

using namespace zirta;

namespace {

using test::lines_of;

// A land point of `rows` hourly records with the run header of a small met file; every per-record
// series zero; room for a few more rows.
std::unique_ptr<zirta_global> point(int32 rows) {
    auto g = test::small_point(rows, rows + 10);
    g->freq_id = 1;
    g->lat = 45.5;
    g->mlong = -93.25;
    g->elev = 300.0;
    g->vitd_index = 12;
    g->met_count = 1;
    g->timeoffset = -6.0;
    test::hourly_stamps(*g, 2001, 32);
    for (int32 r = 1; r <= rows; ++r) {
        g->met(r, met_col::precip_type) = precip_code::none;
        g->met(r, met_col::precip2_type) = precip_code::none;
    }
    return g;
}

struct Tables {
    RunFiles f;
    Tables() {
        f.main_out.open_in_memory();
        f.veg_out.open_in_memory();
        f.flux_out.open_in_memory();
    }
};

char slpry(const std::string& row) { return row.at(318); }
char fwtype(const std::string& row) { return row.at(322); }

}  // namespace

TEST(OutputTables, NamesAndUnitsLinesHaveTheirWidths) {
    EXPECT_EQ(main_names_line.size(), 365u);
    EXPECT_EQ(main_units_line.size(), 356u);
    EXPECT_EQ(veg_names_line.size(), 191u);
    EXPECT_EQ(veg_units_line.size(), 188u);
    EXPECT_EQ(flux_names_line.size(), 146u);
    EXPECT_EQ(flux_units_line.size(), 144u);
}

TEST(OutputTables, MainTableHeaderAndRowToTheCharacter) {
    auto g = point(2);
    zirta_global& s = *g;
    const double m[36] = {0,     2001,  32,   5,     0,    985.25, -3.5,  80,    3.2,    270,    1.5,   1,
                          0,     3,     0.5,  1.2,   6,    0,      0,     0,     0.1,    8,      5,     120.5,
                          80,    40.5,  -9999, 250.75, 300.1, 75.25, 180,  0.15,  270.5,  0.0,    20,    3.7};
    for (int c = 1; c <= n_met_cols; ++c) s.met(2, c) = m[c];
    s.met(1, met_col::snow_depth) = 0.2;  // deeper snow before: the pack is shrinking
    s.surfmoist(2) = 0.2;
    s.surfice(2) = 0.05;
    s.surfmoistp(2) = 0.15;
    s.surficep(2) = 0.03;
    s.surfci(2) = 10.5;
    s.surfrci(2) = 20.25;
    s.surfcbr(2) = 5.5;
    s.frthick(2) = 0.1234;
    s.sstate(2) = "f";
    s.sdens(2) = 250.5;
    s.surfd(2) = 1350.5;
    s.surfemis(2) = 0.95;
    Tables t;
    write_outputs(s, t.f, 0, -1, 0.0);
    const auto out = lines_of(t.f.main_out.memory());
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "         1      2  43  45.500000  -93.250000  300.000000       12        1  -6.00  1.00 -9999.00");
    EXPECT_EQ(out[1], main_names_line);
    EXPECT_EQ(out[2], main_units_line);
    const std::string want = std::string("2001  32   5   0") + "  985.25" + "  269.65" + "   80.00" + "    3.20" +
                             "  270.00" + "    1.50" + "    3" + "    0.00" + "    1" + "    0.50" + "    1.20" +
                             "    6" + "    0.00" + "    0.00" + "    0" + "    0.10" + "    8.00" + "    5" +
                             "  120.50" + "   80.00" + "   40.50" + "-9999.00" + "   250.75" + "   300.10" +
                             "    75.25" + "  180.00" + " 0.15000" + " 0.00000" + "  270.50" + "   0.25000" +
                             "   0.18000" + "   10.50" + "   20.25" + "    5.50" + "  0.1234" + "  0.0000" + "   f" +
                             "     250.50" + "       3" + "   1" + "    1350.500" + "       0.950" + "      20.00" +
                             "      3";
    EXPECT_EQ(out[4], want);
    EXPECT_EQ(out[4].size(), 365u);
    EXPECT_EQ(out[3].size(), 365u);
    // The first stream's "none" type is shown under the second stream's type; the state keeps both.
    EXPECT_EQ(s.met(2, met_col::precip_type), 1.0);
    EXPECT_EQ(s.met(2, met_col::precip2_type), 3.0);
}

TEST(OutputTables, SurfaceCodesOfLandAndWaterRows) {
    struct Row { double snow, ice; };
    struct Case {
        const char* what;
        int32 water_flag, slushy1;
        std::vector<Row> rows;
        std::string slpry, fwtype;  // one character per row
    };
    const Case cases[] = {
        {"land: snow on ice, shrinking ice", 0, 0, {{0.1, 0.05}, {0.1, 0.04}, {0.1, 0.04}}, "333", "616"},
        {"land: snow, no ice; slushy start; shrinking pack, then steady", 0, 1, {{0.3, 0}, {0.2, 0}, {0.2, 0}}, "333",
         "411"},
        {"land: snow, no ice, dry start; growing pack keeps the code", 0, 0, {{0.2, 0}, {0.3, 0}}, "33", "55"},
        {"land: bare ice, then bare ground", 0, 0, {{0, 0.02}, {0, 0}}, "41", "03"},
        {"water: ice, thinning ice, snow on open water, melting snow, open", 3, 0,
         {{0, 0.05}, {0, 0.04}, {0.2, 0}, {0.1, 0}, {0, 0}}, "44331", "01613"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = point(static_cast<int32>(c.rows.size()));
        g->water_flag = c.water_flag;
        g->slushy(1) = c.slushy1;
        for (int32 r = 1; r <= g->iend; ++r) {
            g->met(r, met_col::hour) = 10 * r;  // far from any heavy rain
            g->met(r, met_col::snow_depth) = c.rows[r - 1].snow;
            g->met(r, met_col::ice_thickness) = c.rows[r - 1].ice;
        }
        Tables t;
        write_outputs(*g, t.f, 0, -1, 0.0);
        const auto out = lines_of(t.f.main_out.memory());
        std::string sl, fw;
        for (std::size_t k = 3; k < out.size(); ++k) {
            sl += slpry(out[k]);
            fw += fwtype(out[k]);
        }
        EXPECT_EQ(sl, c.slpry);
        EXPECT_EQ(fw, c.fwtype);
    }
}

TEST(OutputTables, HeavyRainMarksTheFollowingQuarterDay) {
    auto g = point(3);
    g->met(1, met_col::hour) = 5;
    g->met(1, met_col::precip) = 13.0;  // at least 12.7 mm in a 1-hour record
    g->met(1, met_col::precip_type) = 2;
    g->met(2, met_col::hour) = 6;
    g->met(3, met_col::hour) = 12;  // 7 hours after the rain
    g->met(2, met_col::snow_depth) = g->mflag;  // a missing snow depth is printed as 0
    Tables t;
    write_outputs(*g, t.f, 0, -1, 0.0);
    const auto out = lines_of(t.f.main_out.memory());
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(slpry(out[3]), '2');
    EXPECT_EQ(slpry(out[4]), '2');
    EXPECT_EQ(slpry(out[5]), '1');
    EXPECT_EQ(out[4].substr(212, 8), " 0.00000");
}

TEST(OutputTables, HeavyRainCountsAcrossTheTurnOfTheYear) {
    // Rain in the last hour of 2003 (365 days), then of 2004 (366 days); rows in the next year.
    struct Stamp { double year, day, hour, rain; char slpry; };
    const std::vector<Stamp> rows = {
        {2003, 365, 23, 13.0, '2'},  // the heavy rain itself
        {2004, 1, 0, 0.0, '2'},      // 1 hour later
        {2004, 1, 6, 0.0, '1'},      // 7 hours later
        {2004, 200, 0, 0.0, '1'},    // half a year later
        {2004, 366, 23, 13.0, '2'},  // last hour of a year divisible by 4
        {2005, 1, 4, 0.0, '2'},      // 5 hours later
        {2005, 1, 6, 0.0, '1'},      // 7 hours later
        {2007, 1, 0, 0.0, '1'},      // years later, at an earlier time of the year
    };
    auto g = point(static_cast<int32>(rows.size()));
    for (int32 r = 1; r <= g->iend; ++r) {
        const Stamp& s = rows[static_cast<std::size_t>(r - 1)];
        g->met(r, met_col::year) = s.year;
        g->met(r, met_col::day) = s.day;
        g->met(r, met_col::hour) = s.hour;
        g->met(r, met_col::precip) = s.rain;
    }
    Tables t;
    write_outputs(*g, t.f, 0, -1, 0.0);
    const auto out = lines_of(t.f.main_out.memory());
    ASSERT_EQ(out.size(), rows.size() + 3);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(slpry(out[k + 3]), rows[k].slpry);
    }
}

TEST(OutputTables, OutputWindowChoosesTheRows) {
    struct Case { int32 istart, window, first; };
    for (const Case& c : {Case{1, -1, 1}, Case{2, -1, 2}, Case{1, 0, 5}, Case{1, 2, 3}, Case{2, 50, 1}}) {
        SCOPED_TRACE(c.window);
        auto g = point(5);
        g->istart = c.istart;
        Tables t;
        write_outputs(*g, t.f, 1, c.window, 0.0);
        const auto out = lines_of(t.f.main_out.memory());
        const int32 nrows = 5 - c.first + 1;
        ASSERT_EQ(out.size(), static_cast<std::size_t>(3 + nrows));
        EXPECT_EQ(out[0].substr(11, 6), LineWriter().i(nrows, 6).str());
        EXPECT_EQ(out[3].substr(8, 4), LineWriter().i(c.first - 1, 4).str());  // hour = row - 1
    }
}

TEST(OutputTables, WaterPointsPrintIceAsTheFrozenDepth) {
    auto g = point(2);
    g->water_flag = 2;
    g->met(1, met_col::ice_thickness) = 0.12;
    g->met(2, met_col::surface_temp) = 275.0;
    g->frthick(2) = 0.5;
    g->twthick(2) = 0.7;
    Tables t;
    write_outputs(*g, t.f, 0, -1, 0.0);
    const auto out = lines_of(t.f.main_out.memory());
    ASSERT_EQ(out.size(), 5u);
    auto frozen_layer = [](const std::string& row) { return row.substr(280, 20); };  // frozen, thawed, state
    EXPECT_EQ(frozen_layer(out[3]), "  0.1200  0.0000   f");  // ice
    EXPECT_EQ(frozen_layer(out[4]), "  0.0000  0.0000   u");  // no ice, water above freezing
}

TEST(OutputTables, WritingLeavesTheStateAsItIs) {
    // An open-water point whose rows the tables show otherwise than the state holds them: a missing
    // snow depth, a snow density without snow, an amount under "no precipitation", the frozen layer.
    auto g = point(3);
    g->water_flag = 3;
    g->met(2, met_col::snow_depth) = g->mflag;
    g->sdens(2) = 120.0;
    g->met(3, met_col::precip) = 2.0;
    g->met(3, met_col::precip_type) = precip_code::none;
    g->met(3, met_col::precip2_type) = 3;
    g->met(3, met_col::ice_thickness) = 0.05;
    g->frthick(3) = 0.3;
    g->twthick(3) = 0.2;
    g->sstate(3) = "t";
    auto before = std::make_unique<zirta_global>(*g);
    Tables t;
    write_outputs(*g, t.f, 1, -1, 30.0);
    for (int32 r = 1; r <= g->iend; ++r) {
        SCOPED_TRACE(r);
        for (int32 c = 1; c <= n_met_cols; ++c) EXPECT_EQ(g->met(r, c), before->met(r, c)) << c;
        EXPECT_EQ(g->sdens(r), before->sdens(r));
        EXPECT_EQ(g->frthick(r), before->frthick(r));
        EXPECT_EQ(g->twthick(r), before->twthick(r));
        EXPECT_EQ(g->sstate(r), before->sstate(r));
    }
    // What the main table showed instead.
    const auto out = lines_of(t.f.main_out.memory());
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[4].substr(212, 8), " 0.00000");       // the missing snow depth, as none
    EXPECT_EQ(out[4].substr(300, 11), "       0.00");  // no snow density without snow
    EXPECT_EQ(out[5].substr(64, 18), "    3    0.00    1");  // the types, the second stream's first
    EXPECT_EQ(out[5].substr(280, 20), "  0.0500  0.0000   f");
}

TEST(OutputTables, VegetationTableInterpolatesSubRows) {
    auto g = point(2);
    zirta_global& s = *g;
    s.vegl_type = 5;
    s.vegh_type = 0;
    // 23:50 on the last day of 2001, then 00:50 on 1 January 2002.
    s.met(1, met_col::year) = 2001; s.met(1, met_col::day) = 365; s.met(1, met_col::hour) = 23;
    s.met(1, met_col::minute) = 50;
    s.met(2, met_col::year) = 2002; s.met(2, met_col::day) = 1; s.met(2, met_col::hour) = 0;
    s.met(2, met_col::minute) = 50;
    s.ft(1) = 270.0; s.ft(2) = 273.0;
    s.surfemisf(1) = s.surfemisf(2) = 0.96;
    s.lheatf(1) = -50.0;  // no latent heat of vaporisation at row 1: evaporation written as 0
    s.lheat(2) = -25.0;
    s.lhes(2) = 2.5e6;
    for (int32 r = 1; r <= 2; ++r) {
        for (int32 k = 1; k <= 3; ++k) s.canopy_temp(k, r) = -9999.0;
        s.surfemisc(r) = -9999.0;
        s.tt(r) = 271.5;
        s.met(r, met_col::surface_temp) = 270.5;
        s.surfmoist(r) = 0.3;
        s.airt(1, r) = 268.15;
        s.airt(2, r) = 268.0;
    }
    s.met(1, met_col::snow_depth) = 0.1; s.met(1, met_col::ice_thickness) = 0.02;
    s.met(2, met_col::snow_depth) = 0.4; s.met(2, met_col::ice_thickness) = 0.02;
    Tables t;
    write_outputs(s, t.f, 0, -1, 20.0);  // 20-minute rows in 1-hour records
    const auto out = lines_of(t.f.veg_out.memory());
    ASSERT_EQ(out.size(), 3u + 4u);
    EXPECT_EQ(out[0].substr(11, 10), "     4  16");
    EXPECT_EQ(out[1], veg_names_line);
    EXPECT_EQ(out[2], veg_units_line);
    EXPECT_EQ(out[3], std::string("2001 365  23  50") + "      5" + "       270.00" + "       0.960" +
                          "   0.0000E+00" + "    0" + "    -9999.00 -9999.00 -9999.00 -9999.00" + "   0.0000E+00" +
                          "    271.50" + "    270.50" + "   0.30000" + "    0.0000E+00" + "   0.1200" +
                          "     268.15   268.00");
    for (const auto& l : out) {
        if (&l - &out[0] >= 3) {
            EXPECT_EQ(l.size(), 191u) << l;
        }
    }
    // Minutes +20 and +40 of the previous record, across the year end, with a third and two thirds.
    EXPECT_EQ(out[4].substr(0, 16), "2002   1   0  10");
    EXPECT_EQ(out[5].substr(0, 16), "2002   1   0  30");
    EXPECT_EQ(out[4].substr(23, 13), "       271.00");
    EXPECT_EQ(out[5].substr(23, 13), "       272.00");
    EXPECT_EQ(out[4].substr(162, 9), "   0.2200");  // snow + ice: 0.12 + 0.3/3
    EXPECT_EQ(out[6].substr(0, 16), "2002   1   0  50");
    EXPECT_EQ(out[6].substr(148, 14), "    -.1000E-04");  // -25 W/m² over 2.5e6 J/kg
}

TEST(OutputTables, VegetationRowsPerRecord) {
    struct Case { double veg_print; int32 rows_after_header; };
    for (const Case& c : {Case{20.0, 1 + 2 * 3}, Case{60.0, 3}, Case{90.0, 3}, Case{0.0, -1}, Case{0.001, 1 + 2 * 13}}) {
        SCOPED_TRACE(c.veg_print);
        auto g = point(3);
        Tables t;
        write_outputs(*g, t.f, 0, -1, c.veg_print);
        const auto out = lines_of(t.f.veg_out.memory());
        if (c.rows_after_header < 0) EXPECT_TRUE(out.empty());
        else EXPECT_EQ(out.size(), static_cast<std::size_t>(3 + c.rows_after_header));
    }
}

TEST(OutputTables, FluxTableRowsAndPreamble) {
    auto g = point(2);
    zirta_global& s = *g;
    s.sdown(2) = 500.25; s.sup(2) = -100.5; s.irdown(2) = 300; s.irup(2) = -350.75; s.lheat(2) = -20;
    s.sheat(2) = 15.5; s.pheat1(2) = 0.25; s.cheat(2) = -5; s.cheat1(2) = -4.5; s.evap_heat(2) = 12.34;
    s.tmelt(2) = 0; s.tt(2) = 272.15;
    s.met(1, met_col::snow_depth) = 0.125;  // start of record 2
    s.met(2, met_col::snow_depth) = 0.25;
    Tables t;
    write_outputs(s, t.f, 1, -1, 0.0);
    const auto out = lines_of(t.f.flux_out.memory());
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].substr(10, 11), "      2  13");
    EXPECT_EQ(out[1], flux_names_line);
    EXPECT_EQ(out[3].substr(116, 10), "   0.12500");  // first row of the window: its own depth
    EXPECT_EQ(out[4], std::string("2001  32   1   0") + "    500.25" + "   -100.50" + "    300.00" + "   -350.75" +
                          "    -20.00" + "     15.50" + "      0.25" + "     -5.00" + "     -4.50" + "     12.34" +
                          "   0.12500" + "      0.00" + "    272.15");

    // Open water writes no flux block.
    s.water_flag = 3;
    Tables w;
    write_outputs(s, w.f, 1, -1, 0.0);
    EXPECT_TRUE(w.f.flux_out.memory().empty());

    OutFile pre;
    pre.open_in_memory();
    write_flux_preamble(pre);
    EXPECT_EQ(pre.memory(),
              "Surface Flux File\n"
              "Conventions used: \n"
              "     + => flux towards surface\n"
              "     sheat > 0 -> Tair > Tgr => surface warms, air cools\n"
              "     sheat < 0 -> Tair < Tgr => surface cools, air warms\n"
              "     lheat > 0 -> qair > qgr => condensation; surface warms, air cools\n"
              "     lheat < 0 -> qair < qgr => evaporation; surface cools, air warms\n"
              " \n");
}

TEST(OutputTables, NodeAndSnowTableHeaders) {
    auto g = point(1);
    g->nnodes = 57;
    g->freq_id = 123;
    g->iend = 48;
    OutFile node, snow, snow_water;
    node.open_in_memory();
    snow.open_in_memory();
    snow_water.open_in_memory();
    write_node_header(*g, node);
    write_snow_header(*g, snow, false);
    write_snow_header(*g, snow_water, true);
    const auto n = lines_of(node.memory());
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0], " Total Number of Nodes:   57,  freq_id:       123");
    EXPECT_EQ(n[1], " Year   JD   Hr    M    N  USCS    Depth   Grtemp   Water         Ice       W + I       Vapor     F/T");
    EXPECT_EQ(n[1].size(), 101u);
    EXPECT_EQ(n[2], std::string(37, ' ') + "m       K");
    const auto s = lines_of(snow.memory());
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "       123     48   9  45.500000  -93.250000  300.000000       12        1  -6.00  1.00 -9999.00");
    EXPECT_EQ(s[1], "      year        doy        sdold          add            meta           dwind          atop"
                    "           abot           sd           delta sd   mode       diameter            swe           %wet");
    const auto w = lines_of(snow_water.memory());
    EXPECT_EQ(w[1], "      doy        sdold          add            meta           dwind          atop           abot"
                    "           sd             delta sd mode       diameter");
}
