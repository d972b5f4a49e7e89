#include "soil/soil_moisture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/column_fixture.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

using namespace zirta;
using zirta::testing::make_column;

namespace {

// Start-of-sub-step copies and work space of one water pass.
struct WaterPass {
    ColumnArray moist_o{}, wvc_o{}, ice_o{}, source_o{}, sinkr_o{}, vin_o{}, stt_o{}, qv{}, dqv_dpsi{};
    SoilMoistureWork w{};
    SoilMoistureArgs args{moist_o, wvc_o, ice_o, source_o, sinkr_o, vin_o, stt_o, qv, dqv_dpsi, 0, 0, 0};

    explicit WaterPass(const zirta_global& g) {
        for (int i = 1; i <= g.nnodes; ++i) {
            moist_o(i) = g.soil_moist(i);
            wvc_o(i) = g.wvc(i);
            ice_o(i) = g.ice(i);
            stt_o(i) = g.stt(i);
        }
    }
    SoilMoistureArgs& run(zirta_global& g) {
        soil_moisture(g, args, w);
        return args;
    }
    // Closes the sub-step after the pass, with no flow through the column's bottom.
    ClosedBalances close(zirta_global& g) { return close_node_balances(g, args, 0.0, 0.0, w); }
};

// Nodes that do not exchange water, each with a moisture capacity of 1 per metre: the head
// correction of a node is then its own residual.
std::unique_ptr<zirta_global> separate_nodes(int n, double theta) {
    auto gp = make_column(n, 1.0, 285.0, theta);
    for (int i = 1; i <= n; ++i) gp->dsmdh(i) = 1.0;
    return gp;
}

// The source rate that gives node i the head correction x (m) in one pass.
double source_for(const zirta_global& g, int i, double x) { return x / (g.deltat / (2.0 * g.delzs(i))); }

}  // namespace

TEST(SoilMoisture, ColumnAtRestStaysAtRest) {
    auto gp = separate_nodes(5, 0.3);
    zirta_global& g = *gp;
    WaterPass wp(g);
    const double psi = g.phead(3);
    const SoilMoistureArgs& a = wp.run(g);
    EXPECT_EQ(a.resid_max, 0.0);
    EXPECT_EQ(a.dpsi_max, 0.0);
    const ClosedBalances c = wp.close(g);
    EXPECT_EQ(c.excess + c.roots + c.refused + c.refused_roots + c.refused_drainage + c.missing, 0.0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(g.soil_moist(i), 0.3);
    EXPECT_EQ(g.phead(3), psi);
}

TEST(SoilMoisture, HeadOfAnUnchangedContentFollowsTheNodesCurrentCurve) {
    // A pass that leaves a node's content as it was gives it the head of that content, also after
    // its properties change to another curve.
    auto gp = separate_nodes(3, 0.3);
    zirta_global& g = *gp;
    WaterPass wp(g);
    wp.run(g);
    g.nsoilp(2, soil_col::vg_n) = 2.0;
    g.nsoilp(2, soil_col::vg_m) = 0.5;
    set_soil_law(g, 2);
    g.phead(2) = 0.0;  // whatever it held, the pass works the head out from the content
    wp.run(g);
    EXPECT_EQ(g.soil_moist(2), 0.3);
    EXPECT_EQ(g.phead(2), head(g, 2, 0.3));
    EXPECT_NE(g.phead(2), g.phead(1));
}

TEST(SoilMoisture, RootUptakeOnlyFromVegetationAndUnfrozenNodes) {
    auto gp = separate_nodes(4, 0.3);
    zirta_global& g = *gp;
    for (int i = 1; i <= 4; ++i) g.frl(i) = g.frh(i) = 0.5;
    WaterPass wp(g);
    wp.run(g);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(g.sinkr(i), 0.0);
        EXPECT_EQ(g.frl(i), 0.0);
        EXPECT_EQ(g.frh(i), 0.0);
    }

    // The foliage transpires etl, which its roots give, shared among the nodes by their root-water
    // factors within the limit trmlm they sum to (a full root system's 1.5e-7 m/s over the cover).
    auto hp = separate_nodes(4, 0.3);
    zirta_global& h = *hp;
    h.veg_flagl = 1;
    h.sigfl = 0.5;
    const double frl[] = {0.1, 0.2, 0.3, 0.4};
    for (int i = 1; i <= 4; ++i) h.frl(i) = frl[i - 1];
    h.trmlm = 1.5e-7 * 0.5 * 1.0;
    h.etl = 0.5 * h.trmlm;
    // A node frozen since the foliage set its factor gives nothing: its share passes to the nodes
    // that can give, in proportion to their factors, and the roots give all the foliage transpires.
    h.stt(2) = 273.15;
    WaterPass hw(h);
    hw.run(h);
    EXPECT_EQ(h.sinkr(2), 0.0);
    EXPECT_NEAR(h.sinkr(3), h.etl * 0.3 / 0.8 * h.deltat / h.delzs(3), 1e-15);
    EXPECT_DOUBLE_EQ(h.sink(3), zirta::round(h.sinkr(3) * h.delzs(3) / h.deltat, 10));
    EXPECT_LT(h.soil_moist(3), 0.3);  // the roots took water
    double drawn = 0.0;
    for (int i = 1; i <= 4; ++i) drawn += h.sinkr(i) * h.delzs(i) / h.deltat;
    EXPECT_NEAR(drawn, h.etl, 1e-15 * h.etl);
    // With every node frozen since, they give their shares from the liquid water they hold.
    for (int i = 1; i <= 4; ++i) h.stt(i) = 273.0;
    const RootShares frozen = root_shares(h);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(root_draw(h, i, frozen), h.etl * frl[i - 1], 1e-15 * h.etl);
    // None without transpiration.
    for (int i = 1; i <= 4; ++i) h.stt(i) = 285.0;
    h.etl = 0.0;
    hw.run(h);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(h.sinkr(i), 0.0);
}

TEST(SoilMoisture, HeadStepIsCutAndFollowsTheNetFlux) {
    auto gp = separate_nodes(3, 0.3);
    zirta_global& g = *gp;
    g.source(2) = source_for(g, 2, 10.0);  // a head correction of +10 m
    g.vin(2) = 1e-9;                       // net flux upward: the cut step goes down
    g.source(3) = source_for(g, 3, 10.0);
    WaterPass wp(g);
    const double psi2 = g.phead(2), psi3 = g.phead(3);
    const SoilMoistureArgs& a = wp.run(g);
    // Node 2 moved down by the cut step, node 3 (no flux) up by it; the linear update follows
    // within the change limit (|vin|·dt/dz for node 2, 0.01 for node 3).
    EXPECT_NEAR(g.soil_moist(2), 0.3 - 1e-9 * g.deltat / g.delzs(2), 1e-12);
    EXPECT_NEAR(g.soil_moist(3), 0.31, 1e-12);
    // The nodes take the heads of their contents: the pass moved the heads by that much, far less
    // than the cut step of 0.025 * 150 m, and reports it.
    const double moved = std::max(std::fabs(g.phead(2) - psi2), std::fabs(g.phead(3) - psi3));
    EXPECT_EQ(a.dpsi_max, moved);
    EXPECT_LT(a.dpsi_max, 0.1 * 0.025 * 150.0);
}

TEST(SoilMoisture, ANodeHeldAtItsLowestContentDoesNotKeepThePassesRunning) {
    // A dry node at its lowest content that its balance would dry further: the head step is cut and
    // the content held, so the pass leaves the node as it was, to the bit. Its correction is no
    // change of head: the pass reports none, and the next pass may skip the water flow. A node that
    // moves by the same step reports the change of its head.
    for (const bool held : {true, false}) {
        auto gp = separate_nodes(3, 0.3);
        zirta_global& g = *gp;
        const double lo = g.nsoilp(2, soil_col::theta_low);
        if (held) {
            g.soil_moist(2) = lo;
            g.phead(2) = head(g, 2, lo);
        }
        g.source(2) = source_for(g, 2, -10.0);  // a head correction of -10 m, cut to 0.025 * 150 m
        const double theta = g.soil_moist(2), psi = g.phead(2);
        WaterPass wp(g);
        const SoilMoistureArgs& a = wp.run(g);
        if (held) {
            EXPECT_TRUE(same_bits(g.soil_moist(2), theta));
            EXPECT_TRUE(same_bits(g.phead(2), psi));
            EXPECT_EQ(a.dpsi_max, 0.0);
        } else {
            EXPECT_LT(g.soil_moist(2), theta);
            EXPECT_EQ(a.dpsi_max, std::fabs(g.phead(2) - psi));
            EXPECT_GT(a.dpsi_max, 0.0);
        }
    }
}

TEST(SoilMoisture, VanGenuchtenContentWhereTheCurveApplies) {
    auto gp = separate_nodes(3, 0.3);
    zirta_global& g = *gp;
    const double psi = g.phead(2) + 0.02;
    g.source(2) = source_for(g, 2, 0.02);
    WaterPass wp(g);
    wp.run(g);
    EXPECT_GT(g.soil_moist(2), 0.3);
    EXPECT_NEAR(g.phead(2), psi, 1e-6);  // the content lies on the retention curve
}

TEST(SoilMoisture, SaturatedNodeDuringRainTakesTheHighestContent) {
    auto gp = separate_nodes(3, 0.42);
    zirta_global& g = *gp;
    g.met(g.iw, met_col::precip_type) = 2.0;
    g.phead(3) = -0.01;
    g.source(3) = source_for(g, 3, 0.1);
    g.vin(3) = -1e-4;  // room for the change this pass (the two levels cancel in the residual)
    WaterPass wp(g);
    wp.vin_o(3) = 1e-4;
    wp.run(g);
    EXPECT_EQ(g.soil_moist(3), 0.4257);
    EXPECT_EQ(g.phead(3), 0.0);
    // The water the source brings beyond the highest content leaves the node as excess when the
    // sub-step closes.
    EXPECT_NEAR(wp.close(g).excess, (0.52 - 0.4257) * g.delzs(3), 1e-12);
    EXPECT_EQ(g.soil_moist(3), 0.4257);
}

TEST(SoilMoisture, WaterAboveTheHighestContentLeavesAsExcess) {
    auto gp = separate_nodes(3, 0.42);
    zirta_global& g = *gp;
    g.phead(3) = 0.0;
    g.source(3) = source_for(g, 3, 0.05);  // linear update: 0.42 + 1·0.05
    g.vin(3) = -1e-4;
    WaterPass wp(g);
    wp.vin_o(3) = 1e-4;
    wp.run(g);
    EXPECT_EQ(g.soil_moist(3), 0.4257);
    EXPECT_EQ(g.phead(3), 0.0);
    EXPECT_NEAR(wp.close(g).excess, (0.47 - 0.4257) * g.delzs(3), 1e-12);
    EXPECT_EQ(g.soil_moist(3), 0.4257);
}

TEST(SoilMoistureTable, ImpermeableAndAirNodes) {
    auto gp = separate_nodes(4, 0.3);
    zirta_global& g = *gp;
    g.node_type(2) = "CO";
    g.vin(2) = 1e-6;  // net flux upward: the node loses vin·dt/dz
    g.source(2) = source_for(g, 2, 1.0);
    g.ntype(3) = 27;
    g.node_type(3) = "AI";
    WaterPass wp(g);
    wp.run(g);
    EXPECT_NEAR(g.soil_moist(2), zirta::round(0.3 - 1e-6 * g.deltat / g.delzs(2), 10), 1e-12);
    EXPECT_EQ(g.soil_moist(3), 0.01 * g.met(g.iw, met_col::rel_humidity));
}

TEST(SoilMoisture, ChangePerPassIsLimited) {
    auto gp = separate_nodes(3, 0.2);
    zirta_global& g = *gp;
    g.phead(2) = -1.0;
    g.source(2) = source_for(g, 2, 1.0);  // beyond the curve's reach in one step: the linear update
    WaterPass wp(g);
    wp.run(g);
    EXPECT_NEAR(std::fabs(g.soil_moist(2) - 0.2), 0.01, 1e-9);  // 0.01 without a net flux
}

// A node holding ice at the melting point takes in a pass the water its fluxes deliver over the
// sub-step, whichever way they move it, and the sub-step's closing finds it there. Its row counts a
// change of head as water moving between liquid and ice (a capacity of 1 - rho_w/rho_i per metre,
// negative): its correction had the wrong sign, and along its retention slope it gained 0.01 while
// its fluxes drained 0.01 (at the sub-step's end 0.02 more than they left it; in the example's spring
// such nodes swung between dry and full within a night and pushed 45 mm out beyond full nodes).
TEST(SoilMoisture, ANodeHoldingIceTakesTheWaterItsFluxesDeliver) {
    for (const double change : {-0.01, 0.004}) {  // drained, fed (volume fraction over the sub-step)
        auto gp = separate_nodes(3, 0.2);
        zirta_global& g = *gp;
        g.stt(2) = tfreeze;
        g.ice(2) = 0.05;
        WaterPass wp(g);
        g.vin(2) = wp.vin_o(2) = -change * g.delzs(2) / g.deltat;  // net outflow at both levels
        wp.run(g);
        EXPECT_NEAR(g.soil_moist(2), 0.2 + change, 1e-10) << change;
        EXPECT_EQ(g.phead(2), head(g, 2, g.soil_moist(2))) << change;
        EXPECT_EQ(g.ice(2), 0.05) << change;  // its ice is the heat pass's
        const double after_pass = g.soil_moist(2);
        const ClosedBalances c = wp.close(g);
        EXPECT_NEAR(g.soil_moist(2), after_pass, 1e-15) << change;
        EXPECT_EQ(c.excess + c.missing, 0.0) << change;
    }
}

namespace {
// Sets the nodes' net outflows (both levels) from the water through each node's upper face over
// the sub-step (m, upward positive; faces[0] the bottom face); returns the bottom flow (m/s).
double set_faces(zirta_global& g, WaterPass& wp, const std::vector<double>& faces) {
    for (int i = 1; i <= g.nnodes; ++i) g.vin(i) = wp.vin_o(i) = (faces[i] - faces[i - 1]) / g.deltat;
    return faces[0] / g.deltat;
}
}  // namespace

TEST(SoilMoisture, ClosingTheSubStepGivesEachNodeWhatItsFluxesDelivered) {
    // Four nodes of 0.25 m at 285 K, 900 s sub-steps. Whatever the passes left, each node ends with
    // its start water plus what its fluxes delivered, less its change of ice and vapour.
    auto gp = make_column(4, 0.75, 285.0, 0.2);
    zirta_global& g = *gp;
    WaterPass wp(g);
    const double lo = g.nsoilp(4, soil_col::theta_low), hi = g.nsoilp(1, soil_col::theta_high), dz = g.delzs(1);
    // Node 4, the top, evaporates 0.06 of its content, 0.05 more than it holds above its lowest
    // content; node 3, frozen without liquid, gives 0.002 to node 2, which gets so much from node 1
    // that it would pass its highest content; node 1 gains 0.0036 from below.
    const double f2 = -0.002 * dz, f1 = f2 + (hi - 0.2 + 0.01) * dz;
    const double bottom = set_faces(g, wp, {f1 + 0.0036 * dz, f1, f2, 0.0, 0.06 * dz});
    g.wvc(1) = wp.wvc_o(1) + 0.001;  // and condenses 0.001 of it into its pores
    g.soil_moist(1) = 0.123;         // the passes left it unsettled
    g.stt(3) = wp.stt_o(3) = 270.0;
    g.soil_moist(3) = wp.moist_o(3) = 0.0;
    g.ice(3) = wp.ice_o(3) = 0.1;
    wp.moist_o(4) = lo + 0.01;
    const ClosedBalances c = close_node_balances(g, wp.args, bottom, bottom, wp.w);
    EXPECT_NEAR(g.soil_moist(1), 0.2 + 0.0036 - 0.001, 1e-15);
    EXPECT_EQ(g.phead(1), head(g, 1, g.soil_moist(1)));
    EXPECT_EQ(g.soil_moist(2), hi);
    EXPECT_NEAR(c.excess, 0.01 * dz, 1e-15);
    // Its ice gives the 0.002 of liquid, and its heat pays the latent heat of the ice melted.
    EXPECT_EQ(g.soil_moist(3), 0.0);
    EXPECT_NEAR(g.ice(3) * ice_as_liquid(g.stt(3)), 0.1 * ice_as_liquid(270.0) - 0.002, 1e-15);
    const double latent = 0.002 / ice_as_liquid(270.0) * dense(270.0, 0.0, material::ice) * lfusion;  // J/m³
    EXPECT_NEAR(g.grspheat(3) * (270.0 - g.stt(3)), latent, 1e-9 * latent);
    EXPECT_EQ(g.soil_moist(4), lo);
    EXPECT_NEAR(c.refused, 0.05 * dz, 1e-15);
    EXPECT_EQ(c.missing, 0.0);
}

TEST(SoilMoisture, ClosingRefusesTheFlowsOfNodesAtTheirLowestContent) {
    // A dry top node (at its lowest content) evaporates 0.03 and draws 0.02 from node 3, itself at
    // its lowest content: node 3 cannot give it, so the top gets less and refuses more of the
    // evaporation. Node 2 drains 0.01 into node 1, which drains 0.04 through the bottom: node 1
    // holds 0.025 above its lowest content, so 0.005 of the drainage is refused.
    auto gp = make_column(4, 0.75, 285.0, 0.2);
    zirta_global& g = *gp;
    WaterPass wp(g);
    const double lo = g.nsoilp(1, soil_col::theta_low), dz = g.delzs(1);
    for (int i : {3, 4}) g.soil_moist(i) = wp.moist_o(i) = lo;
    wp.moist_o(1) = lo + 0.025;
    const double bottom = set_faces(g, wp, {-0.04 * dz, -0.01 * dz, 0.0, 0.02 * dz, 0.05 * dz});
    const ClosedBalances c = close_node_balances(g, wp.args, bottom, bottom, wp.w);
    for (int i : {1, 3, 4}) EXPECT_EQ(g.soil_moist(i), lo) << "node " << i;
    EXPECT_NEAR(g.soil_moist(2), 0.2 - 0.01, 1e-15);
    EXPECT_NEAR(c.refused, 0.05 * dz, 1e-15);
    EXPECT_NEAR(c.refused_drainage, 0.005 * dz, 1e-15);
    EXPECT_EQ(c.excess, 0.0);
    EXPECT_EQ(c.missing, 0.0);
}

TEST(SoilMoisture, ClosingTakesFromThePoreAirOnlyTheVapourItGained) {
    // A soil node at its lowest content under a water node gives 0.003 up into the water, which no
    // refusal can stop, while its pore air's vapour changes. The pore air gives back at most the
    // vapour it gained over the sub-step, never going below its start of 0.01; what is still short
    // is missing.
    struct Case {
        double gained;   // vapour content gained over the sub-step
        double vapour;   // vapour content at the end
        double missing;  // as a content of the node
    };
    for (const Case& c : {Case{0.001, 0.01, 0.003}, Case{0.005, 0.01, 0.003}, Case{-0.001, 0.009, 0.002}}) {
        auto gp = make_column(2, 0.25, 285.0, 0.2);
        zirta_global& g = *gp;
        g.ntype(2) = soil_class::water;
        WaterPass wp(g);
        const double lo = g.nsoilp(1, soil_col::theta_low), dz = g.delzs(1);
        g.soil_moist(1) = wp.moist_o(1) = lo;
        wp.wvc_o(1) = 0.01;
        g.wvc(1) = wp.wvc_o(1) + c.gained;
        const double bottom = set_faces(g, wp, {0.0, 0.003 * dz, 0.003 * dz});
        const ClosedBalances r = close_node_balances(g, wp.args, bottom, bottom, wp.w);
        EXPECT_EQ(g.soil_moist(1), lo) << c.gained;
        EXPECT_NEAR(g.wvc(1), c.vapour, 1e-15) << c.gained;
        EXPECT_NEAR(r.missing, c.missing * dz, 1e-15) << c.gained;
        EXPECT_EQ(r.refused + r.refused_drainage + r.excess, 0.0) << c.gained;
    }
}

TEST(SoilMoisture, ANodeBelowItsLowestContentKeepsWhatItHasWhenNoWaterReachesIt) {
    // A dry node that an earlier closing left below its lowest content (it went no lower than where
    // its sub-step started), with no flux through its faces: the pass leaves its content as it is,
    // and the closing finds nothing to take back. (Raised to its lowest content by every pass, it
    // gained water no flux brought, which every closing took back, and the heat priced with it.)
    auto gp = separate_nodes(3, 0.2);
    zirta_global& g = *gp;
    const double lo = g.nsoilp(2, soil_col::theta_low);
    g.soil_moist(2) = lo - 0.005;
    g.phead(2) = head(g, 2, g.soil_moist(2));
    WaterPass wp(g);
    wp.run(g);
    EXPECT_EQ(g.soil_moist(2), lo - 0.005);
    const ClosedBalances c = wp.close(g);
    EXPECT_EQ(g.soil_moist(2), lo - 0.005);
    EXPECT_EQ(c.excess + c.refused + c.refused_drainage + c.missing, 0.0);
}

TEST(SoilMoisture, WaterNodesKeepTheirWater) {
    // A water node that has frozen and thawed holds less than a full node (the water of a node of
    // ice): no retention law moves it, in dry records or in rain, nor gives it a head.
    for (double rain : {0.0, 1.0}) {
        SCOPED_TRACE(rain > 0.0 ? "rain" : "no rain");
        auto gp = separate_nodes(5, 0.3);
        zirta_global& g = *gp;
        zirta::testing::set_water(g, 4, 0.9165);
        zirta::testing::set_water(g, 5, 0.4, 0.55);
        if (rain > 0.0) {
            g.met(g.iw, met_col::precip) = rain;
            g.met(g.iw, met_col::precip_type) = precip_code::rain;
        }
        WaterPass wp(g);
        for (int p = 0; p < 3; ++p) wp.run(g);
        wp.close(g);
        EXPECT_EQ(g.soil_moist(4), 0.9165);
        EXPECT_EQ(g.soil_moist(5), 0.4);
        EXPECT_EQ(g.ice(5), 0.55);
        EXPECT_EQ(g.phead(4), 0.0);
        EXPECT_EQ(g.phead(5), 0.0);
    }
}
