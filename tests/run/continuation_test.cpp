// A continuation run goes on as the run it continues: its first record takes what the saved record
// handed on. Runs of the real driver in process on cut-outs of the example's 2005-06 season.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "common/constants.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

using test::InRunFolder;

// A thin pack of the example's season: the snow of 8 May 2006 on ground above the melting point is
// too thin to stay at 20:00 (record 5277) and leaves with all its water, part of it as ice. The run
// before it starts a day earlier, on bare ground.
constexpr int thin_pack_record = 5277;
constexpr int day_before = thin_pack_record - 24;

// What a record handed to the next: the melt water of the pack and of the ground ice, and of it the
// ice of a pack too thin to stay (m of water).
struct HandedMelt {
    double melt = 0.0, frozen = 0.0;
};

TEST(Continuation, FirstRecordTakesTheMeltWaterTheSavedRecordHandedOn) {
    InRunFolder dir("zirta_cont_melt");
    const std::string fresh = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", day_before, thin_pack_record));
    HandedMelt handed;
    test::run_records(dir, fresh, [&](zirta_global& g, const std::function<void()>& step) {
        step();
        handed = {g.vsmelt + g.vimelt, g.vsfrozen};
    });
    ASSERT_GT(handed.frozen, 0.0);
    ASSERT_GT(handed.melt, handed.frozen);

    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", thin_pack_record + 1, thin_pack_record + 4));
    bool first = true;
    test::run_records(dir, test::continuation_input(fresh), [&](zirta_global& g, const std::function<void()>& step) {
        step();
        if (!first) return;
        first = false;
        // The column takes in the melt water, and its top node gives the latent heat of its ice.
        EXPECT_EQ(g.water_ledger.melt, handed.melt);
        EXPECT_DOUBLE_EQ(g.heat_ledger.thaw, handed.frozen * 1000.0 * lfusion);
    });
    EXPECT_FALSE(first);
}

}  // namespace
}  // namespace zirta
