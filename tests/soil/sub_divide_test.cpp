#include "soil/sub_divide.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/numeric.hpp"
#include "site/radiation.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;

namespace {
constexpr double mflag = -9999.0;

// Two hourly records: the forcing rises from record 1 to record 2; sun at 40° then 30°.
std::unique_ptr<zirta_global> two_records() {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 3);
    g->mflag = mflag;
    g->timstep = 1.0;
    g->step = 7;
    g->mstflag = 1;
    g->albedo = 0.2;
    const double row1[13] = {300, 280, 2, 270, 60, 0, 0, 60, 200, 100, 1000, 310, 271};
    const double row2[13] = {500, 300, 4, 274, 80, 0.00036, 0, 100, 350, 150, 1010, 330, 275};
    for (int s = 1; s <= 13; ++s) {
        g->dmet1(1, s) = row1[s - 1];
        g->dmet1(2, s) = row2[s - 1];
    }
    g->met(1, met_col::ir_up) = 310;
    g->met(2, met_col::ir_up) = 330;
    g->met(1, met_col::zenith) = 40;
    g->met(2, met_col::zenith) = 30;
    g->met(1, met_col::azimuth) = 150;
    g->met(2, met_col::azimuth) = 170;
    g->met(1, met_col::surface_temp) = 271;
    g->met(2, met_col::surface_temp) = 275;
    return g;
}

Forcing at(zirta_global& g, int k) {
    forcing_increments(g);
    Forcing f;
    sub_divide(g, k, g.forcing_mem.DELVAR, g.forcing_mem.DELVAR1, f);
    return f;
}
}  // namespace

TEST(SubDivide, FirstRecordHoldsItsOwnForcingAndItsPrecipitationFalls) {
    // With no record before it, the first record's forcing is its own throughout; its precipitation
    // falls at its own rate (it fell at none: 1 mm in the first hour never reached the ground).
    auto g = two_records();
    g->iw = 1;
    g->dmet1(1, forcing_slot::precip) = 0.001;  // m in the hour
    for (int k : {1, 4, 7}) {
        SCOPED_TRACE(k);
        const Forcing f = at(*g, k);
        for (int s : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(f(s), round(g->dmet1(1, s), 20)) << s;
        EXPECT_NEAR(f(forcing_slot::precip), 0.001 / 3600.0, 1e-20);
        EXPECT_EQ(f(forcing_slot::precip2), 0.0);
    }
    for (int c = 1; c <= n_met_cols; ++c) EXPECT_EQ(g->forcing_mem.DELVAR(c), 0.0);
}

TEST(SubDivide, FlatGroundReachesTheRecordAtTheLastSubStep) {
    auto g = two_records();
    g->iw = 2;
    const Forcing last = at(*g, g->step);
    for (int s : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13}) EXPECT_NEAR(last(s), g->dmet1(2, s), 1e-12) << s;
    // 0.36 mm in a 1-hour record is 1e-7 m/s at every sub-step.
    EXPECT_NEAR(last(6), 1e-7, 1e-22);
    const Forcing first = at(*g, 1);
    EXPECT_NEAR(first(6), 1e-7, 1e-22);
    EXPECT_NEAR(first(4), 270 + 4.0 / 7, 1e-12);
    EXPECT_NEAR(first(1), 300 + 200.0 / 7, 1e-12);
    EXPECT_NEAR(first(9), 200 + 150.0 / 7, 1e-12);
}

TEST(SubDivide, MissingAndSuspectValues) {
    auto g = two_records();
    g->iw = 2;
    g->dmet1(1, forcing_slot::reflected) = mflag;  // reflected shortwave missing in the previous record
    EXPECT_EQ(at(*g, 3)(8), mflag);
    // Night: no shortwave, so nothing reflected.
    g->dmet1(1, forcing_slot::solar) = g->dmet1(2, forcing_slot::solar) = 0.005;
    EXPECT_EQ(at(*g, 3)(8), 0.0);
    EXPECT_EQ(at(*g, 3)(1), 0.0);

    auto h = two_records();
    h->iw = 2;
    h->dmet1(1, forcing_slot::reflected) = 400;  // reflected above incoming: the albedo stands in
    h->dmet1(2, forcing_slot::reflected) = 600;
    const Forcing f = at(*h, 7);
    EXPECT_NEAR(f(forcing_slot::reflected), 500 * 0.2, 1e-12);

    h->mstflag = 0;  // no measured surface temperature
    EXPECT_EQ(at(*h, 3)(13), mflag);
    h->mstflag = 1;
    h->met(1, met_col::surface_temp) = mflag;
    EXPECT_EQ(at(*h, 3)(13), mflag);
    h->dmet1(1, forcing_slot::ir_up) = mflag;
    EXPECT_EQ(at(*h, 3)(12), mflag);
}

TEST(SubDivide, SlopingGround) {
    const double beta = 30.0 * 3.141592654 / 180.0;
    auto sloped = [&](double zen1, double zen2, double aspect) {
        auto g = two_records();
        g->iw = 2;
        g->slope = 30.0;
        g->sloper = beta;
        g->aspect = aspect;
        g->met(1, met_col::zenith) = zen1;
        g->met(2, met_col::zenith) = zen2;
        return g;
    };
    const double rad = 0.017453292522222223;
    {   // The last sub-step carries the record's forcing, redistributed for the slope.
        auto g = sloped(40, 30, 170);
        const Forcing f = at(*g, 7);
        const double z = 30 * rad;
        const double t = std::sin(beta) * std::sin(z) * std::cos(0.0) / std::cos(z);
        const double direct = 350 * (t + std::cos(beta));
        const double total = 150 + direct + 0.5 * 0.2 * (1 - std::cos(beta)) * 500;
        EXPECT_NEAR(f(forcing_slot::solar_direct), direct, 1e-9);
        EXPECT_NEAR(f(forcing_slot::solar), total, 1e-9);
        EXPECT_NEAR(f(forcing_slot::solar_diffuse), total - direct, 1e-9);
        EXPECT_NEAR(f(forcing_slot::reflected), 100 * total / 500, 1e-9);  // measured reflection scaled with the total
        EXPECT_NEAR(f(forcing_slot::air_temp), 274, 1e-12);
    }
    {   // Sun at or below the horizon: no shortwave, direct and diffuse keep their values.
        auto g = sloped(95, 95, 170);
        const Forcing f = at(*g, 7);
        EXPECT_EQ(f(forcing_slot::solar), 0.0);
        EXPECT_EQ(f(forcing_slot::reflected), 0.0);
        EXPECT_NEAR(f(forcing_slot::solar_direct), 350, 1e-12);
        EXPECT_NEAR(f(forcing_slot::solar_diffuse), 150, 1e-12);
    }
    {   // Low sun: beyond 85° the slope term keeps the divisor cos 85°.
        auto g = sloped(87, 87, 170);
        const Forcing f = at(*g, 7);
        const double z = 87 * rad;
        const double t = std::sin(beta) * std::sin(z) / 0.08715574255468643;
        EXPECT_NEAR(f(forcing_slot::solar_direct), 350 * (t + std::cos(beta)), 1e-9);
    }
    {   // Facing away from the sun: no direct beam on the slope.
        auto g = sloped(80, 80, 170 + 180);
        const Forcing f = at(*g, 7);
        EXPECT_EQ(f(forcing_slot::solar_direct), 0.0);
        EXPECT_NEAR(f(forcing_slot::solar), 150 + 0.5 * 0.2 * (1 - std::cos(beta)) * 500, 1e-9);
    }
}

// The aspect is the direction the slope faces, in degrees clockwise from north, as the sun's azimuth
// is counted: at Col de Porte (45.3 N) on 15 June 2006 the morning sun (07:00 UTC) lights a slope
// facing east more than one facing west, the noon sun (11:30) a slope facing south more than one
// facing north, and a slope facing the sun's own azimuth most of all.
TEST(SubDivide, AspectIsTheDirectionTheSlopeFacesClockwiseFromNorth) {
    const auto direct_on = [](double hour, double aspect) {
        auto g = two_records();
        g->lat = 45.3;
        g->mlong = 5.77;
        g->timeoffset = 0.0;
        g->iw = 2;
        g->slope = 30.0;
        g->sloper = 30.0 * 3.141592654 / 180.0;
        g->aspect = aspect;
        for (int i : {1, 2})
            sol_zen(*g, 2006, 166, hour - 2 + i, 0, g->met(i, met_col::zenith), g->met(i, met_col::azimuth));
        return at(*g, 7)(forcing_slot::solar_direct);
    };
    EXPECT_GT(direct_on(7, 90), direct_on(7, 270));
    EXPECT_GT(direct_on(11.5, 180), direct_on(11.5, 0));
    auto g = two_records();
    g->lat = 45.3;
    g->mlong = 5.77;
    double zenith = 0.0, azimuth = 0.0;
    sol_zen(*g, 2006, 166, 7, 0, zenith, azimuth);
    EXPECT_GT(azimuth, 45.0);  // the morning sun stands in the east
    EXPECT_LT(azimuth, 135.0);
    for (double other : {0.0, 45.0, 135.0, 180.0, 270.0}) EXPECT_GT(direct_on(7, azimuth), direct_on(7, other));
}
