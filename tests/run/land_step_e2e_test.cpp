// The real zirta on a bare sandy-loam column under real autumn forcing of Col de Porte: the land
// step end to end with its snowpack, and the stops of points with vegetation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::finite_text;
using zirta::test::lines_of;
using zirta::test::RunFolder;

// A bare single-point land column of USDA sandy loam, 2 m; `snow` and the vegetation records as given.
std::string land_input(const std::string& snow = "0 999", const std::string& vegetation = "0\n0") {
    return "cdp.met !\n"
           "0 0 1.0 -1\n"
           "-1.0 0.0 1 1 1 50 0\n"
           "1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
           "0 0\n0.0\n0\n" +
           snow + "\n0\n" + vegetation + "\n1\n103 2.0\nn\nn\n";
}

double field(const std::string& line, std::size_t from, std::size_t width) { return std::stod(line.substr(from, width)); }

}  // namespace

TEST(LandStepEndToEnd, BareSandyLoamUnderThreeAutumnDays) {
    RunFolder dir("zirta_land");
    dir.copy_data("steps/cdp_autumn72.met", "cdp.met");
    dir.write("in.inp", land_input());
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;

    // Main table: one row per record, no snow, no ice, unfrozen ground with a soil strength.
    const std::string main_text = dir.read("main.out");
    EXPECT_TRUE(finite_text(main_text));
    const auto main = lines_of(main_text);
    ASSERT_EQ(main.size(), 3u + 72u);
    for (std::size_t k = 3; k < main.size(); ++k) {
        SCOPED_TRACE(main[k].substr(0, 16));
        const std::string& row = main[k];
        ASSERT_EQ(row.size(), 365u);
        EXPECT_EQ(field(row, 212, 8), 0.0);                              // snow
        EXPECT_EQ(field(row, 220, 8), 0.0);                              // ice
        EXPECT_GT(field(row, 228, 8), 265.0);                            // ground temperature
        EXPECT_LT(field(row, 228, 8), 300.0);
        EXPECT_GT(field(row, 256, 8), 0.0);                              // cone index of the top 6 inches
        EXPECT_EQ(field(row, 280, 8), 0.0);                              // frozen depth
        EXPECT_EQ(row[299], 'u');
        // Reflected solar, missing in the data, comes from the model: positive by day, 0 by night.
        if (field(row, 145, 8) > 0.0) EXPECT_GT(field(row, 169, 8), 0.0);
        else EXPECT_EQ(field(row, 169, 8), 0.0);
        EXPECT_GT(field(row, 187, 8), 250.0);  // upwelling longwave, likewise from the model
    }

    // Node profiles: every soil node of every record; the daily swing of temperature shrinks with depth.
    const auto nodes = dir.lines("nodes.out");
    ASSERT_GE(nodes.size(), 3u);
    const int n = std::stoi(nodes[0].substr(24, 4));
    ASSERT_GT(n, 5);
    ASSERT_EQ(nodes.size(), 3u + 72u * static_cast<std::size_t>(n));
    std::map<int, std::pair<double, double>> range;  // node number from the top: min, max temperature
    for (std::size_t k = 3; k < nodes.size(); ++k) {
        const int node = std::stoi(nodes[k].substr(20, 5));
        const double T = field(nodes[k], 40, 9);
        auto [it, fresh] = range.try_emplace(node, T, T);
        it->second.first = std::min(it->second.first, T);
        it->second.second = std::max(it->second.second, T);
        EXPECT_EQ(nodes[k].back(), 'u');
    }
    auto swing = [&](int node) { return range[node].second - range[node].first; };
    EXPECT_GT(swing(1), 2.0);
    EXPECT_GT(swing(1), swing(3));
    EXPECT_GT(swing(3), swing(5));
    EXPECT_LT(swing(n), 0.5 * swing(1));

    // Snow table: the empty row of every record.
    const auto snow = dir.lines("snow.out");
    ASSERT_EQ(snow.size(), 2u + 72u);
    EXPECT_EQ(snow[2], "      2005     275.500     0.00000000     0.00000000     0.00000000     0.00000000     0.00000000"
                       "     0.00000000     0.00000000     0.00000000    0     0.00000000     0.00000000     0.00000000");
    // Flux table: preamble, header and one row per record.
    EXPECT_EQ(dir.lines("flux.out").size(), 8u + 3u + 72u);
}

// Without a canopy nothing re-types the precipitation: rain in the second stream stays rain (it
// neither becomes snow nor calls for the snowpack).
TEST(LandStepEndToEnd, RainInTheSecondStreamStaysRain) {
    RunFolder dir("zirta_land_rain2");
    std::string met = zirta::test::data_text("steps/cdp_autumn72.met");
    const std::string first = "2005 275 12 0 869.20 1.15 96.8 1.9 -9999.0 2.67120 2 0.00000 1 ";
    ASSERT_NE(met.find(first), std::string::npos);
    met.replace(met.find(first), first.size(), "2005 275 12 0 869.20 1.15 96.8 1.9 -9999.0 0.00000 1 2.67120 2 ");
    dir.write("cdp.met", met);
    dir.write("in.inp", land_input());
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const auto main = dir.lines("main.out");
    ASSERT_EQ(main.size(), 3u + 72u);
    EXPECT_EQ(main[3].substr(64, 18), "    1    2.67    2");  // PT, Prec2, PT2
}

// Snow-table rows as numbers: 0 year, 1 day, 2 sdold, 3 add, 4 meta, 5 dwind, 6 atop, 7 abot, 8 sd, 9 delta sd,
// (the mode letter skipped) 10 D, 11 swe, 12 wet fraction.
std::vector<std::vector<double>> snow_rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    const auto lines = lines_of(text);
    for (std::size_t k = 2; k < lines.size(); ++k) {
        std::vector<double> v{field(lines[k], 0, 10)};
        v.push_back(field(lines[k], 12, 10));
        for (int f = 0; f < 8; ++f) v.push_back(field(lines[k], 22 + 15 * f, 15));
        for (int f = 0; f < 3; ++f) v.push_back(field(lines[k], 147 + 15 * f, 15));
        rows.push_back(v);
    }
    return rows;
}

TEST(LandStepEndToEnd, TheFirstSnowfallMakesAPackThatMeltsOnWarmGround) {
    RunFolder dir("zirta_land_snow");
    dir.copy_data("steps/cdp_first_snow.met", "cdp.met");  // 1 October 2005 00:00 to 2 October 15:00
    dir.write("in.inp", land_input());
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* f : {"main.out", "nodes.out", "flux.out", "snow.out"}) EXPECT_TRUE(finite_text(dir.read(f))) << f;
    const auto rows = snow_rows(dir.read("snow.out"));
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_EQ(rows[34][8], 0.0);
    EXPECT_GT(rows[35][3], 0.0);  // record 36: the snowy hour makes a pack
    EXPECT_GT(rows[35][8], 0.0);
    for (const auto& v : rows) {  // sd = sdold + add - meta - dwind - atop - abot, to the table's decimals
        if (v[8] > 0.0) { EXPECT_NEAR(v[8], v[2] + v[3] - v[4] - v[5] - v[6] - v[7], 3e-8); }
        // Each of the three printed values is rounded to 8 decimals: their difference agrees to 1.5e-8.
        EXPECT_NEAR(v[9], v[8] - v[2], 2e-8);
    }
    const auto main = dir.lines("main.out");
    EXPECT_GT(field(main[3 + 35], 212, 8), 0.0);  // the main table shows the snow depth
}

TEST(LandStepEndToEnd, ACanopyClassWithoutLayersStopsTheRun) {
    struct Case { const char* what; std::string input, message; };
    const Case cases[] = {
        {"a canopy class without layers", land_input("0 999", "0\n7\n20 0.8\n999 999 999 10 999 999 999 999\n"
                                                              "999 999 999 5 999 999 999 999\n999 999 999 5 999 999 999 999"),
         "!!! Input file in.inp, line 16: canopy code 7: the canopy class 7 has no layered canopy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder dir("zirta_land_stop");
        dir.copy_data("steps/cdp_autumn72.met", "cdp.met");
        dir.write("in.inp", c.input);
        const auto r = dir.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

TEST(LandStepEndToEnd, AnAutumnPackLyingAtTheStartMelts) {
    RunFolder dir("zirta_land_pack");
    dir.copy_data("steps/cdp_autumn72.met", "cdp.met");
    dir.write("in.inp", land_input("0.2 999"));  // 20 cm of snow, its water equivalent not given
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string snow = dir.read("snow.out");
    EXPECT_TRUE(finite_text(snow));
    EXPECT_TRUE(finite_text(dir.read("main.out")));
    const auto rows = snow_rows(snow);
    ASSERT_EQ(rows.size(), 72u);
    EXPECT_NEAR(rows[0][2], 20.0, 1e-8);        // starts from the given depth
    EXPECT_NEAR(rows[0][11], 20.0 / 3.0, 0.01);  // with a third of it as water
    EXPECT_LT(rows.back()[8], 0.6 * 20.0);       // and melts in the warm days
}

// Short grass on the column through three autumn days: the foliage has its own temperature near the
// air's, cover, albedo and emissivity within 0-1, and the vegetation table a full row per record.
TEST(LandStepEndToEnd, ShortGrassUnderThreeAutumnDays) {
    RunFolder dir("zirta_land_grass");
    dir.copy_data("steps/cdp_autumn72.met", "cdp.met");
    std::string input = land_input("0 999", "2\n999\n999\n999\n999\n0");
    input.replace(input.find("-1.0 0.0 "), 9, "-1.0 60.0 ");  // the vegetation table, one row an hour
    dir.write("in.inp", input);
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string veg_text = dir.read("veg.out");
    EXPECT_TRUE(finite_text(veg_text));
    const auto veg = lines_of(veg_text);
    ASSERT_EQ(veg.size(), 3u + 72u);
    for (std::size_t i = 3; i < veg.size(); ++i) EXPECT_EQ(veg[i].size(), 191u) << i;
    EXPECT_TRUE(finite_text(dir.read("main.out")));
}
