#include "run/land_step.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "state/zero_vars.hpp"
#include "support/small_point.hpp"

using namespace zirta;

namespace {
constexpr double mflag = test::small_point_mflag;

// Record 1 of a land point with a three-node column topped by node type `top`.
std::unique_ptr<zirta_global> point(const char* top = "SM") {
    auto g = test::small_point(2);
    test::all_missing(*g, 1);
    test::set_stamp(*g, 1, 2005, 276, 13);
    test::set_weather(*g, 1,
                      {.pressure = 870.5, .air_c = -2.5, .rel_humidity = 85, .wind = 3, .solar = 150, .ir_down = 280});
    g->met(1, met_col::solar_direct) = 90;
    g->met(1, met_col::solar_diffuse) = 60;
    g->met(1, met_col::surface_temp) = 271.0;
    g->nnodes = 3;
    for (int32 i = 1; i <= 3; ++i) {
        g->node_type(i) = "SM";
        g->nz(i) = 10.0 - 0.1 * (3 - i);
        g->stt(i) = 275.0;
        g->grthcond(i) = 1.0;
    }
    g->node_type(3) = top;
    return g;
}
}  // namespace

TEST(LandStep, ForcingRow) {
    auto g = point();
    g->met(1, met_col::precip) = 1.23456789; g->met(1, met_col::precip_type) = 2;
    g->met(1, met_col::precip2) = 0.0; g->met(1, met_col::precip2_type) = 3;  // a snow code without snow
    g->met(1, met_col::reflected) = mflag;
    land_forcing_row(*g);
    const auto& d = g->dmet1;
    EXPECT_EQ(d(1, 1), round(150.0, 15));
    EXPECT_EQ(d(1, 2), round(280.0, 15));
    EXPECT_EQ(d(1, 3), round(3.0, 15));
    EXPECT_EQ(d(1, 4), round(-2.5 + 273.15, 15));
    EXPECT_EQ(d(1, 5), round(85.0, 15));
    EXPECT_EQ(d(1, 6), round(1.23456789 * 0.001, 15));
    EXPECT_EQ(d(1, 7), 0.0);
    EXPECT_TRUE(is_missing(d(1, 8), mflag));  // missing reflected solar is left for the model to fill
    EXPECT_EQ(d(1, 9), round(90.0, 15));
    EXPECT_EQ(d(1, 10), round(60.0, 15));
    EXPECT_EQ(d(1, 11), round(870.5, 15));
    EXPECT_TRUE(is_missing(d(1, 12), mflag));
    EXPECT_EQ(d(1, 13), round(271.0, 15));  // every slot is rounded to 15 decimals
    EXPECT_EQ(g->met(1, met_col::precip_type), 2.0);
    EXPECT_EQ(g->met(1, met_col::precip2_type), 1.0);  // neither brings snow nor starts the snowpack

    // Below 0.01 W/m² there is no sun: no incoming and no reflected solar; humidity at least 0.1 %.
    g = point();
    g->met(1, met_col::solar) = 0.009; g->met(1, met_col::reflected) = 5.0; g->met(1, met_col::rel_humidity) = 0.02;
    g->met(1, met_col::precip) = -0.5; g->met(1, met_col::precip_type) = 2;
    land_forcing_row(*g);
    EXPECT_EQ(g->dmet1(1, forcing_slot::solar), 0.0);
    EXPECT_EQ(g->dmet1(1, forcing_slot::reflected), 0.0);
    EXPECT_EQ(g->dmet1(1, forcing_slot::rel_humidity), round(0.1, 15));
    EXPECT_EQ(g->met(1, met_col::precip), 0.0);
    EXPECT_EQ(g->met(1, met_col::precip_type), 1.0);
}

TEST(LandStep, NewSnowAcceptance) {
    struct Case { const char* what; double amount1, code1, amount2, code2, lying; double want_newsd; };
    const Case cases[] = {
        {"a trace onto bare ground is ignored", 1.5, 3, 0, 1, 0.0, 0.0},
        {"2 mm onto bare ground is taken", 2.0, 3, 0, 1, 0.0, 0.002},
        {"onto snow even 0.5 mm is taken", 0.5, 3, 0, 1, 0.1, 0.0005},
        {"snow in the second stream", 4.0, 2, 3.0, 3, 0.0, 0.003},
        {"rain alone brings no snow", 4.0, 2, 0, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = point();
        g->met(1, met_col::precip) = c.amount1; g->met(1, met_col::precip_type) = c.code1;
        g->met(1, met_col::precip2) = c.amount2; g->met(1, met_col::precip2_type) = c.code2;
        g->hsaccum = c.lying;
        g->dsnow = 0.0007;
        double porosity = 0.3, density = 123.0;
        land_forcing_row(*g);
        land_new_snow(*g, porosity, density);
        EXPECT_DOUBLE_EQ(g->newsd, c.want_newsd);
        const bool snowing = c.code1 == 3 || c.code2 == 3;
        if (c.want_newsd > 0) {
            const double rho =
                dense(g->dmet1(1, forcing_slot::air_temp), g->dmet1(1, forcing_slot::wind_speed), material::new_snow);
            EXPECT_EQ(density, rho);
            EXPECT_EQ(porosity, round((1.0 - 0.001 * rho) * 0.95, 10));
            EXPECT_EQ(g->dsnow, 0.0004570781);
        } else if (snowing) {
            EXPECT_EQ(density, 0.0);
            EXPECT_EQ(porosity, 0.0);
            EXPECT_EQ(g->dsnow, 0.0);
        } else {  // no snow: the porosity and grain size keep their values
            EXPECT_EQ(density, 0.0);
            EXPECT_EQ(porosity, 0.3);
            EXPECT_EQ(g->dsnow, 0.0007);
        }
    }
}

TEST(LandStep, SnowpackDecisionByTopNode) {
    struct Case { const char* top; double lying, top_ice, code1; bool want; };
    const Case cases[] = {
        {"SM", 0.0, 0.0, 1, false}, {"SM", 0.1, 0.0, 1, true}, {"SM", 0.0, 0.0, 3, true},
        {"SN", 0.0, 0.0, 1, true},
        {"WA", 0.1, 0.5, 1, true},  {"WA", 0.0, 0.5, 3, true}, {"WA", 0.0, 0.5, 1, false},
        {"WA", 0.1, 0.0, 1, false}, {"WA", 0.0, 0.0, 3, false},  // open water swallows the snow
        {"AI", 0.1, 0.0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " lying " << c.lying << " ice " << c.top_ice << " code " << c.code1);
        auto g = point(c.top);
        g->hsaccum = c.lying;
        g->ice(3) = c.top_ice;
        g->met(1, met_col::precip_type) = c.code1;
        EXPECT_EQ(land_snowpack_runs(*g), c.want);
    }
}

TEST(LandStep, EmptySnowRow) {
    auto g = point();
    g->meltfl = "0";
    const std::string zero = "     0.00000000";
    std::string want = "      2005     276.542";
    for (int k = 0; k < 8; ++k) want += zero;
    want += "    0" + zero + zero + zero;
    EXPECT_EQ(land_empty_snow_row(*g), want);
}

TEST(LandStep, GroundIceDecision) {
    // Water top node: no ground ice step; the ice column then shows the frozen depth (set later).
    auto g = point("WA");
    g->hi = 0.02;
    double prev = 0.02;
    g->met(1, met_col::precip_type) = 2;
    g->melt(1) = 1000.0;
    land_ground_ice(*g, 0.0, prev);
    EXPECT_EQ(g->hi, 0.02);
    EXPECT_EQ(g->met(1, met_col::ice_thickness), 0.02);

    // Rain onto bare ground without a layer: the layer procedure runs and finds nothing to melt.
    g = point();
    g->met(1, met_col::precip_type) = 2;
    g->vimelt = 9.0;
    prev = 0.0;
    land_ground_ice(*g, 0.0, prev);
    EXPECT_EQ(g->hi, 0.0);
    EXPECT_EQ(g->vimelt, 0.0);
    EXPECT_EQ(g->met(1, met_col::ice_thickness), 0.0);

    // Snow lying after the snow step: the layer keeps its thickness, the previous thickness follows it.
    g = point();
    g->met(1, met_col::precip_type) = 2;
    g->hi = 0.01;
    g->melt(1) = 1000.0;
    g->vimelt = 9.0;
    prev = 0.005;
    land_ground_ice(*g, 0.2, prev);
    EXPECT_EQ(g->hi, 0.01);
    EXPECT_EQ(prev, 0.01);
    EXPECT_EQ(g->vimelt, 9.0);

    // A layer on a dry record melts at its top with the record's melt energy (an hour at 100 W/m²).
    g = point();
    g->hi = 0.01;
    g->deltati = 3600.0;
    g->melt(1) = 100.0;
    prev = 0.01;
    land_ground_ice(*g, 0.0, prev);
    EXPECT_LT(g->hi, 0.01);
    EXPECT_EQ(prev, g->hi);
    EXPECT_EQ(g->met(1, met_col::ice_thickness), g->hi);
    EXPECT_GT(g->vimelt, 0.0);

    // Neither a layer nor rain: nothing runs.
    g = point();
    prev = 0.0;
    g->vimelt = 9.0;
    land_ground_ice(*g, 0.0, prev);
    EXPECT_EQ(g->vimelt, 9.0);
}

TEST(LandStep, SavedRecordWindow) {
    auto g = point();
    struct Case { int32 istart, iend, want; };
    for (const Case& c : {Case{1, 40, 26}, Case{1, 10, 1}, Case{2, 10, 2}, Case{1, 15, 1}, Case{1, 16, 2}}) {
        g->istart = c.istart;
        g->iend = c.iend;
        EXPECT_EQ(first_saved_record(*g), c.want) << c.istart << ".." << c.iend;
    }
}

TEST(LandStep, ProgressLine) {
    auto g = point();
    struct Case { int32 mode, iw, iend; const char* want; };
    const Case cases[] = {
        {0, 100, 1247, " Start of run 100 of 1247 runs"}, {0, 150, 1247, ""}, {0, 99, 1247, ""},
        {1, 150, 60, " Start of run 150 of 60 runs"},   {1, 150, 50, ""},  {1, 75, 400, ""},
    };
    for (const Case& c : cases) {
        g->single_multi_flag = c.mode;
        g->iw = c.iw;
        g->iend = c.iend;
        EXPECT_EQ(land_progress_line(*g), c.want) << c.mode << " " << c.iw << " " << c.iend;
    }
}
