#include "run/column_summary.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "material/properties.hpp"
#include "state/soil_columns.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;

namespace {
struct Node { double depth, moist, ice, rho; int32 type = 7; double temp = 280.0; };

constexpr double elev = 10.0;

// A land column given top first (node 1 is the deepest), at record 1 of 3.
std::unique_ptr<zirta_global> column(const std::vector<Node>& top_first) {
    auto g = std::make_unique<zirta_global>();
    allocate_records(*g, 3);
    g->iw = 1;
    g->elev = elev;
    g->nnodes = static_cast<int32>(top_first.size());
    for (int32 k = 0; k < g->nnodes; ++k) {
        const int32 i = g->nnodes - k;
        const Node& n = top_first[static_cast<std::size_t>(k)];
        g->nz(i) = g->nzi(i) = elev - n.depth;
        g->soil_moist(i) = n.moist;
        g->ice(i) = n.ice;
        g->nsoilp(i, soil_col::density) = n.rho;
        g->ntype(i) = n.type;
        g->stt(i) = n.temp;
        g->node_type(i) = "SM";
    }
    return g;
}

double ratio(double t) { return dense(t, 0, material::ice) / dense(t, 0, material::water); }
}  // namespace

TEST(SurfaceAverages, NodeSharesOfTheTopFiveCentimetres) {
    std::vector<Node> nodes;
    for (int k = 0; k <= 7; ++k) nodes.push_back({0.01 * k, 0.10 + 0.01 * k, 0.0, 1.0 + 0.1 * k});
    nodes[1].ice = 0.2;  // node at 0.01 m holds ice
    auto g = column(nodes);
    surface_averages(*g, 0.05);
    // Shares: 0.005 (0 m), 0.01 (0.01 to 0.04 m), 0.005 (0.05 m); the node at 0.06 m not at all.
    const double w[] = {0.005, 0.01, 0.01, 0.01, 0.01, 0.005};
    double S = 0, sm = 0, sr = 0, smm = 0;
    for (int k = 0; k < 6; ++k) {
        S += w[k];
        sm += w[k] * nodes[k].moist;
        sr += w[k] * nodes[k].rho;
        smm += w[k] * nodes[k].moist / nodes[k].rho;
    }
    EXPECT_NEAR(S, 0.05, 1e-15);
    EXPECT_NEAR(g->surfmoist(1), sm / S, 1e-12);
    EXPECT_NEAR(g->surfd(1), 1000.0 * sr / S, 1e-9);
    EXPECT_NEAR(g->surfmoistp(1), smm / S, 1e-12);
    EXPECT_NEAR(g->surfice(1), 0.01 * 0.2 * ratio(280.0) / S, 1e-12);
    EXPECT_NEAR(g->surficep(1), 0.01 * 0.2 * ratio(280.0) / 1.1 / S, 1e-12);
}

TEST(SurfaceAverages, CoarseGridAndDeepTopNode) {
    auto g = column({{0.0, 0.2, 0, 1.5}, {0.03, 0.3, 0, 1.5}, {0.06, 0.4, 0, 1.5}});
    surface_averages(*g, 0.05);
    EXPECT_NEAR(g->surfmoist(1), 0.25, 1e-12);  // 0.015 m for each of the top two nodes

    // A top node below the layer reports its own values.
    g = column({{0.08, 0.2, 0.05, 1.25}, {0.2, 0.3, 0, 1.5}});
    surface_averages(*g, 0.05);
    EXPECT_DOUBLE_EQ(g->surfmoist(1), 0.2);
    EXPECT_DOUBLE_EQ(g->surfice(1), 0.05);
    EXPECT_DOUBLE_EQ(g->surfmoistp(1), 0.2 / 1.25);
    EXPECT_DOUBLE_EQ(g->surficep(1), 0.05 / 1.25);
    EXPECT_DOUBLE_EQ(g->surfd(1), 1250.0);
}

TEST(SurfaceAverages, AirNodesAndWaterOverSoil) {
    // An air layer (type 27, no density) takes the volume values as its mass values.
    auto g = column({{0.0, 0.2, 0, 0.0, 27}, {0.01, 0.2, 0, 0.0, 27}, {0.1, 0.3, 0, 1.5}});
    surface_averages(*g, 0.05);
    EXPECT_NEAR(g->surfmoistp(1), g->surfmoist(1), 1e-15);
    EXPECT_EQ(g->surfd(1), 0.0);

    // Water over soil: the two top nodes over the depth of the second.
    g = column({{0.0, 1.0, 0.0, 1.0, 26}, {0.02, 0.9, 0.1, 1.0, 26}, {1.0, 0.3, 0, 1.5}});
    g->water_flag = 1;
    surface_averages(*g, 0.05);
    EXPECT_NEAR(g->surfmoist(1), 0.95, 1e-12);
    EXPECT_NEAR(g->surfice(1), 0.5 * 0.1 * ratio(280.0), 1e-12);
    EXPECT_NEAR(g->surfd(1), 1000.0, 1e-9);
}

namespace {
// A five-node column at depths 0, 0.1, ..., 0.4 m; 'f' marks a clearly frozen node, 'u' an unfrozen one.
std::unique_ptr<zirta_global> states(const std::string& top_first) {
    std::vector<Node> nodes;
    for (std::size_t k = 0; k < top_first.size(); ++k) {
        const bool f = top_first[k] == 'f';
        nodes.push_back({0.1 * static_cast<double>(k), f ? 0.02 : 0.3, f ? 0.3 : 0.0, 1.5, 7, f ? 265.0 : 278.0});
    }
    return column(nodes);
}
}  // namespace

TEST(FreezeThaw, FrozenAndThawedDepths) {
    struct Case { const char* column; const char* state; double frozen, thawed; };
    const Case cases[] = {
        {"fffff", "f", 0.4, 0.0},    // whole column frozen
        {"uuuuu", "u", 0.0, 0.4},    // no frozen node
        {"uuffu", "u", 0.35, 0.15},  // thawed top over a frozen layer
        {"ffuuf", "f", 0.15, 0.35},  // frozen top over a thawed layer, frozen again at the bottom
        {"fuuuu", "f", 0.05, 0.4},   // frozen top node alone
        {"uuuuf", "u", 0.4, 0.35},   // frozen bottom node only
        {"ffffu", "f", 0.35, 0.4},   // thawed bottom node only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto g = states(c.column);
        freeze_thaw_depths(*g, 50);
        EXPECT_EQ(g->sstate(1), c.state);
        EXPECT_NEAR(g->frthick(1), c.frozen, 1e-12);
        EXPECT_NEAR(g->twthick(1), c.thawed, 1e-12);
    }
}

TEST(FreezeThaw, StateLetterFollowsThePreviousRecord) {
    const char* sequence[] = {"ffuuu", "ffuuu", "uuuuu", "uuuuu", "fuuuu"};
    const char* want[] = {"f", "f", "t", "u", "f"};
    auto g = states("uuuuu");
    allocate_records(*g, 5);
    for (int32 t = 1; t <= 5; ++t) {
        auto next = states(sequence[t - 1]);
        for (int32 i = 1; i <= 5; ++i) { g->ice(i) = next->ice(i); g->soil_moist(i) = next->soil_moist(i); g->stt(i) = next->stt(i); }
        g->iw = t;
        freeze_thaw_depths(*g, 50);
        EXPECT_EQ(g->sstate(t), want[t - 1]) << "record " << t;
    }
}

TEST(FreezeThaw, WaterEquivalentAndIceContentTests) {
    // At 273.15 K the ice/water density ratio is about 0.9164. Liquid 0.10 with ice 0.10 fails the
    // water-equivalent test (0.0916 < 0.0958) but passes the ice-content test (0.10 >= 0.0958).
    const double r = ratio(273.15);
    ASSERT_LT(r * 0.10, 0.5 * (0.10 + r * 0.10));
    ASSERT_GE(0.10, 0.5 * (0.10 + r * 0.10));
    ASSERT_GE(r * 0.12, 0.5 * (0.10 + r * 0.12));
    // Thawed top, then a node frozen by both tests, then one frozen by the ice content only: the
    // frozen layer reaches down through the second.
    auto g = column({{0.0, 0.3, 0, 1.5}, {0.1, 0.10, 0.12, 1.5, 7, 273.15}, {0.2, 0.10, 0.10, 1.5, 7, 273.15},
                     {0.3, 0.3, 0, 1.5}, {0.4, 0.3, 0, 1.5}});
    freeze_thaw_depths(*g, 50);
    EXPECT_EQ(g->sstate(1), "u");
    EXPECT_NEAR(g->twthick(1), 0.05, 1e-12);
    EXPECT_NEAR(g->frthick(1), 0.25, 1e-12);
    // The ice-content-only node does not start a frozen layer.
    g = column({{0.0, 0.3, 0, 1.5}, {0.1, 0.10, 0.10, 1.5, 7, 273.15}, {0.2, 0.3, 0, 1.5}});
    freeze_thaw_depths(*g, 50);
    EXPECT_EQ(g->frthick(1), 0.0);
    EXPECT_NEAR(g->twthick(1), 0.2, 1e-12);
}

TEST(NodeProfile, LineLayoutAndStateLetters) {
    auto g = column({{0.0, 1.0, 0.0, 1.0, 26, 273.15}, {0.015, 0.25, 0.3, 1.5, 7, 271.0}, {0.06, 0.3, 0.0, 1.5, 7, 280.5}});
    g->node_type(3) = "WA";
    g->met(1, met_col::year) = 2005; g->met(1, met_col::day) = 276.9; g->met(1, met_col::hour) = 13;
    g->met(1, met_col::minute) = 0;
    g->wvc(2) = 0.00123;
    std::ostringstream out;
    node_profile_lines(*g, 50, out);
    const std::string want =
        " 2005  276   13    0    1   WA     0.000  273.150  0.1000E+01  0.0000E+00  0.1000E+01  0.0000E+00   f\n"
        " 2005  276   13    0    2   SM     0.015  271.000  0.2500E+00  0.3000E+00  0.5500E+00  0.1230E-02   f\n"
        " 2005  276   13    0    3   SM     0.060  280.500  0.3000E+00  0.0000E+00  0.3000E+00  0.0000E+00   u\n";
    EXPECT_EQ(out.str(), want);
    // The water node without ice is written "f" but counts as unfrozen in the scan.
    freeze_thaw_depths(*g, 50);
    EXPECT_EQ(g->sstate(1), "u");
}
