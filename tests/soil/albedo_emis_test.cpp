#include "soil/albedo_emis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/numeric.hpp"
#include "state/soil_columns.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;

namespace {
constexpr double mflag = -9999.0;
constexpr double a_dry = 0.3, e_dry = 0.9;

// Record 2 of a run with a single top soil node of silty sand (θs 0.45) at -5 °C, sun at 60°.
std::unique_ptr<zirta_global> site() {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 3);
    g->mflag = mflag;
    g->iw = 2;
    g->timstep = 1.0;
    g->nnodes = 1;
    g->ntype(1) = 7;
    g->nsoilp(1, soil_col::albedo) = a_dry;
    g->nsoilp(1, soil_col::emissivity) = e_dry;
    g->nsoilp(1, soil_col::theta_s) = 0.45;
    g->met(2, met_col::zenith) = 60.0;
    g->toptemp = 268.15;
    return g;
}
}  // namespace

TEST(AlbedoEmis, Cases) {
    struct Case {
        const char* what;
        int type;
        double theta, zenith, hs, hi, newsd, prev, toptemp, atopf, timstep;
        int iw;
        double s_in, s_refl, albedo, emis, tol;
    };
    const double wet_emis = e_dry + (0.99 - e_dry) * (0.2 / 0.45);
    const Case cases[] = {
        {"dry bare soil", 7, 0.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, a_dry, e_dry, 0},
        {"saturated bare soil", 7, 0.45, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, 0.500002009036799 * a_dry, 0.99, 1e-14},
        {"moist soil emissivity", 7, 0.2, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, -1, wet_emis, 1e-15},
        {"water, sun at 60 degrees", 26, 1.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, 0.0591255992799861, e_dry, 1e-12},
        {"water, sun at 85 degrees", 26, 1.0, 85, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, 0.5827282455768072, e_dry, 1e-12},
        {"water, sun in the zenith", 26, 1.0, 0, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, a_dry, e_dry, 0},
        {"other material", 25, 0.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, mflag, a_dry, e_dry, 0},
        {"night over snow", 7, 0.0, 95, 0.3, 0, 0, 0.3, 268.15, 0, 1, 2, 0, mflag, 0, 0.92, 0},
        {"measured ratio 1.2", 7, 0.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 500, 600, 0.99, e_dry, 0},
        {"measured ratio 0.995", 7, 0.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, 400, 398, 0.995, e_dry, 1e-15},
        {"missing incoming: modelled", 7, 0.0, 60, 0, 0, 0, 0, 268.15, 0, 1, 2, mflag, 100, a_dry, e_dry, 0},
        {"ice alone", 7, 0.0, 60, 0, 0.02, 0, 0, 268.15, 0, 1, 2, 500, mflag, 0.7, 0.9, 0},
        {"snow grew since the last record", 7, 0.0, 60, 0.3, 0, 0, 0.2, 268.15, 0, 1, 2, 500, mflag, 0.8, 0.92, 0},
        {"new snow of the record", 7, 0.0, 60, 0.0, 0, 0.01, 0, 268.15, 0, 1, 2, 500, mflag, 0.8, 0.92, 0},
        {"older snow at -5 C", 7, 0.0, 60, 0.3, 0, 0, 0.3, 268.15, 0, 1, 2, 500, mflag, 0.75000001, 0.92, 1e-15},
        {"older snow at 0 C", 7, 0.0, 60, 0.3, 0, 0, 0.3, 273.15, 0, 1, 2, 500, mflag, 0.5, 0.92, 0},
        {"older snow above 0 C", 7, 0.0, 60, 0.3, 0, 0, 0.3, 276.15, 0, 1, 2, 500, mflag, 0.5, 0.92, 0},
        {"older snow at -20 C", 7, 0.0, 60, 0.3, 0, 0, 0.3, 253.15, 0, 1, 2, 500, mflag, 0.8, 0.92, 0},
        {"ablating snow, first record", 7, 0.0, 60, 0.3, 0, 0, 0.3, 273.15, 0.001, 1, 1, 500, mflag,
         0.8 - 0.3 * std::exp(-0.01), 0.92, 1e-15},
        {"ablating snow, 200 h record", 7, 0.0, 60, 0.3, 0, 0, 0.3, 273.15, 0.001, 200, 2, 500, mflag,
         0.8 - 0.8 * std::exp(-2.0), 0.92, 1e-15},
        {"ablating snow, 1 h record after the first", 7, 0.0, 60, 0.3, 0, 0, 0.3, 273.15, 0.001, 1, 2, 500, mflag, 0.5,
         0.92, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = site();
        g->ntype(1) = c.type;
        g->soil_moist(1) = c.theta;
        g->met(c.iw, met_col::zenith) = c.zenith;
        g->iw = c.iw;
        g->hsaccum = c.hs;
        g->hi = c.hi;
        g->newsd = c.newsd;
        g->toptemp = c.toptemp;
        g->atopf = c.atopf;
        g->timstep = c.timstep;
        albedo_emis(*g, c.prev, c.s_in, c.s_refl);
        // Stored values are rounded to 20 decimals: exact cases compare with the rounded value.
        if (c.albedo >= 0) {
            EXPECT_NEAR(g->albedo, c.tol == 0 ? round(c.albedo, 20) : c.albedo, c.tol);
        }
        EXPECT_NEAR(g->emis, c.tol == 0 ? round(c.emis, 20) : c.emis, c.tol);
    }
}

TEST(AlbedoEmis, GroundAlbedoAndTheLowVegetationShare) {
    auto g = site();
    g->soil_moist(1) = 0.45;
    g->hsaccum = 0.3;  // the ground albedo is kept even under snow
    albedo_emis(*g, 0.3, 500, mflag);
    EXPECT_NEAR(g->sgralbedo, 0.500002009036799 * a_dry, 1e-14);
    // Half the ground under low vegetation: the measured reflection is that of the other half.
    g->sigfl = 0.5;
    albedo_emis(*g, 0.3, 400, 200);
    EXPECT_EQ(g->albedo, round(0.25, 20));
    // The bare-ground emissivity of the top layer is a floor without cover.
    g->hsaccum = 0.0;
    g->soil_moist(1) = 0.0;
    g->sgremis = 0.95;
    albedo_emis(*g, 0.0, 500, mflag);
    EXPECT_EQ(g->emis, round(0.95, 20));
}

// An open-water point (no soil nodes) under a canopy: the ground is the water surface.
TEST(AlbedoEmis, OpenWaterPointWithoutSoilNodes) {
    auto g = site();
    g->nnodes = 0;
    g->met(2, met_col::zenith) = 30.0;  // Fresnel reflectance of water at 30°
    albedo_emis(*g, 0.0, 500.0, mflag);
    EXPECT_NEAR(g->albedo, 0.0211124579, 1e-9);
    EXPECT_DOUBLE_EQ(g->emis, 0.98);
}
