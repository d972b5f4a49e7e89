#include "soil/node_water.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "material/properties.hpp"

namespace zirta {
namespace {

// The kept properties follow the node's temperature: a node that warms or cools gets the laws'
// values at its new temperature, never those it kept from before.
TEST(NodeWater, FollowsTheNodeTemperature) {
    auto owner = std::make_unique<zirta_global>();
    zirta_global& g = *owner;
    for (double t : {283.15, 283.15, 271.4, 300.0, 283.15}) {
        SCOPED_TRACE(t);
        g.stt(3) = t;
        const NodeWater& w = node_water(g, 3);
        EXPECT_EQ(w.rho_w, dense(t, 0.0, material::water));
        EXPECT_EQ(w.c_w, spheats(t, material::water));
        EXPECT_EQ(w.c_v, spheats(t, material::vapour));
        EXPECT_EQ(w.heat_w, spheats(t, material::water) * dense(t, 0.0, material::water));
        EXPECT_EQ(w.heat_v, spheats(t, material::vapour) * dense(t, 0.0, material::vapour));
    }
    // At another temperature than the node's own (its start level), the laws at that temperature.
    g.stt(3) = 283.15;
    node_water(g, 3);
    EXPECT_EQ(node_water_at(g, 3, 283.15).rho_w, dense(283.15, 0.0, material::water));
    EXPECT_EQ(node_water_at(g, 3, 284.0).rho_w, dense(284.0, 0.0, material::water));
    EXPECT_EQ(node_water_at(g, 3, 284.0).c_v, spheats(284.0, material::vapour));
    // A node never seen at its temperature (0 K included) is worked out, not read from empty memory.
    g.stt(5) = 0.0;
    EXPECT_EQ(node_water(g, 5).rho_w, dense(0.0, 0.0, material::water));
}

}  // namespace
}  // namespace zirta
