// A pass of the record step whose heat residual grows while the column's last ice goes is undone:
// the state returns to the start of that pass and the sub-step ends. No forcing of the repository
// reaches it from a fresh start; the state of the 2001-02 Col de Porte winter's frozen organic silt
// at its thaw does (tests/data/soil_thaw).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "soil/record_end.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

// Bare organic silt (class 11), 2 m, as a continuation of the winter's run: its input file's records
// up to the water flag.
constexpr const char* continued_silt =
    "cdp_2002_03_25.met !\n1 0 1.0 -1\n-1.0 0.0 0 0 0 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
    "snow.out !\n0.0 0.0\n0.0\n0\n";

// 25 March 2002 14:00: the last of the silt's ice goes in the third pass of the record's third
// sub-step, whose heat residual grows (3.8e5 after -1.8e5): the pass is undone.
// The record's water ledger books what the undone pass had changed as a stage of its own, and its
// stages still add up to its imbalance, the column's store that of its nodes.
TEST(RecordStep, APassWhoseResidualGrowsAsTheLastIceGoesIsUndone) {
    test::InRunFolder dir("zirta_roll_back");
    for (const char* name : {"cdp_2002_03_25.met", "zirta_ro_soil.dat", "zirta_ro_times.dat"})
        dir.copy_data(std::string("soil_thaw/") + name, name);
    int records = 0;
    test::run_records(dir, continued_silt, [&](zirta_global& g, const std::function<void()>& step) {
        double ice_before = 0.0;
        for (int32 i = 1; i <= g.ntot; ++i) ice_before += g.ice(i);
        step();
        const WaterLedger& l = g.water_ledger;
        if (++records == 1) {
            EXPECT_GT(ice_before, 0.0);
            EXPECT_NE(l.made_roll_back, 0.0);  // the undone pass had changed the column's water
        }
        EXPECT_NEAR(l.made,
                    l.made_surface + l.made_water_pass + l.made_phase + l.made_air_state + l.made_roll_back +
                        l.made_record_end,
                    1e-12);
        EXPECT_LT(std::fabs(l.made), 1e-6);
        EXPECT_NEAR(g.tot_moist(g.iw), column_store(g).total(), 1e-10);
    });
    EXPECT_EQ(records, 4);
}

}  // namespace
}  // namespace zirta
