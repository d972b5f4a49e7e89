// The canopy step of whole records on the small point under an evergreen needleleaf canopy.
#include <gtest/gtest.h>

#include <cmath>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "vegetation/canopy_fixture.hpp"
#include "vegetation/canopy_met.hpp"

namespace zirta {
namespace {

void step(zirta_global& g, int iw) {
    g.iw = iw;
    g.met(iw, met_col::ir_up) = g.mflag;
    g.met(iw, met_col::solar) = g.dmet1(iw, forcing_slot::solar);
    canopy_met(g);  // over the fixture's ground albedo and emissivity
}

TEST(CanopyStep, FirstRecordMeanOfTheStartAndTheSolvedTemperature) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    step(g, 1);
    const double TA = 10.0;
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(g.avect(1, k), 0.9 * TA);
        const double x = g.avect(2, k);  // the solved value
        EXPECT_LT(std::fabs(x - TA), 25.0);
        EXPECT_DOUBLE_EQ(g.canopy_temp(k, 1), round(round((0.9 * TA + x) / 2.0, 10) + 273.15, 10));
    }
    EXPECT_EQ(g.error_type, 0);
    // Solar below at most the incoming; longwave below positive; emissivity the layers' mean.
    EXPECT_GE(g.dmet1(1, forcing_slot::solar), 0.0);
    EXPECT_LE(g.dmet1(1, forcing_slot::solar), 200.0);
    EXPECT_GT(g.dmet1(1, forcing_slot::ir_down), 0.0);
    EXPECT_NEAR(g.surfemisc(1), (g.canopy.optics.EPSC(1) + g.canopy.optics.EPSC(2) + g.canopy.optics.EPSC(3)) / 3.0, 1e-15);
    // The next record starts from this one's temperatures.
    step(g, 2);
    for (int k = 1; k <= 3; ++k) EXPECT_LT(std::fabs(g.canopy_temp(k, 2) - 283.15), 25.0);
}

// A spring noon over dry roots: strong sun, the wind at its floor of 0.1 m/s above the canopy, the
// root zone at its wilting point, so that the leaves transpire nothing. The layers shed what they
// absorb by longwave and sensible heat: each layer's balance closes, and the needles stay warmer than
// the air among them by less than 20 K, as sunlit conifer shoots in still air do.
TEST(CanopyStep, SunlitLayersOverDryRootsStayNearTheAir) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    for (int i = 1; i <= g.nnodes; ++i) g.soil_moist(i) = g.nsoilp(i, soil_col::wilting);
    g.dmet1(1, forcing_slot::solar) = 850.0;
    g.dmet1(1, forcing_slot::wind_speed) = 0.0;
    g.dmet1(1, forcing_slot::rel_humidity) = 40.0;
    g.toptemp = g.ftemp = 283.15;  // the ground below gives its longwave at the air's temperature
    step(g, 1);
    const CanopyMemory& m = g.canopy;
    EXPECT_LE(g.trmhm, 0.0);  // the roots give nothing
    double absorbed = 0.0;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        absorbed += m.A(k);
        const double x = g.avect(2, k);  // the solved temperature
        EXPECT_LT(std::fabs(m.balance.FX(k)), 1e-3);  // gains and losses of the layer balance
        EXPECT_LT(x - m.TAI(k), 20.0);
        EXPECT_GT(x - m.TAI(k), 0.0);
        EXPECT_LT(m.balance.QX(k), 0.0);  // the layer warms the air among its leaves
    }
    EXPECT_GT(absorbed, 0.6 * 850.0);
}

// A run that starts in October (season 4) goes on through the winter, spring and summer: a cover and
// leaf areas given for the stand stand in every record, whatever the season's number.
TEST(CanopyStep, GivenCoverHoldsThroughTheSeasonsOfTheRun) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.isigfh = 0.9;  // above the class's 70-80 %
    const double given[] = {0.0, 2.0, 1.5, 0.5};
    for (int k = 1; k <= 3; ++k) g.ilai(k) = given[k];
    const double days[] = {300.0, 340.0, 100.0, 200.0};
    for (int r = 1; r <= 4; ++r) {
        g.met(r, met_col::day) = days[r - 1];
        step(g, r);
        EXPECT_DOUBLE_EQ(g.sigfh, 0.9) << "day " << days[r - 1];
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.canopy.LAI(k), given[k]) << "day " << days[r - 1] << " layer " << k;
    }
    EXPECT_EQ(g.iseason, 4);
}

TEST(CanopyStep, NightLetsNoSolarThrough) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.dmet1(1, forcing_slot::solar) = 0.0;
    g.dmet1(1, forcing_slot::solar_direct) = 0.0;
    step(g, 1);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.canopy.A(k), 0.0);
    EXPECT_EQ(g.dmet1(1, forcing_slot::solar), 0.0);
    EXPECT_GT(g.dmet1(1, forcing_slot::ir_down), 0.0);
}

TEST(CanopyStep, BuriedCanopyPassesThePrecipitationAndItsStoresToTheGround) {
    auto gp = testing::make_canopy_point(270.15);
    zirta_global& g = *gp;
    g.iw = 2;
    g.storcl(1) = 0.0003;
    g.storcs(2) = 0.0005;
    g.storcs(3) = 0.0002;
    g.hsaccum = 30.0;  // deeper snow than the canopy is tall
    g.stt(g.nnodes + 1) = 268.15;
    g.dmet1(2, forcing_slot::precip) = 0.001;
    g.met(2, met_col::precip_type) = 2.0;
    g.dmet1(2, forcing_slot::precip2) = 0.002;
    g.met(2, met_col::precip2_type) = 3.0;
    g.canopy_temp(1, 1) = g.canopy_temp(2, 1) = g.canopy_temp(3, 1) = 270.0;
    const double solar = g.dmet1(2, forcing_slot::solar), longwave = g.dmet1(2, forcing_slot::ir_down),
                 wind = g.dmet1(2, forcing_slot::wind_speed);
    step(g, 2);
    EXPECT_NEAR(g.dmet1(2, forcing_slot::precip), 0.001 + 0.0003, 1e-15);
    EXPECT_NEAR(g.dmet1(2, forcing_slot::precip2), 0.002 + 0.0005 + 0.0002, 1e-15);
    EXPECT_EQ(g.met(2, met_col::precip_type), 2.0);
    EXPECT_EQ(g.met(2, met_col::precip2_type), 3.0);
    EXPECT_DOUBLE_EQ(g.dmet1(2, forcing_slot::solar), solar);
    EXPECT_DOUBLE_EQ(g.dmet1(2, forcing_slot::ir_down), longwave);
    EXPECT_DOUBLE_EQ(g.dmet1(2, forcing_slot::wind_speed), wind);
    EXPECT_EQ(g.surfemisc(2), 0.0);
    EXPECT_EQ(g.cevap(2), 0.0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(g.stor(k), 0.0);
    // Buried in snow: the layers take the temperature of the node above the soil (running means of
    // 3 values, the earlier two from the canopy_temp start values left in avect).
    EXPECT_EQ(g.avect(3, 1), -5.0);
}

TEST(CanopyStep, WaterLedgerOfARecordClosesWithPartialBurial) {
    auto gp = testing::make_canopy_point(276.15);
    zirta_global& g = *gp;
    g.iw = 2;
    g.canopy_temp(1, 1) = g.canopy_temp(2, 1) = g.canopy_temp(3, 1) = 276.0;
    g.storcl(3) = 0.0004;  // the bottom layer held water before the snow buried it
    g.storcl(1) = 0.0005;
    g.hsaccum = 3.0;
    g.dmet1(2, forcing_slot::precip) = 0.003;
    g.met(2, met_col::precip_type) = 2.0;
    g.dmet1(2, forcing_slot::precip2) = 0.001;
    g.met(2, met_col::precip2_type) = 3.0;
    const double before = g.storcl(1) + g.storcl(2) + g.storcl(3) + g.storcs(1) + g.storcs(2) + g.storcs(3);
    step(g, 2);
    const CanopyWater& w = g.canopy.water;
    double after = 0.0;
    for (int k = 1; k <= 3; ++k) after += g.storcl(k) + g.storcs(k);
    EXPECT_NEAR(0.004,
                g.dmet1(2, forcing_slot::precip) + g.dmet1(2, forcing_slot::precip2) + (after - before) - w.air_gain, 1e-14);
}

}  // namespace
}  // namespace zirta

namespace zirta {

// A canopy system that cannot be solved names, after the stop's own line, the record and the values
// of the layers it was built from: leaves that emit nothing (an emissivity of 1e-6, which the readers
// no longer take) leave the layers' Newton step without its coupling, and it stopped with the single
// line "ludcmb 1 1 3 -6.2E-11".
TEST(CanopyStep, SystemThatCannotBeSolvedNamesItsLayers) {
    auto gp = testing::make_canopy_point();
    zirta_global& g = *gp;
    g.ieps.fill(1e-6);
    try {
        step(g, 1);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        ASSERT_EQ(stop.lines.size(), 2u);
        EXPECT_EQ(stop.lines[0].rfind("ludcmb 1 ", 0), 0u) << stop.lines[0];
        const std::string& named = stop.lines[1];
        EXPECT_EQ(named.rfind("!!! The canopy's linear system of record 1 (year 2005, day 300, hour 0, minute 0) cannot "
                              "be solved with the values of its layers, layer 1: leaf area index ", 0),
                  0u)
            << named;
        for (const char* layer : {"layer 1: ", "layer 2: ", "layer 3: "}) EXPECT_NE(named.find(layer), std::string::npos);
        EXPECT_NE(named.find(", emissivity 1e-06, foliage at "), std::string::npos) << named;
        EXPECT_NE(named.find("the floor's reflectance "), std::string::npos) << named;
    }
}

}  // namespace zirta
