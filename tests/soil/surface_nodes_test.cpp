#include "soil/surface_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "soil/column_fixture.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

Fixed1<double, n_forcing> air_at(double ta) {
    Fixed1<double, n_forcing> f{};
    f(forcing_slot::air_temp) = ta;
    f(forcing_slot::rel_humidity) = 80.0;
    f(forcing_slot::pressure) = 1000.0;
    return f;
}

// A column of 5 soil nodes configured for surface configuration icase after icaseo.
void configure(zirta_global& g, int icase, int icaseo) {
    const int n = g.nnodes;
    g.icase = icase;
    g.icaseo = icaseo;
    g.record_step.NTEMP = icase == 0 ? n : icase == 3 ? n + 2 : n + 1;
    for (int i = 1; i <= g.ntot; ++i) {
        g.too(i) = g.stt(i);
        g.smoo(i) = i <= n ? g.soil_moist(i) : 0.0;
        g.phoo(i) = g.phead(i);
    }
}

}  // namespace

TEST(SurfaceNodes, BareGroundHasTwoAirNodesAtTheAirTemperature) {
    auto gp = make_column(5, 1.0, 280.0, 0.25);
    zirta_global& g = *gp;
    g.stt(6) = g.stt(7) = 290.0;
    g.ice(6) = 0.3;
    g.wvc(7) = 0.1;
    configure(g, 0, 0);
    std::int32_t n_top = 0;
    double psi_top = 0.0;
    prepare_nodes(g, air_at(276.0), 0.65, 0.25, false, n_top, psi_top);
    EXPECT_EQ(n_top, 5);
    for (int i : {6, 7}) {
        EXPECT_EQ(g.stt(i), 276.0);
        EXPECT_EQ(g.ice(i), 0.0);
        EXPECT_EQ(g.wvc(i), 0.0);
        EXPECT_TRUE(g.node_type(i) == "AI");
        EXPECT_EQ(g.record_step.z(i), g.elev + 50.0);
    }
    EXPECT_EQ(g.ftemp, 276.0);
    EXPECT_LT(psi_top, 0.0);  // unsaturated air pulls on the surface
    EXPECT_EQ(psi_top, g.phead(7));
    // The soil nodes got their pore-air state.
    EXPECT_GT(g.record_step.rhov(3), 0.0);
    EXPECT_GT(g.record_step.rhoa(3), 1.0);
}

TEST(SurfaceNodes, NewCoverStartsAtTheAirTemperatureAtMostZeroCelsius) {
    struct Case { double ta, want; };
    for (const Case& c : {Case{278.0, tfreeze}, Case{265.0, 265.0}}) {
        SCOPED_TRACE(c.ta);
        auto gp = make_column(5, 1.0, 275.0, 0.25);
        zirta_global& g = *gp;
        g.hm = 0.1;
        g.refreeze = 0.002;
        g.refreezei = 0.001;
        configure(g, 1, 0);
        std::int32_t n_top = 0;
        double psi_top = 0.0;
        prepare_nodes(g, air_at(c.ta), 0.65, 0.25, false, n_top, psi_top);
        RecordStepMemory& m = g.record_step;
        EXPECT_EQ(n_top, 6);
        EXPECT_TRUE(g.node_type(6) == "HM");
        EXPECT_TRUE(g.node_type(7) == "AI");
        EXPECT_EQ(g.stt(6), c.want);
        EXPECT_EQ(m.t_o(6), c.want);
        EXPECT_EQ(g.too(6), c.want);
        EXPECT_EQ(g.toptemp, c.want);
        EXPECT_EQ(m.ice_o(6), 0.0);
        EXPECT_EQ(m.vap_o(6), 0.65);
        EXPECT_EQ(g.wvc(6), 0.65);
        EXPECT_DOUBLE_EQ(g.ice(6), zirta::round(0.003 * 0.25, 20));  // refrozen water per sub-step
        EXPECT_EQ(g.phead(6), 0.0);
        EXPECT_EQ(m.z(6), g.elev + 0.1);
        EXPECT_GT(m.rhov(6), 0.0);
    }
}

TEST(SurfaceNodes, BuriedVegetationTakesTheTemperatureAtItsHeight) {
    auto gp = make_column(5, 1.0, 272.0, 0.25);
    zirta_global& g = *gp;
    g.hm = 0.4;
    g.hfol_tot = 0.2;
    g.stt(6) = 266.0;
    g.node_type(6) = "HM";
    g.record_step.STCALC(6) = 266.0;
    g.km = 0.2;
    configure(g, 4, 1);
    std::int32_t n_top = 0;
    double psi_top = 0.0;
    prepare_nodes(g, air_at(260.0), 0.65, 0.25, false, n_top, psi_top);
    EXPECT_EQ(n_top, 6);
    EXPECT_DOUBLE_EQ(g.ftemp, 0.5 * (272.0 + 266.0));
    EXPECT_EQ(g.stt(6), 266.0);  // an existing cover keeps its temperature
}

TEST(SurfaceNodes, VegetationGrowingOutOfTheSnow) {
    auto gp = make_column(5, 1.0, 272.0, 0.25);
    zirta_global& g = *gp;
    g.hm = 0.2;
    g.hfol_tot = 0.5;
    g.ftemp = 268.0;
    g.toptemp = 267.0;
    g.node_type(6) = "HM";
    g.stt(6) = g.record_step.STCALC(6) = 266.5;
    configure(g, 3, 4);
    std::int32_t n_top = 0;
    double psi_top = 0.0;
    prepare_nodes(g, air_at(265.0), 0.65, 0.25, false, n_top, psi_top);
    EXPECT_EQ(n_top, 6);
    EXPECT_TRUE(g.node_type(7) == "VG");
    EXPECT_EQ(g.stt(7), 268.0);
    EXPECT_EQ(g.too(7), 268.0);
    EXPECT_EQ(g.ice(7), 0.0);
    EXPECT_EQ(g.wvc(7), 0.0);
    EXPECT_EQ(g.record_step.z(7), g.elev + 0.5);
    EXPECT_EQ(g.too(6), 267.0);  // the cover keeps its temperature from toptemp
    EXPECT_EQ(g.record_step.t_o(6), 267.0);
}

TEST(SurfaceNodes, PondedSurfaceGivesSurfaceNodesZeroHead) {
    auto gp = make_column(5, 1.0, 280.0, 0.25);
    zirta_global& g = *gp;
    g.hpond = 0.002;
    configure(g, 0, 0);
    std::int32_t n_top = 0;
    double psi_top = -1.0;
    prepare_nodes(g, air_at(280.0), 0.65, 0.25, false, n_top, psi_top);
    EXPECT_EQ(g.phead(6), 0.0);
    EXPECT_EQ(g.phead(7), 0.0);
    EXPECT_EQ(psi_top, 0.0);
}

TEST(SurfaceNodes, AirLayerTakesItsVapourFromTheAirAndTheUpdateCountsTheIce) {
    auto gp = make_column(5, 1.0, 280.0, 0.25);
    zirta_global& g = *gp;
    g.ntype(2) = 27;
    g.node_type(2) = "AI";
    g.ice(3) = 0.05;
    configure(g, 0, 0);
    std::int32_t n_top = 0;
    double psi_top = 0.0;
    prepare_nodes(g, air_at(280.0), 0.65, 0.25, false, n_top, psi_top);
    const RecordStepMemory& m = g.record_step;
    EXPECT_DOUBLE_EQ(g.wvc(2), m.rhov(2) / m.rhoa(2));
    update_nodes(g, air_at(281.0), 0.0, psi_top);
    EXPECT_DOUBLE_EQ(m.TOTICE, 0.05);
    EXPECT_EQ(g.stt(6), 281.0);
    EXPECT_DOUBLE_EQ(g.wvc(2), m.rhov(2) / m.rhoa(2));
}
