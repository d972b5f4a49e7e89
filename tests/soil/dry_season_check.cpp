// Whole-season check of a season without rain or snow (`make season-checks`, a release build; not
// part of `make test`): short grass over 2 m of sandy clay loam at an Alpine site of 1185 m, 47° N,
// through the example's forcing from October to May with every precipitation amount 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "common/constants.hpp"
#include "state/forcing_slots.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

// The season's forcing from 1 October 2005 to 31 May 2006 without precipitation, its header at the
// site's latitude (47° N) and elevation (1185 m), as col_de_porte.met in dir.
void write_dry_site_met(const test::InRunFolder& dir) {
    constexpr int last = 243 * 24;  // 31 May 2006 23:00
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", 1, last, true));
    std::istringstream in(dir.read("col_de_porte.met"));
    std::string header, rest, line;
    std::getline(in, header);
    for (; std::getline(in, line);) rest += line + '\n';
    std::istringstream h(header);
    std::ostringstream out;
    std::string v;
    for (int k = 1; h >> v; ++k) out << (k > 1 ? " " : "") << (k == 3 ? "47.00" : k == 5 ? "1185.0" : v);
    dir.write("col_de_porte.met", out.str() + '\n' + rest);
}

// The grass input on 2 m of USDA sandy clay loam (class 7, code 107).
std::string dry_site_input() {
    std::istringstream in(test::short_grass_input());
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("103 2.0", 0) == 0) line = "107 2.0                          ! USDA sandy clay loam, 2 m";
        out << line << '\n';
    }
    return out.str();
}

// The grass dries its root zone and the frozen top sublimates below its lowest content; through the
// winter and spring the surface stays within the band of the air the heat pass allows, every soil
// node within the season's range, the surface balance never fails, "inferred.out" names no failure
// of the physics (its notes on the forcing, at most one a record, are the file's own) and the
// column's water ledger closes. (The phase split raised a dried node without ice to its lowest
// content from nothing, and each sub-step took that water back by melting the ice it had made: from
// mid-January the column ran to 130 K and the surface balance to -441 K, writing 4.4 million lines
// "Top temp too low in surfenergy", 459 MB, with status 0.)
TEST(DrySeason, ShortGrassOverSandyClayLoamStaysSound) {
    test::InRunFolder dir("zirta_dry_season");
    write_dry_site_met(dir);
    const std::string input = dry_site_input();
    ASSERT_NE(input.find("107 2.0"), std::string::npos);
    int records = 0, failed = 0, outside = 0;
    double ts_low = 1e300, ts_high = -1e300, node_low = 1e300, node_high = -1e300, worst = 0.0, rain = 0.0;
    double driest = 1.0, dew = 0.0;  // the water the grass's foliage took from the air (m)
    double held0 = -1.0, held = 0.0;  // what it holds per unit of ground at the start and the end
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        if (held0 < 0.0) held0 = g.lowveg.held_cover * (g.storll + g.storls);
        land();
        dew += g.lowveg.held_cover * g.lowveg.air_gain;
        held = g.lowveg.held_cover * (g.storll + g.storls);
        ++records;
        const int t = g.iw;
        const double air = g.dmet1(t, forcing_slot::air_temp), ts = g.tt(t);
        ts_low = std::min(ts_low, ts);
        ts_high = std::max(ts_high, ts);
        if (std::fabs(ts - air) > 40.0 && outside++ < 5)
            ADD_FAILURE() << "record " << t << ": surface " << ts << " K, air " << air << " K";
        for (int i = 1; i <= g.nnodes; ++i) {
            node_low = std::min(node_low, g.stt(i));
            node_high = std::max(node_high, g.stt(i));
            driest = std::min(driest, g.soil_moist(i) + g.ice(i));
        }
        failed += g.error_type == 3 ? 1 : 0;
        rain += g.water_ledger.rain + g.water_ledger.melt;
        worst = std::max(worst, std::fabs(g.water_ledger.made - g.water_ledger.missing));
    });
    // The lines of "inferred.out" by kind: failures of the physics, notes on the forcing the file gave
    // (the measured shortwave set to 0 by night), and any other.
    int failure_lines = 0, forcing_notes = 0, other_lines = 0;
    for (const std::string& line : test::lines_of(dir.read("inferred.out"))) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        if (line.find("Top temp too low") != std::string::npos || line.find(" Error in ") == 0 ||
            line.find(" Maximum interations") == 0 || line.find("broke its law") != std::string::npos) {
            if (failure_lines++ < 5) ADD_FAILURE() << "inferred.out: " << line;
        } else if (line.rfind("Meteorological record of point ", 0) == 0) {
            ++forcing_notes;
        } else if (other_lines++ < 5) {
            std::printf("inferred.out: %s\n", line.c_str());
        }
    }
    std::printf("dry season: %d records, surface %.2f .. %.2f K, soil nodes %.2f .. %.2f K, driest node %.3g, "
                "inferred.out: %d failure lines, %d notes on the forcing, %d other lines, worst record imbalance "
                "%.3g m\n",
                records, ts_low, ts_high, node_low, node_high, driest, failure_lines, forcing_notes, other_lines,
                worst);
    EXPECT_EQ(records, 243 * 24);
    // No rain or snow: what reaches the ground is the dew and hoar frost the grass's foliage gathered
    // and let fall.
    std::printf("dry season: dew gathered by the foliage %.4f mm, reaching the ground %.4f mm\n", 1e3 * dew, 1e3 * rain);
    EXPECT_NEAR(rain, dew - (held - held0), 1e-8);  // the rates of the ground's forcing kept to 1e-15 m/s
    EXPECT_LT(driest, 0.01);  // the season dries a node to next to nothing
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(node_low, 240.0);
    EXPECT_LT(node_high, 320.0);
    EXPECT_EQ(failure_lines, 0);
    EXPECT_LE(forcing_notes, records);
    EXPECT_LT(other_lines, 10);
    EXPECT_LT(worst, 1e-12);
}

}  // namespace
}  // namespace zirta
