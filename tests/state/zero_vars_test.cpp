#include "state/zero_vars.hpp"

#include <gtest/gtest.h>

#include <memory>
#include "state/soil_columns.hpp"

using namespace zirta;

namespace {
struct CaseVars {
    int32 met_found = 5, ntemps = 5, nmoist = 5, ran_flag = 5, user_soil_flag = 5, water_type = 5;
    double water_param = 5, water_depth = 5;
    Text<1> TTEST{"y"}, MTEST{"y"};
    Fixed1<Text<4>, max_layers> SNAME;
    void reset(zirta_global& g) {
        zero_parameters(g, met_found, ntemps, nmoist, ran_flag, user_soil_flag, water_type, water_param, water_depth,
                        TTEST, MTEST, SNAME);
    }
};
}  // namespace

TEST(ZeroVars, SecondPointStartsFromTheResetValues) {
    auto g = std::make_unique<zirta_global>();
    // What a first point leaves behind.
    g->freq_id = 9;
    g->water_flag = 3;
    g->isigfl = 0.4;
    g->isigfh = 0.7;
    g->izh = 12.0;
    g->albf = 0.2;
    g->rho_fac(4) = 0.8;
    g->soilp(2, 7) = 1.0;
    g->isoilp(10, 25) = 3.0;
    g->nsoilp(100, soil_col::gravel) = 4.0;
    g->node_type(5) = "SN";
    g->node_type(101) = "HM";
    g->node_type(102) = "AI";
    g->sn_stat(13) = 1.0;
    g->sn_stat(14) = 2.0;
    g->sn_stat(15) = 3.0;
    g->ilail = 2.5;
    g->stll = 1e-4;
    g->stls = 2e-4;
    g->canopy.optics.PSI(4) = 0.3;
    g->canopy.optics.RHO(1) = 0.1;
    g->stt(102) = 280.0;
    g->too(7) = 281.0;
    g->mflag = -999.0;
    g->timstep = 1.0;
    g->lat = 45.3;
    g->maxlines = 4;
    g->infer_test = 1;
    g->single_multi_flag = 1;
    CaseVars c;
    c.SNAME(3) = "sand";
    c.reset(*g);

    EXPECT_EQ(g->freq_id, 1);
    EXPECT_EQ(g->water_flag, 0);
    for (double v : {g->iswe, g->isigfl, g->iepf, g->ifola, g->ihfol, g->ftemp}) EXPECT_EQ(v, 999.0);
    for (int k = 1; k <= 3; ++k)
        for (const Real3* a : {&g->ifoliage_type, &g->ilai, &g->iclump, &g->idzveg, &g->irho, &g->itau, &g->ialp, &g->ieps})
            EXPECT_EQ((*a)(k), 999.0);
    EXPECT_EQ(g->isigfh, 0.0);
    EXPECT_EQ(g->izh, 0.0);
    EXPECT_EQ(g->albf, 1.0);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(g->rho_fac(k), 1.0);
    for (double v : g->soilp.v) EXPECT_EQ(v, 999.0);
    for (double v : g->isoilp.v) EXPECT_EQ(v, 999.0);
    for (double v : g->nsoilp.v) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(g->node_type(5).str(), "  ");
    EXPECT_EQ(g->stype(1).str(), "  ");
    EXPECT_EQ(g->stt(102), 0.0);
    // What the point before left of its snowpack, its low vegetation and its canopy's optics: a point
    // starts as its own.
    for (double v : g->sn_stat.v) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(g->ilail, 0.0);
    EXPECT_EQ(g->stll, 0.0);
    EXPECT_EQ(g->stls, 0.0);
    EXPECT_EQ(g->canopy.optics.PSI(4), 0.0);
    EXPECT_EQ(g->canopy.optics.RHO(1), 0.0);
    // Kept across the reset.
    EXPECT_EQ(g->node_type(101).str(), "HM");
    EXPECT_EQ(g->node_type(102).str(), "AI");
    EXPECT_EQ(g->too(7), 281.0);
    EXPECT_EQ(g->mflag, -999.0);
    EXPECT_EQ(g->timstep, 1.0);
    EXPECT_EQ(g->lat, 45.3);
    EXPECT_EQ(g->maxlines, 4);
    EXPECT_EQ(g->infer_test, 1);
    EXPECT_EQ(g->single_multi_flag, 1);
    // The main program's case values.
    EXPECT_EQ(c.met_found + c.ntemps + c.nmoist + c.ran_flag + c.user_soil_flag, 0);
    EXPECT_EQ(c.water_type, 999);
    EXPECT_EQ(c.water_param, 999.0);
    EXPECT_EQ(c.water_depth, 999.0);
    EXPECT_EQ(c.TTEST.str(), "n");
    EXPECT_EQ(c.MTEST.str(), "n");
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(c.SNAME(k).str(), "    ");
}

TEST(ZeroVars, PerRecordRowsAreCleared) {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 3);
    g->met(3, met_col::aerosol) = 1.0;
    g->airt(2, 3) = 1.0;
    g->canopy_temp(3, 3) = 1.0;
    g->sstate(2) = "F";
    g->slushy(1) = 1;
    g->sdens(3) = 300.0;
    zero_mxl_params(*g);
    EXPECT_EQ(g->met(3, met_col::aerosol), 0.0);
    EXPECT_EQ(g->airt(2, 3), 0.0);
    EXPECT_EQ(g->canopy_temp(3, 3), 0.0);
    EXPECT_EQ(g->sstate(2).str(), " ");
    EXPECT_EQ(g->slushy(1), 0);
    EXPECT_EQ(g->sdens(3), 0.0);
    EXPECT_EQ(g->met.rows(), 3);

    auto empty = std::make_unique<zirta_global>();
    zero_mxl_params(*empty);  // nothing allocated, nothing to do
    EXPECT_EQ(empty->met.rows(), 0);
}
