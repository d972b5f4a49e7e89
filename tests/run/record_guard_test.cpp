#include "run/record_guard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/fatal.hpp"
#include "state/zero_vars.hpp"

namespace zirta {
namespace {

std::string stop_of(const zirta_global& g, bool land) {
    try {
        check_record_finite(g, land);
    } catch (const FatalStop& s) {
        return s.lines.size() == 3 ? s.lines[1] : "?";
    }
    return "no stop";
}

// A NaN or an infinity left by a record in the node state or the surface series stops the run,
// naming the record and the quantity; a sound record passes.
TEST(RecordGuard, NonFiniteStateStopsTheRun) {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 4);
    g->iw = 3;
    g->nnodes = 5;
    for (int32 n = 1; n <= 5; ++n) g->stt(n) = 280.0;
    g->met(3, met_col::year) = 2005;
    g->met(3, met_col::day) = 280;
    g->met(3, met_col::hour) = 14;
    g->met(3, met_col::minute) = 0;
    g->met(3, met_col::surface_temp) = 281.0;
    EXPECT_EQ(stop_of(*g, true), "no stop");

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    g->stt(2) = nan;
    EXPECT_EQ(stop_of(*g, true), "!!! Record 3 (year 2005, day 280, hour 14, minute 0): the temperature of node 2 is not "
                                 "a finite number; the model cannot go on from it, stopping. !!!");
    EXPECT_EQ(stop_of(*g, false), "no stop");  // an open-water point has no soil column
    g->stt(2) = 280.0;
    g->soil_moist(5) = inf;
    EXPECT_NE(stop_of(*g, true).find("the liquid water content of node 5"), std::string::npos);
    g->soil_moist(5) = 0.2;
    g->lheat(3) = nan;
    EXPECT_NE(stop_of(*g, false).find("the latent heat flux is not a finite number"), std::string::npos);
    g->lheat(3) = 0.0;
    g->met(3, met_col::surface_temp) = -inf;
    EXPECT_NE(stop_of(*g, true).find("the surface temperature is not"), std::string::npos);
}

}  // namespace
}  // namespace zirta
