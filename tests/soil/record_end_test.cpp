#include "soil/record_end.hpp"

#include <gtest/gtest.h>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/column_fixture.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

using namespace zirta;
using zirta::testing::make_column;

TEST(RecordEnd, NodesLeftOnTheWrongSideOfFreezingSettleWithTheirOwnHeat) {
    // Heat capacity 2.5e6 J/(m³ K) in every node: 1 K beyond the melting point turns some 0.0082
    // of ice fraction.
    auto gp = make_column(6, 1.0, 280.0, 0.2);
    zirta_global& g = *gp;
    g.record_step.NTEMP = 6;
    const double c = 2.5e6;
    auto per_ice = [](double t) { return dense(t, 0, material::ice) * lfusion; };
    // Node 2: liquid 1.15 K below the melting point freezes as far as that heat pays, and sits at
    // the melting point with both phases.
    g.stt(2) = 272.0;
    // Node 3: ice at the melting point stays: no heat to thaw it.
    g.stt(3) = 273.15;
    g.ice(3) = 0.1;
    g.soil_moist(3) = 0.05;
    // Node 4: a trace of liquid below the melting point stays.
    g.stt(4) = 270.0;
    g.soil_moist(4) = 1e-8;
    g.ice(4) = 0.2;
    // Node 5: a little ice well above the melting point thaws all, and the node keeps the rest of
    // its heat.
    g.ice(5) = 0.01;
    g.soil_moist(5) = 0.1;
    settle_node_phase(g);

    const double frozen = c * 1.15 / per_ice(272.0);
    EXPECT_DOUBLE_EQ(g.ice(2), round(frozen, 10));
    // The node keeps its water: the liquid left is what the ice, as liquid at the new temperature,
    // does not hold.
    EXPECT_NEAR(g.soil_moist(2) + g.ice(2) * ice_as_liquid(g.stt(2)), 0.2, 1e-15);
    EXPECT_NEAR(g.soil_moist(2), 0.2 - frozen * dense(272.0, 0, material::ice) / dense(272.0, 0, material::water),
                1e-5);
    EXPECT_EQ(g.stt(2), tfreeze);
    EXPECT_EQ(g.phead(2), head(g, 2, g.soil_moist(2)));
    EXPECT_EQ(g.record_step.STCALC(2), 272.0);
    EXPECT_EQ(g.ice(3), 0.1);
    EXPECT_EQ(g.soil_moist(3), 0.05);
    EXPECT_EQ(g.soil_moist(4), 1e-8);
    EXPECT_EQ(g.stt(4), 270.0);
    EXPECT_EQ(g.ice(5), 0.0);
    EXPECT_NEAR(g.soil_moist(5), 0.1 + 0.01 * dense(280.0, 0, material::ice) / dense(280.0, 0, material::water), 1e-10);
    // The latent heat of the thawed ice came out of the node's sensible heat.
    EXPECT_NEAR(c * (280.0 - g.stt(5)), 0.01 * per_ice(280.0), 1e-3);
    EXPECT_GT(g.stt(5), tfreeze);
}

TEST(RecordEnd, TurningATraceLeavesNoNegativeLiquid) {
    // Node 2, just below the melting point with 0.2 of ice, has the heat to freeze all but 2e-11 of
    // its liquid; the new ice rounded to 1e-10 (0.2000002) holds 2e-11 more than the node's water.
    auto gp = make_column(4, 1.0, 280.0, 0.2);
    zirta_global& g = *gp;
    g.record_step.NTEMP = 4;
    const double t = tfreeze - 1e-6, rounded = round(0.2000002, 10);
    g.stt(2) = t;
    g.ice(2) = 0.2;
    g.soil_moist(2) = rounded * ice_as_liquid(tfreeze) - 2e-11 - 0.2 * ice_as_liquid(t);
    const double water = g.soil_moist(2) + 0.2 * ice_as_liquid(t);
    const double turned =
        g.soil_moist(2) * dense(t, 0, material::water) / dense(t, 0, material::ice) - 5e-12;  // all but a trace
    ASSERT_EQ(round(0.2 + turned, 10), rounded);
    g.grspheat(2) = turned * dense(t, 0, material::ice) * lfusion / (tfreeze - t);
    // Node 3, ice a hair above the melting point, thaws a trace that the rounding of its ice undoes,
    // while its ice taken as liquid at the melting point holds more than at its own temperature.
    const double t3 = tfreeze + 1e-9;
    g.stt(3) = t3;
    g.ice(3) = 0.17026;
    g.soil_moist(3) = 0.0;
    g.grspheat(3) = 2.5e6;
    const double water3 = 0.17026 * ice_as_liquid(t3);
    settle_node_phase(g);
    EXPECT_GE(g.soil_moist(2), 0.0);
    EXPECT_NEAR(g.soil_moist(2) + g.ice(2) * ice_as_liquid(g.stt(2)), water, 1e-16);  // the node keeps its water
    EXPECT_EQ(g.stt(2), tfreeze);
    EXPECT_GE(g.soil_moist(3), 0.0);
    EXPECT_NEAR(g.soil_moist(3) + g.ice(3) * ice_as_liquid(g.stt(3)), water3, 1e-16);
    EXPECT_EQ(g.stt(3), tfreeze);
}

TEST(RecordEnd, SnowAndCoverNodesAreCappedAfterTheirTemperatureIsRecorded) {
    auto gp = make_column(4, 1.0, 275.0, 0.2);
    zirta_global& g = *gp;
    g.node_type(4) = "SN";
    g.ntype(4) = 19;
    g.node_type(5) = "HM";
    g.hm = 0.1;
    g.stt(5) = 274.0;
    g.record_step.NTEMP = 5;
    settle_node_phase(g);
    EXPECT_EQ(g.stt(4), tfreeze);
    EXPECT_EQ(g.stt(5), tfreeze);
    EXPECT_EQ(g.record_step.STCALC(4), 275.0);
    EXPECT_EQ(g.record_step.STCALC(5), 274.0);
}

TEST(FrostHeave, ColumnWithoutIceKeepsItsGeometry) {
    auto gp = make_column(6, 1.0, 280.0, 0.2);
    zirta_global& g = *gp;
    const auto nz = g.nz, dz = g.delzs;
    frost_heave(g);
    EXPECT_EQ(g.nz, nz);
    EXPECT_EQ(g.delzs, dz);
}

TEST(FrostHeave, IceGainThickensTheNodeAndLowersTheNodesBelow) {
    // A node of 0.05 m and porosity 0.4 at 272 K gaining 0.1 of ice thickens by about 1.13 mm.
    auto gp = make_column(6, 0.25, 272.0, 0.2);
    zirta_global& g = *gp;
    for (int i = 1; i <= 6; ++i) g.nsoilp(i, soil_col::porosity) = 0.4;
    g.ice(4) = 0.1;
    auto water = [&](int i) {  // m of water the node holds
        return (g.soil_moist(i) + g.ice(i) * ice_as_liquid(g.stt(i)) + g.wvc(i)) * g.delzs(i);
    };
    const double water4 = water(4);
    frost_heave(g);
    EXPECT_NEAR(water(4), water4, 1e-16);  // the thicker node holds the same water, less densely
    EXPECT_LT(g.ice(4), 0.1);
    const double rhoi = dense(272.0, 0, material::ice);
    const double grow = (dense(tfreeze, 0, material::water) - rhoi) / rhoi * 0.1 * 0.05 / 0.4;
    EXPECT_NEAR(grow, 0.00113, 0.00001);
    EXPECT_NEAR(g.delzs(4), 0.05 + grow, 1e-15);
    EXPECT_EQ(g.nz(6), g.nzi(6));                       // the top node stays
    EXPECT_EQ(g.nz(5), g.nzi(5));                       // nodes above the heaving one stay
    EXPECT_NEAR(g.nz(4), g.nzi(4) - 0.5 * grow, 1e-12); // its centre moves down by half
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g.nz(i), g.nzi(i) - grow, 1e-12);  // the nodes below by all

    // The next update without any change of ice leaves every node where it was, even after the
    // ice has cooled.
    const auto nz = g.nz, dz = g.delzs;
    g.stt(4) = 265.0;
    frost_heave(g);
    EXPECT_EQ(g.nz, nz);
    EXPECT_EQ(g.delzs, dz);

    // Once the ice has gone the ice-free geometry returns exactly, and the node keeps its water.
    g.soil_moist(4) = g.soil_moist(4) + g.ice(4) * ice_as_liquid(g.stt(4));
    g.ice(4) = 0.0;
    const double thawed = water(4);
    frost_heave(g);
    EXPECT_EQ(g.nz, g.nzi);
    EXPECT_EQ(g.delzs, g.delzsi);
    EXPECT_NEAR(water(4), thawed, 1e-16);
}

TEST(FrostHeave, ThawedNodeSettlingBackPressesOutWhatItsPoresNoLongerHold) {
    // A heaved node that took water up to its highest content beside its ice, then thawed: back at its
    // ice-free thickness it holds its highest content, and the rest of its water runs off (returned, m).
    auto gp = make_column(6, 0.25, 272.0, 0.2);
    zirta_global& g = *gp;
    for (int i = 1; i <= 6; ++i) g.nsoilp(i, soil_col::porosity) = 0.4;
    g.ice(4) = 0.1;
    EXPECT_EQ(frost_heave(g), 0.0);  // heaving presses nothing out
    const double hi = g.nsoilp(4, soil_col::theta_high), heaved = g.delzs(4);
    ASSERT_GT(heaved, g.delzsi(4));
    g.stt(4) = 274.0;
    g.ice(4) = 0.0;
    g.soil_moist(4) = hi;  // full at its heaved thickness
    const double squeezed = frost_heave(g);
    EXPECT_EQ(g.delzs(4), g.delzsi(4));
    EXPECT_EQ(g.soil_moist(4), hi);
    EXPECT_EQ(g.phead(4), head(g, 4, hi));
    EXPECT_NEAR(squeezed, hi * (heaved - g.delzsi(4)), 1e-15);
    EXPECT_NEAR(g.soil_moist(4) * g.delzs(4) + squeezed, hi * heaved, 1e-16);  // no water made or lost
}

TEST(FrostHeave, NodeFrozenAgainAndAgainDoesNotHeaveWithoutBound) {
    // Ice set by the closing of every record (the same amount each time) counts once.
    auto gp = make_column(6, 0.25, 270.0, 0.0);
    zirta_global& g = *gp;
    g.ice(3) = 0.3;
    frost_heave(g);
    const auto nz = g.nz;
    for (int r = 0; r < 50; ++r) {
        g.ioo(3) = 0.0;  // the old level of each record's last sub-step held no ice
        frost_heave(g);
    }
    EXPECT_EQ(g.nz, nz);
}
