// The canopy through the real driver and time step on the example forest's input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/season_run.hpp"

namespace zirta {
namespace {

// The example forest's input with the given canopy height and cover line and layer lines.
std::string forest_input_with(const std::string& height_cover, const std::string layers[3]) {
    std::istringstream in(test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt"));
    std::ostringstream out;
    int layer = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("! canopy height") != std::string::npos) line = height_cover;
        else if (line.rfind("999 999 999 999 999 999 999 999", 0) == 0 && layer < 3) line = layers[layer++];
        out << line << '\n';
    }
    return out.str();
}

// Leaf areas and a cover given for the stand are those of every record of the run, not of its first
// only.
TEST(CanopyRun, GivenLeafAreaHoldsThroughTheRun) {
    test::InRunFolder dir("zirta_given_leaf_area");
    test::write_october_days(dir, 36);
    const std::string layers[3] = {"999 2.5 999 999 999 999 999 999", "999 1.5 999 999 999 999 999 999",
                                   "999 999 999 999 999 999 999 999"};
    int records = 0;
    test::run_records(dir, forest_input_with("999.0 0.9", layers), [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++records;
        EXPECT_EQ(g.canopy.LAI(1), 2.5) << "record " << g.iw;
        EXPECT_EQ(g.canopy.LAI(2), 1.5) << "record " << g.iw;
        EXPECT_NE(g.canopy.LAI(3), 999.0);
        EXPECT_DOUBLE_EQ(g.sigfh, 0.9) << "record " << g.iw;
    });
    EXPECT_EQ(records, 36);
}

}  // namespace
}  // namespace zirta
