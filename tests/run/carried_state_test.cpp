// What one point leaves in the shared state for the next: the values no reset clears, the memories
// the procedures keep and the kept results of the node laws. A land point run on a state that
// another point has used, with the values that no reset clears then set to nonsense, writes byte
// for byte what it writes from a fresh state: its tables and its carry-over records. (What the reset
// clears, tests/state/zero_vars_test.cpp; whole multi-point runs of varied sites, each site as it
// runs alone, tests/run/parallel_points_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "run/driver.hpp"
#include "support/run_folder.hpp"

using namespace zirta;
namespace fs = std::filesystem;

namespace {

// A single land point of the first 8 records of the autumn day: soil `layers` (record 17 on),
// slope and aspect.
std::string land_input(const std::string& slope_aspect, const std::string& layers) {
    return "day.met !\n0 0 2.0 -1\n-1.0 60.0 1 1 1 50 0\n1\nmain.out !\nnode.out !\nflux.out !\nveg.out !\nsnow.out !\n" +
           slope_aspect + "\n0.0\n0\n0 999\n0\n0\n0\n" + layers + "n\nn\n";
}

// Runs the input `in` on state g (start-up, then `spoil`, then the cases); returns every file
// the run wrote, and its standard output up to the run time.
template <class Spoil>
std::map<std::string, std::string> run_on(zirta_global& g, const std::string& in, Spoil spoil) {
    std::ofstream("in.inp", std::ios::binary) << in;
    std::ostringstream out;
    std::streambuf* keep = std::cout.rdbuf(out.rdbuf());
    RunSettings rs;
    MetTable metm;
    try {
        start_up(g, rs, metm, {"in.inp"});
        spoil(g);
        RunFiles files;
        run_cases(g, rs, metm, files, model_time_steps());
    } catch (...) {
        std::cout.rdbuf(keep);
        throw;
    }
    std::cout.rdbuf(keep);
    std::map<std::string, std::string> files;
    files["stdout"] = out.str().substr(0, out.str().rfind("total run time"));
    for (const char* name : {"main.out", "node.out", "flux.out", "veg.out", "snow.out", "inferred.out",
                             "zirta_ro_soil.dat", "zirta_ro_times.dat"})
        files[name] = fs::exists(name) ? test::read_file(name) : "(absent)";
    return files;
}

// Nonsense in every value that neither reset clears and that no input sets again.
void spoil_carried(zirta_global& g) {
    for (int32 L = 1; L <= max_layers; ++L) g.sclass(L) = "XXXX";
    g.ntot = 57;
    g.refn = 31;
    g.iheightn = 7.7;
    g.node_type(101) = "SN";
    g.node_type(102) = "AI";
    for (int32 i = 1; i <= max_column_nodes; ++i) {
        if (i <= max_soil_nodes) g.delzsi(i) = 0.37;
        g.too(i) = 301.5;
        g.smoo(i) = 0.61;
        g.ioo(i) = 0.23;
        g.woo(i) = 0.004;
        g.phoo(i) = -7.5;
        g.dsmdh(i) = 0.9;
    }
    g.icase = 3;
    g.icaseo = 2;
    g.meltfl = "y";
    g.vimelt = 0.03;
    g.vsmelt = 0.05;
    g.iseason = 2;
    g.zh = 17.0;
    for (int32 c = 1; c <= n_canopy_layers; ++c) {
        g.dzveg(c) = 3.0;
        g.laif(c) = 2.0;
        g.storcl(c) = 0.4;
        g.storcs(c) = 0.6;
    }
}

}  // namespace

TEST(CarriedState, APointWritesTheSameAfterAnotherPointAndWithNonsenseInTheCarriedValues) {
    test::InRunFolder dir("zirta_carried");
    dir.write("day.met", test::met_first_records(test::data_path("runloop/autumn24.met"), 8));
    const std::string point = land_input("0 0", "2\n103 0.3\n4 1.7\n");

    auto fresh = std::make_unique<zirta_global>();
    const auto want = run_on(*fresh, point, [](zirta_global&) {});
    ASSERT_GT(want.at("node.out").size(), 8u * 100u);

    // Another point first (another soil, steep and facing south), on the same state.
    auto used = std::make_unique<zirta_global>();
    run_on(*used, land_input("30 180", "1\n2 2.0\n"), [](zirta_global&) {});
    const auto got = run_on(*used, point, spoil_carried);
    for (const auto& [name, text] : want) EXPECT_TRUE(text == got.at(name)) << name << " differs";
}
