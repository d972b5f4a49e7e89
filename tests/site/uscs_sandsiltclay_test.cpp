#include "site/uscs_sandsiltclay.hpp"

#include <gtest/gtest.h>

namespace zirta {
namespace {

TEST(UscsSandSiltClay, Classes) {
    struct Case {
        double sand, silt, clay, fines, p, LL, organic;
        std::int32_t want;
    };
    for (const Case& c : {
             Case{0.3, 0.4, 0.3, 60, 5, 40, 0, 10},    // PI 45 above the A-line value 14.6
             Case{0.3, 0.4, 0.3, 60, 5, 40, 35, 15},   // peat
             Case{0.3, 0.4, 0.3, 60, -38, 40, 0, 9},   // PI 2: silt
             Case{0.3, 0.4, 0.3, 60, -20, 25, 0, 17},  // PI 5 above the A-line 3.65: CL-ML
             Case{0.3, 0.4, 0.3, 60, 10, 60, 0, 12},   // high plasticity clay
             Case{0.3, 0.4, 0.3, 60, -40, 60, 0, 13},  // PI 20 below the A-line: MH
             Case{0.3, 0.4, 0.3, 60, 0, 60, 26, 14},   // OH
             Case{0.3, 0.4, 0.3, 60, 0, 40, 26, 11},   // OL
             Case{0.3, 0.1, 0.1, 3, 5, 40, 0, 2},      // gravel 0.5, clean
             Case{0.3, 0.1, 0.1, 8, -38, 40, 0, 3},    // gravel with silty fines
             Case{0.3, 0.1, 0.1, 8, 5, 40, 0, 4},      // gravel with clayey fines
             Case{0.3, 0.1, 0.1, 20, 5, 60, 26, 14},   // gravel with organic fines keeps the fine class
             Case{0.4, 0.1, 0.1, 3, 5, 40, 0, 6},      // gravel equal to sand: clean sand
             Case{0.4, 0.1, 0.1, 8, -38, 40, 0, 7},
             Case{0.4, 0.1, 0.1, 8, 5, 40, 0, 8},
             Case{0.4, 0.1, 0.1, 20, -20, 25, 0, 16},  // sand with CL-ML fines
             Case{0.6, 0.1, 0.1, 3, 5, 40, 0, 10},     // more sand than gravel: the fine-grained class
         }) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(uscs_sandsiltclay(c.sand, c.silt, c.clay, c.fines, c.p, c.LL, c.organic), c.want);
    }
}

}  // namespace
}  // namespace zirta
