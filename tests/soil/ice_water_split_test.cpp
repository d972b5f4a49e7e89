#include "soil/ice_water_split.hpp"

#include <gtest/gtest.h>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/column_fixture.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

Fixed1<double, n_forcing> forcing_at(double ta) {
    Fixed1<double, n_forcing> f{};
    f(forcing_slot::air_temp) = ta;
    f(forcing_slot::rel_humidity) = 70.0;
    f(forcing_slot::pressure) = 1000.0;
    return f;
}

// Sets node i to temperature t after a pass that started at t_start with the given contents; the
// node's ice mark.
std::int32_t split(zirta_global& g, int i, double t, double t_start, double x, double dthetai) {
    std::int32_t flag = 0;
    g.stt(i) = t;
    const IceWaterSplitIn in{t_start, x, dthetai, g.soil_moist(i), g.ice(i), g.delzs(i)};
    ice_water_split(g, i, in, forcing_at(t), flag);
    return flag;
}

double mass(const zirta_global& g, int i, double rhow, double rhoi) { return rhow * g.soil_moist(i) + rhoi * g.ice(i); }

}  // namespace

TEST(IceWaterSplit, WarmNodeWithoutIceKeepsItsWaterAndRefreshesItsVapour) {
    auto gp = make_column(5, 1.0, 280.0, 0.3);
    zirta_global& g = *gp;
    const double phead = g.phead(3);
    g.wvc(3) = 0.0;
    const std::int32_t flag = split(g, 3, 280.0, 279.5, 0.5, -0.01);
    EXPECT_EQ(g.soil_moist(3), 0.3);
    EXPECT_EQ(g.ice(3), 0.0);
    EXPECT_EQ(g.phead(3), phead);
    EXPECT_EQ(flag, 0);
    // The pore air about saturated at 7 °C holds some 7.8 g/m³ of vapour: as liquid water, that
    // over the air-filled pores.
    const double air = g.nsoilp(3, soil_col::porosity) - 0.3;
    EXPECT_NEAR(g.wvc(3), air * 0.0078 / 1000.0, air * 0.0008 / 1000.0);
}

TEST(IceWaterSplit, DryNodeUnderStrongSuctionKeepsVapourInItsPores) {
    // A suction of 25 m is more than the weight of the air over the ground: taken with its sign it
    // would leave the pore air no pressure and the node no vapour.
    auto gp = make_column(5, 1.0, 275.0, 0.12);
    zirta_global& g = *gp;
    g.phead(3) = -25.0;
    split(g, 3, 275.0, 275.0, 0.0, 0.0);
    const double air = g.nsoilp(3, soil_col::porosity) - g.soil_moist(3);
    const double saturated = 698.0 / (461.5 * 275.0);  // kg/m³ of vapour over water at 275 K
    EXPECT_GT(g.wvc(3), 0.5 * air * saturated / 1000.0);
    EXPECT_LT(g.wvc(3), air * saturated / 1000.0);
}

TEST(IceWaterSplit, FirstFreezingMovesTheNodeToTheFreezingPointAndKeepsItsMass) {
    auto gp = make_column(5, 1.0, 273.5, 0.3);
    zirta_global& g = *gp;
    const std::int32_t flag = split(g, 3, 272.9, 273.5, -0.6, -0.05);
    EXPECT_GT(g.ice(3), 0.0);
    EXPECT_LT(g.soil_moist(3), 0.3);
    EXPECT_EQ(g.stt(3), 273.15);
    EXPECT_EQ(flag, 1);
    // The phase being left keeps its density at the start of the sub-step.
    EXPECT_NEAR(mass(g, 3, dense(273.5, 0, material::water), dense(272.9, 0, material::ice)),
                dense(273.5, 0, material::water) * 0.3, 1e-5);

    // On the first record of the run the temperature is left where the pass put it.
    auto hp = make_column(5, 1.0, 273.5, 0.3);
    hp->iw = hp->istart;
    split(*hp, 3, 272.9, 273.5, -0.6, -0.05);
    EXPECT_EQ(hp->stt(3), 272.9);
}

TEST(IceWaterSplit, PhaseChangeIsPaidForByTheHeatOfThePass) {
    // A wet node cooled 0.25 K below the melting point by a pass without a latent term: with a
    // steep ice derivative the unpaid split would freeze all its water; paid by its heat capacity
    // it freezes c·0.25/(ρi·L) and sits at the melting point.
    const double c = 2.5e6;
    auto gp = make_column(5, 1.0, 273.4, 0.3);
    zirta_global& g = *gp;
    g.stt(3) = 272.9;
    IceWaterSplitIn in{273.4, -0.5, -100.0, 0.3, 0.0, g.delzs(3), c, 0.0};
    std::int32_t flag = 0;
    ice_water_split(g, 3, in, forcing_at(272.9), flag);
    const double rhoi = dense(272.9, 0, material::ice);
    EXPECT_NEAR(g.ice(3), c * 0.25 / (rhoi * lfusion), 1e-9);
    EXPECT_EQ(g.stt(3), tfreeze);

    // Next pass, the row held the latent heat of the ice derivative: the correction's own share of
    // ice (0.001 K · 0.05/K) and no more, and the node stays where the pass put it.
    const double ice0 = g.ice(3), water0 = g.soil_moist(3);
    g.stt(3) = tfreeze - 0.001;
    in = IceWaterSplitIn{273.4, -0.001, -0.05, water0, ice0, g.delzs(3), c, 0.05};
    ice_water_split(g, 3, in, forcing_at(272.9), flag);
    EXPECT_NEAR(g.ice(3) - ice0, 0.05 * 0.001, 1e-9);
    EXPECT_NEAR(g.stt(3), tfreeze - 0.001, 1e-9);

    // Ice 1 K above the melting point in a row without latent heat thaws what 1 K pays for.
    auto hp = make_column(5, 1.0, 273.0, 0.1);
    zirta_global& h = *hp;
    h.ice(3) = 0.2;
    h.stt(3) = 274.15;
    in = IceWaterSplitIn{273.0, 1.15, -100.0, 0.1, 0.2, h.delzs(3), c, 0.0};
    ice_water_split(h, 3, in, forcing_at(274.15), flag);
    EXPECT_NEAR(0.2 - h.ice(3), c * 1.0 / (dense(273.0, 0, material::ice) * lfusion), 1e-9);
    EXPECT_EQ(h.stt(3), tfreeze);
}

TEST(IceWaterSplit, ThawingMoreThanThePresentIceMeltsAllOfIt) {
    auto gp = make_column(5, 1.0, 273.0, 0.1);
    zirta_global& g = *gp;
    g.ice(3) = 0.05;
    const double rhoi = dense(273.0, 0, material::ice);  // ice keeps its start density
    split(g, 3, 273.6, 273.0, 0.6, -2.0);  // δ = 2·0.6 = 1.2 of ice, far more than there is
    EXPECT_EQ(g.ice(3), 0.0);
    EXPECT_NEAR(g.soil_moist(3),
                round((dense(273.6, 0, material::water) * 0.1 + 0.05 * rhoi) / dense(273.6, 0, material::water), 10),
                1e-10);
    EXPECT_EQ(g.stt(3), 273.15);  // the ice vanished
}

TEST(IceWaterSplit, FreezingMoreThanTheAvailableMassStopsAtThatMass) {
    auto gp = make_column(5, 1.0, 272.0, 0.1);
    zirta_global& g = *gp;
    g.ice(3) = 0.2;
    const double rhow =
        dense(273.16, 0, material::water);  // water just above the freezing point: the node started frozen
    const double rhoi = dense(271.0, 0, material::ice);
    const double m = rhow * 0.1 + rhoi * 0.2;  // the water the node holds, which the phase change keeps
    split(g, 3, 271.0, 272.0, -1.0, -5.0);  // δ = 5 would freeze far more than the node holds
    EXPECT_NEAR(g.ice(3) * rhoi, m, 1e-6);
    EXPECT_EQ(g.soil_moist(3), 0.0);
}

TEST(IceWaterSplit, NodeDrierThanItsLowestContentKeepsItsWater) {
    // A node holding less water than the soil's lowest liquid content, as a dry season leaves one: the
    // split keeps its water (liquid and ice) and its temperature, whether it thaws its last ice, sits
    // frozen without ice or dried to nothing; its head is that of its content. (Raised to the lowest
    // content, it gained water from nothing, which froze in the next pass and which each sub-step's
    // closing took back by melting that ice at the latent heat's full price: a heat sink that took a
    // dry season's grass column below 130 K.) Below its residual content a node has no moisture
    // capacity, so its row holds no ice derivative (dthetai 0).
    struct Case {
        const char* what;
        double t, t_start, x, dthetai, theta, ice;
    };
    for (const Case& c : {Case{"thawing its last ice", 285.0, 284.0, 1.0, -1.0, 0.01, 0.001},
                          Case{"frozen without ice", 265.0, 265.2, -0.2, 0.0, 1e-8, 0.0},
                          Case{"dried to nothing", 250.0, 250.5, -0.5, 0.0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.what);
        auto gp = make_column(5, 1.0, c.t_start, 0.0858);
        zirta_global& g = *gp;
        ASSERT_LT(c.theta + c.ice, g.nsoilp(3, soil_col::theta_low));
        g.soil_moist(3) = c.theta;
        g.ice(3) = c.ice;
        g.phead(3) = head(g, 3, c.theta);
        const bool warm = c.t > tfreeze;
        const double rhow = warm ? dense(c.t, 0, material::water) : dense(273.16, 0, material::water);
        const double rhoi = dense(warm ? c.t_start : c.t, 0, material::ice);
        const double before = mass(g, 3, rhow, rhoi);
        split(g, 3, c.t, c.t_start, c.x, c.dthetai);
        EXPECT_EQ(g.ice(3), 0.0);
        EXPECT_NEAR(mass(g, 3, rhow, rhoi), before, 1e-6);
        EXPECT_LT(g.soil_moist(3), g.nsoilp(3, soil_col::theta_low));
        EXPECT_EQ(g.phead(3), head(g, 3, g.soil_moist(3)));
        if (!warm) {
            EXPECT_EQ(g.stt(3), c.t);
        }
    }
}

TEST(WaterSplit, PureWaterChangesPhaseAtTheMeltingPointWithTheHeatThePassGaveIt) {
    // A water body's node (liquid thw, ice thi) that a pass set to t with correction x, its row holding
    // the ice derivative `slope` as latent heat (0: none). The heat beyond the melting point, c·(t − Tf)
    // plus the row's latent share ρi·L·slope·x, thaws (or forms) ice as far as the node holds the
    // phase, volume for volume (the node stays as full as it was: the water body gives or takes what
    // the ice's expansion displaces); the rest warms or cools the phase that is left. Heat is kept.
    constexpr double c = 4.0e6, t_start = 273.0;
    const double tf = tfreeze;
    const double per_ice_cold = dense(272.9, 0, material::ice) * lfusion;  // ice at 272.9 K, J/m³
    const double per_ice_start = dense(t_start, 0, material::ice) * lfusion;
    struct Case {
        const char* what;
        double thw, thi, t, x, slope, ice, temp;
    };
    const Case cases[] = {
        {"liquid cooled below the melting point", 1.0, 0.0, 272.9, -0.25, 0.0, c * 0.25 / per_ice_cold, tf},
        {"ice warmed above it", 0.0, 1.0, 274.15, 1.0, 0.0, 1.0 - c / per_ice_start, tf},
        {"ice well below it", 0.0, 1.0, 266.0, -0.2, 0.0, 1.0, 266.0},
        {"liquid well above it", 1.0, 0.0, 280.0, 0.2, 0.0, 0.0, 280.0},
        {"both phases, a row with latent heat", 0.5, 0.5, tf - 1e-4, -1e-4, 100.0,
         0.5 + 100.0 * 1e-4 + c * 1e-4 / (dense(tf - 1e-4, 0, material::ice) * lfusion), tf},
        {"thawing beyond its ice", 0.99, 0.01, 274.15, 1.0, 0.0, 0.0, tf + (c - 0.01 * per_ice_start) / c},
        {"freezing beyond its liquid", 0.001, 0.99, 272.15, -1.0, 0.0, 0.991,
         tf - (c - 0.001 * dense(272.15, 0, material::ice) * lfusion) / c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto gp = make_column(5, 1.0, k.t, 0.3);
        zirta_global& g = *gp;
        zirta::testing::set_water(g, 3, k.thw, k.thi);
        g.stt(3) = k.t;
        const IceWaterSplitIn in{t_start, k.x, -k.slope, k.thw, k.thi, g.delzs(3), c, k.slope};
        std::int32_t flag = 0;
        water_split(g, 3, in, flag);
        EXPECT_NEAR(g.ice(3), k.ice, 1e-9);
        EXPECT_NEAR(g.stt(3), k.temp, 1e-9);
        EXPECT_EQ(flag, g.ice(3) > 0.0 ? 1 : 0);
        // Ice thawing keeps its density at the start of the sub-step (as in soil).
        const bool warm = k.t > tf;
        const double rhoi = warm ? dense(t_start, 0, material::ice) : dense(k.t, 0, material::ice);
        EXPECT_NEAR(g.soil_moist(3) + g.ice(3), k.thw + k.thi, 1e-10);  // as full as it was
        const double heat_in = c * (k.t - tf) + rhoi * lfusion * k.slope * k.x;
        EXPECT_NEAR(c * (g.stt(3) - tf) + (k.thi - g.ice(3)) * rhoi * lfusion, heat_in, 0.1);  // ice to 1e-10
        EXPECT_EQ(g.phead(3), 0.0);
        EXPECT_EQ(g.wvc(3), 0.0);
    }
}
