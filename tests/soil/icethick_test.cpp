#include "soil/icethick.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "state/zero_vars.hpp"

using namespace zirta;

namespace {
// A two-node soil top under record 1 of an hourly run.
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

TEST(Icethick, WorkedExampleRainAndWarmSoil) {
    auto g = column(2.0, 100.0, 275.15);
    double h = -1.0;
    icethick(*g, 0.01, h);
    const double top = 0.0011778071684288788, bottom = 0.0004711228673715515;
    EXPECT_DOUBLE_EQ(h, 0.00835107);
    EXPECT_NEAR(g->vimelt, (top + bottom) * 0.9165, 1e-15);
    EXPECT_NEAR(g->vimelt, 0.00151124437781109, 1e-15);
    EXPECT_NEAR(g->refreezei, -0.164893003580043, 1e-15);
}

// The record's melt energy is melt × deltati whatever the sub-steps: four quarter-hour sub-steps
// carry four times the flux in melt and melt the same ice.
TEST(Icethick, MeltEnergyOfSubSteps) {
    auto g = column(2.0, 400.0, 273.15);
    g->stepi = 4;
    g->deltati = 900.0;
    double h = -1.0;
    icethick(*g, 0.01, h);
    EXPECT_NEAR(h, 0.01 - 0.0011778071684288788, 1e-10);
}

TEST(Icethick, InactiveOrQuietLayers) {
    struct Case { const char* what; double code, melt, top_temp, snow, h_o, want_h; };
    const Case cases[] = {
        {"rain with no layer", 2, 100, 275.15, 0, 0.0, 0.0},
        {"layer under snow keeps its thickness", 2, 100, 275.15, 0.1, 0.01, 0.01},
        {"snow code leaves the layer", 3, 100, 275.15, 0, 0.01, 0.01},
        {"unknown code leaves the layer", 5, 100, 275.15, 0, 0.01, 0.01},
        {"thin layer on a dry record over frozen soil is removed", 1, 100, 272.0, 0, 5e-6, 0.0},
        {"dry record, frozen soil: only rounded", 1, 100, 273.15, 0, 0.012345678912, 0.0123456789},
        {"rain with no melt energy over cold soil", 2, 0, 273.15, 0, 0.0123456789, 0.0123456789},
        {"negative thickness comes back as 0", 2, 100, 275.15, 0, -0.2, 0.0},
        {"under snow a thin layer is still removed", 2, 100, 275.15, 0.1, 9e-6, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = column(c.code, c.melt, c.top_temp);
        g->hsaccum = c.snow;
        double h = -1.0;
        icethick(*g, c.h_o, h);
        EXPECT_DOUBLE_EQ(h, c.want_h);
        EXPECT_EQ(g->vimelt, 0.0);
        EXPECT_EQ(g->refreezei, 0.0);
    }
}

TEST(Icethick, CodeFourIsRainAndDryRecordsMeltOnlyFromBelow) {
    auto rain4 = column(4.0, 100.0, 273.15);
    double h = 0;
    icethick(*rain4, 0.01, h);
    EXPECT_NEAR(h, 0.01 - 0.0011778071684288788, 1e-10);
    EXPECT_GT(rain4->vimelt, 0.0);

    auto dry = column(1.0, 100.0, 275.15);
    icethick(*dry, 0.01, h);
    EXPECT_NEAR(h, 0.01 - 0.0004711228673715515, 1e-10);  // no top melt without rain
    EXPECT_NEAR(dry->vimelt, 0.0004711228673715515 * 0.9165, 1e-15);
}

// Rain whose melt energy exceeds the layer melts it all, and releases only the water it held.
TEST(Icethick, MeltWaterNeverExceedsTheLayer) {
    auto g = column(2.0, 5000.0, 278.0);
    double h = -1.0;
    icethick(*g, 0.002, h);
    EXPECT_EQ(h, 0.0);
    EXPECT_NEAR(g->vimelt, 0.002 * 0.9165, 1e-15);
    EXPECT_DOUBLE_EQ(g->refreezei, -1.0);
}
