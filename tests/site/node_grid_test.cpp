/*
 * Tests the soil-node grid: the sort and locate helpers, place_nodes building node depths from
 * layers and measured depths, and assign_node_properties mapping each node to its layer. Each test
 * builds a SoilPoint fixture, adds layers with layer(type, thickness), and sets any measured
 * depths. It then calls place_nodes, and assign_node_properties only after it. The highest node
 * index is the surface (depth 0) and node 1 is the deepest, so depths lists nz from nnodes down to
 * 1 to give surface-first order.
 */
#include "site/node_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "site/layer_table.hpp"
#include "site/soil_column_fixture.hpp"

namespace zirta {
namespace {

using test::SoilPoint;

std::vector<double> depths(const zirta_global& g) {
    std::vector<double> d;
    for (int32 i = g.nnodes; i >= 1; --i) d.push_back(g.nz(i));
    return d;
}

TEST(NodeGrid, SortAndLocate) {
    Dyn1<double> a, b;
    for (double x : {0.5, 0.2, 0.20000000001, 1.0, 0.2}) a.push_back(x);
    int32 m = 0;
    // Three inputs sit at or within 1e-11 of 0.2, so the expected m = 3 shows sort merging
    // near-equal values and returning them ascending in b(1..m).
    sort(a.size(), a, m, b);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(b(1), 0.2);
    EXPECT_EQ(b(2), 0.5);
    EXPECT_EQ(b(3), 1.0);
    Dyn1<double> one(1, 4.0);
    sort(1, one, m, b);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(b(1), 4.0);

    Dyn1<double> x;
    for (double v : {0.0, 0.1, 0.3, 0.5}) x.push_back(v);
    int32 j = 0;
    // The expected indices follow x(j) < v <= x(j+1): 0.1 gives 1 and 0.5 gives 3. Values at or
    // below x(1) give 1, and values past x(4) give 4.
    for (auto [v, want] : std::vector<std::pair<double, int32>>{{-1, 1}, {0.0, 1}, {0.05, 1}, {0.1, 1}, {0.2, 2}, {0.5, 3}, {0.7, 4}}) {
        locate(x, 4, v, j);
        EXPECT_EQ(j, want) << v;
    }
    // With only one entry, locate returns 1 even for a value past the table.
    locate(x, 1, 0.7, j);
    EXPECT_EQ(j, 1);
    Dyn1<double> down;
    for (double v : {3.0, 2.0, 1.0}) down.push_back(v);
    // The table here is descending, and 1.5 lies between down(2) = 2.0 and down(3) = 1.0, so j =
    // 2.
    locate(down, 3, 1.5, j);
    EXPECT_EQ(j, 2);
}

TEST(NodeGrid, TwoMetreLayerGivesTheRegularGrid) {
    SoilPoint p;
    p.layer(7, 2.0);
    // There is no snow and no vegetation, so no surface node is reported.
    EXPECT_EQ(place_nodes(p.g, false, 0, false, 0), SurfaceTop::none);
    // Depths are held rounded to 5 decimals.
    std::vector<double> want;
    for (double d : {0.0, 0.015, 0.06, 0.135, 0.24, 0.375, 0.54, 0.735, 0.96, 1.215, 1.785, 2.0}) want.push_back(round(d, 5));
    EXPECT_EQ(depths(p.g), want);
    EXPECT_EQ(p.g.nnodes, 12);
    // Here ntot exceeds nnodes by two.
    EXPECT_EQ(p.g.ntot, 14);
    EXPECT_EQ(p.g.refn, 9);  // 0.24 m, the highest index strictly between 0.1 and 0.3 m
}

TEST(NodeGrid, MeasuredDepthsSnapAndTheColumnIsExtended) {
    SoilPoint p;
    p.layer(7, 0.3);
    p.layer(9, 0.7);
    p.ntemps = p.nmoist = 3;
    // The temperature and moisture depths coincide at 0.1, 0.3 and 0.5 m.
    for (int32 k = 1; k <= 3; ++k) p.g.zti(k) = p.g.zm(k) = 0.1 + 0.2 * (k - 1);
    place_nodes(p.g, true, p.ntemps, true, p.nmoist);
    // The layers end at 1.0 m. The expected list has 0.1 and 0.5 in place of 0.135 and 0.54, keeps
    // 0.3 as the layer boundary, and continues below 1.0 in 0.3 m steps to 2.2.
    EXPECT_EQ(p.g.nnodes, 14);
    const std::vector<double> want{0, 0.015, 0.06, 0.1, 0.24, 0.3, 0.375, 0.5, 0.735, 1.0, 1.3, 1.6, 1.9, 2.2};
    const std::vector<double> got = depths(p.g);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << k;
    Fixed1<int32, max_soil_nodes> NSTR{};
    RealL SPH{};
    // SPH holds one value per layer, which the checks below expect in pheadmin of every node in
    // that layer.
    SPH(1) = -1.0;
    SPH(2) = -2.0;
    assign_node_properties(p.g, p.STR_FLAG, NSTR, SPH, 0);
    EXPECT_NEAR(p.g.lthick(2), 1.9, 1e-12);  // the bottom layer reaches the bottom node
    EXPECT_EQ(p.g.ntype(1), 9);
    EXPECT_EQ(p.g.ntype(9), 7);   // 0.3 m, the bottom of layer 1, belongs to it
    EXPECT_EQ(p.g.ntype(8), 9);   // 0.375 m
    EXPECT_EQ(p.g.ntype(14), 7);  // surface
    EXPECT_EQ(p.g.pheadmin(9), -1.0);
    EXPECT_EQ(p.g.pheadmin(8), -2.0);
}

TEST(NodeGrid, CloseDepthsMakeOneNodeAndRefnCanBeZero) {
    SoilPoint p;
    p.layer(7, 2.0);
    p.ntemps = 2;
    p.g.zti(1) = 0.5;
    p.g.zti(2) = 0.50000005;
    // The two depths differ by 5e-8 m, so only one node is expected near 0.5 m.
    place_nodes(p.g, true, p.ntemps, false, 0);
    int count = 0;
    for (double d : depths(p.g)) count += std::fabs(d - 0.5) < 1e-6;
    EXPECT_EQ(count, 1);

    // A water body snaps with twice the tolerance: 0.06 and 0.135 onto 0.1, 0.24 and 0.375 onto 0.3.
    SoilPoint w;
    w.g.water_flag = 1;
    w.layer(7, 3.0);
    w.nmoist = 2;
    w.g.zm(1) = 0.1;
    w.g.zm(2) = 0.3;
    place_nodes(w.g, false, 0, true, w.nmoist);
    // After snapping, no node lies strictly between 0.1 and 0.3 m, so refn is 0.
    EXPECT_EQ(w.g.refn, 0);
    const std::vector<double> d = depths(w.g);
    const double want[5] = {0, 0.015, 0.1, 0.3, 0.54};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(d[static_cast<std::size_t>(k)], want[k], 1e-12);
    EXPECT_NEAR(d.back(), 11.0, 1e-12);  // 10 m and 11 m water nodes below the grid
}

TEST(NodeGrid, SurfaceNodes) {
    SoilPoint snow;
    snow.layer(7, 2.0);
    snow.g.hsaccum = 0.2;
    // The preset "XX" on node 14 is expected to survive, with the cover node placed one index
    // below it.
    snow.g.node_type(14) = "XX";
    EXPECT_EQ(place_nodes(snow.g, false, 0, false, 0), SurfaceTop::cover);
    EXPECT_EQ(snow.g.node_type(13), "HM");
    EXPECT_EQ(snow.g.node_type(14), "XX");

    SoilPoint veg;
    veg.layer(7, 2.0);
    veg.g.veg_flagl = 1;
    veg.g.sigfl = 0.5;
    EXPECT_EQ(place_nodes(veg.g, false, 0, false, 0), SurfaceTop::cover);
    EXPECT_EQ(veg.g.node_type(13), "HM");

    SoilPoint above;
    above.layer(7, 2.0);
    above.g.veg_flagl = 1;
    above.g.sigfl = 0.5;
    above.g.hsaccum = 0.1;
    above.g.ihfol = 0.3;
    // The vegetation is 0.3 m tall and stands above 0.1 m of snow, so the top node becomes
    // vegetation ("VG").
    EXPECT_EQ(place_nodes(above.g, false, 0, false, 0), SurfaceTop::vegetation);
    EXPECT_EQ(above.g.node_type(14), "VG");
    above.g.ihfol = 999.0;  // height not given: no vegetation node
    EXPECT_EQ(place_nodes(above.g, false, 0, false, 0), SurfaceTop::cover);
}

TEST(NodeGrid, MeasuredMoisturesAreConvertedOnceByTheirLayer) {
    SoilPoint p;
    p.layer(7, 0.3);
    p.layer(9, 1.7);
    p.STR_FLAG(1) = 0;  // degrees of saturation
    p.STR_FLAG(2) = 3;  // user soil: volumetric
    p.g.soilp(1, 8) = 0.05;
    p.g.soilp(1, 9) = 0.40;
    p.g.soilp(2, 8) = 0.10;
    p.g.soilp(2, 9) = 0.45;
    p.nmoist = 4;
    const double zm[4] = {0.0, 0.3, 0.5, 1.0}, sm[4] = {0.5, 1.0, 0.2, 0.01};
    for (int32 k = 1; k <= 4; ++k) {
        p.g.zm(k) = zm[k - 1];
        p.g.sm(k) = sm[k - 1];
    }
    // The sm(k) indices are measurement indices, not node indices. Layer 1 is converted by degree
    // of saturation times soilp(1, 9), and layer 2 is kept volumetric.
    place_nodes(p.g, false, 0, true, p.nmoist);
    Fixed1<int32, max_soil_nodes> NSTR{};
    assign_node_properties(p.g, p.STR_FLAG, NSTR, RealL{}, p.nmoist);
    EXPECT_DOUBLE_EQ(p.g.sm(1), 0.5 * 0.40);    // surface, layer 1
    // A saturation of 1.0 is expected to be held at 0.99.
    EXPECT_DOUBLE_EQ(p.g.sm(2), 0.99 * 0.40);   // bottom of layer 1: layer 1 only
    EXPECT_DOUBLE_EQ(p.g.sm(3), 0.2);           // user soil, volumetric
    // The value 0.01 lies below soilp(2, 8) = 0.10, so it is expected to be raised to 1.1 times
    // that content.
    EXPECT_DOUBLE_EQ(p.g.sm(4), 1.1 * 0.10);    // raised to the lowest content
    // NSTR takes each node's layer STR_FLAG: 3 for the deepest node in layer 2 and 0 for the
    // surface node in layer 1.
    EXPECT_EQ(NSTR(1), 3);
    EXPECT_EQ(NSTR(p.g.nnodes), 0);
}

TEST(NodeGrid, LongDepthListsAreHeldAndTooManyNodesStop) {
    // 100 temperature and 100 moisture depths plus the layers: more than 100 listed depths.
    SoilPoint p;
    p.layer(7, 2.0);
    p.ntemps = p.nmoist = 100;
    for (int32 k = 1; k <= 100; ++k) {
        p.g.zti(k) = 0.01 * k;
        p.g.zm(k) = 0.01 * k + 0.005;
    }
    // The 200 listed depths exceed the limit, so a FatalStop with three message lines is expected,
    // the middle one naming the limit of 100.
    try {
        place_nodes(p.g, true, p.ntemps, true, p.nmoist);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& s) {
        ASSERT_EQ(s.lines.size(), 3u);
        EXPECT_NE(s.lines[1].find("more than the 100 it can hold"), std::string::npos);
    }
    // 60 + 30 depths fit.
    SoilPoint q;
    q.layer(7, 2.0);
    q.ntemps = 60;
    q.nmoist = 30;
    for (int32 k = 1; k <= 60; ++k) q.g.zti(k) = 0.02 * k;
    for (int32 k = 1; k <= 30; ++k) q.g.zm(k) = 0.02 * k + 0.01;
    // The 90 listed depths plus the grid nodes must still fit within 100 nodes.
    place_nodes(q.g, true, q.ntemps, true, q.nmoist);
    EXPECT_LE(q.g.nnodes, 100);
    EXPECT_GE(q.g.nnodes, 91);
}

}  // namespace
}  // namespace zirta
