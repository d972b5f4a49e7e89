// The real zirta on the sandy-loam column of Col de Porte under low vegetation, end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::finite_text;
using zirta::test::RunFolder;

// A single point under low vegetation of class `cls` and height `height` (m; 999 the class's), no
// canopy, every table on, the vegetation table hourly.
std::string low_vegetation_input(int cls, const std::string& height) {
    return "cdp.met !\n0 0 1.0 -1\n-1.0 60.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
           "snow.out !\n0 0\n0.0\n0\n0 999\n0\n" +
           std::to_string(cls) + "\n999\n999\n999\n" + height + "\n0\n1\n103 2.0\nn\nn\n";
}

// Field k (0-based) of a table row.
double field(const std::string& row, std::size_t k) {
    std::istringstream in(row);
    std::string f;
    for (std::size_t i = 0; i <= k && (in >> f); ++i) {
    }
    return std::stod(f);
}

// The first 40 hours of the season: the snowy hour of 2 October 11:00 (record 36) lays a little
// snow that is gone by the next hour. Low vegetation of no height kept its cover under that snow
// and stood as a foliage layer of no thickness once it was gone, whose heat flow divided by zero
// (record 37 stopped with a sensible heat flux that was not a number). A vegetation of no height
// stands nowhere: no foliage emits, buried or not; the other classes and a millimetre of height run
// as they did.
TEST(LowvegEndToEnd, VegetationOfNoHeightRunsThroughTheFirstSnow) {
    struct Case { int cls; const char* height; bool foliage; };
    for (const Case c : {Case{13, "0", false}, Case{2, "0", false}, Case{9, "0", false}, Case{13, "0.001", true},
                         Case{13, "999", true}}) {
        SCOPED_TRACE(std::to_string(c.cls) + " at " + c.height + " m");
        RunFolder dir("zirta_lowveg");
        dir.copy_data("steps/cdp_first_snow.met", "cdp.met");
        dir.write("in.inp", low_vegetation_input(c.cls, c.height));
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        for (const char* table : {"main.out", "nodes.out", "flux.out", "veg.out", "snow.out"})
            EXPECT_TRUE(finite_text(dir.read(table))) << table;
        const std::vector<std::string> veg = dir.lines("veg.out");
        ASSERT_EQ(veg.size(), 3u + 40u);
        double most = 0.0;  // largest foliage emissivity over the records
        for (std::size_t i = 3; i < veg.size(); ++i) {
            EXPECT_EQ(field(veg[i], 4), c.cls) << veg[i];
            most = std::max(most, field(veg[i], 6));
        }
        if (c.foliage) EXPECT_GT(most, 0.9);
        else EXPECT_EQ(most, 0.0);
    }
}

}  // namespace
