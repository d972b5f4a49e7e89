// Whole-season checks of the soil column's water ledger (`make season-checks`, a release build; not
// part of `make test`), on the Col de Porte season the repository holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "soil/water_ledger_support.hpp"
#include "support/run_process.hpp"
#include "support/season_run.hpp"

using namespace zirta;
using namespace zirta::testing;

// The example's autumn, 2 October 2005 12:00 to 23 November 2005 10:00 (1247 records, the first
// frosts at its end), closes on every record for both soils.
TEST(AutumnWaterLedger, ClosesOnEveryRecordForBothSoils) {
    test::TempDir dir("zirta_autumn_ledger");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "autumn.met", 37, 1283));
    const LedgerCase cases[] = {{"sandy loam 2 m", {{3, 2.0}}, 1e-13, 1e-12},
                                {"clay loam 0.5 m over 1.5 m", {{9, 0.5}, {9, 1.5}}, 1e-13, 1e-12}};
    for (const LedgerCase& c : cases) {
        const Totals t = run_ledger(dir.file("autumn.met"), c.usda_layers);
        t.print(c.name);
        EXPECT_EQ(t.records, 1247);
        EXPECT_LT(t.worst, c.per_record) << c.name;
        EXPECT_LT(std::fabs(t.made), c.total) << c.name;
        // The surface spends the latent heat of the water that leaves: a dried top node gives what
        // it holds, and next to nothing is refused (some 19 mm of the sandy loam's autumn before).
        // What parts the two is the water passes' rate, taken at each record's start, lagging the
        // surface balance on the mornings the node dries out.
        EXPECT_LT(t.refused, 0.005 * t.evap) << c.name;
        EXPECT_LT(t.over_limit, 1e-9) << c.name;
        EXPECT_LT(t.missing, 1e-15) << c.name;  // no shortfall beyond round-off left uncovered
        EXPECT_NEAR(t.evap, t.latent, 0.04 * t.latent) << c.name;
    }
}

// The example point through the real driver over the whole Col de Porte season, snow and its melt
// included, closes its column's water ledger on every record.
TEST(SeasonWaterLedger, ExampleClosesOnEveryRecord) {
    test::InRunFolder dir("zirta_season_ledger");
    const std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    Totals t;
    BeyondPores beyond;
    test::run_season_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        t.add(g.water_ledger);
        ++t.records;
        if (std::fabs(g.lhes(g.iw)) > 0.0) t.latent -= g.lheat(g.iw) / (g.lhes(g.iw) * 1000.0) * g.timstep * 3600.0;
        beyond.scan(g);
    });
    t.print("example season");
    std::printf("  beyond the nodes' room: water %.3e of the highest content, liquid and ice %.3e m beyond the pores\n",
                beyond.water, beyond.volume);
    EXPECT_EQ(t.records, 6552);
    EXPECT_GT(t.melt, 0.3);  // the winter's snow reached the soil as melt
    EXPECT_LT(t.worst, 1e-12);
    EXPECT_LT(std::fabs(t.made), 1e-11);
    EXPECT_LT(t.missing, 1e-15);  // no shortfall beyond round-off left uncovered
    // No node holds more water than its pores, through the frosts and the spring melt into frozen soil.
    EXPECT_LT(beyond.water, 1e-9);
    EXPECT_LT(beyond.volume, 1e-12);
    // No hour of the season's rain or melt reaches the sandy loam's saturated conductivity (44 mm/h):
    // the soil takes them. (Before, the melt of March and April ran off a top node held full above a
    // dry node frozen since November: 64 % of the season's rain and melt.)
    EXPECT_LT(t.runoff, 0.05 * (t.rain + t.melt));
}

