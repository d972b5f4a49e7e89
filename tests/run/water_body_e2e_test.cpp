// The real zirta on a water body over a soil column (water layers over silty sand) under real forcing
// of Col de Porte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::finite_text;
using zirta::test::RunFolder;

// A single-point water body of water type `type` and `depth` metres under the initial snow (depth,
// water equivalent) and ice thickness given; every table on.
std::string water_input(int type, double depth, const std::string& snow = "0.0 999.0", double ice = 0.0) {
    std::ostringstream s;
    s << "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\n"
      << "main.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n0.0 0.0\n0.0\n1\n"
      << type << "\n" << depth << "\n0\n" << snow << "\n" << ice << "\n";
    return s.str();
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The data rows of a table: lines that start with a four-digit year.
std::vector<std::vector<std::string>> rows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& l : lines) {
        auto w = words(l);
        if (w.size() > 4 && w[0].size() == 4 && w[0].find_first_not_of("0123456789") == std::string::npos)
            out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

TEST(WaterBodyEndToEnd, ALakeRunsThroughACalmEvening) {
    // 21-23 May 2006 over a lake 2 m deep: on 22 May at 18:00 the wind drops from 2.5 m/s to none over
    // water some 6 K warmer than the air. The last sub-step's wind is a rounding leftover of 4.4e-16
    // m/s, which made the transfer coefficient infinite and stopped the run. Calm air takes the windless
    // sensible heat, 2 W/(m² K) over the water's excess of some 6 K, and by the same transfer the
    // water's vapour: its excess of some 5 g/kg over the moist air carries about twice that heat.
    RunFolder dir("zirta_lake");
    dir.copy_data("steps/cdp_lake_may.met", "cdp.met");
    dir.write("in.inp", water_input(1, 2.0));
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* table : {"main.out", "nodes.out", "flux.out"}) EXPECT_TRUE(finite_text(dir.read(table))) << table;
    EXPECT_EQ(rows(dir.lines("main.out")).size(), 61u);
    const auto flux = rows(dir.lines("flux.out"));
    ASSERT_EQ(flux.size(), 61u);
    bool calm_seen = false;
    for (const auto& row : flux) {
        if (row[1] != "142" || row[2] != "18") continue;
        calm_seen = true;
        EXPECT_LT(std::stod(row[8]), -15.0);           // latent heat, W/m²: the warm water evaporates
        EXPECT_GT(std::stod(row[8]), -40.0);
        EXPECT_LT(std::stod(row[9]), -5.0);            // sensible heat, W/m²: the warm water gives it
        EXPECT_GT(std::stod(row[9]), -20.0);
        EXPECT_GT(std::stod(row[16]), 280.0);          // the water surface, K
    }
    EXPECT_TRUE(calm_seen);
}

TEST(WaterBodyEndToEnd, WaterNodesFreezeAndThawAtTheMeltingPoint) {
    // The lake of the baseline case water-body-frost (2 m deep) under the first November frosts of
    // 2005, and a pond 0.5 m deep that starts frozen under 5 cm of snow, under the mild sunny days of
    // 21-23 May 2006. On no row of the node table does a water node hold liquid below
    // the melting point or ice above it (to the table's three decimals). The lake's top node freezes
    // at the melting point on the cold nights instead of cooling further as liquid (as ice, once all
    // of it has frozen, it cools); the pond's ice
    // thaws once its snow is gone and its top node then warms as liquid, as full as before. (Thawed
    // by its mass, the top node's ice left it 0.916 full of water.)
    struct Case {
        const char* what;
        std::string met, input;
        bool thaws;
    };
    const std::string frost = std::string(ZIRTA_SOURCE_DIR) + "/tests/baselines/inputs/cdp_frost.met";
    const Case cases[] = {
        {"lake under frost", zirta::test::read_file(frost), water_input(1, 2.0), false},
        {"frozen pond in May", zirta::test::data_text("steps/cdp_lake_may.met"), water_input(2, 0.5, "0.05 999.0"),
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RunFolder dir("zirta_water_phase");
        dir.write("cdp.met", k.met);
        dir.write("in.inp", k.input);
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        // Both bodies of water (water types 1 and 2) write their surface fluxes, a row per record
        // (the pond of water type 2 wrote the preamble alone).
        EXPECT_EQ(rows(dir.lines("flux.out")).size(), rows(dir.lines("main.out")).size());
        double top_ice_max = 0.0, top_t_first_ice = 0.0;
        std::vector<std::string> last_top;
        int wrong_side = 0;
        for (const auto& row : rows(dir.lines("nodes.out"))) {
            if (row[5] != "WA") continue;
            const double t = std::stod(row[7]), liquid = std::stod(row[8]), ice = std::stod(row[9]);
            if ((liquid > 0.0 && t < 273.1495) || (ice > 0.0 && t > 273.1505))
                if (wrong_side++ == 0) ADD_FAILURE() << "row: day " << row[1] << " hour " << row[2] << " node " << row[4];
            if (row[4] != "1") continue;  // the top node
            if (ice > 0.0 && top_t_first_ice == 0.0) top_t_first_ice = t;
            top_ice_max = std::max(top_ice_max, ice);
            last_top = row;
        }
        EXPECT_EQ(wrong_side, 0);
        ASSERT_FALSE(last_top.empty());
        if (k.thaws) {
            EXPECT_GT(top_ice_max, 0.9);                    // the pond starts frozen
            EXPECT_EQ(std::stod(last_top[9]), 0.0);         // and ends open
            EXPECT_GT(std::stod(last_top[7]), 273.5);       // its water warming
            EXPECT_EQ(std::stod(last_top[8]), 1.0);         // full of water: the pond fills what its ice left
        } else {
            EXPECT_GT(top_ice_max, 0.5);                    // the lake's surface froze
            EXPECT_NEAR(top_t_first_ice, 273.150, 1e-9);    // at the melting point
        }
    }
}
