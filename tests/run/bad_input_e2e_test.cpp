// The real zirta on inputs that once ran to NaN or read out of bounds: each either runs to finite
// tables with exit status 0 or stops with a message and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/run_process.hpp"

namespace {

using zirta::test::met_first_records;
using zirta::test::read_file;
using zirta::test::run_process;
using zirta::test::TempDir;

// Six snow-free autumn hours of Col de Porte.
std::string autumn_met() { return met_first_records(std::string(ZIRTA_TEST_DATA) + "/steps/cdp_autumn72.met", 6); }

// A bare single land point with the given soil layer records (record 17: count, then code and
// thickness per layer).
std::string land_input(const std::string& layers) {
    return "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
           "0 0\n0.0\n0\n0 999\n0\n0\n0\n" +
           layers + "\nn\nn\n";
}

bool finite_text(const std::string& text) {
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    return low.find("nan") == std::string::npos && low.find("inf") == std::string::npos;
}

}  // namespace

// Pavement, asphalt, rock and ice have no retention curve: no water flows through them, and the
// column runs (it ran to NaN from the first record).
TEST(BadInputEndToEnd, MaterialLayersRun) {
    for (const char* type : {"20", "21", "25", "30"}) {
        SCOPED_TRACE(type);
        TempDir dir("zirta_material");
        dir.write("cdp.met", autumn_met());
        dir.write("in.inp", land_input(std::string("2\n") + type + " 0.2\n103 2.0"));
        const auto r = run_process(ZIRTA_EXE, {"in.inp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string main = read_file(dir.file("main.out")), nodes = read_file(dir.file("nodes.out"));
        EXPECT_TRUE(finite_text(main));
        EXPECT_TRUE(finite_text(nodes));
        EXPECT_EQ(std::count(main.begin(), main.end(), '\n'), 3 + 6);
    }
}

// Profile codes 2 and 3 of a site record put asphalt and pavement over the soil.
TEST(BadInputEndToEnd, PavedProfilesOfSiteRecordsRun) {
    TempDir dir("zirta_paved");
    std::string met = autumn_met();
    dir.write("cdp.met", met);
    dir.write("in.inp", "cdp.met !\n0 1 1.0 -1\n-1.0 0.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n");
    dir.write("sites.txt", "site records\n"
                           "201 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 2 0 2 999 0 0\n"
                           "202 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 3 0 2 999 0 0\n");
    const auto r = run_process(ZIRTA_EXE, {"in.inp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(finite_text(read_file(dir.file("cdp.zrt"))));
    EXPECT_TRUE(finite_text(read_file(dir.file("cdp.grd"))));
}

// A land point without soil layers has no column: it stops (it read layer 0).
TEST(BadInputEndToEnd, LandPointWithoutSoilLayersStops) {
    TempDir dir("zirta_nolayers");
    dir.write("cdp.met", autumn_met());
    dir.write("in.inp", land_input("0"));
    const auto r = run_process(ZIRTA_EXE, {"in.inp"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! A land point needs 1 to 10 soil layers, not 0, stopping. !!!"), std::string::npos) << r.out;
}
