#include "vegetation/canopy_profiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"

using namespace zirta;

namespace {
LayerReal layers(std::vector<double> v) {
    LayerReal a;
    for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<std::int32_t>(k + 1)) = v[k];
    return a;
}
}  // namespace

// One layer as deep as the canopy: its middle lies half the height down, x = -0.5.
TEST(CanopyProfiles, FactorsHalfWayDown) {
    struct Case { double cover, solar, s, ty; };
    for (const Case& c : {Case{0.0, 500.0, 1.0, -0.025}, Case{0.0, 0.0, 1.0, 0.025}, Case{1.0, 500.0, 0.9, -0.025},
                          Case{1.0, -1.0, 0.9, 0.025}}) {
        SCOPED_TRACE(c.cover + c.solar);
        LayerReal W, Q, T;
        windprofile(1, 12.0, c.solar, c.cover, layers({12.0}), W, Q, T);
        EXPECT_NEAR(W(1), c.s * std::exp(-0.55), 1e-15);
        EXPECT_NEAR(Q(1), c.s * std::exp(-2.75), 1e-15);
        EXPECT_NEAR(T(1), c.s * std::exp(c.ty), 1e-15);
        EXPECT_EQ(W(1), zirta::round(W(1), 20));
    }
    // Deeper layers are calmer and moister-led; by day cooler, by night warmer, relative to the top.
    LayerReal W, Q, T;
    windprofile(3, 10.0, 300.0, 0.5, layers({2.0, 3.0, 5.0}), W, Q, T);
    EXPECT_GT(W(1), W(2));
    EXPECT_GT(W(2), W(3));
    EXPECT_GT(Q(2), Q(3));
    EXPECT_GT(T(1), T(3));
    EXPECT_NEAR(W(2), 0.95 * std::exp(1.1 * ((10.0 - 1.5 - 2.0) / 10.0 - 1.0)), 1e-15);
    windprofile(3, 10.0, 0.0, 0.5, layers({2.0, 3.0, 5.0}), W, Q, T);
    EXPECT_LT(T(1), T(3));
    EXPECT_LE(T(3), 0.95 * std::exp(0.05));
}

TEST(CanopyProfiles, Roughness) {
    double zdh = -1.0, z0h = -1.0;
    roughness(3.0, 0.5, 12.0, 2.0, zdh, z0h);  // exposed depth 10 m
    const double c = std::sqrt(7.5 * 3.5);
    EXPECT_NEAR(zdh, (1.0 - (1.0 - std::exp(-c)) / c) * 10.0, 1e-13);
    EXPECT_NEAR(z0h, (10.0 - zdh) * std::exp(-0.4 / 0.3 - 0.1931471805599453), 1e-13);
    EXPECT_GT(zdh, 0.0);
    EXPECT_LT(zdh + z0h, 10.0);

    roughness(300.0, 40.0, 12.0, 2.0, zdh, z0h);  // 7.5 P above 2500: solid drag
    EXPECT_EQ(zdh, 10.0);
    EXPECT_EQ(z0h, 0.0);

    roughness(0.0, 0.0, 12.0, 2.0, zdh, z0h);  // no exposed area: the limit, no displacement
    EXPECT_EQ(zdh, 0.0);
    EXPECT_NEAR(z0h, 10.0 * std::exp(-0.4 / std::sqrt(0.003) - 0.1931471805599453), 1e-15);

    for (double base : {12.0, 15.0}) {  // nothing exposed
        roughness(3.0, 0.5, 12.0, base, zdh, z0h);
        EXPECT_EQ(zdh, 0.0);
        EXPECT_EQ(z0h, 0.0);
    }
}

// The air inside the layers carries the vapour of the air above, at the layer's temperature and at
// most saturated: no humidity without a source (a factor on the deficit made the layers near
// saturation whatever the air, and the ground below them condensed what no surface gave).
TEST(CanopyProfiles, AirInsideTheLayers) {
    const LayerReal lai = layers({2.0, 1.5}), sai = layers({0.4, 0.3}), dz = layers({4.0, 3.0});
    const double P = 870.0;  // hPa
    struct Case { double ta, rh; bool ice; };
    for (const Case& c : {Case{-5.0, 100.0, true}, Case{-5.0, 40.0, true}, Case{-5.0, 150.0, false}, Case{12.0, 60.0, false},
                          Case{12.0, 99.0, false}, Case{12.0, 0.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.ta << " C, " << c.rh << " %");
        LayerReal FUL, TAI, RH;
        ASSERT_TRUE(canopy_air_profiles(2, lai, sai, 8.0, 1.0, 2.0, 3.0, 400.0, 0.6, dz, c.ta, c.rh, P, c.ice, FUL, TAI, RH));
        const double e_above = vap_press_at(c.ta + tfreeze, c.ice, c.rh * 0.01, P);
        for (std::int32_t k = 1; k <= 2; ++k) {
            EXPECT_GE(RH(k), zirta::round(0.1, 20));
            EXPECT_LE(RH(k), 100.0);
            const double e_sat = vap_press_at(TAI(k) + tfreeze, c.ice, 1.0, P);
            const double e_layer = RH(k) * 0.01 * e_sat;
            if (c.rh == 0.0) EXPECT_EQ(RH(k), zirta::round(0.1, 20));  // the floor of a dry record
            else EXPECT_NEAR(e_layer, std::min(e_above, e_sat), 1e-9 * e_sat);
        }
        // The wind at the top is below that measured 2 m above it, and falls into the canopy.
        double zdh = 0.0, z0h = 0.0;
        roughness(3.5, 0.7, 8.0, 1.0, zdh, z0h);
        const double utop = 3.0 * std::log((8.0 - zdh) / z0h) / std::log((10.0 - zdh) / z0h);
        EXPECT_LT(utop, 3.0);
        LayerReal W, Q, T;
        windprofile(2, 8.0, 400.0, 0.6, dz, W, Q, T);
        EXPECT_EQ(FUL(1), zirta::round(W(1) * utop, 20));
        EXPECT_GT(FUL(1), FUL(2));
        EXPECT_EQ(TAI(2), zirta::round(T(2) * c.ta, 20));  // a Celsius temperature scaled
    }
    // A thin top layer at the top of a dry record meets the floor of 0.1 %.
    LayerReal FUL, TAI, RH;
    ASSERT_TRUE(canopy_air_profiles(1, lai, sai, 10.0, 0.0, 2.0, 3.0, 400.0, 0.0, layers({0.0001}), 5.0, 0.0, P, false, FUL, TAI, RH));
    EXPECT_EQ(RH(1), zirta::round(0.1, 20));
    // No wind law: nothing exposed, or solid drag. The profiles are left as they were.
    FUL(1) = TAI(1) = RH(1) = 42.0;
    EXPECT_FALSE(canopy_air_profiles(1, lai, sai, 10.0, 10.0, 2.0, 3.0, 400.0, 0.0, dz, 5.0, 50.0, P, false, FUL, TAI, RH));
    EXPECT_FALSE(canopy_air_profiles(1, layers({400.0}), sai, 10.0, 0.0, 2.0, 3.0, 400.0, 0.0, dz, 5.0, 50.0, P, false, FUL, TAI, RH));
    EXPECT_EQ(FUL(1), 42.0);
    EXPECT_EQ(RH(1), 42.0);
}
