#include "soil/icethick.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "state/zero_vars.hpp"

using namespace zirta;

namespace {
constexpr double ice_latent_volume = 916.5 * 333500.0;  // J/m³
constexpr double water_per_ice = 0.9165;                // m of water per m of ice

// A two-node soil top under record 1 of an hourly run, its top node at top_temp (K).
std::unique_ptr<zirta_global> column(double code, double melt, double top_temp) {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 2);
    g->iw = 1;
    g->timstep = 1.0;
    g->stepi = 1;  // one sub-step of the whole hour: melt is the record's mean melt flux
    g->deltati = 3600.0;
    g->nnodes = 2;
    g->met(1, met_col::precip_type) = code;
    g->melt(1) = melt;
    g->stt(2) = top_temp;
    g->stt(1) = 276.0;
    g->grthcond(1) = g->grthcond(2) = 1.0;
    g->nz(2) = 10.0;
    g->nz(1) = 9.9;
    g->vimelt = g->refreezei = 99.0;  // set, never added to
    return g;
}
}  // namespace

TEST(Icethick, MeltEnergyMeltsTheTopWhateverTheRecordBrings) {
    // Without snow lying, the heat that held the cover at the melting point (melt × deltati: 100 W/m²
    // over the hour, 0.36 MJ/m²) melts 1.18 mm of the layer from its top on a rain, dry, snow or other
    // record alike; a warm soil melts no more at its base (its heat reached the cover through the
    // column's heat flow). (Only rain records melted the top, and a warm top node melted the base a
    // second time with the soil's gradient: 0.47 mm more here.)
    const double top = 100.0 * 3600.0 / ice_latent_volume;
    for (const double code : {1.0, 2.0, 3.0, 4.0, 5.0}) {
        SCOPED_TRACE(code);
        auto g = column(code, 100.0, 275.15);
        double h = -1.0;
        icethick(*g, 0.01, h);
        EXPECT_NEAR(h, 0.01 - top, 1e-10);
        EXPECT_NEAR(g->vimelt, top * water_per_ice, 1e-15);
        EXPECT_NEAR(g->refreezei, -top / 0.01, 1e-14);
    }
    // Four quarter-hour sub-steps carry four times the flux in melt and melt the same ice.
    auto quarter = column(1.0, 400.0, 273.15);
    quarter->stepi = 4;
    quarter->deltati = 900.0;
    double h = -1.0;
    icethick(*quarter, 0.01, h);
    EXPECT_NEAR(h, 0.01 - top, 1e-10);
    // What the snow on the layer spent melting in the record (a pack that melted out) is not the layer's.
    auto after_snow = column(1.0, 100.0, 273.15);
    after_snow->snow_melt_heat = 0.25 * 100.0 * 3600.0;
    icethick(*after_snow, 0.01, h);
    EXPECT_NEAR(h, 0.01 - 0.75 * top, 1e-10);
    after_snow->snow_melt_heat = 2.0 * 100.0 * 3600.0;
    icethick(*after_snow, 0.01, h);
    EXPECT_EQ(h, 0.01);
    EXPECT_EQ(after_snow->vimelt, 0.0);
}

TEST(Icethick, QuietOrShieldedLayers) {
    struct Case { const char* what; double code, melt, snow, h_o, want_h, want_water; };
    const Case cases[] = {
        {"rain with no layer", 2, 100, 0, 0.0, 0.0, 0.0},
        {"layer under snow keeps its thickness", 2, 100, 0.1, 0.01, 0.01, 0.0},
        {"no melt energy: only rounded", 1, 0, 0, 0.012345678912, 0.0123456789, 0.0},
        {"negative thickness comes back as 0", 2, 100, 0, -0.2, 0.0, 0.0},
        // A layer thinner than 1e-5 m is removed, and hands on the water it held.
        {"thin layer without melt energy leaves as its water", 1, 0, 0, 5e-6, 0.0, 5e-6 * water_per_ice},
        {"thin layer under snow leaves as its water", 2, 100, 0.1, 9e-6, 0.0, 9e-6 * water_per_ice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = column(c.code, c.melt, 275.15);
        g->hsaccum = c.snow;
        double h = -1.0;
        icethick(*g, c.h_o, h);
        EXPECT_DOUBLE_EQ(h, c.want_h);
        EXPECT_NEAR(g->vimelt, c.want_water, 1e-18);
        EXPECT_NEAR(g->refreezei, c.h_o > 0.0 ? -c.want_water / water_per_ice / c.h_o : 0.0, 1e-15);
    }
}

// Melt energy beyond the layer melts it all, and releases only the water it held.
TEST(Icethick, MeltWaterNeverExceedsTheLayer) {
    auto g = column(2.0, 5000.0, 278.0);
    double h = -1.0;
    icethick(*g, 0.002, h);
    EXPECT_EQ(h, 0.0);
    EXPECT_NEAR(g->vimelt, 0.002 * water_per_ice, 1e-15);
    EXPECT_DOUBLE_EQ(g->refreezei, -1.0);
}
