#include "vegetation/canopy_prop.hpp"

#include <gtest/gtest.h>

#include "vegetation/canopy_fixture.hpp"
#include "vegetation/season.hpp"

namespace zirta {
namespace {

struct Optics {
    std::int32_t season = 0;
    LeafOptics l, previous;
    void run(zirta_global& g) { season = canopy_prop(g, l, previous); }
};

TEST(CanopySeason, BandsInBothHemispheres) {
    struct Case { int day; double lat; int want; };
    for (const Case& c : {Case{80, 45, 1}, Case{81, 45, 2}, Case{151, 45, 2}, Case{152, 45, 3}, Case{243, 45, 3},
                          Case{244, 45, 4}, Case{334, 45, 4}, Case{335, 45, 1}, Case{1, 0.0, 1}, Case{100, -30, 4},
                          Case{200, -30, 1}, Case{300, -30, 2}, Case{10, -30, 3}}) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(season_of_day(c.day, c.lat), c.want);
    }
    auto gp = testing::make_canopy_point();
    gp->met(1, met_col::day) = 80.5;  // the fraction of the day is cut off
    EXPECT_EQ(record_season(*gp), 1);
    gp->met(1, met_col::day) = 81.0;
    EXPECT_EQ(record_season(*gp), 2);
}

TEST(CanopyProp, EvergreenNeedleleafDefaultsAndSeasonOfTheStart) {
    auto gp = testing::make_canopy_point(273.0);  // dormant temperature: class 3 keeps full-growth optics
    zirta_global& g = *gp;
    Optics o;
    o.run(g);
    EXPECT_EQ(o.season, 4);
    EXPECT_EQ(g.iseason, 4);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(o.l.FOLIAGE_TYPE(k), 6);
    EXPECT_DOUBLE_EQ(o.l.RHO(1), 0.21);
    EXPECT_DOUBLE_EQ(o.l.TAU(2), 0.15);
    EXPECT_DOUBLE_EQ(o.l.RHO(3), 0.28);
    EXPECT_DOUBLE_EQ(o.l.TAU(3), 0.001);
    EXPECT_DOUBLE_EQ(o.l.CLUMP(1), 0.5);
    EXPECT_DOUBLE_EQ(o.l.CLUMP(3), 1.0);
    EXPECT_DOUBLE_EQ(o.l.EPSC(1), 0.98);
    EXPECT_DOUBLE_EQ(o.l.EPSC(3), 0.95);
    EXPECT_DOUBLE_EQ(o.l.ALP(1), 0.9);
    EXPECT_NEAR(o.l.ALP(2), 0.9 - 0.015, 1e-15);  // dzveg(1) equals the reference 11.2 m
    EXPECT_DOUBLE_EQ(o.l.ALP(3), 0.8);
    EXPECT_DOUBLE_EQ(o.l.PSI(1), 0.36);
    EXPECT_DOUBLE_EQ(o.l.PSI(4), 0.2);
    // A continuation keeps the restored season of its start.
    g.iseason = 2;
    g.infer_test = 1;
    o.run(g);
    EXPECT_EQ(g.iseason, 2);
}

TEST(CanopyProp, SeasonalClassFollowsTheGrowthFactor) {
    struct Case { double t; double rho, tau, eps; };
    for (const Case& c : {Case{298.0, 0.21, 0.15, 0.98}, Case{273.0, 0.28, 0.001, 0.95}}) {
        SCOPED_TRACE(c.t);
        auto gp = testing::make_canopy_point(c.t);
        zirta_global& g = *gp;
        g.vegh_type = 4;
        testing::set_needleleaf_row(g, 4);
        Optics o;
        o.run(g);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_NEAR(o.l.RHO(k), c.rho, 1e-15);
            EXPECT_NEAR(o.l.TAU(k), c.tau, 1e-15);
            EXPECT_NEAR(o.l.EPSC(k), c.eps, 1e-15);
        }
        // No reference node in 0.1-0.3 m: the top soil node drives the growth.
        g.refn = 0;
        g.stt(g.nnodes) = 298.0;
        o = Optics{};
        o.run(g);
        EXPECT_NEAR(o.l.RHO(1), 0.21, 1e-15);
    }
}

TEST(CanopyProp, AbsorptivityOfTheMiddleLayerScalesWithTheTopThickness) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.vegh_type = 6;
    testing::set_needleleaf_row(g, 6);
    g.dzveg(1) = 16.3;
    Optics o;
    o.run(g);
    EXPECT_NEAR(o.l.ALP(2), 0.9 - 0.209, 1e-15);
}

TEST(CanopyProp, UserValuesInTheStartSeasonAndTheScatteringRepair) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.irho(1) = 0.6;
    g.itau(1) = 0.5;  // adds up to 1.1: repaired
    g.irho(2) = 0.6;
    g.itau(2) = 0.4;  // exactly 1: kept
    g.iclump(3) = 998.9;
    g.ialp(3) = 999.0;  // not given
    g.ifoliage_type(2) = 3.7;
    Optics o;
    ::testing::internal::CaptureStdout();
    o.run(g);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " rho + tau > 1 in layer 1\n");
    EXPECT_NEAR(o.l.TAU(1), 0.39, 1e-15);
    EXPECT_NEAR(o.l.PSI(1), 0.99, 1e-15);
    EXPECT_DOUBLE_EQ(o.l.TAU(2), 0.4);
    EXPECT_DOUBLE_EQ(o.l.PSI(2), 1.0);
    EXPECT_DOUBLE_EQ(o.l.CLUMP(3), 998.9);
    EXPECT_DOUBLE_EQ(o.l.ALP(3), 0.8);
    EXPECT_EQ(o.l.FOLIAGE_TYPE(2), 3);

    // Multi-point runs repair without the message.
    g.single_multi_flag = 1;
    ::testing::internal::CaptureStdout();
    o = Optics{};
    o.run(g);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NEAR(o.l.TAU(1), 0.39, 1e-15);

    // A later record of another season: the class defaults, leaf-angle codes included (the
    // reflectance averaged with the previous record's 0.6).
    g.iw = 2;
    g.met(2, met_col::day) = 100.0;
    o.run(g);
    EXPECT_EQ(o.season, 2);
    EXPECT_EQ(g.iseason, 4);
    EXPECT_NEAR(o.l.RHO(1), 0.5 * (0.21 + 0.6), 1e-15);
    EXPECT_EQ(o.l.FOLIAGE_TYPE(2), 6);
}

TEST(CanopyProp, SecondRecordAveragesWithTheFirst) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.irho(1) = 0.3;
    Optics o;
    o.run(g);
    EXPECT_DOUBLE_EQ(o.l.RHO(1), 0.3);
    // The caller writes the floor reflectance into PSI between records; it is averaged too.
    o.l.PSI(3) = 0.5;
    g.iw = 2;
    g.albedo = 0.4;
    o.run(g);
    EXPECT_NEAR(o.l.RHO(1), 0.3, 1e-15);
    EXPECT_NEAR(o.l.PSI(4), 0.3, 1e-15);
    EXPECT_NEAR(o.l.PSI(3), 0.5 * (0.281 + 0.5), 1e-15);
    g.iw = 3;
    g.met(3, met_col::day) = 100.0;  // out of the start season: the default 0.21 is averaged with 0.3
    o.run(g);
    EXPECT_NEAR(o.l.RHO(1), 0.255, 1e-15);
    EXPECT_NEAR(o.previous.RHO(1), 0.3, 1e-15);
}

TEST(CanopyProp, LayerOfNoThicknessShowsTheGround) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.dzveg(2) = 0.0;
    Optics o;
    o.run(g);
    EXPECT_EQ(o.l.RHO(2), 0.0);
    EXPECT_EQ(o.l.TAU(2), 0.0);
    EXPECT_EQ(o.l.CLUMP(2), 0.0);
    EXPECT_DOUBLE_EQ(o.l.PSI(2), 0.2);
    EXPECT_DOUBLE_EQ(o.l.ALP(2), 0.8);
    EXPECT_DOUBLE_EQ(o.l.EPSC(2), 0.95);
    EXPECT_EQ(o.l.FOLIAGE_TYPE(2), 6);

    // Night without a previous value: the dry albedo of the top soil node.
    auto hp = testing::make_canopy_point();
    hp->albedo = 0.0;
    hp->dzveg(2) = 0.0;
    Optics p;
    p.run(*hp);
    EXPECT_DOUBLE_EQ(p.l.PSI(4), 0.25);
    EXPECT_DOUBLE_EQ(p.l.PSI(2), 0.25);
    // Next night: the previous value.
    hp->iw = 2;
    hp->nsoilp(hp->nnodes, soil_col::albedo) = 0.1;
    p.run(*hp);
    EXPECT_DOUBLE_EQ(p.l.PSI(4), 0.25);
}

TEST(CanopyProp, ClassWithoutOpticsLawGetsNone) {
    auto gp = testing::make_canopy_point();
    gp->vegh_type = 7;
    Optics o;
    o.run(*gp);
    EXPECT_EQ(o.l.FOLIAGE_TYPE(1), 0);
    EXPECT_EQ(o.l.RHO(1), 0.0);
    EXPECT_EQ(o.l.EPSC(3), 0.0);
}

}  // namespace
}  // namespace zirta
