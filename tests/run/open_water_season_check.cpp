// Whole-season check (`make season-checks`, a release build; not part of `make test`): the example's
// open-water point (examples/open-water) through the example's 2005-06 season at 60 and 65 N, where
// its winter grows a quarter of a metre of ice and the law of latitude and month takes the water above
// freezing from 1 April and 1 May.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "common/constants.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

struct IceSeason {
    int records = 0, opened = 0;  // records, and the first open record after the ice (0: none)
    double most_ice = 0.0, worst_loss = 0.0, warm_under_ice = 0.0;  // m, m, K
    std::string worst_at;
};

// The season's forcing at latitude lat in dir, run through the real driver record by record.
IceSeason ice_season(double lat) {
    test::InRunFolder dir("zirta_lake_ice_season");
    EXPECT_TRUE(test::write_season_met(dir, "col_de_porte.met"));
    std::string met = dir.read("col_de_porte.met");
    const std::size_t at = met.find(" 45.30 ");
    EXPECT_NE(at, std::string::npos);
    std::ostringstream l;
    l.precision(2);
    l << std::fixed << ' ' << lat << ' ';
    met.replace(at, 7, l.str());
    dir.write("col_de_porte.met", met);
    IceSeason s;
    double before = 0.0;
    const std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/open-water/input.txt");
    test::run_records(
        dir, input,
        [&](zirta_global& p, const std::function<void()>& step) {
            step();
            ++s.records;
            const double ice = p.met(p.iw, met_col::ice_thickness);
            s.most_ice = std::max(s.most_ice, ice);
            if (before - ice > s.worst_loss) {
                s.worst_loss = before - ice;
                s.worst_at = "year " + std::to_string(static_cast<int>(p.met(p.iw, met_col::year))) + ", day " +
                             std::to_string(static_cast<int>(p.met(p.iw, met_col::day))) + ", hour " +
                             std::to_string(static_cast<int>(p.met(p.iw, met_col::hour)));
            }
            if (ice > 0.0) s.warm_under_ice = std::max(s.warm_under_ice, p.tt(p.iw) - tfreeze);
            if (before > 0.0 && ice <= 0.0 && s.opened == 0) s.opened = p.iw;
            before = ice;
        },
        true);
    std::printf("open water at %.0f N, 2005-06: %d records, ice up to %.3f m, its largest loss in a record %.4f m "
                "(%s), open again from record %d\n",
                lat, s.records, s.most_ice, s.worst_loss, s.worst_at.c_str(), s.opened);
    return s;
}

// The ice a winter grows thins by Stefan's law with the air until it is gone, the water under it at
// its melting point whatever the month: no record loses more than 3 cm of it. (Taken open by the
// calendar, 0.246 m vanished at 60 N on 1 April 00:00, 0.229 m at 65 N on 1 May, some 75 MJ/m² of
// melt that no record paid.)
TEST(OpenWaterSeason, LakeIceThinsAwayRatherThanVanishingByTheCalendar) {
    for (const double lat : {60.0, 65.0}) {
        SCOPED_TRACE(lat);
        const IceSeason s = ice_season(lat);
        EXPECT_EQ(s.records, 6552);
        EXPECT_GT(s.most_ice, 0.2);
        EXPECT_LT(s.worst_loss, 0.03);
        EXPECT_EQ(s.warm_under_ice, 0.0);
        EXPECT_GT(s.opened, 0);  // the ice is gone before the season ends
    }
}

}  // namespace
}  // namespace zirta
