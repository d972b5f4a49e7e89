// The snowpack under short cuts of the real Col de Porte forcing, run in process through the real
// driver and land step: the pack's water ledger closes at every step, and its depth changes add up.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/numeric.hpp"
#include "run/driver.hpp"
#include "support/run_folder.hpp"

using namespace zirta;
namespace fs = std::filesystem;

namespace {

// Bare ground of USDA texture `soil` (sandy loam unless named), 2 m, snow table on; `snow` the initial
// depth and water equivalent (m).
std::string land_input(const std::string& snow, const std::string& soil = "103") {
    return "cut.met !\n0 0 1.0 -1\n-1.0 0.0 0 0 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
           "0 0\n0.0\n0\n" +
           snow + "\n0\n0\n0\n1\n" + soil + " 2.0\nn\nn\n";
}

// The same point as open water (low-vegetation class 15), snow table on.
std::string lake_input(const std::string& snow) {
    return "cut.met !\n0 0 1.0 -1\n-1.0 0.0 0 0 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
           "0 0\n0.001\n0\n" +
           snow + "\n0\n15\n999\n999\n999\n999\n0\n1\n103 2.0\nn\nn\n";
}

struct CutResult {
    long steps = 0, identity_steps = 0;
    double worst_residual = 0.0, worst_depth = 0.0, delta_store = 0.0;
    SnowWaterBudget total;
    double last_depth = 0.0;
    bool finite = true;
    // Top of a pack on lake ice: steps that lost snow at the top, those that did so without energy
    // coming in, the energy taken (J/m²) and the largest gap between it and what came in.
    long top_loss_steps = 0, top_loss_without_energy = 0;
    double top_energy = 0.0, worst_energy = 0.0;
    // The most a step's depth grew beyond its new snow (cm), and the step's compaction at its least (cm).
    double most_growth = -1.0, least_compaction = 0.0;
    // The most water a row of the snow table shows over its depth (g/cm³), and beyond what the densest
    // pack of its depth holds (cm of water).
    double densest_row = 0.0, beyond_densest = -1.0;
    // On land, the melt water the soil column took (m of water) and the largest water its ledger made
    // in a record (m).
    double column_melt = 0.0, worst_column_made = 0.0;
};

// Net radiation (W/m²) into melting lake ice (albedo 0.7, emissivity 0.9) under forcing row t.
double melting_ice_net_radiation(const zirta_global& g, int32 t) {
    return 0.3 * g.dmet1(t, forcing_slot::solar) + 0.9 * g.dmet1(t, forcing_slot::ir_down) -
           0.9 * 5.669e-08 * std::pow(273.15, 4);
}

// A lake at latitude `lake_lat` when given, else bare land of USDA texture `soil`.
CutResult run_cut(const std::string& met, const std::string& snow, const char* lake_lat = nullptr,
                  const std::string& soil = "103") {
    test::InRunFolder d("zirta_snow_cut");
    if (lake_lat) {  // the cut placed at the lake's latitude (third value of the header)
        std::string text = test::data_text("snow/" + met);
        const std::size_t a = text.find(' ', text.find(' ') + 1) + 1;
        text.replace(a, text.find(' ', a) - a, lake_lat);
        std::ofstream("cut.met") << text;
    } else {
        d.copy_data("snow/" + met, "cut.met");
    }
    std::ofstream("in.inp") << (lake_lat ? lake_input(snow) : land_input(snow, soil));
    CutResult R;
    zirta_global g;
    RunSettings rs;
    MetTable metm;
    RunFiles files;
    start_up(g, rs, metm, {"in.inp"});
    const TimeSteps real = model_time_steps();
    TimeSteps steps = real;
    auto watch = [&](const auto& real_step, zirta_global& gg, RunFiles& f, const RunSettings& r, CaseValues& cv) {
        SnowpackMemory& s = gg.snowpack;
        s.budget = {};
        s.budget.store_before = std::nan("");
        const bool measured = !is_missing(gg.met(gg.iw, met_col::snow_depth), gg.mflag);
        real_step(gg, f, r, cv);
        R.last_depth = gg.hsaccum;
        if (!lake_lat) {
            R.column_melt += gg.water_ledger.melt;
            R.worst_column_made = std::max(R.worst_column_made, std::fabs(gg.water_ledger.made));
        }
        if (std::isnan(s.budget.store_before)) return;  // no snowpack this record
        ++R.steps;
        const SnowWaterBudget& b = s.budget;
        R.finite = R.finite && std::isfinite(b.residual()) && std::isfinite(s.SD) && std::isfinite(gg.vsmelt);
        R.worst_residual = std::max(R.worst_residual, std::fabs(b.residual()));
        R.delta_store += b.store_after - b.store_before;
        for (auto [sum, v] : {std::pair{&R.total.snowfall, b.snowfall}, {&R.total.rain, b.rain},
                              {&R.total.outflow, b.outflow}, {&R.total.sublimation, b.sublimation},
                              {&R.total.erosion, b.erosion}, {&R.total.zeroing, b.zeroing},
                              {&R.total.empty_outflow, b.empty_outflow}, {&R.total.rounding, b.rounding},
                              {&R.total.melt, b.melt}})
            *sum += v;
        const SnowStepAmounts& a = s.amounts;
        R.most_growth = std::max(R.most_growth, a.sd - (a.sdold + a.add));
        R.least_compaction = std::min(R.least_compaction, a.meta);
        const double sum = a.sdold + a.add - a.meta - a.dwind - a.atop - a.abot;
        if (!measured && b.zeroing == 0.0 && a.sd > 0.0 && sum > 0.0) {
            ++R.identity_steps;
            R.worst_depth = std::max(R.worst_depth, std::fabs(a.sd - sum));
        }
        if (lake_lat && a.atop > 0.0) {
            // Latent heat of the water melted (cm of water) or sublimated at the top, J/m².
            const double taken = s.AT * 10.0 * 333500.0 + b.sublimation * 10.0 * 2838000.0;
            const double net = melting_ice_net_radiation(gg, gg.iw);
            ++R.top_loss_steps;
            if (!(net > 0.0)) ++R.top_loss_without_energy;
            R.top_energy += taken;
            if (s.SD > 0.0) R.worst_energy = std::max(R.worst_energy, std::fabs(taken - net * 3600.0));
        }
    };
    steps.land = [&](zirta_global& gg, RunFiles& f, const RunSettings& r, CaseValues& cv) { watch(real.land, gg, f, r, cv); };
    steps.water = [&](zirta_global& gg, RunFiles& f, const RunSettings& r, CaseValues& cv) { watch(real.water, gg, f, r, cv); };
    run_cases(g, rs, metm, files, steps);
    std::ifstream table("snow.out");
    for (std::string line; std::getline(table, line);) {
        std::istringstream row(line);
        std::vector<std::string> v{std::istream_iterator<std::string>(row), {}};
        if (v.size() < 14 || v[0].size() != 4 || v[1].find('.') == std::string::npos) continue;
        const double sd = std::stod(v[8]), swe = std::stod(v[12]);
        if (!(sd > 0.0)) continue;
        R.densest_row = std::max(R.densest_row, swe / sd);
        R.beyond_densest = std::max(R.beyond_densest, swe - 0.55 * sd);
    }
    return R;
}

// Over the whole cut: what came in less what left is what the pack gained.
void expect_cut_account_closes(const CutResult& R) {
    const SnowWaterBudget& t = R.total;
    EXPECT_NEAR(R.delta_store,
                t.snowfall + t.rain - t.outflow - t.sublimation - t.erosion + t.zeroing + t.empty_outflow +
                    t.rounding,
                1e-9);
}

}  // namespace

// 23-27 November 2005: snow on bare autumn ground, 25 mm of it on the 25th; the first pack of the winter.
TEST(SnowSeasonCut, FirstPackOfTheWinterKeepsItsWaterAndDepthAccount) {
    const CutResult R = run_cut("cdp_first_pack.met", "0.0 999.0");
    ASSERT_GT(R.steps, 50);
    EXPECT_TRUE(R.finite);
    EXPECT_LT(R.worst_residual, 1e-10);
    EXPECT_GT(R.identity_steps, 50);
    EXPECT_LT(R.worst_depth, 1e-10);
    EXPECT_GT(R.total.snowfall, 2.0);  // cm of water
    EXPECT_GT(R.last_depth, 0.05);     // the pack lies at the end
}

// 2 October 2005 from 10:00: the first snow of the season, 4.25 mm at +0.25 C at 11:00, then rain at +1
// to +4 C until the evening on the warm ground. The wet pack melts at its top and settles to the densest
// pack: its depth never grows (no step adds depth beyond its new snow, no compaction is negative), the
// melt water its densest depth cannot hold leaves it, its water ledger closes at every step, and it has
// melted away before the night is out. (The pack's depth was raised to what its water took at 550
// kg/m³ every hour from 14:00, by 0.09 to 0.24 cm, while the water it was melting grew: it lay until 4
// October.)
TEST(SnowSeasonCut, WetFirstSnowNeverGrowsWithoutSnowfall) {
    const CutResult R = run_cut("cdp_wet_first_snow.met", "0.0 999.0");
    ASSERT_GE(R.steps, 8);
    EXPECT_TRUE(R.finite);
    EXPECT_LT(R.worst_residual, 1e-10);
    expect_cut_account_closes(R);
    EXPECT_LT(R.most_growth, 1e-12);
    EXPECT_GE(R.least_compaction, 0.0);
    EXPECT_LT(R.worst_depth, 1e-10);
    EXPECT_GT(R.total.snowfall, 0.4);  // cm of water
    EXPECT_EQ(R.last_depth, 0.0);      // melted away by 3 October 09:00
}

// 2 October 2005 from 10:00, the season's first snow and the rain after it: on bare sandy loam, and a
// pack laid as dense as ice (1 cm at 917 kg/m3) on bare clay. No row of the snow table holds more water
// than the densest pack of its depth: what that pack cannot hold has left at its base, and the soil took
// it with the rest of the pack's outflow. (The snow melted at the top took its depth while its melt water
// stayed: on sandy loam 0.156 cm of snow held 0.244 cm of water, 1559 kg/m3, on clay 0.112 cm held 0.123
// cm; the next step let it out.)
TEST(SnowSeasonCut, RowsHoldNoMoreWaterThanTheDensestPackOfTheirDepth) {
    struct Case {
        const char* what;
        const char* snow;
        const char* soil;
    };
    for (const Case& c : {Case{"first snow on sandy loam", "0.0 999.0", "103"},
                          Case{"1 cm at 917 kg/m3 on clay", "0.01 0.00917", "112"}}) {
        SCOPED_TRACE(c.what);
        const CutResult R = run_cut("cdp_wet_first_snow.met", c.snow, nullptr, c.soil);
        ASSERT_GE(R.steps, 8);
        EXPECT_TRUE(R.finite);
        EXPECT_GT(R.densest_row, 0.5);  // g/cm³: the wet pack reaches the densest pack
        EXPECT_LT(R.beyond_densest, 1e-8);  // cm: the table's 8 decimals
        EXPECT_LT(R.worst_residual, 1e-10);
        expect_cut_account_closes(R);
        EXPECT_EQ(R.last_depth, 0.0);                                    // melted away within the cut
        EXPECT_NEAR(R.column_melt, 0.01 * R.total.outflow, 1e-12);      // m: all it let out reached the soil
        EXPECT_LT(R.worst_column_made, 1e-12);                           // m
    }
}

// 1-4 April 2006: a metre of snow under rain and melt days, cooled again at night: it melts whenever
// its surface is at the melting point, and holds the first centimetres of water as its irreducible water.
TEST(SnowSeasonCut, AprilPackMeltsByDayAndKeepsItsWaterAccount) {
    const CutResult R = run_cut("cdp_april_melt.met", "1.0 0.35");
    ASSERT_EQ(R.steps, 96);
    EXPECT_TRUE(R.finite);
    EXPECT_LT(R.worst_residual, 1e-10);
    EXPECT_LT(R.worst_depth, 1e-10);
    EXPECT_GT(R.total.rain, 0.1);
    EXPECT_GT(R.total.melt, 1.0);  // cm of water
    expect_cut_account_closes(R);
    EXPECT_GT(R.last_depth, 0.5);
}

// 30 April - 3 May 2006 on a lake at 70° N: a frosty first hour freezes the water (below freezing by
// its month there), then mild, sunny days. Half a metre of snow on the ice loses snow at its top by
// day with the ice surface's net radiation, and its water account closes.
TEST(SnowSeasonCut, PackOnLakeIceMeltsAtItsTopWithTheSun) {
    const CutResult R = run_cut("cdp_lake_spring.met", "0.5 0.15", "70.00");
    ASSERT_EQ(R.steps, 96);  // the ice lasts the four days, and the pack on it
    EXPECT_TRUE(R.finite);
    EXPECT_LT(R.worst_residual, 1e-10);
    EXPECT_LT(R.worst_depth, 1e-10);
    EXPECT_GT(R.top_loss_steps, 30);  // the sunny hours
    EXPECT_EQ(R.top_loss_without_energy, 0);
    EXPECT_LT(R.worst_energy, 1e-3);  // J/m² over an hour: what is taken is what came in
    EXPECT_GT(R.top_energy, 1.5e7);   // some 6 cm of water melted over the four days
    expect_cut_account_closes(R);
    EXPECT_LT(R.last_depth, 0.4);
    EXPECT_GT(R.total.outflow, 0.0);  // the first melt water reaches the ice; the rest is held or still travels down
}
