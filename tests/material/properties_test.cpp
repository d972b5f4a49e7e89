#include "material/properties.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirta;

TEST(PropertyFunctions, ValuesAndClamps) {
    struct Case { const char* what; double got, want, tol; };
    const Case cases[] = {
        {"water density at 0 C", dense(273.15, 0, material::water), 999.81, 1e-12},
        {"ice density held by its lower clamp", dense(273.15, 0, material::ice), 916.2, 1e-12},
        {"ice specific heat held by its upper clamp", spheats(273.15, material::ice), 2050.0, 0},
        {"ice specific heat lower clamp", spheats(100.0, material::ice), 1389.0, 0},
        {"water conductivity held by its lower clamp", thconds(273.15, material::water), 0.58, 0},
        {"ice conductivity at 0 C", thconds(273.15, material::ice), 2.2174, 1e-15},
        {"air density at T = 0", dense(0.0, 0, material::air), 1.0, 0},
        {"air density at T < 0", dense(-5.0, 0, material::air), 1.0, 0},
        {"air density at 0 C", dense(273.15, 0, material::air), 1.29614, 1e-5},
        {"vapour density upper clamp", dense(150.0, 0, material::vapour), 1.14, 1e-15},
        {"vapour density lower clamp", dense(400.0, 0, material::vapour), 0.6, 1e-15},
        {"air specific heat at 300 K", spheats(300.0, material::air), 1005.7, 1.0},
        {"water specific heat at 20 C", spheats(293.15, material::water), 4182.0, 2.0},
        {"air conductivity at 300 K", thconds(300.0, material::air), 0.0262, 5e-4},
        {"new snow 250 K calm", dense(250.0, 0, material::new_snow), 96.144, 1e-3},
        {"new snow 250 K 5 m/s", dense(250.0, 5, material::new_snow), 200.95, 1e-2},
        {"new snow 270 K calm", dense(270.0, 0, material::new_snow), 178.0, 0.1},
        {"new snow 273.15 K calm", dense(273.15, 0, material::new_snow), 284.33, 1e-2},
        {"new snow at 276.65 K", dense(276.65, 0, material::new_snow), 550.0, 0},
        {"new snow above 276.65 K", dense(280.0, 0, material::new_snow), 550.0, 0},
        {"new snow 250 K strong wind", dense(250.0, 40, material::new_snow), 550.0, 0},
        {"snow has no specific heat", spheats(260.0, material::new_snow), 0.0, 0},
        {"snow has no conductivity", thconds(260.0, material::new_snow), 0.0, 0},
        {"dddt of air at T <= 0", dddt(-1.0, material::air), -1.00336, 0},
        {"dddt of snow", dddt(260.0, material::new_snow), 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.got, c.want, c.tol);
    }
}

TEST(PropertyFunctions, UnknownKindsGiveZero) {
    for (int code : {5, -1})
        for (double t : {250.0, 273.15, 300.0}) {
            const auto kind = static_cast<material::Kind>(code);  // no kind the laws know
            EXPECT_EQ(dense(t, 3.0, kind), 0.0);
            EXPECT_EQ(spheats(t, kind), 0.0);
            EXPECT_EQ(thconds(t, kind), 0.0);
            EXPECT_EQ(dddt(t, kind), 0.0);
        }
}

TEST(PropertyFunctions, DerivativeMatchesTheDensityLawInsideTheClamps) {
    // Water at 10 C and air at 280 K lie inside their clamps, so the slope must match.
    const double h = 1e-4;
    for (auto [t, kind] : {std::pair{283.15, material::water}, std::pair{280.0, material::air},
                           std::pair{263.15, material::ice}}) {
        const double fd = (dense(t + h, 0, kind) - dense(t - h, 0, kind)) / (2 * h);
        EXPECT_NEAR(dddt(t, kind), fd, 1e-5 * std::max(1.0, std::fabs(fd))) << kind;
    }
}

TEST(PropertyFunctions, SnowConductivityLaw) {
    EXPECT_DOUBLE_EQ(snow_conductivity(100.0), 0.023 + 0.234 * 0.1);
    EXPECT_DOUBLE_EQ(snow_conductivity(300.0), 0.138);
    EXPECT_DOUBLE_EQ(snow_conductivity(500.0), (3.233 * 0.5 - 1.01) * 0.5 + 0.138);
    EXPECT_DOUBLE_EQ(snow_conductivity(900.0), 1.0);
}
