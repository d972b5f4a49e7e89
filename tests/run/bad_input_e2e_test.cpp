// The real zirta on inputs that once ran to NaN or read out of bounds: each either runs to finite
// tables with exit status 0 or stops with a message and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::finite_text;
using zirta::test::lines_of;
using zirta::test::met_first_records;
using zirta::test::run_process;
using zirta::test::RunFolder;
using zirta::test::TempDir;

// Six snow-free autumn hours of Col de Porte.
std::string autumn_met() { return met_first_records(zirta::test::data_path("steps/cdp_autumn72.met"), 6); }

// A bare single land point with the given soil layer records (record 17: count, then code and
// thickness per layer).
std::string land_input(const std::string& layers) {
    return "cdp.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n"
           "0 0\n0.0\n0\n0 999\n0\n0\n0\n" +
           layers + "\nn\nn\n";
}

// The input file of a bare sandy-loam point on the meteorological file `met`: a fresh start
// (infer 0) or a continuation (infer 1), mgap 2 days, its main table named `main`.
std::string continuation_input(const std::string& met, int infer, const std::string& main) {
    return met + " !\n" + std::to_string(infer) + " 0 2.0 -1\n-1.0 0.0 0 0 0 50 0\n1\n" + main +
           " !\nnodes.out !\nflux.out !\nveg.out !\nsnow.out !\n0 0\n0.0\n0\n0 999\n0\n0\n0\n1\n103 2.0\nn\nn\n";
}

// A land point of the soil layer records `layers` on the autumn hours stops with `message`.
void expect_stop(const std::string& layers, const std::string& message) {
    RunFolder dir("zirta_layers_stop");
    dir.write("cdp.met", autumn_met());
    dir.write("in.inp", land_input(layers));
    const auto r = dir.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
}

}  // namespace

// Pavement, asphalt, rock and ice have no retention curve: no water flows through them, and the
// column runs (it ran to NaN from the first record).
TEST(BadInputEndToEnd, MaterialLayersRun) {
    for (const char* type : {"20", "21", "25", "30"}) {
        SCOPED_TRACE(type);
        RunFolder dir("zirta_material");
        dir.write("cdp.met", autumn_met());
        dir.write("in.inp", land_input(std::string("2\n") + type + " 0.2\n103 2.0"));
        const auto r = dir.run();
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string main = dir.read("main.out"), nodes = dir.read("nodes.out");
        EXPECT_TRUE(finite_text(main));
        EXPECT_TRUE(finite_text(nodes));
        EXPECT_EQ(std::count(main.begin(), main.end(), '\n'), 3 + 6);
    }
}

// Profile codes 2 and 3 of a site record put asphalt and pavement over the soil.
TEST(BadInputEndToEnd, PavedProfilesOfSiteRecordsRun) {
    RunFolder dir("zirta_paved");
    std::string met = autumn_met();
    dir.write("cdp.met", met);
    dir.write("in.inp", "cdp.met !\n0 1 1.0 -1\n-1.0 0.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n");
    dir.write("sites.txt", "site records\n"
                           "201 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 2 0 2 999 0 0\n"
                           "202 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 3 0 2 999 0 0\n");
    const auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(finite_text(dir.read("cdp.zrt")));
    EXPECT_TRUE(finite_text(dir.read("cdp.grd")));
}

// A land point without soil layers has no column: it stops (it read layer 0).
TEST(BadInputEndToEnd, LandPointWithoutSoilLayersStops) {
    expect_stop("0", "!!! A land point needs 1 to 10 soil layers, not 0, stopping. !!!");
}

namespace {

// A multi-point run of one site record whose second soil layer is of class `code`.
zirta::test::ProcessResult run_site_layer(const RunFolder& dir, const std::string& code) {
    dir.write("in.inp", "cdp.met !\n0 1 1.0 -1\n-1.0 0.0 0 0 0 50 0\nsites.txt !\nusers.inp !\n");
    dir.write("sites.txt", "site records\n201 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 7 30 NA__ " + code +
                               " 200 NA__\n");
    return dir.run();
}

}  // namespace

// A soil code that is none of the codes stopped blaming the shipped layer table (" Error reading default
// layerprop file ...: it has no record of soil type 31"), or, in a site record, ran on (-5: the layer
// took the type the state held). Each stops naming its file, line and code, and the codes there are.
TEST(BadInputEndToEnd, SoilCodeThatIsNoneOfTheCodesStops) {
    for (const char* code : {"31", "99", "-5", "-1000", "116", "-105"}) {
        SCOPED_TRACE(code);
        expect_stop(std::string("2\n103 0.3\n") + code + " 2.0",
                    std::string("!!! Input file in.inp, line 19: soil code ") + code +
                        " of soil layer 2 is none of the soil codes, 1 to 18, 20, 21, 25 to 27 and 30 (the program's "
                        "soil classes), 101 to 115 (USDA texture classes), 0 and -2 to -4 (default soils) and -1 (a "
                        "user soil), or 100 and -100 to -104 for 0 to -4, stopping. !!!");
    }
    // A site record's layer class, and a user soil's code.
    RunFolder dir("zirta_soil_code");
    dir.write("cdp.met", autumn_met());
    for (const char* code : {"31", "-5"}) {
        SCOPED_TRACE(code);
        auto r = run_site_layer(dir, code);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("!!! Complex file sites.txt, line 2: soil class ") + code +
                             " of soil layer 2 is none of the classes of a site record, 1 to 18, 20, 21, 25 to 27 and "
                             "30 (the program's soil classes), 0 or 998 (the default soil), -1 (a user soil) and -2 to "
                             "-4 (default soils), stopping. !!!"),
                  std::string::npos)
            << r.out;
        std::string user = std::string("MINE\n") + code + "   soil code\n";
        for (int k = 2; k <= 22; ++k) user += "999\n";
        dir.write("users.inp", user + "free line\n");
        dir.write("in.inp", land_input("2\n103 0.3\n-1 2.0\nMINE\nusers.inp !"));
        r = dir.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("!!! User soil file users.inp, line 2 (soil MINE): soil code ") + code +
                             " is none of the codes of a user soil, 1 to 30 (the program's soil classes) and 101 to 115 "
                             "(USDA texture classes), stopping. !!!"),
                  std::string::npos)
            << r.out;
    }
}

namespace {

// A field of a main-table row: the w characters that end before character `end` (0-based).
double col(const std::string& row, std::size_t end, std::size_t w) { return std::stod(row.substr(end - w, w)); }

// The rows of a main table, after its three header lines.
std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> out = lines_of(text);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, out.size())));
    return out;
}

}  // namespace

// A continuation whose new records start 4 hours after the saved one: the 3 records of the join are
// interpolated between the two records (they had a downwelling longwave of -9.4e13 W/m² from clouds
// of the missing flag), and the ground ends where the uninterrupted run ends.
TEST(BadInputEndToEnd, ContinuationJoinAcrossFourHours) {
    // 12:00 to 21:00, after the saved 11:00.
    const std::string next = zirta::test::data_text("runloop/autumn_next.met");
    const std::vector<std::string> lines = lines_of(next);
    std::string gap = "7" + lines[0].substr(2) + "\n" + lines[1] + "\n" + lines[2] + "\n";
    for (std::size_t k = 6; k < lines.size(); ++k) gap += lines[k] + "\n";  // from 15:00 on

    std::string whole_main, joined_main;
    for (const bool with_gap : {false, true}) {
        RunFolder dir("zirta_join");
        dir.copy_data("runloop/autumn24.met", "day.met");
        dir.write("next.met", with_gap ? gap : next);
        dir.write("fresh.inp", continuation_input("day.met", 0, "fresh.out"));
        dir.write("next.inp", continuation_input("next.met", 1, "main.out"));
        ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
        const auto r = dir.run({"next.inp"});
        ASSERT_EQ(r.status, 0) << r.out;
        (with_gap ? joined_main : whole_main) = dir.read("main.out");
    }
    const auto whole = rows_of(whole_main), joined = rows_of(joined_main);
    ASSERT_EQ(whole.size(), 10u);
    ASSERT_EQ(joined.size(), 10u);  // 12:00, 13:00, 14:00 inserted
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(joined[k].substr(0, 16));
        EXPECT_EQ(col(joined[k], 12, 4), 12.0 + static_cast<double>(k));
        // Air temperature (K) between the saved 11:00 (2.65 °C) and the 15:00 record (3.25 °C).
        EXPECT_GE(col(joined[k], 32, 8), 275.80 - 1e-9);
        EXPECT_LE(col(joined[k], 32, 8), 276.40 + 1e-9);
        EXPECT_GT(col(joined[k], 186, 9), 250.0);  // downwelling longwave (W/m²)
        EXPECT_LT(col(joined[k], 186, 9), 450.0);
    }
    // Ground temperature at the end: within a few tenths of a kelvin of the uninterrupted run.
    EXPECT_NEAR(col(joined.back(), 236, 8), col(whole.back(), 236, 8), 0.5);
}

// An output table named like an input file of the run stops before anything is written.
TEST(BadInputEndToEnd, OutputNamedLikeAnInputStops) {
    struct Case { std::string main_name, want; };
    for (const Case& c : {Case{"cdp.met", "!!! Output file cdp.met (main output table) is the meteorological file of the run; "
                                          "nothing is written, stopping. !!!"},
                          Case{"in.inp", "!!! Output file in.inp (main output table) is the input file of the run; "
                                         "nothing is written, stopping. !!!"},
                          Case{"./nodes.out", "!!! Output file nodes.out is named for both the main output table and "
                                              "the node-profile table; nothing is written, stopping. !!!"}}) {
        SCOPED_TRACE(c.main_name);
        RunFolder dir("zirta_clash");
        const std::string met = autumn_met();
        dir.write("cdp.met", met);
        std::string input = land_input("1\n103 2.0");
        input.replace(input.find("main.out !"), 8, c.main_name);
        dir.write("in.inp", input);
        const auto r = dir.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
        EXPECT_EQ(dir.read("cdp.met"), met);
        EXPECT_EQ(dir.read("in.inp"), input);
        EXPECT_FALSE(dir.has("inferred.out"));
    }
}

// An installed program (bin/zirta with share/zirta/ beside bin/) reads its tables from there
// before the source tree it was built from: a damaged installed table is the one it complains of.
TEST(BadInputEndToEnd, InstalledProgramReadsItsOwnTables) {
    TempDir root("zirta_installed");
    std::filesystem::create_directories(root.path() / "bin");
    std::filesystem::create_directories(root.path() / "share" / "zirta");
    std::filesystem::create_directories(root.path() / "work");
    std::filesystem::copy_file(ZIRTA_EXE, root.path() / "bin" / "zirta");
    for (const char* t : {"ZIRTA_defaultvegprop.inp", "MODIS_IGBP_vegprop.inp", "UMD_LDAS_vegprop.inp"})
        std::filesystem::copy_file(std::filesystem::path(ZIRTA_SOURCE_DIR) / "data" / t,
                                   root.path() / "share" / "zirta" / t);
    std::ofstream(root.path() / "share" / "zirta" / "ZIRTA_defaultlayerprop.inp") << "only a title\n";
    std::ofstream(root.path() / "work" / "cdp.met") << autumn_met();
    std::ofstream(root.path() / "work" / "in.inp") << land_input("1\n103 2.0");
    const auto r = run_process((root.path() / "bin" / "zirta").string(), {"in.inp"}, root.path() / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find((root.path() / "share" / "zirta" / "ZIRTA_defaultlayerprop.inp").string()),
              std::string::npos)
        << r.out;
}

// A layer thickness of -1e308 made the node grid run without end.
TEST(BadInputEndToEnd, LayerThicknessOutOfItsDomainStops) {
    expect_stop("2\n7 0.3\n103 -1e308",
                "!!! Input file in.inp, line 19: thickness -1e+308 m of soil layer 2 is outside 0 to 500 m, "
                "stopping. !!!");
}

// A layer of a material that conducts heat only by the dry conductivity a user soil gives it (19, 22
// to 24, 28, 29) was accepted and stopped at the set-up, naming neither file nor line: a site record
// or a user soil without that conductivity now stops where it stands; a user soil that gives it runs.
TEST(BadInputEndToEnd, MaterialWithoutAConductivityOfItsOwnStopsAtItsLine) {
    RunFolder dir("zirta_material");
    dir.write("cdp.met", autumn_met());
    for (const char* code : {"19", "29"}) {
        SCOPED_TRACE(code);
        auto r = run_site_layer(dir, code);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("!!! Complex file sites.txt, line 2: soil class ") + code +
                             " of soil layer 2 is a material without a thermal conductivity of its own: give it as a "
                             "user soil (-1) with its dry thermal conductivity, or one of the classes of a site record, "
                             "1 to 18, 20, 21, 25 to 27 and 30 (the program's soil classes), 0 or 998 (the default "
                             "soil), -1 (a user soil) and -2 to -4 (default soils), stopping. !!!"),
                  std::string::npos)
            << r.out;
        // A user soil of the material: its dry conductivity (value 10) missing stops, given it runs.
        const auto user = [&](const char* k_dry) {
            std::string u = std::string("MINE\n") + code + "   soil code\n1.6\n2.6\n999\n999\n0.3\n0.9\n";
            u += "0.1\n0\n" + std::string(k_dry) + "\n900\n";
            for (int k = 12; k <= 22; ++k) u += "999\n";
            return u + "free line\n";
        };
        dir.write("in.inp", land_input("2\n103 0.3\n-1 2.0\nMINE\nusers.inp !"));
        dir.write("users.inp", user("999"));
        r = dir.run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(std::string("MINE soil class ") + code +
                             " is a material without a thermal conductivity of its own: its dry thermal conductivity "
                             "must be given (users.inp, line 11, value 10)"),
                  std::string::npos)
            << r.out;
        dir.write("users.inp", user("1.2"));
        r = dir.run();
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

namespace {

// The meteorological text with value `col` (1-based) of data lines first..last (1-based, 0: to the
// end) set to `value` (a single block: its data lines follow the three header lines).
std::string with_met_value(const std::string& met, int col, const std::string& value, int first = 1, int last = 0) {
    std::vector<std::string> lines = lines_of(met);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int record = static_cast<int>(i) - 2;
        if (record >= first && (last == 0 || record <= last)) {
            std::vector<std::string> v;
            std::istringstream in(lines[i]);
            for (std::string x; in >> x;) v.push_back(x);
            v[static_cast<std::size_t>(col - 1)] = value;
            lines[i].clear();
            for (const std::string& x : v) lines[i] += (lines[i].empty() ? "" : " ") + x;
        }
        out += lines[i] + "\n";
    }
    return out;
}

// Runs a land point of the soil layer records "1\n103 2.0" on `met` with `input` (by default the
// bare point); returns the run.
zirta::test::ProcessResult run_point(RunFolder& dir, const std::string& met, const std::string& input = "") {
    dir.write("cdp.met", met);
    dir.write("in.inp", input.empty() ? land_input("1\n103 2.0") : input);
    return dir.run();
}

// The input of the bare land point with its records (1-based lines) replaced as `records` says.
std::string input_with(const std::vector<std::pair<int, std::string>>& records) {
    std::vector<std::string> lines = lines_of(land_input("1\n103 2.0"));
    for (const auto& [n, record] : records) lines[static_cast<std::size_t>(n - 1)] = record;
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

// A missing-value flag the arithmetic cannot hold (1e308 became an infinite snow depth and a drift
// step without end) or one that real readings take stops at the header.
TEST(BadInputEndToEnd, MissingValueFlagOutsideItsDomainStops) {
    struct Case { const char* flag; const char* want; };
    for (const Case& c : {
             Case{"1e308", "header of block 1: missing-value flag 1e+308 is outside -3.4e38 to 3.4e38, stopping. !!!"},
             Case{"999", "header of block 1: missing-value flag 999 is a reading APres can take (300 to 1100 hPa); "
                         "such readings would be taken as missing: choose a flag outside the range of every column, "
                         "such as -9999, stopping. !!!"},
             Case{"0", "missing-value flag 0 is a reading Hr can take (0 to 24)"},
             Case{"-50.5", "missing-value flag -50.5 is a reading ATemp can take (-90 to 60 C)"},
         }) {
        SCOPED_TRACE(c.flag);
        RunFolder dir("zirta_flag");
        std::string met = autumn_met();
        met.replace(met.find("-9999.0 2.0"), 7, c.flag);
        const auto r = run_point(dir, met);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
}

// Initial snow and ice outside what the ground has ever carried stop (an ice layer of 1e20 m made the
// drift step run without end); a pack above the wind instrument runs.
TEST(BadInputEndToEnd, InitialSnowAndIceBeyondTheirBoundsStop) {
    struct Case { int record; const char* value; const char* want; };
    for (const Case& c : {
             Case{14, "1e20", "!!! Input file in.inp, line 14: initial ice thickness 1e+20 m is outside 0 to 30 m, "
                              "stopping. !!!"},
             Case{13, "31 999", "!!! Input file in.inp, line 13: initial snow depth 31 m is outside 0 to 30 m (999: not "
                                "given), stopping. !!!"},
             Case{13, "999 10.5",
                  "!!! Input file in.inp, line 13: initial snow water equivalent 10.5 m is outside 0 to 10 m (999: not "
                  "given), stopping. !!!"},
             Case{13, "1 1", "!!! Input file in.inp, line 13: initial snow water equivalent 1 m is more than the 0.917 "
                             "m of water the initial snow depth of 1 m holds as ice, stopping. !!!"},
         }) {
        SCOPED_TRACE(c.value);
        RunFolder dir("zirta_cover");
        const auto r = run_point(dir, autumn_met(), input_with({{c.record, c.value}}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
    // 2.8 m of snow and 0.5 m of ice over the 2 m instrument: the drift step lifts the wind above them.
    RunFolder dir("zirta_deep_pack");
    const auto r = run_point(dir, autumn_met(), input_with({{13, "2.8 999"}, {14, "0.5"}}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(finite_text(dir.read("snow.out")));
    EXPECT_EQ(lines_of(dir.read("snow.out")).size(), 2u + 6u);
}

// A canopy layer value outside its domain stops naming the value, its domain, the line and the layer
// (a foliage type of -2147483649 was cast out of an integer's range, an emissivity of 11 ran with
// ground at 380 K at night, an absorptivity of 1999 ended in the linear solve); 999 is the class's.
TEST(BadInputEndToEnd, CanopyLayerValuesOutsideTheirDomainsStop) {
    const std::string given = "999 999 999 999 999 999 999 999";
    struct Case { int layer; std::string record; std::string want; };
    for (const Case& c : {
             Case{1, "-2147483649 999 999 999 999 999 999 999",
                  "line 18 (canopy layer 1): foliage type -2147483649 is outside the whole numbers 1 to 6 (999: the "
                  "class default), stopping. !!!"},
             Case{2, "0 999 999 999 999 999 999 999", "(canopy layer 2): foliage type 0 is outside the whole numbers"},
             Case{3, "2.5 999 999 999 999 999 999 999", "(canopy layer 3): foliage type 2.5 is outside"},
             Case{1, "999 999 999 999 999 999 999 1998", "(canopy layer 1): emissivity 1998 is outside 0.9 to 1 (999: "
                                                          "the class default)"},
             // Leaves that emit almost nothing: the layers' Newton step stopped at record 1 with the single
             // line "ludcmb 1 1 3 -5.71296977362591E-11" (1e-6 in every layer), and a single such layer
             // under a tropical sun ran to 351 K. Leaves emit as 0.94 to 0.99 of a black body.
             Case{1, "999 999 999 999 999 999 999 1e-6", "line 18 (canopy layer 1): emissivity 1e-06 is outside 0.9 "
                                                         "to 1 (999: the class default), stopping. !!!"},
             Case{2, "999 999 999 999 999 999 999 0.5", "line 19 (canopy layer 2): emissivity 0.5 is outside 0.9 to 1"},
             Case{2, "999 999 999 999 999 999 999 11", "line 19 (canopy layer 2): emissivity 11 is outside"},
             Case{1, "999 999 999 999 999 999 1999 999", "(canopy layer 1): absorptivity 1999 is outside"},
             Case{3, "999 999 999 999 999 999 999 -1e308", "line 20 (canopy layer 3): emissivity -1e+308 is outside"},
             Case{1, "999 -3 999 999 999 999 999 999", "leaf area index -3 is outside 0 (excluded) to 18"},
             Case{1, "999 999 1.5 999 999 999 999 999", "clumping index 1.5 is outside 0 (excluded) to 1"},
             Case{1, "999 999 999 999 -0.1 999 999 999", "reflectance -0.1 is outside 0 to 1"},
         }) {
        SCOPED_TRACE(c.record);
        std::string layers[3] = {given, given, given};
        layers[c.layer - 1] = c.record;
        RunFolder dir("zirta_canopy_values");
        const auto r = run_point(dir, autumn_met(),
                                 input_with({{16, "3\n999 999\n" + layers[0] + "\n" + layers[1] + "\n" + layers[2]}}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("!!! Input file in.inp, "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
    // The canopy's height and cover, given above its layers.
    for (const auto& [record, want] : std::vector<std::pair<std::string, std::string>>{
             {"200 999", "!!! Input file in.inp, line 17: canopy height 200 m is outside 0 to 116 m (999: the class "
                         "default), stopping. !!!"},
             {"999 -0.5", "!!! Input file in.inp, line 17: canopy fractional cover -0.5 is outside 0 to 1 (a "
                          "fraction of the ground here, not a percentage as in site records; 999: the class "
                          "default), stopping. !!!"},
             // a percentage, as site records give it, ran as full cover (0.98)
             {"999 90", "!!! Input file in.inp, line 17: canopy fractional cover 90 is outside 0 to 1 (a "
                        "fraction of the ground here, not a percentage as in site records; 999: the class "
                        "default), stopping. !!!"}}) {
        SCOPED_TRACE(record);
        RunFolder dir("zirta_canopy_height");
        const auto r = run_point(dir, autumn_met(),
                                 input_with({{16, "3\n" + record + "\n" + given + "\n" + given + "\n" + given}}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    }
}

// A low-vegetation value outside its domain stops naming the value, its domain and the line (an
// emissivity of 11 ran with the foliage at 11 times a black body's longwave, a height of 1e20 m or -3 m
// with the surface at thousands of kelvin, a cover of 90 % given as 90 ran as full cover); 999 is the
// class's, and a cover above 0.98 (to 1) is taken as 0.98.
TEST(BadInputEndToEnd, LowVegetationValuesOutsideTheirDomainsStop) {
    struct Case { std::string values; std::string want; };
    for (const Case& c : {
             Case{"-0.5 999 999 999", "!!! Input file in.inp, line 16: low-vegetation fractional cover -0.5 is "
                                      "outside 0 to 1 (a fraction of the ground here, not a percentage as in site "
                                      "records; 999: the class default), stopping. !!!"},
             Case{"90 999 999 999", "line 16: low-vegetation fractional cover 90 is outside 0 to 1"},
             Case{"999 11 999 999", "!!! Input file in.inp, line 17 (low vegetation): emissivity 11 is outside 0.9 "
                                    "to 1 (999: the class default), stopping. !!!"},
             Case{"999 0 999 999", "line 17 (low vegetation): emissivity 0 is outside 0.9 to 1"},
             Case{"999 1e-6 999 999", "line 17 (low vegetation): emissivity 1e-06 is outside 0.9 to 1"},
             Case{"999 -1e308 999 999", "line 17 (low vegetation): emissivity -1e+308 is outside"},
             Case{"999 999 1999 999", "!!! Input file in.inp, line 18 (low vegetation): foliage absorptivity 1999 "
                                      "is outside 0 to 1 (999: the class default), stopping. !!!"},
             Case{"999 999 -0.1 999", "line 18 (low vegetation): foliage absorptivity -0.1 is outside 0 to 1"},
             Case{"999 999 999 1e20", "!!! Input file in.inp, line 19 (low vegetation): height (m) 1e+20 is outside "
                                      "0 to 116 (999: the class default), stopping. !!!"},
             Case{"999 999 999 -3", "line 19 (low vegetation): height (m) -3 is outside 0 to 116"},
         }) {
        SCOPED_TRACE(c.values);
        std::string records = "2 " + c.values;  // short grass, then one value a line
        std::replace(records.begin(), records.end(), ' ', '\n');
        RunFolder dir("zirta_lowveg_values");
        const auto r = run_point(dir, autumn_met(), input_with({{15, records}}));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
    // The ends of the domains run; a cover of 999 to five decimals is the class's cover, as 999 is.
    std::string tables[2];
    for (const auto& [records, table] : std::vector<std::pair<std::string, std::string*>>{
             {"2\n1\n1\n0\n116", nullptr}, {"2\n999\n999\n999\n999", &tables[0]},
             {"2\n999.000001\n999\n999\n999", &tables[1]}}) {
        SCOPED_TRACE(records);
        RunFolder dir("zirta_lowveg_edges");
        const auto r = run_point(dir, autumn_met(), input_with({{15, records}}));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(finite_text(dir.read("main.out")));
        if (table != nullptr) *table = dir.read("main.out");
    }
    EXPECT_EQ(tables[0], tables[1]);
}

// A column the file lacks on every record cannot be filled (the air temperature ran at -9,606 K),
// values out of bounds being missing too (the message says so: the user gave them); nor the air
// temperature of the first record when the next lacks it too; nor a minute on every record (the
// sun's position was computed for minute -9999, 166 hours early).
TEST(BadInputEndToEnd, MeteorologicalColumnThatCannotBeFilledStops) {
    RunFolder dir("zirta_unfilled");
    auto r = run_point(dir, with_met_value(autumn_met(), 6, "1e308"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! The meteorological column 6 (ATemp) of point 1 is missing on every record (6 values "
                         "of the file lie outside -90 to 60 C and are taken as missing; each is named in inferred.out) "
                         "and cannot be filled, stopping. !!!"),
              std::string::npos)
        << r.out;
    r = run_point(dir, with_met_value(autumn_met(), 4, "-9999.0"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! The meteorological column 4 (M) of point 1 is missing on every record and cannot be "
                         "filled, stopping. !!!"),
              std::string::npos)
        << r.out;
    r = run_point(dir, with_met_value(autumn_met(), 6, "-9999.0", 1, 2));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! The meteorological column 6 (ATemp) of point 1 is missing on the record of year 2005, "
                         "day 275, hour 12 and on the next, and cannot be filled, stopping. !!!"),
              std::string::npos)
        << r.out;
    // Missing on the second record alone, it is filled from its neighbours.
    r = run_point(dir, with_met_value(autumn_met(), 6, "-9999.0", 2, 2));
    EXPECT_EQ(r.status, 0) << r.out;
    // A minute missing on one record of a file that lacks nothing else is filled too: a land point's
    // repair looked for missing values from the pressure on, and ran the record at minute -9999.
    std::string whole = autumn_met();
    for (const auto& [col, value] : std::vector<std::pair<int, std::string>>{
             {9, "0"}, {14, "0"}, {15, "1"}, {16, "0"}, {17, "0"}, {18, "3"}, {19, "0"}, {20, "0"}, {21, "7"},
             {22, "0"}, {24, "0"}, {25, "0"}, {29, "45"}, {30, "180"}})
        whole = with_met_value(whole, col, value);
    r = run_point(dir, with_met_value(whole, 4, "-9999.0", 3, 3));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.lines("main.out").at(3 + 2).substr(0, 16), "2005 275  14   0");
}

// One record per line: a line short of a value stopped nothing and shifted every later record; a
// line with a value too many (a decimal comma) ran on with the values before it in their columns
// and the rest one column late, noted line by line. A comment after the values is no value.
TEST(BadInputEndToEnd, MeteorologicalLineWithTooFewOrTooManyValues) {
    RunFolder dir("zirta_met_line");
    std::vector<std::string> lines = lines_of(autumn_met());
    std::string short_line, long_line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        if (i == 4) short_line += l.substr(0, l.rfind(' ')) + "\n";  // its last value left out
        else short_line += l + "\n";
        if (i == 5) l.replace(l.find(" 1.25 "), 6, " 1,25 ");  // the air temperature of 14:00
        long_line += l + "\n";
    }
    auto r = run_point(dir, short_line);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! Meteorological file cdp.met, line 5 holds 31 values, a record of this file 32 (ncols "
                         "32): a value is left out, stopping. !!!"),
              std::string::npos)
        << r.out;
    r = run_point(dir, long_line);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! Meteorological file cdp.met, line 6 holds 33 values, a record of this file 32 (ncols "
                         "32): a decimal comma splits a value in two (1,25 is read as 1 and 25; write 1.25), "
                         "stopping. !!!"),
              std::string::npos)
        << r.out;
    // Every value written with a decimal comma: the first such line stops the run.
    std::string commas;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i];
        if (i >= 3)
            for (char& c : l)
                if (c == '.') c = ',';
        commas += l + "\n";
    }
    r = run_point(dir, commas);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! Meteorological file cdp.met, line 4 holds "), std::string::npos) << r.out;
    // A comment after a line's values is read past, as on every record of the other files.
    std::string commented;
    for (std::size_t i = 0; i < lines.size(); ++i) commented += lines[i] + (i >= 3 ? "   ! hour " + std::to_string(i) : "") + "\n";
    r = run_point(dir, commented);
    EXPECT_EQ(r.status, 0) << r.out;
}

// Radiation beyond what the sky and sun give is taken as missing and named: a downwelling longwave
// of 999 W/m² ("999 = missing") heated snowy ground to 386 K.
TEST(BadInputEndToEnd, RadiationBeyondWhatSkyAndSunGiveIsMissing) {
    RunFolder dir("zirta_radiation");
    std::string met = with_met_value(autumn_met(), 27, "999");
    met = with_met_value(met, 23, "2500", 1, 1);
    const auto r = run_point(dir, met, input_with({{13, "0.3 999"}}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string notes = dir.read("inferred.out");
    EXPECT_NE(notes.find("line 4: IR 999 is outside 40 to 700 W/m2; taken as missing"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 9: IR 999 is outside 40 to 700 W/m2; taken as missing"), std::string::npos) << notes;
    EXPECT_NE(notes.find("line 4: STot 2500 is outside -4 to 2224.15 W/m2; taken as missing"), std::string::npos)
        << notes;
    // The longwave comes from the air and the clouds instead, and the ground stays near freezing.
    for (const std::string& row : rows_of(dir.read("main.out"))) {
        SCOPED_TRACE(row.substr(0, 16));
        EXPECT_GT(col(row, 186, 9), 200.0);
        EXPECT_LT(col(row, 186, 9), 450.0);
        EXPECT_LT(col(row, 236, 8), 285.0);
    }
}

// A yes/no answer must be one: 'b' was taken as no.
TEST(BadInputEndToEnd, YesNoAnswerThatIsNeitherStops) {
    RunFolder dir("zirta_yes_no");
    std::string input = land_input("1\n103 2.0");
    input.replace(input.rfind("n\nn\n"), 4, "b\nn\n");
    auto r = run_point(dir, autumn_met(), input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! Input file in.inp, line 19: the answer 'b' to \"measured soil temperatures follow?\" is "
                         "neither y nor n, stopping. !!!"),
              std::string::npos)
        << r.out;
    input = land_input("1\n103 2.0");
    input.replace(input.rfind("n\nn\n"), 4, "N\nno\n");
    r = run_point(dir, autumn_met(), input);
    EXPECT_EQ(r.status, 0) << r.out;
}

// A continuation whose site record has turned the former water body into land at another elevation
// ran with '********' as its thaw depth, and a land point continued as open water with its water at
// the ground's last temperature on every record: the carry-over does not match the site.
TEST(BadInputEndToEnd, ContinuationOfAnotherSiteStops) {
    // A day of the site record `saved`, then the next hours continued as the site record `site`.
    const auto continued = [](RunFolder& dir, const std::string& saved, const std::string& site) {
        const auto input = [](const std::string& met, int infer, const std::string& sites) {
            return met + " !\n" + std::to_string(infer) + " 1 1.0 -1\n-1.0 0.0 1 1 1 50 0\n" + sites +
                   " !\nusers.inp !\n";
        };
        dir.copy_data("runloop/three_points.met", "day.met");
        dir.copy_data("runloop/three_points_next.met", "next.met");
        dir.write("sites.txt", "site records\n" + saved);
        dir.write("fresh.inp", input("day.met", 0, "sites.txt"));
        EXPECT_EQ(dir.run({"fresh.inp"}).status, 0);
        dir.write("next_sites.txt", "site records\n" + site);
        dir.write("next.inp", input("next.met", 1, "next_sites.txt"));
        return dir.run({"next.inp"});
    };
    const std::string water = "101 11 0 0 1325 1 3 -1 0 0 0 0 0 0 0 0 2 999 0 0\n";
    const std::string land = "101 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 0\n";
    const std::string open_water = "101 11 0 0 1325 1 -1 -1 15 0 0 0 0 0 0 0 1 999 0 0\n";
    struct Case { std::string saved, site, want; };
    for (const Case& c : {
             Case{water, "101 11 0 0 900 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 0\n",
                  "!!! The saved state of freq_id 101 lies at a ground elevation of 1325 m, the site at 900 m: the "
                  "carry-over does not match the site, stopping. !!!"},
             Case{water, land,
                  "!!! The saved state of freq_id 101 is a water body over soil, the site land (water flag 0): the "
                  "carry-over does not match the site, stopping. !!!"},
             Case{land, open_water,
                  "!!! The saved state of freq_id 101 is land, the site open water (water flag 3): the carry-over "
                  "does not match the site, stopping. !!!"},
             Case{water, open_water, "is a water body over soil, the site open water (water flag 3)"},
             Case{open_water, land,
                  "!!! The saved state of freq_id 101 is open water (it holds no soil column), the site land (water "
                  "flag 0): the carry-over does not match the site, stopping. !!!"},
             Case{open_water, water, "is open water (it holds no soil column), the site a water body over soil "
                                     "(water flag 1)"},
         }) {
        SCOPED_TRACE(c.saved + c.site);
        RunFolder dir("zirta_other_site");
        const auto r = continued(dir, c.saved, c.site);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.want), std::string::npos) << r.out;
    }
    // Open water continued as open water runs.
    RunFolder dir("zirta_same_site");
    const auto r = continued(dir, open_water, open_water);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(finite_text(dir.read("next.zrt")));
}

// A missing minute where the records around it do not give it: a record at 17:00 after hourly records
// to 14:00, the last of its file, its minute missing. The table was sized by a date of minute -9999
// (a week early), so the gap before it found no room: "Filling the gaps of the meteorological records
// needs 6 records, more than the 4 rows of record storage". It stops naming the file, the line and
// the value. A missing minute one record length from a neighbour's time is that neighbour's minute:
// the 15:00 record after a gap from 12:00, followed by 16:00, runs with the gap filled.
TEST(BadInputEndToEnd, MissingMinuteWhereTheStampsNeedIt) {
    const std::vector<std::string> lines = lines_of(autumn_met());  // 12:00 to 17:00
    const auto met = [&](std::vector<std::size_t> hours, std::size_t without_minute) {
        std::string text = std::to_string(hours.size()) + lines[0].substr(lines[0].find(' ')) + "\n" + lines[1] + "\n" +
                           lines[2] + "\n";
        for (std::size_t k = 0; k < hours.size(); ++k) {
            std::string line = lines[3 + hours[k] - 12];
            if (k == without_minute) {  // "2005 275 HH 0 ..." -> "2005 275 HH -9999.0 ..."
                const std::size_t at = line.find(' ', line.find(' ', line.find(' ') + 1) + 1) + 1;
                line.replace(at, line.find(' ', at) - at, "-9999.0");
            }
            text += line + "\n";
        }
        return text;
    };
    RunFolder dir("zirta_missing_minute");
    dir.write("in.inp", land_input("1\n103 2.0"));
    dir.write("cdp.met", met({12, 13, 14, 17}, 3));
    auto r = dir.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("!!! Meteorological file cdp.met, line 7 (year 2005, day 275, hour 17, minute -9999): the "
                         "minute is missing, and no record one record length (1 h) before or after its hour gives it "
                         "(the line before it, line 6, at year 2005, day 275, hour 14, minute 0; no line after it): the "
                         "minute places the record in time and sets the records a gap next to it needs, stopping. !!!"),
              std::string::npos)
        << r.out;
    dir.write("cdp.met", met({12, 15, 16, 17}, 1));
    r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> rows = rows_of(dir.read("main.out"));
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k].substr(0, 16), "2005 275  " + std::to_string(12 + k) + "   0");
}

// A carry-over file whose node geometry or sub-steps no set-up makes: a node thickness of -273.15 m
// was restored (the main table printed '********', the deepest nodes ran to 326.68 K), and a first
// sub-step of 2 s where 12 fill the hour ran a hundred times slower. Each stops naming the file, the
// point, the saved record and the value, as the other restored values do.
TEST(BadInputEndToEnd, CarryOverWithANodeGridOrSubStepsNoSetUpMakesStops) {
    RunFolder dir("zirta_carried_grid");
    dir.copy_data("runloop/autumn24.met", "day.met");
    dir.copy_data("runloop/autumn_next.met", "next.met");
    dir.write("fresh.inp", continuation_input("day.met", 0, "fresh.out"));
    dir.write("next.inp", continuation_input("next.met", 1, "main.out"));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat");
    // The last of the 15 saved blocks, the one the continuation restores: its node count at byte 24.
    const auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(soil[at + k])) << (8 * k);
        return static_cast<std::int32_t>(v);
    };
    const std::size_t block = (soil.size() - 4) / 15, last = 4 + 14 * block;
    const std::size_t nnodes = static_cast<std::size_t>(le32(last + 24));
    // The record's fixed items, then the hand-over: its byte count and its items, then the end marker.
    const std::size_t fixed = 1292 + 294 * nnodes + 136 * (nnodes + 2);
    ASSERT_GT(block, fixed);
    ASSERT_EQ(static_cast<std::size_t>(le32(last + fixed - 4)), block - fixed - 4);
    const auto put = [](std::string& b, std::size_t at, auto v) { std::memcpy(&b[at], &v, sizeof v); };
    struct Case { const char* what; std::function<void(std::string&)> spoil; std::string message; };
    const std::size_t node1 = last + 896, thickness = 2 + 4 + 4 * 8;  // delzs, the fifth real of a soil node
    for (const Case& c : {Case{"thickness", [&](std::string& b) { put(b, node1 + thickness, -273.15); },
                               "(thickness of node   1 -273.15 m is below its ice-free thickness"},
                          // A count that filled the field with asterisks ("node counts************").
                          Case{"node count", [&](std::string& b) { put(b, last + 24, std::int32_t{2000000000}); },
                               "(node counts 2000000000 and " + std::to_string(le32(last + 28)) + ", freq_id"},
                          Case{"sub-step", [&](std::string& b) { put(b, last, 2.0); },
                               "(12 base sub-steps of 2 s do not fill the record length of 3600 s of this run's "
                               "meteorological file, freq_id         1, saved record 15)"}}) {
        SCOPED_TRACE(c.what);
        std::string b = soil;
        c.spoil(b);
        dir.write("zirta_ro_soil.dat", b);
        const auto r = dir.run({"next.inp"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("!!! Carry-over file zirta_ro_soil.dat is damaged or truncated " + c.message), std::string::npos)
            << r.out;
    }
    dir.write("zirta_ro_soil.dat", soil);
    EXPECT_EQ(dir.run({"next.inp"}).status, 0);
}

// A continuation whose records start three days after the saved record, beyond mgap (2 days): after
// "Met files too far apart, stopping" it names the two records, the records between them and those
// mgap spans; and, as every run that stops, it leaves no carry-over output of its own (temp_soil.dat
// and temp_times.dat were left behind), the carry-over of the run it continues untouched.
TEST(BadInputEndToEnd, ContinuationTooFarFromItsSavedRecordStops) {
    RunFolder dir("zirta_far_continuation");
    dir.copy_data("runloop/autumn24.met", "day.met");  // saved records to 2005 day 276 11:00
    std::string later;  // the 10 hours from 2005 day 276 12:00, three days on
    const std::vector<std::string> next = lines_of(zirta::test::data_text("runloop/autumn_next.met"));
    for (std::size_t k = 0; k < next.size(); ++k) {
        std::string line = next[k];
        if (k >= 3) line.replace(5, 3, "279");
        later += line + "\n";
    }
    dir.write("later.met", later);
    dir.write("fresh.inp", continuation_input("day.met", 0, "fresh.out"));
    dir.write("later.inp", continuation_input("later.met", 1, "main.out"));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat"), times = dir.read("zirta_ro_times.dat");
    const auto r = dir.run({"later.inp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Met files too far apart, stopping\n!!! The continuation's first record (year 2005, day 279, "
                         "hour 12, minute 0) lies 73 records of 1 h after the saved record it goes on from (year "
                         "2005, day 276, hour 11, minute 0), more than the 48 of mgap, 2 days: give its meteorological "
                         "file the records between them, or a larger mgap (record 2 of the input file), stopping. !!!\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(dir.has("temp_soil.dat"));
    EXPECT_FALSE(dir.has("temp_times.dat"));
    EXPECT_EQ(dir.read("zirta_ro_soil.dat"), soil);
    EXPECT_EQ(dir.read("zirta_ro_times.dat"), times);
}

// A continuation whose records start at or before the first of the saved records has no state to go
// on from (it went on from the last saved record, with the ground ahead of its first record): it
// stops naming the file and the times. From the second saved record on it goes on from the one
// before, stepping the overlap again.
TEST(BadInputEndToEnd, ContinuationStartingAtOrBeforeItsFirstSavedRecordStops) {
    // Records 10 to 24 of the day (21:00 on day 275 to 11:00 on day 276) are saved.
    const std::vector<std::string> day = lines_of(zirta::test::data_text("runloop/autumn24.met"));
    const auto from_record = [&](std::size_t first) {
        std::string met = std::to_string(25 - first) + day[0].substr(day[0].find(' ')) + "\n" + day[1] + "\n" +
                          day[2] + "\n";
        for (std::size_t k = 2 + first; k < day.size(); ++k) met += day[k] + "\n";
        return met;
    };
    RunFolder dir("zirta_early_continuation");
    dir.copy_data("runloop/autumn24.met", "day.met");
    dir.write("fresh.inp", continuation_input("day.met", 0, "fresh.out"));
    dir.write("next.inp", continuation_input("next.met", 1, "main.out"));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    // (a run that stops leaves the carry-over files as they were)
    struct Case { std::size_t first; std::string start; };
    for (const Case& c : {Case{1, "year 2005, day 275, hour 12, minute 0"}, Case{10, "year 2005, day 275, hour 21, minute 0"}}) {
        SCOPED_TRACE(c.first);
        dir.write("next.met", from_record(c.first));
        const auto r = dir.run({"next.inp"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("!!! The continuation's meteorological file next.met starts at " + c.start +
                             ", not after the first of the 15 saved records of freq_id 1 (the first at year 2005, day "
                             "275, hour 21, minute 0, the last at year 2005, day 276, hour 11, minute 0): a "
                             "continuation must start after the first saved record, stopping. !!!"),
                  std::string::npos)
            << r.out;
    }
    dir.write("next.met", from_record(11));
    const auto r = dir.run({"next.inp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto rows = rows_of(dir.read("main.out"));
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows.front().substr(0, 16), "2005 275  22   0");
}

// The header's record count disagrees with the data lines: with a blank line after the last record
// a count one too large made the program drop that record, silently. A file of one block that ends
// after its records (blank lines aside) runs them all, noting both counts in "inferred.out"; where a
// line of text follows them, the count is what ends the block, and a wrong one stops naming both.
TEST(BadInputEndToEnd, MeteorologicalHeaderCountThatDisagrees) {
    RunFolder dir("zirta_met_count");
    std::string met = autumn_met();  // 6 records
    for (const auto& [count, tail] : std::vector<std::pair<std::string, std::string>>{{"7", "\n"}, {"5", ""}}) {
        SCOPED_TRACE(count + " with '" + tail + "'");
        const auto r = run_point(dir, count + met.substr(met.find(' ')) + tail);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(rows_of(dir.read("main.out")).size(), 6u);
        EXPECT_NE(dir.read("inferred.out")
                      .find("Meteorological file cdp.met: its header gives " + count +
                            " data lines, the file holds 6 (lines 4 to 9) and ends there; the 6 lines are taken"),
                  std::string::npos);
    }
    const auto stop = run_point(dir, "7" + met.substr(met.find(' ')) + "end of the records\n");
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.out.find("!!! Meteorological file cdp.met: its header gives 7 data lines per block, its first "
                            "block holds 6 (lines 4 to 9), stopping. !!!"),
              std::string::npos)
        << stop.out;
    // The right count runs, whatever follows the records.
    const auto r = run_point(dir, met + "\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(rows_of(dir.read("main.out")).size(), 6u);
}

// Low vegetation of class 2 at no height under a cover of 0.8 runs through the start of the season
// (it stopped at record 52 with a sensible heat flux that was not a number, after the first snow).
TEST(BadInputEndToEnd, LowVegetationOfNoHeightRunsThroughTheSeasonStart) {
    RunFolder dir("zirta_lowveg_no_height");
    ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "cdp.met", 1, 60));
    const auto r = run_point(dir, dir.read("cdp.met"), input_with({{15, "2\n0.8\n999\n999\n0"}}));
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* table : {"main.out", "nodes.out", "flux.out", "snow.out"})
        EXPECT_TRUE(finite_text(dir.read(table))) << table;
    EXPECT_EQ(rows_of(dir.read("main.out")).size(), 60u);
}
