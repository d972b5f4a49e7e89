#include "soil/node_vapour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zirta;

TEST(VapPress, IceLawAboveTheSoilFollowsTheCover) {
    auto g = std::make_unique<zirta_global>();
    g->nnodes = 3;
    for (int i = 1; i <= 5; ++i) g->stt(i) = 263.15;
    g->ice(2) = 0.2;  // a soil node holding ice must not matter to the surface node
    const double water = 610.78 * std::exp(17.269 * (263.15 - 273.15) / (263.15 - 35.86));
    const double ice = 610.78 * std::exp(21.8745 * (263.15 - 273.15) / (263.15 - 7.66));
    struct Case { const char* what; int node; double hm; double want; };
    const Case cases[] = {{"surface node without cover", 4, 0.0, water},
                          {"surface node under a cover", 4, 0.1, ice},
                          {"cover below eps counts as none", 4, 1e-17, water},
                          {"soil node with ice", 2, 0.0, ice},
                          {"soil node without ice", 3, 0.1, water}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->hm = c.hm;
        EXPECT_NEAR(vap_press(*g, c.node, 1.0, 1000.0), c.want, 1e-12);
        EXPECT_NEAR(vap_press(*g, c.node, 0.5, 1000.0), c.want / 2, 1e-12);
    }
    g->stt(1) = 0.0;  // exponent beyond 50: the air pressure times the humidity
    EXPECT_EQ(vap_press(*g, 1, 0.5, 1000.0), 50000.0);
}
